// The number and text rules of a field, apart from Tk: how a typed text is validated, read,
// held within limits, stepped by the arrows and written back. The field element (bgui.hpp)
// reads its holders and limits, asks these functions what to do, and does it.
//
// A value written back is an axion::Value: a whole number shows as plain digits, a decimal number
// in its shortest exact form with at least one decimal (1.50 -> "1.5", 2 -> "2.0"), a text as is.
#pragma once

#include "foundation/value.hpp"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace field_rules {

using axion::Value;

// A limit that cannot be worked out (a live-limit holder whose text is no number) or an arrow
// pressed on an option field whose text is no option: the operation stops and nothing changes.
struct RuleError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Decimals of a "Float" field: 1 and 2 as given, every other count 3.
int decimals(int decVals);
// `v` formatted with the field's decimals and read back ("%.2f": 1.505 -> 1.5, 2.675 -> 2.67).
double decimalRound(double v, int decVals);

// "Int": blanks around, a sign, digits with single underscores between them. Every other
// content: a finite decimal number ("inf" and "nan" are no numbers a field can hold).
bool validateNumStr(std::string_view content, std::string_view text);

// The number of a valid text: an integer for "Int", the decimal rounding of the text for any
// other content; none when the text is not valid.
std::optional<Value> readNumber(std::string_view content, std::string_view text, int decVals);

// A live limit: the other field's text read as an integer plus `offset` for "Int" content, else
// the decimal rounding of (its number + offset). Throws RuleError when the text is no number.
Value liveLimit(std::string_view content, std::string_view holderText, double offset, int decVals);

struct Limits {
    std::optional<Value> max;
    std::optional<Value> min;
};

// What the field should describe in the descriptor's terms.
struct FieldSpec {
    std::string content;               // "Int", "Float", "Values", "Text" or anything else
    int decVals = 1;
    double step = 1.0;
    Value defaultVal = Value(std::string());
    std::vector<std::string> opts;
    // A secret (a passcode): a number outside its limits is refused, never held at a limit, and no
    // box shows a value the operator typed or that the field held.
    bool secret = false;
};

// What an operation decided: a value for the holder and an "Error" box; the box comes after the
// write unless `boxFirst` (a too-long text is announced before it is cut). `restore`: the text is
// refused, and the field gets back what it held before the edit.
struct Outcome {
    std::optional<Value> write;
    std::optional<std::string> box;
    bool boxFirst = false;
    bool restore = false;
};

// Box text after an invalid number.
std::string invalidValueText(const Value& defaultVal);
// Box text after a secret that is no number within its limits (the limits, when both are known).
std::string invalidSecretText(const Limits& lim);
// Box text after a text with characters beyond Latin-1, given as typed (UTF-8): the controller
// holds one byte per character.
std::string beyondLatin1Text(std::string_view typedUtf8);
inline constexpr const char* TOO_MANY_CHARS_TEXT = "Too Many Characters Inserted!";

// The evaluation of a text (Return, focus loss, the enter button, the keyboard popup, the
// download). Beyond a limit a value is held at that limit whatever the limit's sign; a secret's
// text that is no number within its limits is refused: the field gets back the value it held
// before the edit (`restore`), with a box that names the limits only.
Outcome evaluate(const FieldSpec& f, std::string_view text, const Limits& lim);

// One arrow press: `direction` -1 for the left arrow, +1 for the right one. Throws RuleError for
// an option field whose text is not one of its options.
Outcome arrowStep(const FieldSpec& f, std::string_view text, const Limits& lim, int direction);

// The text with trailing blanks, tabs and line ends removed.
std::string rstrip(std::string_view text);

// Where a field's keyboard popup opens for a top-level window whose frame's corner is at x, y
// and whose contents are w by h pixels: the QWERTY popup 20 pixels right of and below that
// corner, a keypad a third of its width plus 60 pixels to the right and a third of its height
// down.
std::pair<int, int> keyboardPopupPosition(int layoutCode, int x, int y, int w, int h);

// The text after one key of an on-screen keyboard: character keys append at the end, "Del"
// removes the last character, "Space" appends a blank, "." is appended only when the text holds
// no point yet (unless `pointIsPlain`), and Esc, Ok and SHIFT change nothing. None: unchanged.
std::optional<std::string> keyText(std::string_view text, std::string_view keyChar, bool pointIsPlain);

// The SHIFT toggle of one key text: an all-lower-case text goes upper, anything else lower.
std::string toggledCase(std::string_view keyChar);

} // namespace field_rules
