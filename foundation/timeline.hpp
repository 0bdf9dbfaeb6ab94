// Pauses on a timeline, for the threads that talk to the controller.
//
// Such a thread pauses after every exchange, so the controller has a quiet gap before the next
// request. Each pause ends at a deadline measured from the later of two moments: the end of the
// last exchange (mark()) and the deadline of the previous pause. So:
//   - the gap after an exchange is never shorter than the pause, however slow the exchange was;
//   - what the thread does between the exchange and its pause (judging the reply, posting
//     progress) is part of the pause, not added to it;
//   - a pause that follows a pause with no exchange between runs from the previous deadline, so
//     an oversleep of the first is not added to the second.
// The sleep itself ends close to its deadline: a timed wait until shortly before it, then a short
// spin (sleep_until_precise). No Tk; one timeline per thread.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

namespace axion {

using PauseTime = std::chrono::steady_clock::time_point;

// Where a timeline takes its time from. Tests and benchmarks give their own; empty members are
// the defaults.
struct Pacing {
    // Empty: the steady clock.
    std::function<PauseTime()> now;
    // Sleeps until the time given, or less when a stop is requested; true when it slept the whole
    // time. Empty: sleep_until_precise, which nothing cuts short.
    std::function<bool(PauseTime)> sleep_until;
    // Told of every pause as it was asked for, before it is slept (tests and benchmarks count them).
    std::function<void(std::chrono::nanoseconds)> asked;
};

// How long before its deadline a precise sleep stops waiting and starts spinning: a timed wait
// wakes some tens of microseconds late on an idle machine and more on a busy one; the spin costs
// about 3 % of one processor at a pause of 10 ms.
inline constexpr std::chrono::microseconds PRECISE_SLEEP_MARGIN{300};

// Sleeps until `t`: a timed wait until PRECISE_SLEEP_MARGIN before it, then a spin until it. With
// `stop`, a stop request cuts the sleep short: false.
bool sleep_until_precise(PauseTime t, std::stop_token stop = {});
// The last stretch of a precise sleep, for sleeps with a wait of their own: spins until `t` or
// until `stopped()` is true (then false).
bool spin_until(PauseTime t, const std::function<bool()>& stopped);

class Timeline {
public:
    explicit Timeline(Pacing pacing = {});

    // An exchange has just ended (or anything else that the next pause must follow whole).
    void mark();
    // Sleeps until `d` after the last mark or the previous deadline, whichever is later (after
    // now when there is neither), and makes that the previous deadline. A deadline already passed
    // sleeps nothing. False when a stop cut the sleep short.
    bool pause(std::chrono::nanoseconds d);
    PauseTime now() const;

private:
    Pacing pacing_;
    std::optional<PauseTime> from_;
};

} // namespace axion
