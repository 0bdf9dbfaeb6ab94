/*
 * Tests the field_rules functions behind an entry field's text: the number check, decimal
 * rounding, evaluation of typed text, arrow steps, limits taken from another field's text, popup
 * keyboard placement and on-screen key edits. Each test runs a table of cases through one function
 * and compares plain values. An Outcome carries an optional new text (write), an optional message
 * box (box) and whether that box comes before the write (boxFirst). Only the too-long-text case
 * sets boxFirst.
 */
#include "toolkit/field_rules.hpp"
#include "toolkit/keyboard_codes.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using axion::Value;
using namespace field_rules;

namespace {

// Marks a case whose Outcome writes nothing, so a single string column covers both written text
// and an unchanged field.
const std::string NO_WRITE = "<unchanged>";

// Turns Outcome::write into a string, giving NO_WRITE when it is empty.
std::string written(const Outcome& o) { return o.write ? o.write->str() : NO_WRITE; }

// Builds a FieldSpec with decVals 1, step 1.0, an empty-string default and no options unless
// given. Other FieldSpec members keep their own defaults.
FieldSpec field(const std::string& content, int decVals = 1, double step = 1.0, Value def = Value(std::string()),
                std::vector<std::string> opts = {}) {
    FieldSpec f;
    f.content = content;
    f.decVals = decVals;
    f.step = step;
    f.defaultVal = def;
    f.opts = std::move(opts);
    return f;
}

} // namespace

// Int accepts outer blanks, a sign, leading zeros and single underscores between digits. It
// refuses a point, empty text, doubled or leading underscores, hex and inner blanks. Float also
// takes exponents and a bare leading or trailing point. It refuses commas, every inf and nan
// spelling, hex floats and 1e400, which overflows a double.
TEST(FieldRules, ValidationFollowsTheContentKind) {
    struct Case {
        const char* content;
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"Int", " +007 ", true},  {"Int", "7.0", false},   {"Int", "1_000", true},  {"Int", "", false},
        {"Int", "1__0", false},   {"Int", "_1", false},    {"Int", "0x7", false},   {"Int", "-3", true},
        {"Int", "1 0", false},    {"Float", "1.505", true}, {"Float", "1,5", false}, {"Float", "inf", false},
        {"Float", "-Infinity", false}, {"Float", "nan", false}, {"Float", "NaN", false}, {"Float", "1e3", true},
        {"Float", "1e400", false}, {"Float", ".5", true},   {"Float", "1.", true},   {"Float", "", false},
        {"Float", "1_0.5", true}, {"Float", "0x1p3", false}, {"Float", " -2.5E-1 ", true},
    };
    for (const auto& c : cases) EXPECT_EQ(validateNumStr(c.content, c.text), c.valid) << c.content << " '" << c.text << "'";
}

// Rounding works on the double's exact binary value. Exact ties such as 0.125 and 0.25 go to the
// even digit, giving 0.12 and 0.2. 1.505 and 2.675 come out low, while 2.345 comes out as 2.35.
// decVals 0 and 7 both act as three places.
TEST(FieldRules, DecimalRoundingUsesTheFieldsFormatOnTheExactValue) {
    struct Case {
        double v;
        int decVals;
        double expected;
    };
    const Case cases[] = {
        {1.505, 2, 1.5}, {0.125, 2, 0.12}, {2.675, 2, 2.67}, {0.25, 1, 0.2},
        {1.23456, 0, 1.235}, {1.23456, 3, 1.235}, {1.23456, 7, 1.235}, {2.345, 2, 2.35},
    };
    for (const auto& c : cases) EXPECT_EQ(decimalRound(c.v, c.decVals), c.expected) << c.v << " / " << c.decVals;
}

// Invalid text writes the default and a reset box. A Float with no fractional digits is written
// with one, so 2 becomes 2.0. A clamped value is written as the limit itself: Value(70) gives
// "70", Value(64.0) on an Int gives "64", and 1.005 is rounded to "1.0". The below-min test comes
// before the above-max test. With max 3 and min 5, 4 is below min and gives 5, while 10 is not
// below min but is above max and gives 3. One limit alone still clamps here.
TEST(FieldRules, EvaluationNormalisesLimitsAndResets) {
    struct Case {
        const char* name;
        FieldSpec f;
        const char* text;
        std::optional<Value> max, min;
        std::string expected;
        std::optional<std::string> box;
    };
    const std::string inv05 = "Invalid value!\nResetting to default value: 0.5";
    const std::string inv300 = "Invalid value!\nResetting to default value: 300";
    // An option not in opts is replaced by the default, or by "" when there is none. Text at its
    // maximum length and unknown content kinds write nothing.
    const Case cases[] = {
        {"float 2 rounds half-way text down", field("Float", 2, 1, 0.5), "1.505", {}, {}, "1.5", {}},
        {"float shows one decimal at least", field("Float", 2, 1, 0.5), "2", {}, {}, "2.0", {}},
        {"float 0.125", field("Float", 2, 1, 0.5), "0.125", {}, {}, "0.12", {}},
        {"decimal comma is invalid", field("Float", 2, 1, 0.5), "1,5", {}, {}, "0.5", inv05},
        {"inf is invalid", field("Float", 2, 1, 0.5), "inf", {}, {}, "0.5", inv05},
        {"nan is invalid", field("Float", 2, 1, 0.5), "NaN", {}, {}, "0.5", inv05},
        {"overflow is invalid", field("Float", 2, 1, 0.5), "1e400", {}, {}, "0.5", inv05},
        {"decVals 0 means three", field("Float", 0, 1, 0.5), "1.23456", {}, {}, "1.235", {}},
        {"int blanks and sign", field("Int", 1, 1, 300), " +007 ", {}, {}, "7", {}},
        {"int with point", field("Int", 1, 1, 300), "7.0", {}, {}, "300", inv300},
        {"int underscore", field("Int", 1, 1, 300), "1_000", {}, {}, "1000", {}},
        {"int empty", field("Int", 1, 1, 300), "", {}, {}, "300", inv300},
        {"int above 0..99", field("Int"), "120", Value(99), Value(0), "99", {}},
        {"int below 0..99", field("Int"), "-5", Value(99), Value(0), "0", {}},
        {"int inside 0..99", field("Int"), "050", Value(99), Value(0), "50", {}},
        {"int field, decimal limit", field("Int"), "120", Value(64.0), Value(1.0), "64", {}},
        {"int field, lone decimal limit", field("Int"), "0", {}, Value(1.0), "1", {}},
        {"float limit written rounded", field("Float", 2), "5", Value(1.005), Value(0), "1.0", {}},
        {"only min 0 held whole", field("Float", 2), "-1", {}, Value(0), "0", {}},
        {"only min, value above", field("Float", 2), "2.345", {}, Value(0), "2.35", {}},
        {"only max 70 held whole, at max", field("Float", 2), "70.00", Value(70), {}, "70", {}},
        {"only max, below", field("Float", 2), "69.5", Value(70), {}, "69.5", {}},
        {"negative max clamps too", field("Float", 2), "0.3", Value(-0.5), Value(0.0), "-0.5", {}},
        {"then the minimum wins", field("Float", 2), "-0.5", Value(-0.5), Value(0.0), "0.0", {}},
        {"negative int limits", field("Int"), "0", Value(-5), Value(-10), "-5", {}},
        {"below negative min", field("Int"), "-20", Value(-5), Value(-10), "-10", {}},
        {"min above max, above both", field("Int"), "10", Value(3), Value(5), "3", {}},
        {"min above max, between", field("Int"), "4", Value(3), Value(5), "5", {}},
        {"option kept", field("Values", 1, 1, "Off", {"Off", "On"}), "On", {}, {}, NO_WRITE, {}},
        {"no option: default", field("Values", 1, 1, "Off", {"Off", "On"}), "Maybe", {}, {}, "Off", {}},
        {"no option, no default", field("Values", 1, 1, std::string(), {"Off", "On"}), "x", {}, {}, "", {}},
        {"text at max", field("Text"), "0123456789abcdef", Value(16), {}, NO_WRITE, {}},
        {"text without max", field("Text"), "0123456789abcdefghij", {}, {}, NO_WRITE, {}},
        {"other content", field("Whatever"), "abc", Value(1), Value(0), NO_WRITE, {}},
    };
    // No case in this table sets boxFirst, and the following test checks that too-long text does.
    for (const auto& c : cases) {
        Outcome o = evaluate(c.f, c.text, Limits{c.max, c.min});
        EXPECT_EQ(written(o), c.expected) << c.name;
        EXPECT_EQ(o.box, c.box) << c.name;
        EXPECT_FALSE(o.boxFirst) << c.name;
    }
}

// The message box comes before the text is cut down to the 16-character maximum.
TEST(FieldRules, TooLongTextIsAnnouncedThenCut) {
    Outcome o = evaluate(field("Text"), "0123456789abcdefX", Limits{Value(16), std::nullopt});
    EXPECT_EQ(written(o), "0123456789abcdef");
    EXPECT_EQ(o.box, std::optional<std::string>("Too Many Characters Inserted!"));
    EXPECT_TRUE(o.boxFirst);
}

// Results are clamped in the same order as evaluate, so with max 3 and min 5, 10 steps to 9 and
// becomes 3. Unlike evaluate, a single limit does not clamp here, so 0 steps to -1 with only min
// 0. Steps past the 64-bit ends land on the limits instead of wrapping. Float steps are rounded to
// decVals, so 0.2 plus 0.1 writes "0.3". Values steps stop at the first and last option and write
// nothing there.
TEST(FieldRules, ArrowsStepWithinLimitsWithoutWrapping) {
    struct Case {
        const char* name;
        FieldSpec f;
        const char* text;
        std::optional<Value> max, min;
        int dir;
        std::string expected;
    };
    const std::vector<std::string> abc{"A", "B", "C"};
    const Case cases[] = {
        {"left at the minimum", field("Int"), "0", Value(99), Value(0), -1, "0"},
        {"right at the maximum", field("Int"), "99", Value(99), Value(0), +1, "99"},
        {"plain step", field("Int"), "5", Value(99), Value(0), +1, "6"},
        {"negative max clamps", field("Float", 2, 0.1), "0.3", Value(-0.5), Value(0.0), +1, "-0.5"},
        {"min above max, below min", field("Int"), "4", Value(3), Value(5), -1, "5"},
        {"min above max, else max", field("Int"), "10", Value(3), Value(5), -1, "3"},
        {"one limit: no clamp", field("Int"), "0", {}, Value(0), -1, "-1"},
        {"step past the 64-bit top", field("Int"), "9223372036854775807", Value(99), Value(0), +1, "99"},
        {"step past the 64-bit bottom", field("Int"), "-9223372036854775808", Value(99), Value(0), -1, "0"},
        {"float step rounded", field("Float", 2, 0.1), "0.2", {}, {}, +1, "0.3"},
        {"float step 1.0", field("Float", 1, 1.0), "0.3", {}, {}, +1, "1.3"},
        {"float limit rounded", field("Float", 1, 1.0), "0.5", Value(1), Value(0), +1, "1.0"},
        {"invalid resets", field("Int", 1, 1, 300), "abc", Value(99), Value(0), +1, "300"},
        {"first option, left", field("Values", 1, 1, "A", abc), "A", {}, {}, -1, NO_WRITE},
        {"first option, right", field("Values", 1, 1, "A", abc), "A", {}, {}, +1, "B"},
        {"last option, right", field("Values", 1, 1, "A", abc), "C", {}, {}, +1, NO_WRITE},
        {"middle, left", field("Values", 1, 1, "A", abc), "B", {}, {}, -1, "A"},
        {"text content", field("Text"), "abc", Value(2), {}, +1, NO_WRITE},
    };
    for (const auto& c : cases) EXPECT_EQ(written(arrowStep(c.f, c.text, Limits{c.max, c.min}, c.dir)), c.expected) << c.name;

    // Empty Int text resets to the default with the same box that evaluate shows.
    Outcome bad = arrowStep(field("Int", 1, 1, 300), "", {}, +1);
    EXPECT_EQ(bad.box, std::optional<std::string>("Invalid value!\nResetting to default value: 300"));
    // Text outside the options throws here, whereas evaluate falls back to the default.
    EXPECT_THROW(arrowStep(field("Values", 1, 1, "A", abc), "X", {}, +1), RuleError);
}

// The third argument is added to the number read from the text, so "10" with -1 gives the integer
// 9. A Float limit keeps at least one decimal: "0.0" with -1 gives "-1.0". An Int text with a
// point, and Float text that is invalid or infinite, throw RuleError.
TEST(FieldRules, LiveLimitsFollowTheOtherFieldsText) {
    EXPECT_EQ(liveLimit("Int", "10", -1, 1).str(), "9");
    EXPECT_TRUE(liveLimit("Int", "10", -1, 1).is_int());
    EXPECT_EQ(liveLimit("Float", "1.5", 0.1, 2).str(), "1.6");
    EXPECT_EQ(liveLimit("Float", "1.5", 1, 2).str(), "2.5");
    EXPECT_EQ(liveLimit("Float", "0.0", -1, 2).str(), "-1.0");
    EXPECT_THROW(liveLimit("Int", "10.0", 0, 1), RuleError);
    EXPECT_THROW(liveLimit("Float", "abc", 0, 2), RuleError);
    EXPECT_THROW(liveLimit("Float", "inf", 0, 2), RuleError);
}

// Both numpad kinds land at the same point, and raising the fourth argument from 900 to 1000 moves
// x from 460 to 493. QWERTY sits 20 to the right of and 20 below the first two arguments.
TEST(FieldRules, PopupPlacement) {
    EXPECT_EQ(keyboardPopupPosition(keyboard_NUMPAD, 100, 50, 900, 600), std::make_pair(460, 250));
    EXPECT_EQ(keyboardPopupPosition(keyboard_NUMPAD_MULTIPOINT, 100, 50, 900, 600), std::make_pair(460, 250));
    EXPECT_EQ(keyboardPopupPosition(keyboard_QWERTY, 100, 50, 900, 600), std::make_pair(120, 70));
    EXPECT_EQ(keyboardPopupPosition(keyboard_NUMPAD, 100, 50, 1000, 600), std::make_pair(493, 250));
}

// Key names match in either case. Del removes the last character, or gives nullopt on empty text.
// A point is refused when the text already has one, unless pointIsPlain is set. Esc, Ok and Shift
// give nullopt, and any other key is appended.
TEST(FieldRules, KeysEditTheEndOfTheText) {
    struct Case {
        const char* text;
        const char* key;
        bool pointIsPlain;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"", "Del", false, std::nullopt},   {"a", "Del", false, ""},         {"ab", "DEL", false, "a"},
        {"1.2", ".", false, std::nullopt},  {".12", ".", false, std::nullopt}, {"1.2", ".", true, "1.2."},
        {"12", ".", false, "12."},          {"ab", "SPACE", false, "ab "},   {"ab", "Space", false, "ab "},
        {"ab", "Esc", false, std::nullopt}, {"ab", "ESC", false, std::nullopt}, {"ab", "Ok", false, std::nullopt},
        {"ab", "OK", false, std::nullopt},  {"ab", "SHIFT", false, std::nullopt}, {"ab", "Shift", false, std::nullopt},
        {"ab", "q", false, "abq"},          {"1", "7", true, "17"},
    };
    for (const auto& c : cases) EXPECT_EQ(keyText(c.text, c.key, c.pointIsPlain), c.expected) << c.text << " + " << c.key;
}

// toggledCase swaps the case of letters, whole key names included, and leaves digits and symbols
// as they are. rstrip trims only trailing blanks, tabs and line ends.
TEST(FieldRules, ShiftTogglesLettersOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"q", "Q"}, {"Q", "q"}, {"SHIFT", "shift"}, {"shift", "SHIFT"}, {"1", "1"}, {"@", "@"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(toggledCase(in), out) << in;
    EXPECT_EQ(rstrip("5 \t\r\n"), "5");
    EXPECT_EQ(rstrip("  5"), "  5");
}
