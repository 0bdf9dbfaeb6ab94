#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/monitor/curves.hpp"
#include "app/monitor/poll_requests.hpp"
#include "foundation/utility.hpp"

namespace {

using Values = std::vector<std::uint16_t>;

// 512 register values from the four series' leading samples; the rest stays 0.
Values block(const Values& angles, const Values& taTorques, const Values& times, const Values& ttTorques) {
    Values v(axion_CURVE_VALUES, 0);
    const Values* series[] = {&angles, &taTorques, &times, &ttTorques};
    for (int k = 0; k < 4; ++k)
        for (std::size_t s = 0; s < series[k]->size(); ++s) v[k * axion_CURVE_SAMPLES + s] = (*series[k])[s];
    return v;
}

void expectAligned(const charts_ResultCurves& c) {
    EXPECT_EQ(c.angles.size(), c.taTorques.size());
    EXPECT_EQ(c.angles.size(), c.times.size());
    EXPECT_EQ(c.angles.size(), c.ttTorques.size());
}

TEST(Curves, ReferenceCurveTrimsTrailingZeroAnglesAndKeepsAnInnerOne) {
    // The controller fills the series to 128 samples; times go on past the last angle.
    Values times;
    for (std::uint16_t t = 0; t < 128; ++t) times.push_back(static_cast<std::uint16_t>(3 * t));
    const Values torques{0, 10000, 20000, 25000, 30000};
    const auto c = axion_buildCurves(block({0, 5, 10, 0, 15}, torques, times, torques), UTILITY_UNIT_CNM);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->angles, (std::vector<double>{0, 5, 10, 0, 15}));
    EXPECT_EQ(c->times, (std::vector<double>{0, 3, 6, 9, 12}));
    EXPECT_EQ(c->taTorques, (std::vector<double>{0, 100.0, 200.0, 250.0, 300.0}));
    EXPECT_EQ(c->ttTorques, c->taTorques);
}

TEST(Curves, StartPointScalingAndUnits) {
    // 100 recorded samples, 28 of angle 0 behind them, first angle and time not 0.
    Values angles, ta, times, tt;
    for (std::uint16_t s = 1; s <= 100; ++s) {
        angles.push_back(s);
        ta.push_back(12345);
        times.push_back(static_cast<std::uint16_t>(2 * s));
        tt.push_back(static_cast<std::uint16_t>(100 * s));
    }
    const Values v = block(angles, ta, times, tt);
    const auto c = axion_buildCurves(v, UTILITY_UNIT_CNM);
    ASSERT_TRUE(c);
    expectAligned(*c);
    ASSERT_EQ(c->angles.size(), 101u);
    EXPECT_EQ(c->angles.front(), 0);
    EXPECT_EQ(c->times.front(), 0);
    EXPECT_EQ(c->taTorques.front(), 0.0);
    EXPECT_EQ(c->angles[1], 1);
    // The graphs CSV writes the cN.m start point as a whole 0, a converted one as a decimal.
    EXPECT_TRUE(c->wholeStartTorque);
    EXPECT_DOUBLE_EQ(c->taTorques[1], 123.45);
    EXPECT_DOUBLE_EQ(c->ttTorques.back(), 100.0);
    EXPECT_EQ(c->times.back(), 200);

    const auto kgf = axion_buildCurves(v, UTILITY_UNIT_KGFCM);
    ASSERT_TRUE(kgf);
    EXPECT_DOUBLE_EQ(kgf->taTorques[1], 123.45 * 0.10197);
    EXPECT_DOUBLE_EQ(kgf->ttTorques.back(), 100.0 * 0.10197);
    EXPECT_EQ(kgf->taTorques.front(), 0.0);
    EXPECT_FALSE(kgf->wholeStartTorque);
    const auto ozin = axion_buildCurves(v, UTILITY_UNIT_OZIN);
    EXPECT_DOUBLE_EQ(ozin->taTorques[1], 123.45 / 0.70615);

    // A first sample at angle 0 or time 0 gets no start point.
    Values a0 = angles, t0 = times;
    a0[0] = 0;
    t0[0] = 0;
    EXPECT_EQ(axion_buildCurves(block(a0, ta, times, tt), UTILITY_UNIT_CNM)->angles.size(), 100u);
    EXPECT_EQ(axion_buildCurves(block(angles, ta, t0, tt), UTILITY_UNIT_CNM)->angles.size(), 100u);
}

TEST(Curves, SamplesHeldAtTheFinalAngleKeepOnlyTheFirst) {
    const struct {
        const char* name;
        Values angles;
        std::vector<double> kept;
    } cases[] = {
        {"held tail", {0, 4, 9, 12, 12, 12}, {0, 4, 9, 12}},
        {"no tail", {0, 4, 9, 12}, {0, 4, 9, 12}},
        // the tail goes whatever the torque at the final angle
        {"small final angle", {0, 1, 2, 2, 2}, {0, 1, 2}},
        {"same angle before an inner zero", {0, 7, 0, 7, 7}, {0, 7, 0, 7}},
        {"whole curve at one angle", {3, 3, 3}, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Values torques, times;
        for (std::size_t s = 0; s < c.angles.size(); ++s) {
            torques.push_back(static_cast<std::uint16_t>(1000 * (s + 1)));
            times.push_back(static_cast<std::uint16_t>(s));
        }
        const auto curves = axion_buildCurves(block(c.angles, torques, times, torques), UTILITY_UNIT_CNM);
        ASSERT_TRUE(curves);
        expectAligned(*curves);
        EXPECT_EQ(curves->angles, c.kept);
        // The samples that stay are the leading ones, times and torques with them.
        for (std::size_t s = 0; s < curves->angles.size(); ++s) {
            EXPECT_EQ(curves->times[s], static_cast<int>(s));
            EXPECT_DOUBLE_EQ(curves->taTorques[s], 10.0 * (s + 1));
        }
    }
    // One sample at a non-zero angle and time: itself after the start point.
    const auto single = axion_buildCurves(block({8}, {500}, {4}, {500}), UTILITY_UNIT_CNM);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->angles, (std::vector<double>{0, 8}));
    EXPECT_EQ(single->times, (std::vector<double>{0, 4}));
}

TEST(Curves, NoCurvesForAnEmptyCurveOrAMissingBlock) {
    EXPECT_FALSE(axion_buildCurves(Values(axion_CURVE_VALUES, 0), UTILITY_UNIT_CNM));
    EXPECT_FALSE(axion_buildCurves(block({}, {}, {1, 2, 3}, {100, 200, 300}), UTILITY_UNIT_CNM));
    EXPECT_FALSE(axion_buildCurves(Values(axion_CURVE_VALUES - 64, 1), UTILITY_UNIT_CNM));

    // Block payloads: register order, most significant byte first.
    std::vector<std::optional<mb_Bytes>> blocks(axion_CURVE_BLOCK_REQUESTS, mb_Bytes(128, 0));
    (*blocks[0])[0] = 0x01;
    (*blocks[0])[1] = 0x02;
    (*blocks[7])[126] = 0xFF;
    (*blocks[7])[127] = 0xFE;
    const auto values = axion_curveValues(blocks);
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 512u);
    EXPECT_EQ(values->front(), 0x0102);
    EXPECT_EQ(values->back(), 0xFFFE);

    auto failed = blocks;
    failed[3].reset();  // its send or its reply check failed
    EXPECT_FALSE(axion_curveValues(failed));
    auto shortBlock = blocks;
    shortBlock[5]->pop_back();
    EXPECT_FALSE(axion_curveValues(shortBlock));
    EXPECT_FALSE(axion_curveValues(std::span(blocks).first(7)));
}

} // namespace
