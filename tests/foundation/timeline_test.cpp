// Pauses on a timeline: on a fake clock, where each pause ends; on the steady clock, that a
// precise sleep never ends before its deadline and that a stop cuts it short.
#include "foundation/timeline.hpp"
#include "support/pacing.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>
#include <variant>
#include <vector>

using namespace std::chrono_literals;

namespace {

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

TEST(Timeline, APreciseSleepNeverEndsBeforeItsDeadline) {
    axion::Timeline timeline;   // the steady clock and the precise sleep
    const axion::PauseTime start = std::chrono::steady_clock::now();
    timeline.mark();
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(timeline.pause(2ms));
        EXPECT_GE(std::chrono::steady_clock::now(), start + i * 2ms) << "pause " << i;
    }
    const axion::PauseTime t = std::chrono::steady_clock::now() + 3ms;
    std::stop_source source;
    EXPECT_TRUE(axion::sleep_until_precise(t, source.get_token()));
    EXPECT_GE(std::chrono::steady_clock::now(), t);
}

TEST(Timeline, AStopCutsAPreciseSleepShort) {
    std::stop_source source;
    std::thread stopper([&] {
        std::this_thread::sleep_for(20ms);
        source.request_stop();
    });
    EXPECT_FALSE(axion::sleep_until_precise(std::chrono::steady_clock::now() + 1h, source.get_token()));
    stopper.join();
    // Once stopped, a sleep ends at once, also in its last stretch.
    EXPECT_FALSE(axion::sleep_until_precise(std::chrono::steady_clock::now() + 100us, source.get_token()));
}

} // namespace
