#include "charts/curve_buffers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

axion_CurvePair pair(std::vector<axion::Value> x, std::vector<axion::Value> t) { return {std::move(x), std::move(t)}; }

class CurveBuffers : public ::testing::Test {
protected:
    void SetUp() override { buffers.setListener(nullptr); }
    void fill(int n) {
        for (int i = 0; i < n; ++i)
            buffers.append(pair({0, 10 * (i + 1)}, {0, 1.5 * (i + 1)}), pair({0, 90}, {0, 2.5}),
                           "result " + std::to_string(i + 1) + "\n");
    }
    axion_CurveBuffers buffers;
};

TEST_F(CurveBuffers, AnAppendedResultBecomesTheShownOneWithItsOwnCurves) {
    EXPECT_FALSE(buffers.shown());
    EXPECT_FALSE(buffers.showNewest());
    fill(3);
    EXPECT_EQ(buffers.size(), 3u);
    EXPECT_EQ(buffers.chartInd(), 2u);
    auto e = buffers.shown();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->index, 2u);
    EXPECT_EQ(e->printString, "result 3\n");
    EXPECT_EQ(e->TT.x, (std::vector<axion::Value>{0, 30}));
    EXPECT_EQ(e->TT.torques[1].as_double(), 4.5);
    EXPECT_TRUE(e->TT.torques[0].is_int());   // a whole 0 stays whole
    EXPECT_EQ(buffers.from(1).size(), 2u);
    EXPECT_TRUE(buffers.from(3).empty());

    buffers.reset();
    EXPECT_EQ(buffers.size(), 0u);
    EXPECT_EQ(buffers.chartInd(), 0u);
    EXPECT_FALSE(buffers.shown());
}

// PREV and NEXT move within the results and stop at either end without moving.
TEST_F(CurveBuffers, StepsStopAtEitherEnd) {
    EXPECT_FALSE(buffers.step(-1));
    EXPECT_FALSE(buffers.step(+1));
    fill(3);
    struct Case {
        int direction;
        std::optional<std::size_t> shown;   // none: no step
        std::size_t after;
    };
    const Case cases[] = {{+1, std::nullopt, 2}, {-1, 1, 1}, {-1, 0, 0}, {-1, std::nullopt, 0},
                          {+1, 1, 1},            {+1, 2, 2}, {+1, std::nullopt, 2}};
    for (const auto& c : cases) {
        auto e = buffers.step(c.direction);
        ASSERT_EQ(e.has_value(), c.shown.has_value());
        if (e) {
            EXPECT_EQ(e->index, *c.shown);
        }
        EXPECT_EQ(buffers.chartInd(), c.after);
    }
    // A new result while the first is shown moves the shown index to it.
    buffers.step(-1);
    buffers.step(-1);
    fill(1);
    EXPECT_EQ(buffers.chartInd(), 3u);
}

TEST_F(CurveBuffers, TheListenerRunsAfterTheLockIsReleased) {
    std::atomic<int> calls{0};
    std::atomic<bool> lockFree{true};
    buffers.setListener([&] {
        if (axion_ChartsLock.try_lock())
            axion_ChartsLock.unlock();
        else
            lockFree = false;
        // What a listener sees is already complete.
        if (buffers.size() != static_cast<std::size_t>(calls + 1)) lockFree = false;
        ++calls;
    });
    // From another thread, as the polling thread appends.
    std::thread([&] { fill(2); }).join();
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(lockFree);
}

} // namespace

namespace {

// The buffers keep what the graphs file writes; the charts draw pairs made from it. A cN.m start
// point stays a whole 0 on both roads, a converted one stays a decimal.
TEST(CurveBuffersForm, TheGraphsFileAndTheChartsReadTheSameStoredCurves) {
    axion_CurveBuffers buffers;
    buffers.setUnits(0, "TORQUE [cNm]");
    charts_ResultCurves cnm{{0, 3, 6}, {0, 1.5, 2.25}, {0, 5, 10}, {0, 2.5, 3}, true};
    charts_ResultCurves kgf{{0, 3}, {0, 0.5}, {0, 5}, {0, 0.25}, false};
    buffers.append(cnm, "r1\n");
    buffers.append(kgf, "r2\n");
    buffers.append(charts_ResultCurves{}, "r3 without curves\n");

    const auto first = buffers.entry(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->TT.x, (std::vector<axion::Value>{0, 3, 6}));
    EXPECT_TRUE(first->TT.x[1].is_int());
    EXPECT_TRUE(first->TA.torques[0].is_int());
    EXPECT_EQ(first->TA.torques[2].as_double(), 3.0);
    EXPECT_TRUE(first->TA.torques[2].is_double());
    EXPECT_TRUE(buffers.entry(1)->TT.torques[0].is_double());
    EXPECT_TRUE(buffers.entry(2)->TT.x.empty());

    buffers.readGraphs([&](const charts_GraphsView& g) {
        ASSERT_EQ(g.curves.size(), 3u);
        ASSERT_EQ(g.printStrings.size(), 3u);
        EXPECT_EQ(g.curves[0].ttTorques, cnm.ttTorques);
        EXPECT_TRUE(g.curves[0].wholeStartTorque);
        EXPECT_FALSE(g.curves[1].wholeStartTorque);
        EXPECT_EQ(g.curves[2].samples(), 0u);
        EXPECT_EQ(g.printStrings[2], "r3 without curves\n");
        EXPECT_EQ(g.torqueLabel, "TORQUE [cNm]");
        // The text line of a result without curves adds nothing to the file.
        EXPECT_EQ(charts_GraphsCsvText(g, 2), "");
    });
    // Pairs handed in take the same road back.
    buffers.append(first->TT, first->TA, "r4\n");
    buffers.readGraphs([&](const charts_GraphsView& g) {
        EXPECT_EQ(g.curves[3].times, cnm.times);
        EXPECT_EQ(g.curves[3].taTorques, cnm.taTorques);
        EXPECT_TRUE(g.curves[3].wholeStartTorque);
    });
}

} // namespace
