// A mutex that serves its waiters in the order they came (a queue of tickets), so a thread that
// asks for the link between two exchanges of a busy poller gets it next, and a waiter whose stop
// is requested leaves the queue at once.
#pragma once

#include "foundation/tracked_mutex.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <stop_token>

class interface_FairMutex {
public:
    // False, without the lock, when `stop` was requested before the turn came.
    bool lock(std::stop_token stop = {}) {
        std::unique_lock lk(m_);
        const std::uint64_t me = next_++;
        queue_.push_back(me);
        const bool mine = cv_.wait(lk, stop, [&] { return !held_ && queue_.front() == me; });
        if (!mine) {
            std::erase(queue_, me);
            cv_.notify_all();
            return false;
        }
        queue_.pop_front();
        held_ = true;
        axion::note_tracked_lock_taken();
        return true;
    }
    void unlock() {
        axion::note_tracked_lock_given_up();
        {
            std::lock_guard lk(m_);
            held_ = false;
        }
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable_any cv_;
    std::deque<std::uint64_t> queue_;
    std::uint64_t next_ = 0;
    bool held_ = false;
};

// Holds an interface_FairMutex for one scope; test it before use when a stop token was given.
class interface_Turn {
public:
    explicit interface_Turn(interface_FairMutex& m, std::stop_token stop = {}) : m_(m), held_(m.lock(stop)) {}
    ~interface_Turn() {
        if (held_) m_.unlock();
    }
    interface_Turn(const interface_Turn&) = delete;
    interface_Turn& operator=(const interface_Turn&) = delete;
    explicit operator bool() const { return held_; }

private:
    interface_FairMutex& m_;
    bool held_;
};
