/*
 * Turns a field's text into what its holder should get, apart from Tk. `evaluate` and `arrowStep`
 * read the text with `readNumber`, compare it with the limits through `less` and `lessEq`, and
 * write limits back through `held` or `shaped`, so an "Int" field stays whole. They return an
 * `Outcome` and change nothing themselves. The helpers at the end work out the on-screen
 * keyboard's text edits, SHIFT and popup position.
 */
#include "toolkit/field_rules.hpp"

#include "toolkit/keyboard_codes.hpp"

#include <algorithm>
#include <cmath>

namespace field_rules {

namespace {

// Only "Int" reads as an integer; every other content, "Float" or not, reads as a decimal.
bool isInt(std::string_view content) { return content == "Int"; }
bool isNumeric(std::string_view content) { return content == "Int" || content == "Float"; }

// A limit that is a text rather than a number stops the operation here with a RuleError.
double num(const Value& v) {
    if (!v.is_number()) throw RuleError("a limit must be a number");
    return v.as_double();
}

// Two whole numbers are compared as integers, so values beyond 2^53 that a double would merge
// still order correctly.
bool less(const Value& a, const Value& b) {
    if (a.is_int() && b.is_int()) return a.as_int() < b.as_int();
    return num(a) < num(b);
}

bool lessEq(const Value& a, const Value& b) { return !less(b, a); }

// A step added to a value: whole numbers stay whole when the step is whole. A sum beyond 64 bits
// goes on as a decimal, so a value typed at the end of the range is still held at the right limit
// instead of wrapping round to the other one.
Value add(const Value& v, double step) {
    // A whole step under 9e15 converts to long long exactly. On overflow, e.g. LLONG_MAX + 1, the
    // sum goes on as a double instead of wrapping to a negative number.
    if (v.is_int() && std::trunc(step) == step && std::fabs(step) < 9.0e15) {
        long long sum = 0;
        if (!__builtin_add_overflow(static_cast<long long>(v.as_int()), static_cast<long long>(step), &sum))
            return Value(sum);
    }
    return Value(num(v) + step);
}

// A limit written as the field holds it. A whole decimal limit on an "Int" field is written as a
// whole number: "64.0" would not pass the field's next validation.
Value held(const Value& v, std::string_view content) {
    // Example: a limit 64.0 on an "Int" field becomes the whole 64; 64.5 stays a decimal.
    if (isInt(content) && v.is_double()) {
        double d = v.as_double();
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return Value(static_cast<long long>(d));
    }
    return v;
}

// A number written by "Float" content goes through the field's decimals; "Int" content writes
// what it holds.
Value shaped(const Value& v, std::string_view content, int decVals) {
    // "Int" content only turns a whole decimal limit whole; any other content rounds to the
    // field's decimals.
    if (isInt(content)) return held(v, content);
    return Value(decimalRound(num(v), decVals));
}

std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

} // namespace

// A decVals of 0 or 5 both give 3 decimals.
int decimals(int decVals) { return decVals == 1 ? 1 : decVals == 2 ? 2 : 3; }

double decimalRound(double v, int decVals) { return axion::round_to(v, decimals(decVals)); }

bool validateNumStr(std::string_view content, std::string_view text) {
    if (isInt(content)) return axion::parse_int(text).has_value();
    return axion::parse_double(text).has_value();
}

// The decimal is rounded when read, so an in-range value needs no further shaping in `evaluate`.
std::optional<Value> readNumber(std::string_view content, std::string_view text, int decVals) {
    if (isInt(content)) {
        auto v = axion::parse_int(text);
        if (!v) return std::nullopt;
        return Value(static_cast<long long>(*v));
    }
    auto d = axion::parse_double(text);
    if (!d) return std::nullopt;
    return Value(decimalRound(*d, decVals));
}

// For "Int" the offset goes through `add`: holder "10" with offset 1 gives 11, with offset 0.5 a
// decimal 10.5.
Value liveLimit(std::string_view content, std::string_view holderText, double offset, int decVals) {
    if (isInt(content)) {
        auto v = axion::parse_int(holderText);
        if (!v) throw RuleError("invalid literal for int() with base 10: " + quoted(holderText));
        return add(Value(static_cast<long long>(*v)), offset);
    }
    auto d = axion::parse_double(holderText);
    if (!d) throw RuleError("could not convert string to float: " + quoted(holderText));
    return Value(decimalRound(*d + offset, decVals));
}

std::string invalidValueText(const Value& defaultVal) {
    return "Invalid value!\nResetting to default value: " + defaultVal.str();
}

std::string invalidSecretText(const Limits& lim) {
    std::string t = "Invalid value!";
    if (lim.min && lim.max) t += "\nEnter a whole number from " + lim.min->str() + " to " + lim.max->str() + ".";
    return t;
}

std::string beyondLatin1Text(std::string_view typedUtf8) {
    return "Invalid value \"" + std::string(typedUtf8) + "\": a character the controller cannot hold.";
}

Outcome evaluate(const FieldSpec& f, std::string_view text, const Limits& lim) {
    Outcome out;
    // A secret is never clamped or replaced by the default: nothing is written, and the caller
    // gives back the text held before the edit.
    if (isNumeric(f.content) && f.secret) {
        auto v = readNumber(f.content, text, f.decVals);
        if (!v || (lim.min && less(*v, *lim.min)) || (lim.max && less(*lim.max, *v))) {
            out.restore = true;
            out.box = invalidSecretText(lim);
        } else {
            out.write = *v;
        }
        return out;
    }
    if (isNumeric(f.content)) {
        auto v = readNumber(f.content, text, f.decVals);
        if (!v) {
            // A numeric text that does not parse is replaced by the default, with the box after
            // the write.
            out.write = f.defaultVal;
            out.box = invalidValueText(f.defaultVal);
            return out;
        }
        // Example: min 0, max 100, text "150" writes 100; text "-3" writes 0.
        if (lim.max && lim.min) {
            if (lessEq(*lim.min, *v) && lessEq(*v, *lim.max)) out.write = *v;
            else if (less(*v, *lim.min)) out.write = shaped(*lim.min, f.content, f.decVals);
            else out.write = shaped(*lim.max, f.content, f.decVals);
        } else if (lim.min) {
            // With only a minimum, the limit is written through `held`, not `shaped`, so a "Float"
            // minimum keeps its own decimals.
            out.write = lessEq(*lim.min, *v) ? *v : held(*lim.min, f.content);
        } else if (lim.max) {
            // A value equal to the maximum also takes this branch and writes the limit itself.
            out.write = lessEq(*lim.max, *v) ? held(*lim.max, f.content) : *v;
        } else {
            out.write = *v;
        }
        return out;
    }
    if (f.content == "Values") {
        // A text found among the options writes nothing; one not found is replaced by the default
        // without a box.
        if (std::find(f.opts.begin(), f.opts.end(), text) == f.opts.end()) out.write = f.defaultVal;
        return out;
    }
    // The limit counts bytes of the text, so a multi-byte character counts more than once.
    if (f.content == "Text" && lim.max) {
        double maxChars = std::floor(num(*lim.max));
        if (static_cast<double>(text.size()) > maxChars) {
            // Example: max 5.7, text "abcdefg" keeps "abcde". A limit of zero or below keeps
            // nothing.
            std::size_t keep = maxChars <= 0 ? 0 : static_cast<std::size_t>(maxChars);
            out.box = TOO_MANY_CHARS_TEXT;
            out.boxFirst = true;
            out.write = Value(std::string(text.substr(0, keep)));
        }
    }
    // Any other content, or "Text" without a maximum, leaves the holder as it is.
    return out;
}

Outcome arrowStep(const FieldSpec& f, std::string_view text, const Limits& lim, int direction) {
    Outcome out;
    if (isNumeric(f.content)) {
        auto v = readNumber(f.content, text, f.decVals);
        if (!v) {
            out.write = f.defaultVal;
            out.box = invalidValueText(f.defaultVal);
            return out;
        }
        // The left arrow subtracts the step and the right one adds it: "9" with step 2 becomes 11.
        Value next = add(*v, direction < 0 ? -f.step : f.step);
        // Only with both limits is the stepped value held in range: 11 against max 10 writes 10.
        // With one limit or none the step goes through unclamped.
        if (lim.max && lim.min) {
            if (lessEq(*lim.min, next) && lessEq(next, *lim.max)) out.write = shaped(next, f.content, f.decVals);
            else if (less(next, *lim.min)) out.write = shaped(*lim.min, f.content, f.decVals);
            else out.write = shaped(*lim.max, f.content, f.decVals);
        } else {
            out.write = shaped(next, f.content, f.decVals);
        }
        return out;
    }
    if (f.content == "Values") {
        auto it = std::find(f.opts.begin(), f.opts.end(), text);
        if (it == f.opts.end()) throw RuleError(quoted(text) + " is not in list");
        std::size_t pos = static_cast<std::size_t>(it - f.opts.begin());
        // At either end of the list no write is made, so pressing past the first or last option
        // changes nothing.
        if (direction < 0 && pos > 0) out.write = Value(f.opts[pos - 1]);
        if (direction > 0 && pos + 1 < f.opts.size()) out.write = Value(f.opts[pos + 1]);
    }
    return out;
}

std::string rstrip(std::string_view text) {
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::pair<int, int> keyboardPopupPosition(int layoutCode, int x, int y, int w, int h) {
    if (layoutCode == keyboard_QWERTY) return {x + 20, y + 20};
    // Integer division: a keypad at 0, 0 over 900 by 600 pixels opens at 360, 200.
    return {x + w / 3 + 60, y + h / 3};
}

std::optional<std::string> keyText(std::string_view text, std::string_view keyChar, bool pointIsPlain) {
    static const char* const special[] = {"Esc", "ESC", "Ok", "OK", "Del", "DEL", "Space", "SPACE", "SHIFT", "Shift"};
    bool isSpecial = std::any_of(std::begin(special), std::end(special), [&](const char* s) { return keyChar == s; });
    // With `pointIsPlain` a "." is appended like any other character, even after an earlier point.
    bool isPoint = keyChar == "." && !pointIsPlain;
    if (!isSpecial && !isPoint) return std::string(text) + std::string(keyChar);
    if (keyChar == "Del" || keyChar == "DEL") {
        // Del on an empty text reports no change rather than an empty string.
        if (text.empty()) return std::nullopt;
        return std::string(text.substr(0, text.size() - 1));
    }
    if (isPoint) {
        // A second point is refused: "3.1" stays, "31" becomes "31.".
        if (text.find('.') != std::string_view::npos) return std::nullopt;
        return std::string(text) + ".";
    }
    if (keyChar == "Space" || keyChar == "SPACE") return std::string(text) + " ";
    // Esc, Ok and SHIFT reach here and change nothing.
    return std::nullopt;
}

std::string toggledCase(std::string_view keyChar) {
    bool hasLower = false, hasUpper = false;
    for (char c : keyChar) {
        hasLower = hasLower || (c >= 'a' && c <= 'z');
        hasUpper = hasUpper || (c >= 'A' && c <= 'Z');
    }
    // Only ASCII letters count: "ab" becomes "AB", "Ab" becomes "ab", and "1", having no letters,
    // stays "1".
    bool allLower = hasLower && !hasUpper;
    std::string out(keyChar);
    for (char& c : out) {
        if (allLower && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (!allLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace field_rules
