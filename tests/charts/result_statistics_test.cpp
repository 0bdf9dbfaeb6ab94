/*
 * Checks how statistics for a run of screwdriving results are read from their text lines and
 * turned into display texts. axion_statistics_AddLine takes a target and a final torque out of one
 * line into an axion_StatisticsData. axion_statistics_Recompute turns that data, a tolerance such
 * as "5%" and a chart label into the twelve texts of axion_StatisticsTexts. axion_Statistics wraps
 * both and keeps its texts, tolerance, NOK flag and label between calls.
 */
#include "charts/result_statistics.hpp"

#include <gtest/gtest.h>

namespace {

using Texts = axion_StatisticsTexts;

struct RecomputeCase {
    const char* name;
    std::vector<double> torques;
    std::vector<double> targets;
    bool angle;
    const char* tolerance;
    const char* label;
    Texts expected;
};

// Arguments follow the field order of axion_StatisticsTexts: target, USL, LSL, count, average,
// min, max, spread, deviation, C_m, C_mk, note.
Texts texts(std::string target, std::string usl, std::string lsl, std::string n, std::string avg, std::string min,
            std::string max, std::string spread, std::string stdev, std::string cm, std::string cmk, std::string notes) {
    return {target, usl, lsl, n, avg, min, max, spread, stdev, cm, cmk, notes};
}

class Recompute : public ::testing::TestWithParam<RecomputeCase> {};

TEST_P(Recompute, TextsAsTheFrameShowsThem) {
    const RecomputeCase& c = GetParam();
    axion_StatisticsData data{c.torques, c.targets, c.angle, false};
    Texts shown;
    // The unit in the texts comes from the label's brackets, as the Kgfcm case shows.
    axion_statistics_Recompute(data, c.tolerance, c.label, shown);
    EXPECT_EQ(shown, c.expected);
}

// The expected numbers fit limits of target ± tolerance, the sample deviation, C_m = (USL − LSL) /
// (6 × deviation) and C_mk = the nearer limit's distance from the average / (3 × deviation). For
// 99, 100, 101 these give 10 / 6 = 1.67 and 5 / 3 = 1.67. For 120 and 121 they give (105 − 120.5)
// / (3 × 0.7071) = −7.31. A deviation of 0 yields inf.
INSTANTIATE_TEST_SUITE_P(
    Cases, Recompute,
    ::testing::Values(
        RecomputeCase{"ThreeResults", {99, 100, 101}, {100}, false, "5%", "TORQUE [cNm]",
                      texts("100.00 cNm", "105.00 cNm", "95.00 cNm", "3", "100.00 cNm", "99.00 cNm", "101.00 cNm",
                            "2.00 cNm", "1.0000", "1.67", "1.67", "")},
        // The first result gives target, limits and average; the rest waits for a second one.
        RecomputeCase{"OneResult", {100}, {100}, false, "5%", "TORQUE [cNm]",
                      texts("100.00 cNm", "105.00 cNm", "95.00 cNm", "1", "100.00 cNm", "N/A", "N/A", "N/A", "N/A",
                            "N/A", "N/A", axion_statistics_NoteFew)},
        RecomputeCase{"EqualTorques", {100, 100}, {100}, false, "5%", "TORQUE [cNm]",
                      texts("100.00 cNm", "105.00 cNm", "95.00 cNm", "2", "100.00 cNm", "100.00 cNm", "100.00 cNm",
                            "0.00 cNm", "0.0000", "inf", "inf", axion_statistics_NoteZeroStdev)},
        RecomputeCase{"TenPercentInKgfcm", {99, 101}, {100}, false, "10%", "TORQUE [Kgfcm]",
                      texts("100.00 Kgfcm", "110.00 Kgfcm", "90.00 Kgfcm", "2", "100.00 Kgfcm", "99.00 Kgfcm",
                            "101.00 Kgfcm", "2.00 Kgfcm", "1.4142", "2.36", "2.36", "")},
        // An average above the upper limit: the upper index is negative and is the smaller one.
        RecomputeCase{"AverageOutsideLimits", {120, 121}, {100}, false, "5%", "TORQUE [cNm]",
                      texts("100.00 cNm", "105.00 cNm", "95.00 cNm", "2", "120.50 cNm", "120.00 cNm", "121.00 cNm",
                            "1.00 cNm", "0.7071", "2.36", "-7.31", "")},
        RecomputeCase{"AngleTarget", {99, 100}, {100}, true, "5%", "TORQUE [cNm]",
                      texts("N/A", "N/A", "N/A", "2", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A",
                            axion_statistics_NoteAngle)},
        RecomputeCase{"TwoTargets", {99, 100}, {100, 120}, false, "5%", "TORQUE [cNm]",
                      texts("N/A", "N/A", "N/A", "2", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A",
                            axion_statistics_NoteTargets)},
        RecomputeCase{"NoResult", {}, {}, false, "7%", "TORQUE [cNm]",
                      texts("N/A", "N/A", "N/A", "0", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A", "N/A",
                            axion_statistics_NoteFew)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Statistics, ToleranceThatIsNoNumberEndsThePassWithCmkNotAvailable) {
    axion_StatisticsData data{{99, 100, 101}, {100}, false, false};
    Texts shown;
    shown.Cmk = "1.00";
    // An empty tolerance is no number. The target written before that point stays, but the limits
    // and C_mk, including the "1.00" already there, become N/A and the note becomes the error
    // text.
    axion_statistics_Recompute(data, "", "TORQUE [cNm]", shown);
    EXPECT_EQ(shown.targetTorque, "100.00 cNm");   // set before the failure
    EXPECT_EQ(shown.USL, "N/A");
    EXPECT_EQ(shown.Cmk, "N/A");
    EXPECT_EQ(shown.Notes, axion_statistics_NoteError);
}

// Text lines as the result lines carry them: the target before "ST:", the final torque after "T:".
std::string line(const std::string& target, const std::string& torque) {
    return "OK  PR:1  M1       s/n: 000000001Target:" + target + "ST: 1.0   S: 200rpm Screw: 1/1  T:" + torque +
           "A:   10deg 01/02/26 10:11:12 \n";
}

TEST(Statistics, TorquesAreTakenBackOutOfTheTextLine) {
    struct Case {
        std::string line;
        bool readable;
        std::vector<double> targets;
        bool angle;
        std::vector<double> finals;
    };
    // The number before the unit is read whatever the unit is. A deg target leaves the targets
    // empty and sets the angle flag, but the final torque is still read. The call returns false
    // whenever no final torque is read, even if the target was kept.
    const Case cases[] = {
        {line("  100cNm    ", "  99.5cNm   "), true, {100}, false, {99.5}},
        {line(" 12.5Kgf.cm ", " 12.25Kgf.cm"), true, {12.5}, false, {12.25}},
        {line("   30deg    ", "   40lbf.in "), true, {}, true, {40}},
        {line("   7in.oz   ", "    7in.oz  "), true, {7}, false, {7}},
        // The target is kept even though the final torque is unreadable.
        {line("  100cNm    ", "   ---cNm   "), false, {100}, false, {}},
        {"Target: 100 ST: 1.0 no torque here\n", false, {100}, false, {}},
        {"short record without markers\n", false, {}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        axion_StatisticsData data;
        EXPECT_EQ(axion_statistics_AddLine(data, c.line), c.readable);
        EXPECT_EQ(data.targetTorques, c.targets);
        EXPECT_EQ(data.targetIsAngle, c.angle);
        EXPECT_EQ(data.finalTorques, c.finals);
    }
}

TEST(Statistics, TargetSetCountsEqualTargetsOnce) {
    axion_StatisticsData data;
    // "100cNm" and "100.0cNm" read as the same number, so the two results make one target and two
    // final torques.
    ASSERT_TRUE(axion_statistics_AddLine(data, line("  100cNm    ", "  99cNm     ")));
    ASSERT_TRUE(axion_statistics_AddLine(data, line("100.0cNm    ", " 101cNm     ")));
    EXPECT_EQ(data.targetCount(), 1u);
    EXPECT_EQ(data.finalTorques.size(), 2u);
}

TEST(Statistics, InfoTextFollowsTheTargetSet) {
    struct Case {
        std::vector<double> targets;
        bool angle;
        const char* begins;
    };
    const Case cases[] = {
        {{}, false, "C_m and C_mk are the machine capability and machine capability index, respectively.\n"},
        {{100, 120}, true, "C_m and C_mk statistics are not available for angle control tightening mode."},
        {{100, 120}, false, "C_m and C_mk statistics are only available if all results have the same target torque."},
        {{100}, false, "\nThe C_m and C_mk values displayed are not representative of the Vortel system"},
    };
    for (const Case& c : cases) {
        axion_StatisticsData data{{}, c.targets, c.angle, false};
        // rfind from position 0 matches only at the start. The second case shows the angle message
        // wins over having two targets.
        EXPECT_EQ(axion_statistics_InfoText(data).rfind(c.begins, 0), 0u) << c.begins;
    }
    axion_StatisticsData one{{}, {100}, false, false};
    const std::string text = axion_statistics_InfoText(one);
    EXPECT_NE(text.find("  - the number of results is too low\n\nAre your C_m or C_mk values unsatisfactory?\n"),
              std::string::npos);
}

TEST(Statistics, TerminalKeepsTextsUntilItOpensAgain) {
    axion_Statistics stats;
    stats.setChartLabel("TORQUE [cNm]");
    EXPECT_TRUE(stats.addResult(line("  100cNm    ", "   99cNm    "), false));
    EXPECT_TRUE(stats.addResult(line("  100cNm    ", "  101cNm    "), true));
    // An unreadable line still counts as a result of the log, but adds no torque.
    EXPECT_FALSE(stats.addResult("garbled\n", false));
    // A failed addResult changes texts() at once, before any recompute.
    EXPECT_EQ(stats.texts().Notes, axion_statistics_NoteUnreadable);
    EXPECT_EQ(stats.texts().Cmk, "N/A");

    // Only 99 and 101 are counted. Their deviation is 1.4142, so C_m = 10 / (6 × 1.4142) = 1.18.
    // The NOK result added earlier sets the note.
    Texts shown = stats._terminal_update_statistics();
    EXPECT_EQ(shown.N, "2");
    EXPECT_EQ(shown.Cm, "1.18");
    EXPECT_EQ(shown.Notes, axion_statistics_NoteNOK);

    // A new tolerance takes effect at the next recompute: 10% gives USL 110 and C_m = 20 / 8.485 =
    // 2.36.
    stats.setTolerance("10%");
    shown = stats._terminal_update_statistics();
    EXPECT_EQ(shown.USL, "110.00 cNm");
    EXPECT_EQ(shown.Cm, "2.36");

    // reset clears the texts, torques and NOK flag and sets the tolerance back to 5%, but keeps
    // the chart label. The next recompute then leaves every text empty except the too-few note.
    stats.reset();
    EXPECT_EQ(stats.texts(), Texts{});
    EXPECT_EQ(stats.tolerance(), "5%");
    EXPECT_FALSE(stats.hasNOK());
    EXPECT_EQ(stats.chartLabel(), "TORQUE [cNm]");
    EXPECT_EQ(stats._terminal_update_statistics(), (Texts{.Notes = axion_statistics_NoteFew}));
}

} // namespace
