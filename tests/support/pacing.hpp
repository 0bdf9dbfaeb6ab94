// Pauses for tests: instant ones, and ones on a clock of the test's own.
#pragma once

#include <chrono>
#include <mutex>
#include <vector>

#include "foundation/timeline.hpp"

namespace testsupport {

// Pauses that sleep nothing (the clock is the steady one).
inline axion::Pacing InstantPacing() {
    axion::Pacing p;
    p.sleep_until = [](axion::PauseTime) { return true; };
    return p;
}

// A clock that stands still but for the sleeps, which move it to their deadline at once, for
// advance() and for the tick. Records every pause as asked for and every deadline slept to. Any
// thread.
class FakePacing {
public:
    axion::Pacing pacing() {
        axion::Pacing p;
        p.now = [this] { return now(); };
        p.sleep_until = [this](axion::PauseTime t) {
            std::lock_guard lk(m_);
            deadlines_.push_back(t);
            if (t > now_) now_ = t;
            return true;
        };
        p.asked = [this](std::chrono::nanoseconds d) {
            std::lock_guard lk(m_);
            asked_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d));
        };
        return p;
    }

    // Each reading of the clock first moves it by `tick` (as if whatever came before the reading
    // took that long); none by default.
    void setTick(std::chrono::nanoseconds tick) {
        std::lock_guard lk(m_);
        tick_ = tick;
    }
    axion::PauseTime now() {
        std::lock_guard lk(m_);
        now_ += std::chrono::duration_cast<axion::PauseTime::duration>(tick_);
        return now_;
    }
    // Time passes outside the sleeps (a slow exchange, an oversleep).
    void advance(std::chrono::nanoseconds d) {
        std::lock_guard lk(m_);
        now_ += std::chrono::duration_cast<axion::PauseTime::duration>(d);
    }
    std::vector<std::chrono::milliseconds> asked() const {
        std::lock_guard lk(m_);
        return asked_;
    }
    std::vector<axion::PauseTime> deadlines() const {
        std::lock_guard lk(m_);
        return deadlines_;
    }

private:
    mutable std::mutex m_;
    axion::PauseTime now_ = axion::PauseTime{} + std::chrono::hours(1);
    std::chrono::nanoseconds tick_{0};
    std::vector<std::chrono::milliseconds> asked_;
    std::vector<axion::PauseTime> deadlines_;
};

} // namespace testsupport
