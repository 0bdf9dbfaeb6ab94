// The model limits, the bar-code and socket checks and the unit suffix of the torque labels,
// without Tk.
#include "programs/progs_checks.hpp"
#include "programs/progs_limits.hpp"
#include "programs/progs_store.hpp"

#include "foundation/utility.hpp"
#include "programs_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using axion::Value;

namespace {

// Tests the parts of the program store that need no Tk: the model limit row in each torque unit
// and building limits from a row; the bar-code duplicate check on plain code lists and on stored
// programs; the socket check; finding programs by number; and the bracketed unit suffix of torque
// labels. StoreChecks rebuilds the 64 programs before and after each test, so codes set in one
// test cannot reach another. Table cases run under SCOPED_TRACE so a failure names its case.
TEST(ModelLimits, TheOneRowInEveryTorqueUnit) {
    const ModelLimits& m = VrdNull_LimitsObj;
    EXPECT_EQ(m.Model, Value(0));
    EXPECT_EQ(m.TorqueTarg_Nm, Value(70));
    EXPECT_EQ(m.SpeedMin_Rpm, Value(20));
    EXPECT_EQ(m.SpeedMax_Rpm, Value(850));
    ASSERT_EQ(m.Torques_Max.size(), 4u);
    ASSERT_EQ(m.Torques_Min.size(), 4u);
    // cN.m: the row's own whole numbers.
    EXPECT_TRUE(m.Torques_Max[0].is_int());
    EXPECT_EQ(m.Torques_Max[0].as_int(), 72);
    EXPECT_TRUE(m.Torques_Min[0].is_int());
    EXPECT_EQ(m.Torques_Min[0].as_int(), 0);
    // The expected maxima per unit are 72 cNm kept as an integer, 72 × 0.10197 = 7.34184 kgf.cm,
    // 72 × 0.0885074 = 6.3725328 lbf.in, and 72 / 0.70615 ozf.in. Because these are the same
    // double expressions, EXPECT_EQ can compare them exactly.
    const double max[] = {72, 72 * 0.10197, 72 * 0.0885074, 72 / 0.70615};
    for (int u = 1; u < 4; ++u) {
        SCOPED_TRACE(u);
        EXPECT_TRUE(m.Torques_Max[u].is_double());
        EXPECT_EQ(m.Torques_Max[u].as_double(), max[u]);
        EXPECT_EQ(m.Torques_Min[u], Value(0.0));
        // ModelLimits and the program store use the same unit measure table.
        EXPECT_EQ(ModelLimits::UnitMeasures[u], progs_UnitMeasures[u]);
    }
    EXPECT_DOUBLE_EQ(m.Torques_Max[1].as_double(), 7.34184);
    EXPECT_DOUBLE_EQ(m.Torques_Max[2].as_double(), 6.3725328);
    // str() writes the ozf.in maximum with full double precision.
    EXPECT_EQ(m.Torques_Max[3].str(), "101.96133965871273");
}

TEST(ModelLimits, ARowWithoutAllSixKeysIsRefused) {
    // A copy of the shipped row builds equal limits. Erasing one key makes construction throw
    // std::out_of_range.
    progs_LimitsRow row = VrdNull_Dict;
    ModelLimits copy(row);
    EXPECT_EQ(copy.Torques_Max[3], VrdNull_LimitsObj.Torques_Max[3]);
    row.erase("SpeedMaxLimit");
    EXPECT_THROW(ModelLimits{row}, std::out_of_range);
}

// Builds 64 empty codes, then sets each listed code by 1-based program number.
std::vector<std::string> codes(std::initializer_list<std::pair<int, std::string>> set) {
    std::vector<std::string> c(64);
    for (const auto& [prog, code] : set) c[prog - 1] = code;
    return c;
}

TEST(BarcodeCheck, ProgramsSharingACodeAreListedAscendingOnce) {
    const std::string nul16(16, '\0');
    const std::string abcPadded = std::string("ABC") + std::string(13, '\0');
    // The cases show that trailing NULs are dropped before comparing and that an all-NUL code
    // counts as no code. Case, blanks and NULs inside a code still count. Each program sharing a
    // code is listed once, in ascending order, with all groups merged.
    struct Case {
        const char* what;
        std::vector<std::string> codes;
        std::vector<int> shared;
    } cases[] = {
        {"none", codes({}), {}},
        {"NUL padding only", codes({{1, nul16}, {2, nul16}, {3, std::string(3, '\0')}}), {}},
        {"one pair", codes({{3, "X1"}, {7, "X1"}, {8, "X2"}}), {3, 7}},
        {"two groups", codes({{9, "A"}, {6, "B"}, {5, "A"}, {4, "B"}, {2, "A"}}), {2, 4, 5, 6, 9}},
        {"case counts", codes({{1, "abc"}, {2, "ABC"}}), {}},
        {"a trailing blank counts", codes({{1, "ABC"}, {2, "ABC "}}), {}},
        {"single blanks are a code", codes({{10, " "}, {11, " "}}), {10, 11}},
        {"downloaded padding and typed code", codes({{1, abcPadded}, {64, "ABC"}}), {1, 64}},
        {"a NUL inside the code counts", codes({{1, std::string("A\0B", 3)}, {2, "AB"}}), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(progs_SharedBarcodes(c.codes), c.shared);
    }
}

class StoreChecks : public ::testing::Test {
protected:
    void SetUp() override {
        progs_ResetPrograms();
    }
    void TearDown() override { progs_ResetPrograms(); }
};

TEST_F(StoreChecks, TheBarcodeCheckReadsTheStoredCodes) {
    const int row = 43;
    EXPECT_TRUE(progs_PrgBarcode_Check().empty());
    // Row 43 is the bar-code row. Programs 4 and 6 hold "K9" with and without NUL padding and
    // still match. The all-NUL codes of programs 12 and 13 are not reported.
    for (int n : {2, 5, 9}) progs_Program(n).setValue(row, Value("LOT-7"));
    for (int n : {4, 6}) progs_Program(n).setValue(row, Value(std::string("K9\0\0\0", 5)));
    progs_Program(6).setValue(row, Value("K9"));
    progs_Program(12).setValue(row, Value(std::string(16, '\0')));
    progs_Program(13).setValue(row, Value(std::string(16, '\0')));
    EXPECT_EQ(progs_PrgBarcode_Check(), (std::vector<int>{2, 4, 5, 6, 9}));
    EXPECT_TRUE(progs_PrgSocket_Check().empty());
    // Row 44 holds the socket. Two programs with socket 3 still leave the socket check empty.
    progs_Program(1).setValue(44, Value(3));
    progs_Program(2).setValue(44, Value(3));
    EXPECT_TRUE(progs_PrgSocket_Check().empty());
}

TEST_F(StoreChecks, ProgramsAreFoundByNumber) {
    EXPECT_EQ(progs_Program(1).progNumber, 1);
    EXPECT_EQ(progs_Program(64).progNumber, 64);
    // Program numbers outside 1..64 throw std::out_of_range.
    EXPECT_THROW(progs_Program(0), std::out_of_range);
    EXPECT_THROW(progs_Program(65), std::out_of_range);
}

TEST(TorqueLabels, EachUnitHasItsSuffix) {
    // Any unit outside 1..3, including -1, 4 and 5, gets the [cNm] suffix.
    const std::pair<int, const char*> cases[] = {{0, "[cNm]"},    {1, "[kgf.cm]"}, {2, "[lbf.in]"}, {3, "[ozf.in]"},
                                                 {4, "[cNm]"},    {5, "[cNm]"},    {-1, "[cNm]"}};
    for (const auto& [unit, suffix] : cases) {
        SCOPED_TRACE(unit);
        EXPECT_EQ(progs_TorqueUnitSuffix(unit), suffix);
    }
}

TEST(TorqueLabels, OnlyTheBracketedSuffixChanges) {
    // Only the bracketed suffix is replaced, and leading blanks stay. Everything from the first
    // '[' is replaced, so "Odd [a] [b]" becomes "Odd [kgf.cm]". A label with no '[' throws
    // std::invalid_argument.
    EXPECT_EQ(progs_LabelWithUnit("   Starting At Value [cNm]", 3), "   Starting At Value [ozf.in]");
    EXPECT_EQ(progs_LabelWithUnit("   Starting At Value [ozf.in]", 3), "   Starting At Value [ozf.in]");
    EXPECT_EQ(progs_LabelWithUnit("   Starting At Value [ozf.in]", 0), "   Starting At Value [cNm]");
    EXPECT_EQ(progs_LabelWithUnit("Torque Max [kgf.cm]", 2), "Torque Max [lbf.in]");
    EXPECT_EQ(progs_LabelWithUnit("Odd [a] [b]", 1), "Odd [kgf.cm]");
    EXPECT_THROW(progs_LabelWithUnit("Torque Max", 1), std::invalid_argument);
}

TEST(TorqueLabels, TheEightTorqueRowsInUpdateOrder) {
    // The catalogue must be indexed before any entry's index can be read. The update order puts
    // row 33 before row 9.
    progs_test::IndexCatalogue();
    std::vector<int> rows;
    for (const auto& d : progs_TorqueLabelDicts()) rows.push_back(d->index.value());
    EXPECT_EQ(rows, (std::vector<int>{0, 1, 2, 6, 33, 9, 53, 54}));
    for (int r : rows) EXPECT_TRUE(progsdict_IsValATorque(r));
}

} // namespace
