/*
 * Tests the numeric scaling helpers of utility.hpp. These cover turning a decimal value into a
 * scaled integer, multiplying a stored value by a factor according to a type name, and rounding,
 * flooring or ceiling to a number of decimals. They also cover taking four decimals as an integer
 * word, packing it with a whole part, and comparing containers item by item. Most cases sit where
 * the double differs from its decimal text. They pin down which helpers work on the digits as
 * written and which on the exact binary value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <optional>
#include <vector>

#include "foundation/utility.hpp"

using axion::Value;

// 1.15 x 100 as a double is 114.99999999999999, which a plain cast would make 114. The wanted 115
// shows that the written digits are truncated, toward zero for negatives too.
TEST(ScaleByDecimals, TruncatesTheValueAsWrittenTowardZero) {
    struct Case { double v; int decimals; std::int64_t want; };
    const Case cases[] = {
        {1.15, 2, 115},    // the double of 1.15 lies just below it: still 115
        {1.2345, 2, 123}, {1.239, 2, 123}, {-1.239, 2, -123}, {1.005, 3, 1005}, {0.3, 1, 3},
        {0.57, 4, 5700}, {12.5, 0, 12}, {-12.5, 0, -12}, {0.0, 2, 0}, {5.0, 1, 50},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utility_fromFloatToIntVal(c.v, c.decimals), c.want) << c.v << " " << c.decimals;
        // The double-returning variant must give exactly the same whole number as the integer one
        // in every case.
        const double d = utility_approx_FloatToDecInt(c.v, c.decimals);
        EXPECT_EQ(d, static_cast<double>(c.want)) << c.v << " " << c.decimals;
    }
    // Values of the stores.
    EXPECT_EQ(utility_fromFloatToIntVal(Value(1.15), 2), 115);
    // An integer Value is scaled as well: 7 with three decimals gives 7000.
    EXPECT_EQ(utility_fromFloatToIntVal(Value(7), 3), 7000);
    EXPECT_EQ(utility_approx_FloatToDecInt(Value(-1.239), 2), -123.0);
    // Each of these throws ValueError: a text, an empty Value, NaN, and a product beyond int64.
    // INT64_MAX / 5 times 10 is about twice INT64_MAX.
    EXPECT_THROW(utility_fromFloatToIntVal(Value("1.5"), 1), axion::ValueError);
    EXPECT_THROW(utility_fromFloatToIntVal(Value(), 1), axion::ValueError);
    EXPECT_THROW(utility_fromFloatToIntVal(Value(INT64_MAX / 5), 1), axion::ValueError);
    EXPECT_THROW(utility_fromFloatToIntVal(NAN, 1), axion::ValueError);
}

TEST(MultipliedValue, FloatIntAndOtherTypes) {
    struct Case { Value value; double multiplier; const char* type; std::optional<int> ndecs; Value want; };
    // Float multiplies and, when ndecs is given, rounds the product. Int gives an integer
    // truncated toward zero, so 3.5 becomes 3 and -3.5 becomes -3. Any other type name, lowercase
    // "float" included, returns the value unchanged.
    const Case cases[] = {
        {1234, 0.01, "Float", 2, 12.34},
        {5, 0.1, "Float", 1, 0.5},
        {7, 0.5, "Int", std::nullopt, 3},
        {-7, 0.5, "Int", std::nullopt, -3},
        {3, 0.1, "Float", std::nullopt, 3 * 0.1},       // unrounded: 0.30000000000000004
        {3, 0.1, "Float", 1, 0.3},
        {1, 0.0005, "Float", 0, 0.001},                  // 0 and 4 both mean three decimals
        {1, 0.0004, "Float", 4, 0.0},
        {2.675, 1.0, "Float", 2, 2.67},                   // the double lies below the tie
        {7, 0.5, "float", std::nullopt, 7},              // case-sensitive
        {"abc", 2.0, "Text", std::nullopt, "abc"},
        {42, 1.0, "Values", std::nullopt, 42},
    };
    for (const auto& c : cases) {
        const Value got = utility_evalMultipliedValue(c.value, c.multiplier, c.type, c.ndecs);
        EXPECT_EQ(got, c.want) << c.value.str() << " x " << c.multiplier << " " << c.type << " -> " << got.str();
    }
    // The kind of the result matters as well as its value: Int gives an integer Value, Float a
    // double even for a whole product, shown with a .0.
    EXPECT_TRUE(utility_evalMultipliedValue(7, 0.5, "Int").is_int());
    EXPECT_TRUE(utility_evalMultipliedValue(10, 1.0, "Float").is_double());
    EXPECT_EQ(utility_evalMultipliedValue(10, 1.0, "Float", 1).str(), "10.0");
    EXPECT_TRUE(utility_evalMultipliedValue(7, 0.5, "float").is_int());
    // A text throws under Float and Int, although the unknown type name "Text" passes it through
    // untouched.
    EXPECT_THROW(utility_evalMultipliedValue("abc", 0.1, "Float", 1), axion::ValueError);
    EXPECT_THROW(utility_evalMultipliedValue("3", 1.0, "Int"), axion::ValueError);
}

// ROUND works on the exact binary value with ties to even: 2.675 is stored below the tie, 0.125 is
// an exact tie going to 0.12, and 2.5 goes to 2.0. FLOOR and CEIL work on the digits as written,
// so 2.67 floors to 2.67 and 0.1 * 3 ceils to 0.3. Any nonzero remainder still moves them: 1e-300
// ceils to 0.01.
TEST(ApproxFloat, RoundsFloorsAndCeilsToDecimals) {
    struct Case { double v; int n; int mode; double want; };
    const Case cases[] = {
        {2.675, 2, UTILITY_APPROX_ROUND, 2.67}, {0.125, 2, UTILITY_APPROX_ROUND, 0.12},
        {0.375, 2, UTILITY_APPROX_ROUND, 0.38}, {2.5, 0, UTILITY_APPROX_ROUND, 2.0},
        {3.5, 0, UTILITY_APPROX_ROUND, 4.0}, {1.23456, 3, UTILITY_APPROX_ROUND, 1.235},
        {-1.25, 1, UTILITY_APPROX_ROUND, -1.2}, {0.050985, 2, UTILITY_APPROX_ROUND, 0.05},
        {7.0, 2, UTILITY_APPROX_ROUND, 7.0},
        {2.678, 2, UTILITY_APPROX_FLOOR, 2.67}, {2.671, 2, UTILITY_APPROX_CEIL, 2.68},
        {-2.671, 2, UTILITY_APPROX_FLOOR, -2.68}, {-2.678, 2, UTILITY_APPROX_CEIL, -2.67},
        {2.67, 2, UTILITY_APPROX_FLOOR, 2.67},   // as written: not 2.66
        {0.29, 2, UTILITY_APPROX_CEIL, 0.29}, {5.0, 0, UTILITY_APPROX_CEIL, 5.0},
        {0.1 * 3, 1, UTILITY_APPROX_CEIL, 0.3},  // arithmetic noise is no digit as written
        {1e-300, 2, UTILITY_APPROX_CEIL, 0.01}, {1e-300, 2, UTILITY_APPROX_FLOOR, 0.0},
        {-1e-300, 3, UTILITY_APPROX_FLOOR, -0.001}, {123456.7891, 3, UTILITY_APPROX_CEIL, 123456.790},
        {2.5, 0, UTILITY_APPROX_FLOOR, 2.0}, {-0.5, 0, UTILITY_APPROX_FLOOR, -1.0},
        // Out-of-range decimals or an unknown mode leave the value alone.
        {2.678, -1, UTILITY_APPROX_ROUND, 2.678}, {2.678, 4, UTILITY_APPROX_ROUND, 2.678},
        {2.678, 4, UTILITY_APPROX_FLOOR, 2.678}, {2.678, 2, 7, 2.678},
        {1e300, 2, UTILITY_APPROX_FLOOR, 1e300},
    };
    // Per these cases only 0 to 3 decimals act. Other counts, an unknown mode or a value as large
    // as 1e300 return the input unchanged, and infinity stays infinite.
    for (const auto& c : cases)
        EXPECT_EQ(utility_approx_float(c.v, c.n, c.mode), c.want) << c.v << " n " << c.n << " mode " << c.mode;
    EXPECT_TRUE(std::isinf(utility_approx_float(INFINITY, 2, UTILITY_APPROX_ROUND)));
}

// The result is the first four decimals as an integer carrying the value's sign: 1.23456 gives
// 2345, 0.00015 gives 1 and -1.25 gives -2500. 0.1 * 13 still gives 3000, 2.6799999999999997 gives
// 6800, and a value with no room for decimals, like 5e15 + 0.5, gives 0.
TEST(IntegerAndDecimalsWord, TakesTheFirstFourDecimalsAsWritten) {
    struct Case { double v; std::int64_t want; };
    const Case cases[] = {
        {2.5, 5000}, {-1.25, -2500}, {1.1, 1000}, {1.15, 1500}, {1.23456, 2345}, {3.0, 0},
        {0.0001, 1}, {0.00015, 1}, {0.00001, 0}, {123456.789, 7890}, {1e20, 0}, {-0.5, -5000},
        {0.1 * 13, 3000}, {2.6799999999999997, 6800}, {99999999999.1234, 1234}, {5e15 + 0.5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(utility_GetDecimals(c.v), c.want) << c.v;
    // NaN has no decimals to take and throws.
    EXPECT_THROW(utility_GetDecimals(NAN), axion::ValueError);

    // The decimals word goes above bit 16 and the whole part below: 1 and 2500 give 2500 x 65536 +
    // 1.
    EXPECT_EQ(utility_CombineFloatValue(1, utility_GetDecimals(1.25)), 2500LL * 65536 + 1);
    EXPECT_EQ(utility_CombineFloatValue(0xFFFF, 9999), 9999LL * 65536 + 0xFFFF);
    // Nothing is masked: a whole part beyond 16 bits runs into the decimals.
    EXPECT_EQ(utility_CombineFloatValue(0x10000, 0), 0x10000);
}

TEST(CompareArrays, SameLengthAndEqualItems) {
    // Any two iterable containers compare, even of different types, and two empty ones are equal.
    // Value items compare by value, so integer 1 equals 1.0.
    EXPECT_TRUE(utility_compareArraysByVal(std::vector<int>{}, std::vector<int>{}));
    EXPECT_TRUE(utility_compareArraysByVal(std::vector<int>{1, 2, 3}, std::list<int>{1, 2, 3}));
    EXPECT_FALSE(utility_compareArraysByVal(std::vector<int>{1, 2, 3}, std::vector<int>{1, 2}));
    EXPECT_FALSE(utility_compareArraysByVal(std::vector<int>{1, 2, 3}, std::vector<int>{1, 5, 3}));
    EXPECT_TRUE(utility_compareArraysByVal(std::vector<Value>{1, 2.5, "a"}, std::vector<Value>{1.0, 2.5, "a"}));
    EXPECT_FALSE(utility_compareArraysByVal(std::vector<Value>{1, "a"}, std::vector<Value>{1, "b"}));
}
