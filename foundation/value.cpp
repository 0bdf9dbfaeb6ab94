#include "foundation/value.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace axion {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Removes single underscores that stand between two digits; false when an underscore stands
// anywhere else (leading, trailing, doubled or next to a non-digit).
bool strip_underscores(std::string_view s, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '_') {
            if (i == 0 || i + 1 >= s.size() || !is_digit(s[i - 1]) || !is_digit(s[i + 1])) return false;
            continue;
        }
        out.push_back(s[i]);
    }
    return true;
}

// Power of ten of the first non-zero digit of a checked decimal text (sign, digits, point,
// exponent), exponent included: "123.4e5" -> 7, "0.05" -> -2. The exponent saturates, which is
// enough to tell a huge value from a tiny one. A text of zeros gives 0.
long decimal_magnitude(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    long int_digits = 0, lead_pos = 0;
    bool seen_point = false, found = false;
    long frac_index = 0;
    for (; i < s.size() && (is_digit(s[i]) || s[i] == '.'); ++i) {
        if (s[i] == '.') { seen_point = true; continue; }
        if (!seen_point) {
            if (!found && s[i] != '0') { found = true; lead_pos = int_digits; }
            ++int_digits;
        } else {
            ++frac_index;
            if (!found && s[i] != '0') { found = true; lead_pos = -frac_index; }
        }
    }
    if (!found) return 0;
    // lead_pos: index among the whole digits, or minus the place after the point.
    long pow = lead_pos < 0 ? lead_pos : int_digits - 1 - lead_pos;
    long exp = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
        for (; i < s.size() && is_digit(s[i]); ++i)
            if (exp < 1000000) exp = exp * 10 + (s[i] - '0');
        if (neg) exp = -exp;
    }
    return pow + exp;
}

// The decimal digits of a finite double in scientific form: the value is d1.d2d3... x 10^exp. Shortest round-trip digits without `precision`, else that many
// digits after the first, correctly rounded.
struct SciDigits {
    bool neg = false;
    std::string digits;
    int exp = 0;
};

SciDigits sci_digits(double v, std::optional<int> precision = std::nullopt) {
    std::array<char, 64> buf{};
    auto res = precision ? std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific, *precision)
                         : std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    SciDigits d;
    d.neg = sci[0] == '-';
    if (d.neg) sci.erase(0, 1);
    auto epos = sci.find('e');
    d.exp = std::stoi(sci.substr(epos + 1));
    for (char c : sci.substr(0, epos))
        if (is_digit(c)) d.digits.push_back(c);
    return d;
}

} // namespace

std::int64_t Value::as_int() const {
    if (auto p = std::get_if<std::int64_t>(&v_)) return *p;
    throw ValueError("value is not a whole number");
}

double Value::as_double() const {
    if (auto p = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*p);
    if (auto p = std::get_if<double>(&v_)) return *p;
    throw ValueError("value is not a number");
}

const std::string& Value::as_text() const {
    if (auto p = std::get_if<std::string>(&v_)) return *p;
    throw ValueError("value is not a text");
}

std::string Value::str() const {
    switch (kind()) {
    case Kind::Empty: return {};
    case Kind::Int: return std::to_string(std::get<std::int64_t>(v_));
    case Kind::Double: return format_shortest(std::get<double>(v_));
    case Kind::Text: return std::get<std::string>(v_);
    }
    return {};
}

bool operator==(const Value& a, const Value& b) {
    if (a.is_number() && b.is_number()) {
        if (a.is_int() && b.is_int()) return a.as_int() == b.as_int();
        return a.as_double() == b.as_double();
    }
    return a.v_ == b.v_;
}

std::optional<std::int64_t> whole_of(const Value& v) {
    if (v.is_int()) return v.as_int();
    if (v.is_double()) {
        const double d = v.as_double();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

std::optional<std::int64_t> parse_int(std::string_view text) {
    std::string_view s = trim(text);
    bool neg = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::string digits;
    if (!strip_underscores(s, digits)) return std::nullopt;
    for (char c : digits)
        if (!is_digit(c)) return std::nullopt;
    if (neg) digits.insert(digits.begin(), '-');
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
    return v;
}

std::optional<double> parse_double(std::string_view text) {
    std::string_view s = trim(text);
    if (s.empty()) return std::nullopt;
    std::string body;
    if (!strip_underscores(s, body)) return std::nullopt;
    // Only digits, one sign in front, a point and an exponent: no "inf", "nan" or hex forms.
    std::size_t i = 0;
    if (body[i] == '+' || body[i] == '-') ++i;
    std::size_t mant_digits = 0;
    bool seen_point = false;
    for (; i < body.size(); ++i) {
        char c = body[i];
        if (is_digit(c)) ++mant_digits;
        else if (c == '.' && !seen_point) seen_point = true;
        else break;
    }
    if (mant_digits == 0) return std::nullopt;
    if (i < body.size()) {
        if (body[i] != 'e' && body[i] != 'E') return std::nullopt;
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        for (; i < body.size() && is_digit(body[i]); ++i) ++exp_digits;
        if (exp_digits == 0 || i != body.size()) return std::nullopt;
    }
    const char* first = body.data();
    if (*first == '+') ++first;
    double v = 0;
    auto [p, ec] = std::from_chars(first, body.data() + body.size(), v);
    if (p != body.data() + body.size()) return std::nullopt;
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves `v` untouched when out of range, so the text itself tells overflow
        // (refused: no field takes infinity) from underflow (reads as zero).
        if (decimal_magnitude(body) >= 0) return std::nullopt;
        return body[0] == '-' ? -0.0 : 0.0;
    }
    if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::string format_shortest(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    // Shortest round-trip digits in scientific form, then laid out as the tool has always
    // shown decimals: plain notation for exponents -4 to 16, scientific otherwise.
    auto [neg, digits, exp] = sci_digits(v);
    std::string out = neg ? "-" : "";
    if (exp < -4 || exp >= 17) {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exp < 0 ? '-' : '+';
        int a = exp < 0 ? -exp : exp;
        if (a < 10) out += '0';
        out += std::to_string(a);
        return out;
    }
    if (exp < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exp - 1), '0');
        out += digits;
        return out;
    }
    std::size_t int_len = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
    }
    return out;
}

std::string format_fixed(double v, int decimals) {
    if (!std::isfinite(v)) return format_shortest(v);
    if (decimals < 0) decimals = 0;
    std::array<char, 400> buf{};
    auto [p, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return format_shortest(v);
    return std::string(buf.data(), p);
}

std::string format_decimals(double v, int decVals) {
    return format_fixed(v, decVals == 1 ? 1 : decVals == 2 ? 2 : 3);
}

double round_to(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    std::string s = format_fixed(v, decimals);
    double r = 0;
    std::from_chars(s.data(), s.data() + s.size(), r);
    return r;
}

std::int64_t truncate_scaled(double v, int decimals) {
    if (!std::isfinite(v)) throw ValueError("value is not a finite number");
    // The decimal value as written is the double's value to 15 significant digits, the precision
    // every decimal text of up to 15 digits survives a round trip through a double with; this
    // undoes the error of binary arithmetic (0.57 x 10000 = 5699.999999999999 is 5700).
    auto [neg, digits, exp] = sci_digits(v, 14);
    // Number of digits that stand left of the decimal point after scaling by 10^decimals.
    long int_len = static_cast<long>(exp) + 1 + decimals;
    if (int_len <= 0) return 0;
    if (int_len > 19) throw ValueError("value too large");
    std::string whole = digits.substr(0, std::min<std::size_t>(digits.size(), static_cast<std::size_t>(int_len)));
    whole.append(static_cast<std::size_t>(int_len) - whole.size(), '0');
    std::int64_t r = 0;
    auto [q, ec2] = std::from_chars(whole.data(), whole.data() + whole.size(), r);
    if (ec2 != std::errc()) throw ValueError("value too large");
    return neg ? -r : r;
}

} // namespace axion
