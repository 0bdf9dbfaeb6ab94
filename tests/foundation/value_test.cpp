/*
 * Tests Value and the text and number helpers beside it. These cover parsing integers and doubles
 * the way fields accept them, shortest and fixed decimal formatting, rounding, truncating a scaled
 * decimal, Value kinds and equality, and shown_text, which drops trailing NUL padding. The cases
 * sit on the boundaries: digit separators, the 64-bit limits, non-finite spellings, doubles just
 * off a decimal, and texts holding NUL and high bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "foundation/shown_text.hpp"
#include "foundation/value.hpp"

using axion::Value;

TEST(ParseInt, AcceptsWhatFieldsAcceptAndRefusesTheRest) {
    struct Case { const char* text; std::optional<std::int64_t> want; };
    // parse_int trims surrounding whitespace, takes at most one sign right before the digits, and
    // allows single underscores between digits. A point, hex prefix, exponent, lone sign, trailing
    // letter or value beyond int64 gives nullopt.
    const Case cases[] = {
        {" +007 ", 7}, {"-12", -12}, {"1_000", 1000}, {"\t42\n", 42},
        {"-9223372036854775808", INT64_MIN}, {"9223372036854775807", INT64_MAX},
        {"9223372036854775808", std::nullopt},  // beyond 64 bits
        {"7.0", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt}, {"+", std::nullopt},
        {"0x7", std::nullopt}, {"1__000", std::nullopt}, {"_1", std::nullopt}, {"1_", std::nullopt},
        {"- 5", std::nullopt}, {"+-5", std::nullopt}, {"1e3", std::nullopt}, {"12a", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(axion::parse_int(c.text), c.want) << '"' << c.text << '"';
}

TEST(ParseDouble, AcceptsDecimalFormsAndRefusesNonFiniteSpellings) {
    struct Case { const char* text; std::optional<double> want; };
    // parse_double takes decimal and exponent forms with single underscores between digits and a
    // point at either end. An underflow such as 1e-400 reads as zero, while overflow and every inf
    // or nan spelling are refused.
    const Case cases[] = {
        {"1.5", 1.5}, {" -2.25 ", -2.25}, {"+.5", 0.5}, {"5.", 5.0}, {"7", 7.0}, {"1e3", 1000.0},
        {"1_000.5", 1000.5}, {"2.5E-1", 0.25}, {"1e-400", 0.0},
        {"inf", std::nullopt}, {"-inf", std::nullopt}, {"nan", std::nullopt}, {"Infinity", std::nullopt},
        {"NaN", std::nullopt}, {"0x1p3", std::nullopt}, {"", std::nullopt}, {".", std::nullopt},
        {"1e", std::nullopt}, {"1.2.3", std::nullopt}, {"1_.5", std::nullopt}, {"abc", std::nullopt},
        // Beyond the largest double: refused, never read as zero.
        {"1e999", std::nullopt}, {"-1e999", std::nullopt}, {"123456789e305", std::nullopt}, {"0.000001e315", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(axion::parse_double(c.text), c.want) << '"' << c.text << '"';
    // Underflow keeps the sign: the result is -0.0, which compares equal to 0.0, so signbit is
    // checked separately.
    auto tiny = axion::parse_double("-0.0001e-400");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(*tiny, 0.0);
    EXPECT_TRUE(std::signbit(*tiny));
}

TEST(FormatShortest, ShowsDecimalsTheWayFieldsShowThem) {
    struct Case { double v; const char* want; };
    // Shortest round-trip digits, with a .0 on whole values. Exponent form, with at least two
    // exponent digits, starts below 1e-4 and at 1e17.
    const Case cases[] = {
        {2.0, "2.0"}, {0.1, "0.1"}, {1.5, "1.5"}, {-3.0, "-3.0"}, {0.0001, "0.0001"}, {1e-5, "1e-05"},
        {1e15, "1000000000000000.0"}, {1e16, "10000000000000000.0"}, {1e17, "1e+17"}, {1.25e17, "1.25e+17"}, {5699.999999999999, "5699.999999999999"},
        {0.1 + 0.2, "0.30000000000000004"}, {-0.0, "-0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(axion::format_shortest(c.v), c.want) << c.v;
}

TEST(FormatFixedAndRounding, RoundTheExactBinaryValueTiesToEven) {
    struct Case { double v; int decimals; const char* fixed; double rounded; };
    // Both helpers round the exact binary value, ties to even: 1.005 is stored below the tie and
    // gives 1.00, while 0.125 is an exact tie and gives 0.12.
    const Case cases[] = {
        {2.675, 2, "2.67", 2.67},   // the double lies just below 2.675
        {0.125, 2, "0.12", 0.12},   // exact tie: even digit
        {0.375, 2, "0.38", 0.38},
        {2.5, 0, "2", 2.0},
        {3.5, 0, "4", 4.0},
        {1.005, 2, "1.00", 1.0},
        {-1.25, 1, "-1.2", -1.2},
        {12.3456, 3, "12.346", 12.346},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(axion::format_fixed(c.v, c.decimals), c.fixed) << c.v;
        EXPECT_EQ(axion::round_to(c.v, c.decimals), c.rounded) << c.v;
    }
    // One and two decimals pad as asked, but 0 and 4 both give three.
    EXPECT_EQ(axion::format_decimals(1.0, 1), "1.0");
    EXPECT_EQ(axion::format_decimals(1.0, 2), "1.00");
    EXPECT_EQ(axion::format_decimals(1.0, 0), "1.000");
    EXPECT_EQ(axion::format_decimals(1.0, 4), "1.000");
}

TEST(TruncateScaled, TruncatesTheDecimalValueAsWritten) {
    struct Case { double v; int decimals; std::int64_t want; };
    // 5699.999999999999 with no decimals gives 5700, -0.0 gives 0, and a negative count divides:
    // 15.0 with -1 gives 1.
    const Case cases[] = {
        {1.15, 2, 115}, {1.239, 2, 123}, {-1.239, 2, -123}, {1.2345, 2, 123}, {0.29, 2, 29},
        {1.005, 3, 1005}, {0.3, 1, 3}, {5699.999999999999, 0, 5700}, {0.57, 4, 5700}, {2.0, 0, 2},
        {0.0, 3, 0}, {-0.0, 2, 0}, {1e-7, 2, 0}, {123456789.0, 2, 12345678900}, {15.0, -1, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(axion::truncate_scaled(c.v, c.decimals), c.want) << c.v << " " << c.decimals;
    // Non-finite values, and results beyond int64 such as 1e18 x 1000, throw ValueError.
    EXPECT_THROW(axion::truncate_scaled(INFINITY, 2), axion::ValueError);
    EXPECT_THROW(axion::truncate_scaled(NAN, 2), axion::ValueError);
    EXPECT_THROW(axion::truncate_scaled(1e18, 3), axion::ValueError);
}

TEST(ValueType, KindsConversionsAndEquality) {
    // A Value is empty, an integer, a double or a text, and empty prints as nothing.
    EXPECT_TRUE(Value().is_empty());
    EXPECT_EQ(Value().str(), "");
    EXPECT_EQ(Value(7).str(), "7");
    EXPECT_EQ(Value(2.0).str(), "2.0");
    EXPECT_EQ(Value("abc").str(), "abc");

    EXPECT_EQ(Value(7).as_double(), 7.0);
    // as_int refuses a double even when whole; as_double takes an integer but not a text or empty;
    // as_text refuses a number.
    EXPECT_THROW(Value(7.0).as_int(), axion::ValueError);
    EXPECT_THROW(Value("7").as_int(), axion::ValueError);
    EXPECT_THROW(Value("7").as_double(), axion::ValueError);
    EXPECT_THROW(Value().as_double(), axion::ValueError);
    EXPECT_THROW(Value(7).as_text(), axion::ValueError);

    // Numbers compare equal across integer and double, but never with a text, and empty never
    // equals an empty text.
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_FALSE(Value(2) == Value("2"));
    EXPECT_FALSE(Value() == Value(""));
    EXPECT_EQ(Value(), Value());

    // Texts are byte strings: NUL bytes and bytes above 127 stay.
    const std::string bytes("a\0\xE9", 3);
    Value t(bytes);
    EXPECT_EQ(t.as_text().size(), 3u);
    EXPECT_EQ(t, Value(bytes));
    EXPECT_FALSE(t == Value("a"));
}

// Only the run of NUL bytes at the end is removed. NULs inside, blanks and bytes above 127 are
// kept.
TEST(ShownText, LeavesOutOnlyTheNulPaddingAtTheEnd) {
    using namespace std::string_literals;
    struct Case { std::string text, shown; };
    const Case cases[] = {
        {"02.01.07\0\0"s, "02.01.07"}, {"\0\0\0\0"s, ""}, {"", ""},
        {"A\0B\0"s, "A\0B"s},                 // a NUL before the last character is no padding
        {"01.00.25  \0"s, "01.00.25  "},      // blanks are the text's own
        {"[exit] \xe9\0"s, "[exit] \xe9"},    // any other byte stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(axion::shown_text(c.text), c.shown) << c.text.size();
}
