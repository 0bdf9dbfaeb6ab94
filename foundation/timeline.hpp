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
// The sleep itself waits for the absolute deadline on the steady clock and never spins: a thread
// held up before its wait begins does not wait the longer for it, and the thread that pauses
// asks the kernel for a small timer slack, so it wakes within some tens of microseconds of the
// deadline on an idle machine. No Tk; one timeline per thread.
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
    // time. Empty: sleep_until_deadline, which nothing cuts short.
    std::function<bool(PauseTime)> sleep_until;
    // Told of every pause as it was asked for, before it is slept (tests and benchmarks count them).
    std::function<void(std::chrono::nanoseconds)> asked;
};

// The timer slack a pacing thread asks for: the kernel may end its timed waits this much after
// their deadline to group wake-ups (50 us unless a thread asks otherwise).
inline constexpr std::chrono::microseconds PACING_TIMER_SLACK{10};

// Gives the calling thread PACING_TIMER_SLACK; a timeline's pause does it for the thread that
// pauses, once.
void use_pacing_timer_slack();

// Sleeps until `t` on the steady clock, an absolute deadline (no spin). With `stop`, a stop
// request cuts the sleep short: false.
bool sleep_until_deadline(PauseTime t, std::stop_token stop = {});

class Timeline {
public:
    explicit Timeline(Pacing pacing = {});

    // An exchange has just ended (or anything else that the next pause must follow whole).
    void mark();
    // Sleeps until `d` after the last mark or the previous deadline, whichever is later (after
    // now when there is neither), and makes that the previous deadline. A deadline already passed
    // sleeps nothing. False when a stop cut the sleep short. The first pause on a thread gives it
    // the pacing timer slack.
    bool pause(std::chrono::nanoseconds d);
    PauseTime now() const;

private:
    Pacing pacing_;
    std::optional<PauseTime> from_;
};

} // namespace axion
