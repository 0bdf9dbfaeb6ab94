/*
 * Tests the torque unit conversions: the six unit codes, each single-step converter,
 * utility_conversion_FromTo for every pair of units, and the high-precision converter. Each
 * expected value repeats the arithmetic the code does, with the same factors in the same order, so
 * EXPECT_EQ compares exact doubles. Conversions pass through the cN.m value, and a value in N.m is
 * first truncated to whole cN.m as written. FromTo writes a failure to the given stream and
 * returns the input unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "foundation/utility.hpp"

using axion::Value;

namespace {

// Short aliases for the unit codes, whose values the first test pins to 0 through 5.
constexpr int CNM = UTILITY_UNIT_CNM, KGFCM = UTILITY_UNIT_KGFCM, LBFIN = UTILITY_UNIT_LBFIN,
              OZIN = UTILITY_UNIT_OZIN, NM = UTILITY_UNIT_NM, MNM = UTILITY_UNIT_MNM;

// Runs FromTo and fails the test if anything was written to the report stream. The result comes
// back as a double.
double convert(double v, int from, int to) {
    std::ostringstream out;
    Value r = utility_conversion_FromTo(v, from, to, out);
    EXPECT_EQ(out.str(), "") << from << "->" << to;
    return r.as_double();
}

} // namespace

TEST(TorqueUnits, CodesAndSingleConversions) {
    EXPECT_EQ(CNM, 0);
    EXPECT_EQ(KGFCM, 1);
    EXPECT_EQ(LBFIN, 2);
    EXPECT_EQ(OZIN, 3);
    EXPECT_EQ(NM, 4);
    EXPECT_EQ(MNM, 5);

    // 100 cN.m: the product lands one step above 10.197.
    EXPECT_EQ(utility_conversion_FromCNmToKgfc(100), std::nextafter(10.197, 20.0));
    EXPECT_DOUBLE_EQ(utility_conversion_FromCNmToLbfin(100), 8.85074);
    EXPECT_NEAR(utility_conversion_FromCNmToOzIn(100), 141.61297, 1e-5);
    EXPECT_NEAR(utility_conversion_FromKgfcmToCNm(1), 9.8068, 1e-4);
    EXPECT_EQ(utility_conversion_FromLbfinToCNm(8.85074), 8.85074 / 0.0885074);
    EXPECT_EQ(utility_conversion_FromOzInToCNm(10), 10 * 0.70615);

    // To N.m: kgf.cm multiplies the cN.m value by 0.01, lbf.in and ozf.in divide it by 100.
    EXPECT_EQ(utility_conversion_FromKgfcmToNm(9), (9 / 0.10197) * 0.01);
    EXPECT_NE(utility_conversion_FromKgfcmToNm(9), (9 / 0.10197) / 100);
    EXPECT_EQ(utility_conversion_FromLbfinToNm(3), (3 / 0.0885074) / 100);
    EXPECT_EQ(utility_conversion_FromOzInToNm(3), (3 * 0.70615) / 100);

    // From N.m: truncated to whole cN.m as written first.
    EXPECT_EQ(utility_conversion_FromNmToToKgfc(1.239), 123 * 0.10197);
    EXPECT_EQ(utility_conversion_FromNmToLbfin(0.29), 29 * 0.0885074);
    EXPECT_EQ(utility_conversion_FromNmToOzIn(-1.239), -123 / 0.70615);
}

TEST(TorqueUnits, GeneralConversionMatrix) {
    const double v = 9.0;
    // These are the cN.m values every conversion out of kgf.cm, lbf.in and ozf.in starts from.
    // From there, kgf.cm multiplies by 0.10197, lbf.in by 0.0885074, ozf.in divides by 0.70615,
    // N.m divides by 100 (times 0.01 from kgf.cm) and mN.m multiplies by 10.
    const double cnmOfKgfcm = v / 0.10197, cnmOfLbfin = v / 0.0885074, cnmOfOzin = v * 0.70615;
    struct Case { int from; int to; double want; };
    const Case cases[] = {
        {CNM, KGFCM, v * 0.10197}, {CNM, LBFIN, v * 0.0885074}, {CNM, OZIN, v / 0.70615},
        {CNM, NM, v / 100}, {CNM, MNM, v * 10},
        {KGFCM, CNM, cnmOfKgfcm}, {KGFCM, LBFIN, cnmOfKgfcm * 0.0885074}, {KGFCM, OZIN, cnmOfKgfcm / 0.70615},
        {KGFCM, NM, cnmOfKgfcm * 0.01}, {KGFCM, MNM, cnmOfKgfcm * 10},
        {LBFIN, CNM, cnmOfLbfin}, {LBFIN, KGFCM, cnmOfLbfin * 0.10197}, {LBFIN, OZIN, cnmOfLbfin / 0.70615},
        {LBFIN, NM, cnmOfLbfin / 100}, {LBFIN, MNM, cnmOfLbfin * 10},
        {OZIN, CNM, cnmOfOzin}, {OZIN, KGFCM, cnmOfOzin * 0.10197}, {OZIN, LBFIN, cnmOfOzin * 0.0885074},
        {OZIN, NM, cnmOfOzin / 100}, {OZIN, MNM, cnmOfOzin * 10},
        {NM, CNM, 900}, {NM, KGFCM, 900 * 0.10197}, {NM, LBFIN, 900 * 0.0885074}, {NM, OZIN, 900 / 0.70615},
        {NM, MNM, 9000},
        {MNM, CNM, 0.9}, {MNM, KGFCM, 0.9 * 0.10197}, {MNM, LBFIN, 0.9 * 0.0885074}, {MNM, OZIN, 0.9 / 0.70615},
        {MNM, NM, 0.009},
    };
    for (const auto& c : cases) EXPECT_EQ(convert(v, c.from, c.to), c.want) << c.from << "->" << c.to;
}

TEST(TorqueUnits, EdgeCases) {
    // From N.m the cN.m value is truncated to a whole number before any further factor.
    EXPECT_EQ(convert(1.239, NM, CNM), 123.0);
    EXPECT_EQ(convert(1.239, NM, KGFCM), 123 * 0.10197);
    EXPECT_EQ(convert(0.29, NM, CNM), 29.0);        // as written, not the 28 of 0.29 x 100
    EXPECT_EQ(convert(-1.239, NM, CNM), -123.0);    // toward zero
    EXPECT_EQ(convert(123.9, CNM, NM), 1.239);      // no truncation towards N.m
    EXPECT_EQ(convert(2500, MNM, NM), 2.5);
    EXPECT_EQ(convert(2.5, NM, MNM), 2500.0);
    EXPECT_EQ(convert(25, MNM, CNM), 2.5);
    EXPECT_EQ(convert(2.5, CNM, MNM), 25.0);
    // kgf.cm to lbf.in keeps the cN.m value untruncated.
    EXPECT_EQ(convert(7.3, KGFCM, LBFIN), utility_conversion_FromCNmToLbfin(utility_conversion_FromKgfcmToCNm(7.3)));
}

// A same-unit pair, or a code outside 0 to 5 such as 9 or -1, returns the input Value itself, so
// an integer stays an integer. A real conversion gives a double.
TEST(TorqueUnits, SameOrUnknownUnitReturnsTheValueItself) {
    std::ostringstream out;
    for (int u = CNM; u <= MNM; ++u) {
        Value r = utility_conversion_FromTo(20, u, u, out);
        EXPECT_TRUE(r.is_int()) << u;   // an integer stays an integer
        EXPECT_EQ(r, Value(20));
    }
    EXPECT_EQ(utility_conversion_FromTo(20, CNM, 9, out), Value(20));
    EXPECT_TRUE(utility_conversion_FromTo(20, -1, NM, out).is_int());
    EXPECT_TRUE(utility_conversion_FromTo(20, CNM, KGFCM, out).is_double());
    EXPECT_EQ(out.str(), "");
}

TEST(TorqueUnits, ATextValueIsReportedAndComesBackUnchanged) {
    std::ostringstream out;
    // A text cannot be converted: the ValueError message is written as one line, and the text
    // comes back unchanged.
    Value r = utility_conversion_FromTo("abc", CNM, KGFCM, out);
    EXPECT_EQ(r, Value("abc"));
    const std::string s = out.str();
    ASSERT_FALSE(s.empty());
    EXPECT_EQ(s.find('\n'), s.size() - 1) << s;   // one line
    EXPECT_EQ(s, std::string(axion::ValueError("value is not a number").what()) + "\n");

    out.str("");
    // When from and to are equal nothing is tried, so neither a text nor an empty Value reports
    // anything.
    EXPECT_EQ(utility_conversion_FromTo("abc", KGFCM, KGFCM, out), Value("abc"));
    EXPECT_EQ(utility_conversion_FromTo(Value(), NM, NM, out), Value());
    EXPECT_EQ(out.str(), "");

    out.str("");
    // An empty Value between different units is tried and reported.
    EXPECT_EQ(utility_conversion_FromTo(Value(), NM, CNM, out), Value());
    EXPECT_NE(out.str(), "");
}

// The input is multiplied or divided by the factor directly, with no truncation, so 0.299 keeps
// all its digits. cN.m, N.m, mN.m and unknown codes return the input as a double.
TEST(TorqueUnits, HighPrecisionTakesCNmAndNeverTruncates) {
    EXPECT_EQ(utility_conversion_FromNmToVal_HighPrecision(100, KGFCM), 100 * 0.10197);
    EXPECT_EQ(utility_conversion_FromNmToVal_HighPrecision(100, LBFIN), 100 * 0.0885074);
    EXPECT_EQ(utility_conversion_FromNmToVal_HighPrecision(100, OZIN), 100 / 0.70615);
    EXPECT_EQ(utility_conversion_FromNmToVal_HighPrecision(0.299, KGFCM), 0.299 * 0.10197);
    for (int code : {CNM, NM, MNM, 42})
        EXPECT_EQ(utility_conversion_FromNmToVal_HighPrecision(100, code), 100.0) << code;
}
