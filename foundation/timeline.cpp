#include "foundation/timeline.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace axion {

bool spin_until(PauseTime t, const std::function<bool()>& stopped) {
    // Yielding would hand the processor to whoever waits for it and come back late on a busy
    // machine; the stretch is short enough to keep it.
    while (std::chrono::steady_clock::now() < t) {
        if (stopped && stopped()) return false;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return !(stopped && stopped());
}

bool sleep_until_precise(PauseTime t, std::stop_token stop) {
    const PauseTime coarse = t - PRECISE_SLEEP_MARGIN;
    if (stop.stop_possible()) {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock lk(m);
        cv.wait_until(lk, stop, coarse, [] { return false; });
        if (stop.stop_requested()) return false;
        return spin_until(t, [&stop] { return stop.stop_requested(); });
    }
    std::this_thread::sleep_until(coarse);
    return spin_until(t, {});
}

Timeline::Timeline(Pacing pacing) : pacing_(std::move(pacing)) {}

PauseTime Timeline::now() const { return pacing_.now ? pacing_.now() : std::chrono::steady_clock::now(); }

void Timeline::mark() {
    const PauseTime t = now();
    from_ = from_ && *from_ > t ? *from_ : t;
}

bool Timeline::pause(std::chrono::nanoseconds d) {
    if (pacing_.asked) pacing_.asked(d);
    const PauseTime deadline = (from_ ? *from_ : now()) + std::chrono::duration_cast<PauseTime::duration>(d);
    from_ = deadline;
    return pacing_.sleep_until ? pacing_.sleep_until(deadline) : sleep_until_precise(deadline);
}

} // namespace axion
