// The program page's rules without a window: names, program numbers, torque offsets, the Run Time
// group of the bounds, the clamping of stored programs and targets, and the rule tables.
#include "programs/progs_page_rules.hpp"

#include "catalogues/progs_dict.hpp"
#include "programs/progs_store.hpp"
#include "programs_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

using axion::Value;

namespace {

// Tests the program page's rules as plain functions over row numbers and shown texts, so no window
// is needed. They cover splitting widget names into field and arrow button, reading program
// numbers, stepping options, torque offsets per unit, limit assignments of the Run Time group,
// clamping stored values and targets, and the enable and write actions of the switch and mode
// tables. The suite indexes the catalogue once. row() maps a catalogue entry to its row. texts()
// gives the catalogue defaults with chosen overrides. states() and writes() reduce an action list
// to the last enable state and last written text per row.
int row(const guiElementDictPtr& d) { return progs_RowOf(d); }

class PageRules : public ::testing::Test {
protected:
    // Indexing once per suite makes progs_RowOf and each entry's index valid in every test.
    static void SetUpTestSuite() { progs_test::IndexCatalogue(); }

    // A fresh program 1 with the catalogue defaults.
    static std::vector<Value> defaults() { return progs_ProgData(1, progs_test::DefaultTexts()).valuesArray(); }

    // The texts shown: the catalogue defaults with `changes` over them.
    static progs_TextOf texts(std::map<int, std::string> changes) {
        // The function keeps its own copy of the changes, so it stays valid after the map argument
        // is gone. Rows outside the catalogue make at() throw.
        return [changes](int r) {
            auto it = changes.find(r);
            if (it != changes.end()) return it->second;
            return progsdict_Dictionaries.at(static_cast<std::size_t>(r))->r_default().str();
        };
    }

    // The last enable state each action list leaves per field, and the texts it writes.
    static std::map<int, bool> states(const progs_RuleActions& actions) {
        // A later action on the same row overwrites an earlier one. Any action kind other than
        // Write and Enable counts as disabled.
        std::map<int, bool> out;
        for (const auto& a : actions)
            if (a.kind != progs_RuleAction::Kind::Write) out[a.row] = a.kind == progs_RuleAction::Kind::Enable;
        return out;
    }
    // Only Write actions are kept, and a later text for a row replaces an earlier one.
    static std::map<int, std::string> writes(const progs_RuleActions& actions) {
        std::map<int, std::string> out;
        for (const auto& a : actions)
            if (a.kind == progs_RuleAction::Kind::Write) out[a.row] = a.text;
        return out;
    }
};

} // namespace

TEST_F(PageRules, WidgetNamesSplitAtTheFirstUnderscoreAfterTheFirstCharacter) {
    struct Case {
        const char* path;
        const char* field;
        const char* btn;
    };
    // Only the last path part is split, at its first '_' after the first character. Further '_'
    // parts are dropped ("torqueMax_btnDec_x" gives "btnDec"). A leading '_' or no '_' keeps the
    // whole part as the field with an empty button.
    for (const Case& c : std::vector<Case>{
             {".page.tabs.tab2.sel3.rampOnOff_btnDec", "rampOnOff", "btnDec"},
             {".p.runTimeOnOff_btnInc", "runTimeOnOff", "btnInc"},
             {"torqueMax", "torqueMax", ""},
             {".p.torqueMax_btnDec_x", "torqueMax", "btnDec"},
             {".p._btnInc", "_btnInc", ""},
             {".p.runtime", "runtime", ""},
         }) {
        const progs_WidgetName n = progs_NameOfWidget(c.path);
        EXPECT_EQ(n.field, c.field) << c.path;
        EXPECT_EQ(n.btnType, c.btn) << c.path;
    }
}

TEST_F(PageRules, ProgramNumbersAreWholeNumbersFrom1To64) {
    // Rejected: empty or blank texts, 0 and 65, letters, decimals, negatives and exponents.
    // Surrounding blanks, leading zeros and a '+' sign are accepted.
    for (const char* bad : {"", "0", "65", "abc", "7.5", "-3", "1e1", " "})
        EXPECT_FALSE(progs_ProgramNumberOf(bad)) << '"' << bad << '"';
    const std::vector<std::pair<const char*, int>> good{{"1", 1}, {"64", 64}, {" 12 ", 12}, {"012", 12}, {"+5", 5}};
    for (const auto& [text, n] : good) EXPECT_EQ(progs_ProgramNumberOf(text), n) << text;
}

TEST_F(PageRules, ArrowsStepOptionsWithoutWrapping) {
    // btnDec moves to the previous option and btnInc to the next, and both stop at the ends. Any
    // other button keeps the option. A current text not found in the list (matching is
    // case-sensitive) gives an empty result.
    const std::vector<std::string> opts{"Angle", "Torque", "Off"};
    EXPECT_EQ(progs_OptionAfterArrow(opts, "Torque", "btnDec"), "Angle");
    EXPECT_EQ(progs_OptionAfterArrow(opts, "Torque", "btnInc"), "Off");
    EXPECT_EQ(progs_OptionAfterArrow(opts, "Angle", "btnDec"), "Angle");
    EXPECT_EQ(progs_OptionAfterArrow(opts, "Off", "btnInc"), "Off");
    EXPECT_EQ(progs_OptionAfterArrow(opts, "Torque", "other"), "Torque");
    EXPECT_FALSE(progs_OptionAfterArrow(opts, "torque", "btnInc"));
}

TEST_F(PageRules, TorqueOffsetsAreAtLeastTheShownStepsInEveryUnit) {
    struct Case {
        int unit;
        double cNm;
        double expected;
    };
    // Units 0 to 2 keep the cNm amount as the step, because the converted amount would vanish in
    // two decimals. Unit 3 divides by 0.70615, so 0.01 becomes about 0.01416. Unit 4 throws
    // std::out_of_range.
    for (const Case& c : std::vector<Case>{
             {0, 0.01, 0.01},
             {0, -0.02, -0.02},
             {1, 0.01, 0.01},    // 0.0010197 kgf.cm would vanish in the shown two decimals
             {1, -0.02, -0.02},
             {2, 0.01, 0.01},    // 0.000885074 lbf.in
             {2, 0.02, 0.02},
             {3, 0.01, 0.01 / 0.70615},
             {3, -0.02, -0.02 / 0.70615},
         })
        EXPECT_DOUBLE_EQ(progs_TorqueOffset(c.cNm, c.unit), c.expected) << "unit " << c.unit << " " << c.cNm;
    EXPECT_THROW(progs_TorqueOffset(0.01, 4), std::out_of_range);
}

TEST_F(PageRules, TheRunTimeGroupFollowsTheStateOrIsLeftAlone) {
    // Keys each assignment by row and attribute; a later assignment to the same key replaces an
    // earlier one.
    auto groupOf = [](const std::vector<progs_LimitAssign>& assigns) {
        std::map<std::pair<int, int>, progs_LimitAssign> out;
        for (const auto& a : assigns) out[{a.row, static_cast<int>(a.attr)}] = a;
        return out;
    };
    const int maxTime = row(progsdict_MaxTimeDict), minTime = row(progsdict_MinTimeDict);
    const int runTime = row(progsdict_RunTimeDict), pvt = row(progsdict_PreValTimeDict);
    using A = progs_LimitAttr;
    auto key = [](int r, A a) { return std::make_pair(r, static_cast<int>(a)); };

    // With Run Time on, Max Time gets a fixed minimum of 20 and the text "20", and its minimum
    // reference is cleared. Min Time and PVT Time are capped by the Run Time row, Min Time with
    // upper step -0.1. Run Time's own text is left unwritten.
    auto on = groupOf(progs_PrgLimits(0, "Torque Control", true));
    EXPECT_EQ(std::get<Value>(on.at(key(maxTime, A::minVal)).value), Value(20));
    EXPECT_EQ(std::get<Value>(on.at(key(maxTime, A::text)).value).str(), "20");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(on.at(key(maxTime, A::minUpdateVar)).value));
    EXPECT_EQ(std::get<progs_RefRow>(on.at(key(minTime, A::maxUpdateVar)).value).row, runTime);
    EXPECT_DOUBLE_EQ(std::get<Value>(on.at(key(minTime, A::upperLimitStep)).value).as_double(), -0.1);
    EXPECT_EQ(std::get<progs_RefRow>(on.at(key(pvt, A::maxUpdateVar)).value).row, runTime);
    EXPECT_FALSE(on.count(key(runTime, A::text)));

    // With Run Time off, Max Time's minimum follows Min Time with lower step 0.2, PVT Time is
    // capped by Max Time, and Run Time gets the text "0.0".
    auto off = groupOf(progs_PrgLimits(0, "Torque Control", false));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(off.at(key(maxTime, A::minVal)).value));
    EXPECT_EQ(std::get<progs_RefRow>(off.at(key(maxTime, A::minUpdateVar)).value).row, minTime);
    EXPECT_DOUBLE_EQ(std::get<Value>(off.at(key(maxTime, A::lowerLimitStep)).value).as_double(), 0.2);
    EXPECT_EQ(std::get<progs_RefRow>(off.at(key(pvt, A::maxUpdateVar)).value).row, maxTime);
    EXPECT_EQ(std::get<Value>(off.at(key(runTime, A::text)).value).str(), "0.0");
    EXPECT_FALSE(off.count(key(maxTime, A::text)));

    // With no state given, none of the group's assignments is made, but assignments outside the
    // group still are.
    auto untouched = groupOf(progs_PrgLimits(0, "Torque Control", std::nullopt));
    for (const auto& k : {key(maxTime, A::minVal), key(maxTime, A::minUpdateVar), key(maxTime, A::lowerLimitStep),
                          key(minTime, A::maxUpdateVar), key(minTime, A::upperLimitStep), key(pvt, A::maxUpdateVar),
                          key(pvt, A::upperLimitStep), key(maxTime, A::text), key(runTime, A::text)})
        EXPECT_FALSE(untouched.count(k));
    // Everything outside the group is still set.
    EXPECT_TRUE(untouched.count(key(row(progsdict_RampDict), A::maxVal)));
    EXPECT_TRUE(untouched.count(key(runTime, A::minUpdateVar)));
}

// --- clamping of stored programs --------------------------------------------------------------

namespace {

// Each case lists the stored values before the clamp, then the expected values after it.
struct ClampCase {
    const char* name;
    // Stored before: Run Time switch, control mode (0 torque, 1 angle), ramp, times, angles.
    int runTimeOn;
    int control;
    double ramp, minTime, maxTime, runTime, pvtTime;
    long long angleTarg, angleMax, pvtAngle;
    // After.
    double xRamp, xMinTime, xMaxTime, xRunTime, xPvtTime;
    long long xPvtAngle;
};

} // namespace

TEST_F(PageRules, ClampingTable) {
    // Ramp is held to 0.3..3, and 0.25 also rises to 0.3. Max Time never exceeds 20. With Run Time
    // on, Max Time becomes 20, and Min Time above Run Time − 0.1 resets to 0. With Run Time off, a
    // window under 0.2 s, or one whose Min Time + 0.2 exceeds 20, resets to 0..20, and Run Time
    // rises to at least Min Time. PVT Time stays between 0.1 and Max Time − 0.1 (5.0 gives 4.9),
    // or Run Time when on. Where the upper bound falls below 0.1, 0.1 wins.
    const std::vector<ClampCase> cases{
        {"ramp above 3", 0, 0, 5.0, 0, 20, 0, 0.1, 0, 30000, 1, 3.0, 0, 20, 0, 0.1, 1},
        {"ramp at 0.3 stays", 0, 0, 0.3, 0, 20, 0, 0.1, 0, 30000, 1, 0.3, 0, 20, 0, 0.1, 1},
        {"ramp below 0.3", 0, 0, 0.2, 0, 20, 0, 0.1, 0, 30000, 1, 0.3, 0, 20, 0, 0.1, 1},
        // 0.25 s reaches the controller as 0.2 s.
        {"ramp of 0.25", 0, 0, 0.25, 0, 20, 0, 0.1, 0, 30000, 1, 0.3, 0, 20, 0, 0.1, 1},
        {"ramp of 2.99 stays", 0, 0, 2.99, 0, 20, 0, 0.1, 0, 30000, 1, 2.99, 0, 20, 0, 0.1, 1},
        // The PVT bound comes from the window after its reset (20 - 0.1), not from the old 5.1.
        {"off: window narrower than 0.2 s", 0, 0, 0.3, 5.0, 5.1, 0, 8.0, 0, 30000, 1, 0.3, 0, 20, 0, 8.0, 1},
        {"on: min time above run time - 0.1", 1, 0, 0.3, 3.0, 20, 2.0, 0.1, 0, 30000, 1, 0.3, 0, 20, 2.0, 0.1, 1},
        {"on: max time not 20", 1, 0, 0.3, 1.0, 15.0, 2.0, 0.1, 0, 30000, 1, 0.3, 0, 20, 2.0, 0.1, 1},
        {"off: run time below min time", 0, 0, 0.3, 2.0, 20, 0.0, 0.1, 0, 30000, 1, 0.3, 2.0, 20, 2.0, 0.1, 1},
        {"off: 0.1 to 0.3 s is a valid window", 0, 0, 0.3, 0.1, 0.3, 0.1, 0.1, 0, 30000, 1, 0.3, 0.1, 0.3, 0.1, 0.1, 1},
        {"off: 0.2 to 0.4 s is a valid window", 0, 0, 0.3, 0.2, 0.4, 0.2, 0.2, 0, 30000, 1, 0.3, 0.2, 0.4, 0.2, 0.2, 1},
        {"off: 0.1 to 0.2 s is not", 0, 0, 0.3, 0.1, 0.2, 0.1, 0.1, 0, 30000, 1, 0.3, 0, 20, 0.1, 0.1, 1},
        {"off: pvt above max time - 0.1", 0, 0, 0.3, 0, 5.0, 0, 6.0, 0, 30000, 1, 0.3, 0, 5.0, 0, 4.9, 1},
        {"off: pvt below 0.1", 0, 0, 0.3, 0, 20, 0, 0.0, 0, 30000, 1, 0.3, 0, 20, 0, 0.1, 1},
        // Max Time never stays above its fixed 20 s, even when Min Time + 0.2 lies above 20.
        {"off: max time above 20", 0, 0, 0.3, 19.9, 20.1, 20.0, 0.1, 0, 30000, 1, 0.3, 0, 20, 20.0, 0.1, 1},
        {"off: max time 20.5", 0, 0, 0.3, 0, 20.5, 0, 0.1, 0, 30000, 1, 0.3, 0, 20, 0, 0.1, 1},
        {"on: pvt above run time", 1, 0, 0.3, 0, 20, 2.0, 3.0, 0, 30000, 1, 0.3, 0, 20, 2.0, 2.0, 1},
        // Run time 0 with Run Time On: the PVT bound 0 lies below 0.1, so 0.1 holds; no reset.
        {"on: run time 0", 1, 0, 0.3, 0, 20, 0, 0.5, 0, 30000, 1, 0.3, 0, 20, 0, 0.1, 1},
        {"pvt angle above angle target", 0, 1, 0.3, 0, 20, 0, 0.1, 360, 30000, 500, 0.3, 0, 20, 0, 0.1, 360},
        {"pvt angle within angle max", 0, 0, 0.3, 0, 20, 0, 0.1, 360, 30000, 500, 0.3, 0, 20, 0, 0.1, 500},
        {"pvt angle 0", 0, 0, 0.3, 0, 20, 0, 0.1, 0, 30000, 0, 0.3, 0, 20, 0, 0.1, 1},
        {"angle target 0: 0 becomes 1", 0, 1, 0.3, 0, 20, 0, 0.1, 0, 30000, 0, 0.3, 0, 20, 0, 0.1, 1},
        {"angle target 0: 5 becomes 1", 0, 1, 0.3, 0, 20, 0, 0.1, 0, 30000, 5, 0.3, 0, 20, 0, 0.1, 1},
    };
    // PVT Angle is held to at least 1. Its upper bound is the Angle Target under angle control
    // (mode 1): 500 becomes 360. Otherwise the bound is Angle Max, and 500 stays. With an Angle
    // Target of 0, the lower bound 1 wins, so 5 becomes 1.
    for (const ClampCase& c : cases) {
        std::vector<Value> v = defaults();
        // Gives a writable reference to the value of a catalogue entry's row.
        auto at = [&v](const guiElementDictPtr& d) -> Value& { return v.at(static_cast<std::size_t>(row(d))); };
        at(progsdict_RunTimeOnOffDict) = c.runTimeOn;
        at(progsdict_TAControlDict) = c.control;
        at(progsdict_RampDict) = c.ramp;
        at(progsdict_MinTimeDict) = c.minTime;
        at(progsdict_MaxTimeDict) = c.maxTime;
        at(progsdict_RunTimeDict) = c.runTime;
        at(progsdict_PreValTimeDict) = c.pvtTime;
        at(progsdict_AngleTargDict) = c.angleTarg;
        at(progsdict_AngleMaxDict) = c.angleMax;
        at(progsdict_PreValAngleDict) = c.pvtAngle;
        // The copy is kept to prove that only the six clamped rows changed.
        const std::vector<Value> before = v;

        progs_ClampProgramValues(v, progs_ClampBounds{});

        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(at(progsdict_RampDict).as_double(), c.xRamp);
        EXPECT_DOUBLE_EQ(at(progsdict_MinTimeDict).as_double(), c.xMinTime);
        EXPECT_DOUBLE_EQ(at(progsdict_MaxTimeDict).as_double(), c.xMaxTime);
        EXPECT_DOUBLE_EQ(at(progsdict_RunTimeDict).as_double(), c.xRunTime);
        EXPECT_DOUBLE_EQ(at(progsdict_PreValTimeDict).as_double(), c.xPvtTime);
        EXPECT_EQ(at(progsdict_PreValAngleDict), Value(c.xPvtAngle));
        // Torques, speeds and every other row stay as stored.
        for (std::size_t i = 0; i < v.size(); ++i) {
            const int r = static_cast<int>(i);
            if (r == row(progsdict_RampDict) || r == row(progsdict_MinTimeDict) || r == row(progsdict_MaxTimeDict) ||
                r == row(progsdict_RunTimeDict) || r == row(progsdict_PreValTimeDict) ||
                r == row(progsdict_PreValAngleDict))
                continue;
            EXPECT_EQ(v[i], before[i]) << "row " << i;
        }
        // A second pass finds nothing more to change.
        std::vector<Value> again = v;
        progs_ClampProgramValues(again, progs_ClampBounds{});
        EXPECT_EQ(again, v);
    }
}

// A value already in range keeps its stored form, whole number or decimal. A text in a time row
// makes the clamp throw axion::ValueError.
TEST_F(PageRules, ClampingKeepsTheStoredFormOfValuesInRangeAndRefusesTexts) {
    std::vector<Value> v = defaults();
    // A download may leave whole numbers where a save writes decimals.
    v.at(static_cast<std::size_t>(row(progsdict_MaxTimeDict))) = Value(20);
    v.at(static_cast<std::size_t>(row(progsdict_PreValAngleDict))) = Value(7.0);
    progs_ClampProgramValues(v, progs_ClampBounds{});
    EXPECT_TRUE(v.at(static_cast<std::size_t>(row(progsdict_MaxTimeDict))).is_int());
    EXPECT_TRUE(v.at(static_cast<std::size_t>(row(progsdict_PreValAngleDict))).is_double());

    v.at(static_cast<std::size_t>(row(progsdict_MinTimeDict))) = Value("abc");
    EXPECT_THROW(progs_ClampProgramValues(v, progs_ClampBounds{}), axion::ValueError);
}

TEST_F(PageRules, OneValueIsHeldInItsRangeOrAtTheLowerBound) {
    struct Case {
        Value v, lo, hi, expected;
        bool changed;
    };
    // The result tells whether the value changed. When the upper bound lies below the lower one,
    // the lower wins: 5 with bounds 1 and 0 becomes 1.
    for (const Case& c : std::vector<Case>{
             {Value(5.0), Value(0.3), Value(3), Value(3), true},
             {Value(0.3), Value(0.3), Value(3), Value(0.3), false},
             {Value(0), Value(1), Value(0), Value(1), true},
             {Value(5), Value(1), Value(0), Value(1), true},   // the upper bound lies below the lower
             {Value(3), Value(3), Value(3), Value(3), false},
         }) {
        Value v = c.v;
        EXPECT_EQ(progs_ClampValue(v, c.lo, c.hi), c.changed) << c.v.str();
        EXPECT_EQ(v, c.expected) << c.v.str();
    }
}

TEST_F(PageRules, TargetsFollowTheirMaximumAndMinimum) {
    struct Case {
        const char* field;
        const char* btn;
        double target, max, min;
        double step;
        std::optional<Value> target2, field2;
    };
    const Value mMax(72), mMin(0);
    // Stepping a maximum down onto the target moves the target down by one step (1.5 to 1.4). A
    // maximum below the target pulls the target to it. If the maximum does not lie above the
    // minimum, the field is reset instead: torques to the model limit (72 or 0), angles to 30000
    // or 0. Minimums work the same way upward. Time fields give neither fix.
    for (const Case& c : std::vector<Case>{
             {"torqueMax", "btnDec", 1.5, 1.5, 0.0, 0.1, Value(1.4), std::nullopt},
             {"torqueMax", "btnDec", 1.0, 1.5, 0.0, 0.1, std::nullopt, std::nullopt},
             {"torqueMax", "", 2.0, 1.5, 0.5, 0.1, Value(1.5), std::nullopt},
             {"torqueMax", "", 2.0, 0.5, 0.5, 0.1, std::nullopt, mMax},
             {"torqueMin", "btnInc", 0.5, 1.5, 0.5, 0.1, Value(0.6), std::nullopt},
             {"torqueMin", "", 0.5, 1.5, 0.8, 0.1, Value(0.8), std::nullopt},
             {"torqueMin", "", 0.5, 1.5, 1.5, 0.1, std::nullopt, mMin},
             {"angleMax", "btnDec", 360, 360, 0, 1, Value(359), std::nullopt},
             {"angleMax", "", 400, 360, 360, 1, std::nullopt, Value(30000)},
             {"angleMin", "btnInc", 10, 100, 10, 1, Value(11), std::nullopt},
             {"angleMin", "btnDec", 10, 100, 20, 1, Value(20), std::nullopt},
             {"angleMin", "", 10, 100, 100, 1, std::nullopt, Value(0)},
             {"maxTime", "btnDec", 1, 1, 0, 1, std::nullopt, std::nullopt},
             {"minTime", "btnInc", 0, 1, 0, 1, std::nullopt, std::nullopt},
         }) {
        // The two model limits are passed so that a torque field can be reset to them.
        const progs_TargetFix f = progs_ClampTarget(c.field, c.btn, c.target, c.max, c.min, c.step, mMax, mMin);
        SCOPED_TRACE(std::string(c.field) + " " + c.btn);
        EXPECT_EQ(f.target.has_value(), c.target2.has_value());
        if (f.target && c.target2) { EXPECT_EQ(*f.target, *c.target2); }
        EXPECT_EQ(f.field.has_value(), c.field2.has_value());
        if (f.field && c.field2) { EXPECT_EQ(*f.field, *c.field2); }
    }
}

// --- rule tables ------------------------------------------------------------------------------

TEST_F(PageRules, SwitchRuleTable) {
    struct Case {
        const char* arrow;
        int governed;
        std::optional<bool> enabled;
        std::optional<std::string> written;
    };
    for (const Case& c : std::vector<Case>{
             {".p.rampOnOff_btnInc", row(progsdict_RampDict), true, std::nullopt},
             {".p.rampOnOff_btnDec", row(progsdict_RampDict), false, "0.3"},
             {".p.runTimeOnOff_btnDec", row(progsdict_RunTimeDict), false, "0.0"},
             {".p.minTimeOnOff_btnDec", row(progsdict_MinTimeDict), false, "0.0"},
             {".p.maxTimeOnOff_btnDec", row(progsdict_MaxTimeDict), false, "20.0"},
             {".p.zockOnOff_btnDec", row(progsdict_PrgSocketDict), false, std::nullopt},
             {".p.zockOnOff_btnInc", row(progsdict_PrgSocketDict), true, std::nullopt},
             {".p.serialPrintOnOff_btnDec", row(progsdict_SerialPrintValDict), false, std::nullopt},
             {".p.rampOnOff_other", row(progsdict_RampDict), std::nullopt, std::nullopt},
         }) {
        // btnInc enables the governed field. btnDec disables it and, for ramp and time fields,
        // writes their reset text. Any other button gives no actions but still matches a table
        // row. A field missing from the table gives row -1.
        const auto r = progs_OnOffArrowRule(progs_NameOfWidget(c.arrow));
        SCOPED_TRACE(c.arrow);
        EXPECT_GE(r.tableRow, 0);
        const auto s = states(r.actions);
        const auto w = writes(r.actions);
        if (c.enabled) { EXPECT_EQ(s.at(c.governed), *c.enabled); }
        else EXPECT_TRUE(s.empty());
        if (c.written) { EXPECT_EQ(w.at(c.governed), *c.written); }
        else EXPECT_TRUE(w.empty());
    }
    EXPECT_EQ(progs_OnOffArrowRule(progs_NameOfWidget(".p.pressOK_btnInc")).tableRow, -1);

    // From the texts: only exactly "On" counts as on.
    const auto all = progs_OnOffRule(texts({{row(progsdict_RampOnOffDict), "On"},
                                             {row(progsdict_RunTimeOnOffDict), ""},
                                             {row(progsdict_SerialPrintOnOffDict), "on"}}));
    const auto s = states(all);
    EXPECT_TRUE(s.at(row(progsdict_RampDict)));
    EXPECT_FALSE(s.at(row(progsdict_RunTimeDict)));
    EXPECT_FALSE(s.at(row(progsdict_SerialPrintValDict)));
    const auto w = writes(all);
    EXPECT_FALSE(w.count(row(progsdict_RampDict)));
    EXPECT_EQ(w.at(row(progsdict_RunTimeDict)), "0.0");
    EXPECT_EQ(w.at(row(progsdict_MaxTimeDict)), "20.0");
    EXPECT_FALSE(w.count(row(progsdict_PrgSocketDict)));
}

TEST_F(PageRules, ControlModeRuleTable) {
    const int targ = row(progsdict_TorqueTargDict), angle = row(progsdict_AngleTargDict);
    const int rt = row(progsdict_RunningTorqueModeDict), control = row(progsdict_TAControlDict);

    // btnInc switches to Angle Control. It enables the angle target, disables the torque target
    // and the running-torque mode, and writes "Off" to that mode. btnDec does the reverse and
    // writes only the control text.
    auto toAngle = progs_TAControlArrowRule("btnInc");
    EXPECT_EQ(states(toAngle), (std::map<int, bool>{{targ, false}, {angle, true}, {rt, false}}));
    EXPECT_EQ(writes(toAngle), (std::map<int, std::string>{{control, "Angle Control"}, {rt, "Off"}}));
    auto toTorque = progs_TAControlArrowRule("btnDec");
    EXPECT_EQ(states(toTorque), (std::map<int, bool>{{targ, true}, {angle, false}, {rt, true}}));
    EXPECT_EQ(writes(toTorque), (std::map<int, std::string>{{control, "Torque Control"}}));

    // The default texts count as torque control. A control text in the wrong case gives no actions
    // at all.
    EXPECT_EQ(states(progs_TAControlRule(texts({}))), (std::map<int, bool>{{targ, true}, {angle, false}, {rt, true}}));
    auto angleShown = progs_TAControlRule(texts({{control, "Angle Control"}, {rt, "Time - Avg - Compensate"}}));
    EXPECT_EQ(states(angleShown), (std::map<int, bool>{{targ, false}, {angle, true}, {rt, false}}));
    EXPECT_EQ(writes(angleShown), (std::map<int, std::string>{{rt, "Off"}}));
    EXPECT_TRUE(progs_TAControlRule(texts({{control, "angle control"}})).empty());
}

TEST_F(PageRules, ModeKinds) {
    // Case matters: only "Off" is Off, and "off" has no kind. Texts starting with "Angle" are
    // Angle. Both "Time - Avg - Compensate" and a plain "Torque" are Time.
    EXPECT_EQ(progs_ModeKindOf("Off"), progs_ModeKind::Off);
    EXPECT_EQ(progs_ModeKindOf("Angle - Peak - Compensate"), progs_ModeKind::Angle);
    EXPECT_EQ(progs_ModeKindOf("Time - Avg - Compensate"), progs_ModeKind::Time);
    EXPECT_EQ(progs_ModeKindOf("Torque"), progs_ModeKind::Time);
    EXPECT_EQ(progs_ModeKindOf("Angle Torque"), progs_ModeKind::Angle);
    EXPECT_EQ(progs_ModeKindOf("off"), progs_ModeKind::None);
}

TEST_F(PageRules, ModeRuleArrowTable) {
    const int pvtTime = row(progsdict_PreValTimeDict), pvtAngle = row(progsdict_PreValAngleDict);
    const int winT1 = row(progsdict_RunningTorqueWindowMinTimeDict), winT2 = row(progsdict_RunningTorqueWindowMaxTimeDict);
    const int winA1 = row(progsdict_RunningTorqueWindowAngleMinDict), winA2 = row(progsdict_RunningTorqueWindowAngleMaxDict);
    const int rtMin = row(progsdict_RunningTorqueMinDict), rtMax = row(progsdict_RunningTorqueMaxDict);
    const int dsT = row(progsdict_DownshiftTorqueDict), dsA = row(progsdict_DownshiftAngleDict);
    const int dsS = row(progsdict_DownshiftSpeedDict);
    const int pvt = row(progsdict_PrevalingModeDict), rt = row(progsdict_RunningTorqueModeDict);
    const int ds = row(progsdict_DownshiftModeDict), pre = row(progsdict_PreTightModeDict);
    struct Case {
        const char* arrow;
        int selector;
        const char* shown;
        std::map<int, bool> expected;
    };
    // The rule steps from the shown option and sets the fields by the kind of the option it
    // reaches. Downshift goes Angle, Torque, Off without wrapping, so btnDec from Torque reaches
    // Angle and enables the angle and speed fields. Unknown shown texts and arrows of non-mode
    // fields give no actions.
    for (const Case& c : std::vector<Case>{
             {".p.prevalingMode_btnInc", pvt, "Off", {{pvtTime, false}, {pvtAngle, false}}},
             {".p.prevalingMode_btnDec", pvt, "Off", {{pvtTime, false}, {pvtAngle, true}}},
             {".p.preTightMode_btnDec", pre, "Time",
              {{row(progsdict_PreTightTimeDict), true}, {row(progsdict_PreTightAngleDict), false}}},
             {".p.runningTorqueMode_btnInc", rt, "Off",
              {{winT1, true}, {winT2, true}, {winA1, false}, {winA2, false}, {rtMin, true}, {rtMax, true}}},
             {".p.runningTorqueMode_btnDec", rt, "Time - Avg - Compensate",
              {{winT1, false}, {winT2, false}, {winA1, false}, {winA2, false}, {rtMin, false}, {rtMax, false}}},
             {".p.runningTorqueMode_btnInc", rt, "Time - Peak - Compensate",
              {{winT1, false}, {winT2, false}, {winA1, true}, {winA2, true}, {rtMin, true}, {rtMax, true}}},
             {".p.runningTorqueMode_btnInc", rt, "Angle - Peak - Compensate",
              {{winT1, false}, {winT2, false}, {winA1, true}, {winA2, true}, {rtMin, true}, {rtMax, true}}},
             {".p.downshiftMode_btnDec", ds, "Torque", {{dsT, false}, {dsA, true}, {dsS, true}}},
             {".p.downshiftMode_btnInc", ds, "Torque", {{dsT, false}, {dsA, false}, {dsS, false}}},
             {".p.downshiftMode_btnDec", ds, "Off", {{dsT, true}, {dsA, false}, {dsS, true}}},
             {".p.downshiftMode_btnDec", ds, "Angle", {{dsT, false}, {dsA, true}, {dsS, true}}},
             {".p.downshiftMode_btnInc", ds, "Nonsense", {}},
             {".p.rampOnOff_btnInc", ds, "Off", {}},
         }) {
        SCOPED_TRACE(std::string(c.arrow) + " from " + c.shown);
        // Only the selector's text is overridden; every other row shows its catalogue default.
        EXPECT_EQ(states(progs_ModeArrowRule(progs_NameOfWidget(c.arrow), texts({{c.selector, c.shown}}))),
                  c.expected);
    }
    // The running-torque arrows do nothing unless the control mode is "Torque Control".
    EXPECT_TRUE(progs_ModeArrowRule(progs_NameOfWidget(".p.runningTorqueMode_btnInc"),
                                    texts({{row(progsdict_TAControlDict), "Angle Control"}}))
                    .empty());
}

TEST_F(PageRules, ModeRuleFromTheTextsShown) {
    // Catalogue defaults: every governed field off, the delays untouched.
    const auto s = states(progs_ModeRule(texts({})));
    // With default texts, every row in each mode group is disabled, and the two delay rows get no
    // action.
    for (const auto& e : progs_ModeTable())
        for (const auto* group : {&e.timeGroup, &e.angleGroup, &e.thirdGroup})
            for (int r : *group) EXPECT_FALSE(s.at(r)) << "row " << r;
    EXPECT_FALSE(s.count(row(progsdict_PreTightDelayDict)));
    EXPECT_FALSE(s.count(row(progsdict_AutoRevDelayDict)));

    // Under Angle Control the running-torque fields count as off whatever the option.
    const int rt = row(progsdict_RunningTorqueModeDict);
    // Under Angle Control, a time option for the running torque still disables its window and
    // limits.
    const auto angle = states(progs_ModeRule(
        texts({{row(progsdict_TAControlDict), "Angle Control"}, {rt, "Time - Avg - Compensate"}})));
    EXPECT_FALSE(angle.at(row(progsdict_RunningTorqueWindowMinTimeDict)));
    EXPECT_FALSE(angle.at(row(progsdict_RunningTorqueMinDict)));
    // Under the default torque control, the same option enables the time window and leaves the
    // angle window disabled.
    const auto torque = states(progs_ModeRule(texts({{rt, "Time - Avg - Compensate"}})));
    EXPECT_TRUE(torque.at(row(progsdict_RunningTorqueWindowMinTimeDict)));
    EXPECT_FALSE(torque.at(row(progsdict_RunningTorqueWindowAngleMinDict)));

    // An option of no kind leaves its fields alone.
    const auto none = states(progs_ModeRule(texts({{row(progsdict_PrevalingModeDict), "???"}})));
    EXPECT_FALSE(none.count(row(progsdict_PreValTimeDict)));
}

TEST_F(PageRules, AngleStartRuleTable) {
    const int sel = row(progsdict_AngleStartModeDict), field = row(progsdict_StartAtValDict);
    struct Case {
        const char* arrow;
        const char* shown;
        std::optional<bool> enabled;
    };
    // The Start At Value field follows the option the arrow reaches, not the shown option. An
    // unknown shown text, a button other than the arrows, or another field's arrow gives no
    // actions.
    for (const Case& c : std::vector<Case>{
             {".p.angleStartMode_btnDec", "Ext Input (CN3)", false},
             {".p.angleStartMode_btnDec", "Lever", true},
             {".p.angleStartMode_btnInc", "Threshold", false},
             {".p.angleStartMode_btnDec", "Threshold", true},
             {".p.angleStartMode_other", "Threshold", std::nullopt},
             {".p.angleStartMode_btnInc", "Nonsense", std::nullopt},
             {".p.taControl_btnInc", "Threshold", std::nullopt},
         }) {
        const auto s = states(progs_AngleStartArrowRule(progs_NameOfWidget(c.arrow), texts({{sel, c.shown}})));
        SCOPED_TRACE(std::string(c.arrow) + " from " + c.shown);
        if (c.enabled) { EXPECT_EQ(s.at(field), *c.enabled); }
        else EXPECT_TRUE(s.empty());
    }
    // From the shown text alone, "Lever" and "Ext Input (CN3)" disable the field, while an empty
    // text leaves it enabled.
    EXPECT_FALSE(states(progs_AngleStartRule(texts({{sel, "Lever"}}))).at(field));
    EXPECT_FALSE(states(progs_AngleStartRule(texts({{sel, "Ext Input (CN3)"}}))).at(field));
    EXPECT_TRUE(states(progs_AngleStartRule(texts({{sel, ""}}))).at(field));
}
