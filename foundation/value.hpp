// A small dynamic value: empty, whole number, decimal number or text.
//
// Field values travel between value holders (text), stores (numbers or texts) and byte images
// (whole numbers). A decimal value keeps showing as decimal ("2.0"), a whole number as plain digits.
// Texts are byte strings: every byte is one character 0-255 (Latin-1); NUL bytes are kept.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

namespace axion {

// The failure a value of the wrong kind raises ("a text where a number is multiplied").
struct ValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Value {
public:
    enum class Kind { Empty, Int, Double, Text };

    Value() = default;
    Value(int v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(long long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(unsigned v) : v_(static_cast<std::int64_t>(v)) {}
    Value(unsigned long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(unsigned long long v) : v_(static_cast<std::int64_t>(v)) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool is_empty() const { return kind() == Kind::Empty; }
    bool is_int() const { return kind() == Kind::Int; }
    bool is_double() const { return kind() == Kind::Double; }
    bool is_number() const { return is_int() || is_double(); }
    bool is_text() const { return kind() == Kind::Text; }

    // Whole number; a decimal or a text is a caller error (ValueError).
    std::int64_t as_int() const;
    // Any number as a double; a text or empty value is a caller error (ValueError).
    double as_double() const;
    // The text of a text value; other kinds are a caller error (ValueError).
    const std::string& as_text() const;

    // The value as a field shows it: digits for a whole number, the shortest round-trip decimal
    // text with at least one decimal for a decimal number, the text itself, or "" when empty.
    std::string str() const;

    // Equality as the stores compare values: numbers by value (2 == 2.0), texts by bytes,
    // a number never equals a text.
    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, std::int64_t, double, std::string> v_;
};

// The whole number a value holds: an integer, or a decimal with no fraction (2.0 -> 2) within the
// range a double holds exactly; none for a fraction, a text, an empty or a non-finite value.
std::optional<std::int64_t> whole_of(const Value& v);

// Whole-number parsing as the fields accept it: blanks around, an optional sign, digits with
// single underscores between them (" +007 " -> 7, "1_000" -> 1000); "7.0", "", "0x7" are refused.
std::optional<std::int64_t> parse_int(std::string_view text);

// Decimal parsing, locale-free: blanks around, an optional sign, digits with single underscores
// between them, a decimal point, an exponent. "inf", "nan" and their spellings are refused.
std::optional<double> parse_double(std::string_view text);

// Shortest text that reads back as the same double, always with a decimal point or an exponent:
// 2.0 -> "2.0", 0.1 -> "0.1", 1e16 -> "10000000000000000.0", 1e17 -> "1e+17", 1e-5 -> "1e-05".
std::string format_shortest(double v);

// Fixed-point text with `decimals` decimals, correctly rounded from the exact binary value
// (a tie on the exact value goes to the even digit); locale-free.
std::string format_fixed(double v, int decimals);

// The decimal format of a field with `decVals` decimals: "%.1f" for 1, "%.2f" for 2, else "%.3f".
std::string format_decimals(double v, int decVals);

// `v` rounded to `decimals` decimals through its correctly rounded fixed-point text.
double round_to(double v, int decimals);

// Truncates `v` times 10^decimals toward zero, taking the decimal value of `v` as written (its
// value to 15 significant digits), not its binary approximation: 1.15 with 2 decimals gives 115,
// 1.239 gives 123, -1.239 gives -123, 5699.999999999999 (0.57 x 10000) with 0 decimals gives 5700,
// 4903.4029 gives 4903.
// Throws ValueError when `v` is not finite or the result does not fit 64 bits.
std::int64_t truncate_scaled(double v, int decimals);

} // namespace axion
