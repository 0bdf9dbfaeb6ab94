#include "foundation/timeline.hpp"

#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <mutex>

#include <sys/prctl.h>

namespace axion {

void use_pacing_timer_slack() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(PACING_TIMER_SLACK).count();
    // Without it the thread keeps the default slack: its pauses end a little later, nothing more.
    ::prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(ns), 0UL, 0UL, 0UL);
}

bool sleep_until_deadline(PauseTime t, std::stop_token stop) {
    if (stop.stop_possible()) {
        // The wait for a steady-clock time point is a wait for that absolute time on the
        // monotonic clock.
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lk(m);
        return !cv.wait_until(lk, stop, t, [] { return false; }) && !stop.stop_requested();
    }
    // The steady clock is the monotonic clock: its time point is the deadline as it stands.
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    if (since < 0) return true;
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(since / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(since % 1'000'000'000);
    // A signal ends the sleep early: the same deadline is slept to again.
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
    return true;
}

Timeline::Timeline(Pacing pacing) : pacing_(std::move(pacing)) {}

PauseTime Timeline::now() const { return pacing_.now ? pacing_.now() : std::chrono::steady_clock::now(); }

void Timeline::mark() {
    const PauseTime t = now();
    from_ = from_ && *from_ > t ? *from_ : t;
}

bool Timeline::pause(std::chrono::nanoseconds d) {
    thread_local bool slackSet = false;
    if (!slackSet) {
        use_pacing_timer_slack();
        slackSet = true;
    }
    if (pacing_.asked) pacing_.asked(d);
    const PauseTime deadline = (from_ ? *from_ : now()) + std::chrono::duration_cast<PauseTime::duration>(d);
    from_ = deadline;
    return pacing_.sleep_until ? pacing_.sleep_until(deadline) : sleep_until_deadline(deadline);
}

} // namespace axion
