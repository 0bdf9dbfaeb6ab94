// Pauses on a timeline: on a fake clock, where each pause ends; on the steady clock, that a sleep
// ends at its deadline without spinning and that a stop cuts it short.
#include "foundation/timeline.hpp"
#include "foundation/worker.hpp"
#include "support/pacing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <sstream>
#include <future>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

#include <sys/prctl.h>

using namespace std::chrono_literals;

namespace {

#ifdef __SANITIZE_THREAD__
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// One step on the timeline: time passing outside the sleeps, an exchange ending, a pause.
struct Advance {
    std::chrono::milliseconds by;
};
struct Mark {};
struct Pause {
    std::chrono::milliseconds d;
};
using Step = std::variant<Advance, Mark, Pause>;

struct TimelineCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::chrono::milliseconds> deadlines;   // of the pauses, from the start
};

TEST(Timeline, EachPauseRunsFromTheLastExchangeOrThePreviousDeadline) {
    const std::vector<TimelineCase> cases = {
        {"the work after an exchange is part of its pause",
         {Mark{}, Advance{3ms}, Pause{10ms}}, {10ms}},
        {"a slow exchange still gets its whole pause after it",
         {Advance{50ms}, Mark{}, Pause{10ms}, Advance{40ms}, Mark{}, Pause{10ms}}, {60ms, 110ms}},
        {"a pause after a pause runs from its deadline, an oversleep is not added",
         {Mark{}, Pause{10ms}, Advance{2ms}, Pause{10ms}, Advance{1ms}, Pause{50ms}}, {10ms, 20ms, 70ms}},
        {"an exchange after a pause: the next pause from its end",
         {Mark{}, Pause{10ms}, Advance{4ms}, Mark{}, Pause{10ms}}, {10ms, 24ms}},
        {"the first pause with no exchange before it runs from now",
         {Advance{5ms}, Pause{20ms}}, {25ms}},
        {"work longer than the pause: its deadline has passed, nothing is slept",
         {Mark{}, Advance{15ms}, Pause{10ms}, Mark{}, Pause{10ms}}, {10ms, 25ms}},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::FakePacing clock;
        const axion::PauseTime start = clock.now();
        axion::Timeline timeline(clock.pacing());
        for (const Step& s : c.steps) {
            if (auto a = std::get_if<Advance>(&s)) clock.advance(a->by);
            if (std::holds_alternative<Mark>(s)) timeline.mark();
            if (auto p = std::get_if<Pause>(&s)) {
                EXPECT_TRUE(timeline.pause(p->d));
            }
        }
        std::vector<std::chrono::milliseconds> deadlines;
        for (axion::PauseTime t : clock.deadlines())
            deadlines.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t - start));
        EXPECT_EQ(deadlines, c.deadlines);
    }
}

// The thread's processor time, which a wait does not use and a spin does.
std::chrono::nanoseconds threadCpuTime() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

// Each way a pacing thread sleeps to a deadline: never before it, and waiting rather than
// spinning (a spin of its last few hundred microseconds would take about a third of the 1 ms
// pauses here in processor time; a wait takes a few microseconds each).
TEST(Timeline, SleepsEndAtTheirDeadlineWithoutSpinning) {
    struct Sleeper {
        const char* name;
        std::function<bool(axion::PauseTime)> sleep;
    };
    std::stop_source source;
    axion::Worker worker("pacing test");
    std::promise<axion::StopToken> tokenOut;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    worker.start([&](const axion::StopToken& token) {
        tokenOut.set_value(token);
        released.wait();
    });
    const axion::StopToken token = tokenOut.get_future().get();
    const std::vector<Sleeper> sleepers = {
        {"a deadline with nothing to stop it", [](axion::PauseTime t) { return axion::sleep_until_deadline(t); }},
        {"a deadline a stop may cut short",
         [&](axion::PauseTime t) { return axion::sleep_until_deadline(t, source.get_token()); }},
        {"a worker's sleep", [&](axion::PauseTime t) { return token.sleep_until(t); }},
    };
    constexpr int kSleeps = 40;
    // The CPU time of kSleeps sleeps of 1 ms on a thread of its own, and how many ended early or
    // were cut short.
    struct Run {
        std::chrono::nanoseconds cpu{};
        int early = 0, cut = 0;
    };
    auto run = [&](const std::function<bool(axion::PauseTime)>& sleep) {
        Run r;
        std::thread([&] {
            const auto cpu0 = threadCpuTime();
            axion::PauseTime t = std::chrono::steady_clock::now();
            for (int i = 0; i < kSleeps; ++i) {
                t += 1ms;
                if (!sleep(t)) ++r.cut;
                if (std::chrono::steady_clock::now() < t) ++r.early;
            }
            r.cpu = threadCpuTime() - cpu0;
        }).join();
        return r;
    };
    // What waking up costs on this machine now: a loaded machine makes every wake-up dearer, a
    // spin adds its whole length to each sleep (40 ms over the run if it spun throughout).
    auto plain = [](axion::PauseTime t) {
        std::this_thread::sleep_until(t);
        return true;
    };
    // A busy machine (the other tests running beside this one) now and then makes one run's
    // wake-ups dearer than the plain run's next to it; a spin costs more in every run. So the
    // pair is measured again, a few times at most, until one run stays within the bound.
    constexpr int kRounds = 5;
    for (const Sleeper& s : sleepers) {
        SCOPED_TRACE(s.name);
        std::ostringstream rounds;
        bool within = false;
        for (int round = 0; round < kRounds && !within; ++round) {
            const Run bare = run(plain);
            const Run r = run(s.sleep);
            EXPECT_EQ(r.early, 0);
            EXPECT_EQ(r.cut, 0);
            // (The thread sanitizer makes each lock and wait of a stoppable sleep cost many times a
            // plain sleep's wake-up: its CPU time tells nothing there.)
            within = kThreadSanitizer || r.cpu < 2 * bare.cpu + 2ms;
            rounds << " " << r.cpu.count() << " ns against " << bare.cpu.count() << " ns;";
        }
        EXPECT_TRUE(within) << "over " << kSleeps << " sleeps of 1 ms, in each of " << kRounds
                            << " rounds, against plain sleeps:" << rounds.str();
    }
    release.set_value();
    worker.stop_and_wait();
}

TEST(Timeline, APacingThreadAsksForASmallTimerSlack) {
    long before = 0, after = 0;
    std::thread([&] {
        // A thread starts with its creator's slack: this one starts from the usual default.
        prctl(PR_SET_TIMERSLACK, 50'000UL, 0UL, 0UL, 0UL);
        before = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
        axion::Timeline timeline;
        timeline.mark();
        EXPECT_TRUE(timeline.pause(1ms));
        after = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
    }).join();
    EXPECT_EQ(before, 50'000);
    EXPECT_EQ(after, std::chrono::nanoseconds(axion::PACING_TIMER_SLACK).count());
}

TEST(Timeline, AStopCutsASleepShort) {
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    EXPECT_FALSE(axion::sleep_until_deadline(std::chrono::steady_clock::now() + 1h, source.get_token()));
    stopper.join();
    // Once stopped, a sleep ends at once.
    EXPECT_FALSE(axion::sleep_until_deadline(std::chrono::steady_clock::now() + 1h, source.get_token()));
}

} // namespace
