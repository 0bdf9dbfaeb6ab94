/*
 * Implements the byte packers and readers, the decimal scaling and rounding, the torque
 * conversions and the console printers declared in the header. Helpers in the unnamed namespace
 * build range messages, read bytes with a bounds check, route unit conversions through cN.m and
 * test for decimal digits beyond a cut. The packers in utility_detail do the work for every
 * overload; the Value overloads only take the integer out. Each printer builds its whole line
 * before a single flushed write, and catches its own failures.
 */
#include "foundation/utility.hpp"

#include <cmath>
#include <exception>
#include <fstream>
#include <string>

using axion::Value;
using axion::ValueError;

namespace {

// Gives, for example, "value 70000 does not fit 2 bytes (0 to 65535)".
std::string fit_message(std::int64_t value, const char* field, std::int64_t max) {
    return "value " + std::to_string(value) + " does not fit " + field + " (0 to " + std::to_string(max) + ")";
}

// Every read of utility_getValFrombytes goes through here, so a span running past the end throws
// std::out_of_range instead of reading beyond the vector.
std::uint8_t byte_at(std::span<const std::uint8_t> array, std::size_t pos) {
    if (pos >= array.size())
        throw std::out_of_range("byte position " + std::to_string(pos) + " beyond the " +
                                std::to_string(array.size()) + " bytes of the image");
    return array[pos];
}

// Conversion factors between torque units.
constexpr double kKgfcmPerCNm = 0.10197;
constexpr double kLbfinPerCNm = 0.0885074;
constexpr double kCNmPerOzin = 0.70615;
constexpr double kNmPerCNm = 0.01;
constexpr double kCNmPerNm = 100;
constexpr double kMNmPerNm = 1000;
constexpr double kMNmPerCNm = 10;

// Codes 0 to 5, cN.m through mN.m; utility_conversion_FromTo returns any other code's value
// unchanged.
bool is_unit(int code) { return code >= UTILITY_UNIT_CNM && code <= UTILITY_UNIT_MNM; }

// A torque in one of cN.m, kgf.cm, lbf.in, ozf.in brought to cN.m, untruncated.
double to_cnm(double v, int from) {
    // N.m and mN.m are handled by convert before this is reached, so the default case is only cN.m
    // itself.
    switch (from) {
    case UTILITY_UNIT_KGFCM: return utility_conversion_FromKgfcmToCNm(v);
    case UTILITY_UNIT_LBFIN: return utility_conversion_FromLbfinToCNm(v);
    case UTILITY_UNIT_OZIN: return utility_conversion_FromOzInToCNm(v);
    default: return v;
    }
}

// A torque in cN.m brought to one of cN.m, kgf.cm, lbf.in, ozf.in, mN.m, untruncated.
double from_cnm(double cnm, int to) {
    switch (to) {
    case UTILITY_UNIT_KGFCM: return utility_conversion_FromCNmToKgfc(cnm);
    case UTILITY_UNIT_LBFIN: return utility_conversion_FromCNmToLbfin(cnm);
    case UTILITY_UNIT_OZIN: return utility_conversion_FromCNmToOzIn(cnm);
    case UTILITY_UNIT_MNM: return cnm * kMNmPerCNm;
    default: return cnm;
    }
}

// Both codes are units and differ.
double convert(double v, int from, int to) {
    // Every conversion from N.m goes through whole cN.m: 1.239 N.m becomes 123 cN.m before any
    // other unit is reached.
    if (from == UTILITY_UNIT_NM) {
        switch (to) {
        case UTILITY_UNIT_CNM: return utility_approx_FloatToDecInt(v, 2);
        case UTILITY_UNIT_KGFCM: return utility_conversion_FromNmToToKgfc(v);
        case UTILITY_UNIT_LBFIN: return utility_conversion_FromNmToLbfin(v);
        case UTILITY_UNIT_OZIN: return utility_conversion_FromNmToOzIn(v);
        default: return v * kMNmPerNm;
        }
    }
    // mN.m to cN.m is a division by 10; for cN.m as the target, from_cnm's default returns that
    // quotient.
    if (from == UTILITY_UNIT_MNM) {
        if (to == UTILITY_UNIT_NM) return v / kMNmPerNm;
        return from_cnm(v / kMNmPerCNm, to);
    }
    // The other units reach N.m through cN.m, then divide by 100; cN.m itself only divides.
    if (to == UTILITY_UNIT_NM) {
        switch (from) {
        case UTILITY_UNIT_KGFCM: return utility_conversion_FromKgfcmToNm(v);
        case UTILITY_UNIT_LBFIN: return utility_conversion_FromLbfinToNm(v);
        case UTILITY_UNIT_OZIN: return utility_conversion_FromOzInToNm(v);
        default: return v / kCNmPerNm;
        }
    }
    return from_cnm(to_cnm(v, from), to);
}

// Whether `val` as written has non-zero digits beyond `n` decimals, `t` being its truncation to
// `n` decimals (non-zero `val` below 2^52). Scales by as many decimals as 64 bits allow, which
// covers every significant digit of a double.
bool has_digits_beyond(double val, int n, std::int64_t t) {
    // The order of magnitude decides how many decimals reach the 17th significant digit: for 2.67,
    // mag is 0 and m is 16. `val` must be non-zero, since log10 of 0 is minus infinity.
    const int mag = static_cast<int>(std::floor(std::log10(std::fabs(val))));
    const int m = 16 - mag;
    // At m <= n the truncation already holds every digit a double carries.
    if (m <= n) return false;
    std::int64_t scaled = t;
    // When t is non-zero, val is at least 10^-n, so the product stays near 10^16 and fits 64 bits.
    // When t is 0, it stays 0. For 2.67 and n = 2, this gives 267 followed by 14 zeros, and any
    // other truncation to 16 decimals means more digits.
    for (int i = n; i < m; ++i) scaled *= 10;
    return axion::truncate_scaled(val, m) != scaled;
}

bool enabled_is_true(const Value& enabled) { return enabled == Value(1); }

std::string trimmed(const std::string& s) {
    const char* blanks = " \t\r\n\f\v";
    auto b = s.find_first_not_of(blanks);
    // A string of blanks only comes back empty; without this check `e - b + 1` would be computed
    // from npos.
    if (b == std::string::npos) return {};
    auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// The text of line `line` (counting from 1) of `file`, trimmed; empty when it cannot be read.
std::string source_line(const char* file, std::uint_least32_t line) {
    // Opened in binary mode, so a "\r" ending the line is kept by getline and then removed by
    // trimmed.
    std::ifstream in(file, std::ios::binary);
    if (!in || line == 0) return {};
    std::string text;
    for (std::uint_least32_t n = 1; std::getline(in, text); ++n)
        if (n == line) return trimmed(text);
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Byte images

namespace utility_detail {

void appendValBytes(std::int64_t value, int valueByteSpan, utility_ByteList& array) {
    // Any span other than 2 or 4 is ignored silently and appends nothing.
    if (valueByteSpan != 2 && valueByteSpan != 4) return;
    const std::int64_t max = valueByteSpan == 4 ? 0xFFFFFFFFLL : 0xFFFFLL;
    // A register carries an unsigned number; anything else would reach the controller as a
    // different value.
    if (value < 0 || value > max)
        throw utility_RangeError(fit_message(value, valueByteSpan == 4 ? "4 bytes" : "2 bytes", max));
    // Most significant byte first: 0x1234 with span 2 gives 12 34, and with span 4 gives 00 00 12
    // 34.
    for (int shift = (valueByteSpan - 1) * 8; shift >= 0; shift -= 8)
        array.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

void appendEepromBytes(std::int64_t value, int eepromByteSpan, utility_ByteList& array) {
    if (eepromByteSpan == 4 || eepromByteSpan == 2) {
        // No range check for these spans: the low 16 or 32 bits are written least significant
        // first. 300 with span 2 gives 2C 01, and -1 gives FF FF.
        const auto bits = static_cast<std::uint64_t>(value);  // two's complement
        for (int i = 0; i < eepromByteSpan; ++i)
            array.push_back(static_cast<std::uint8_t>((bits >> (8 * i)) & 0xFF));
        return;
    }
    if (value < 0 || value > 0xFF) throw utility_RangeError(fit_message(value, "one byte", 0xFF));
    array.push_back(static_cast<std::uint8_t>(value));
}

} // namespace utility_detail

void utility_appendValBytes(const Value& value, int valueByteSpan, utility_ByteList& array) {
    // The span is checked before as_int, so an ignored span appends nothing even for a text Value,
    // which would otherwise throw.
    if (valueByteSpan != 2 && valueByteSpan != 4) return;
    utility_detail::appendValBytes(value.as_int(), valueByteSpan, array);
}

void utility_appendEepromBytes(const Value& value, int eepromByteSpan, utility_ByteList& array) {
    utility_detail::appendEepromBytes(value.as_int(), eepromByteSpan, array);
}

std::int64_t utility_getValFrombytes(std::span<const std::uint8_t> array, std::size_t startInd, int valueByteSpan,
                                     std::optional<int> nms) {
    // The first byte is read before any span is chosen, so a `startInd` beyond the list throws
    // even for a span that reads one byte.
    const std::int64_t b0 = byte_at(array, startInd);
    auto b = [&](std::size_t k) -> std::int64_t { return byte_at(array, startInd + k); };
    if (!nms) {
        // Bytes are held in 64 bits, so b0 << 24 is never negative: 00 00 01 2C gives 300, and FF
        // FF FF FF gives 4294967295.
        if (valueByteSpan == 4) return (b0 << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
        if (valueByteSpan == 2) return (b0 << 8) | b(1);
    } else if (*nms == UTILITY_BYTES_SOURCE_ZEMFILE) {
        if (valueByteSpan == 4) return b0 | (b(1) << 8) | (b(2) << 16) | (b(3) << 24);
        if (valueByteSpan == 2) return b0 | (b(1) << 8);
    }
    // An unknown selector or span falls through to the single first byte.
    return b0;
}

// ---------------------------------------------------------------------------------------------
// Scaling and rounding

std::int64_t utility_fromFloatToIntVal(double floatVal, int nDecimals) {
    return axion::truncate_scaled(floatVal, nDecimals);
}

std::int64_t utility_fromFloatToIntVal(const Value& floatVal, int nDecimals) {
    // A whole Value is scaled by exact integer multiplication, which keeps integers above 2^53
    // exact and throws on overflow. A negative `nDecimals` takes the double path.
    if (floatVal.is_int() && nDecimals >= 0) {
        std::int64_t r = floatVal.as_int();
        for (int i = 0; i < nDecimals; ++i)
            if (__builtin_mul_overflow(r, 10, &r)) throw ValueError("value too large");
        return r;
    }
    return axion::truncate_scaled(floatVal.as_double(), nDecimals);
}

double utility_approx_FloatToDecInt(double floatVal, int nDec) {
    return static_cast<double>(utility_fromFloatToIntVal(floatVal, nDec));
}

double utility_approx_FloatToDecInt(const Value& floatVal, int nDec) {
    return static_cast<double>(utility_fromFloatToIntVal(floatVal, nDec));
}

Value utility_evalMultipliedValue(const Value& value, double multiplier, std::string_view valueType,
                                  std::optional<int> ndecs) {
    if (valueType == "Float") {
        const double product = value.as_double() * multiplier;
        if (!ndecs) return product;
        // Any `ndecs` other than 1 or 2 rounds to 3 decimals.
        return axion::round_to(product, *ndecs == 1 ? 1 : *ndecs == 2 ? 2 : 3);
    }
    if (valueType == "Int") {
        const double product = std::trunc(value.as_double() * multiplier);
        // The bound keeps the cast to int64 defined; NaN and infinities are refused as well.
        if (!std::isfinite(product) || std::fabs(product) >= 0x1p63) throw ValueError("value too large");
        return static_cast<std::int64_t>(product);
    }
    return value;
}

double utility_approx_float(double val, int numDec, int ceilOrFloor) {
    // Only 0 to 3 decimals and finite values are handled; anything else comes back as given.
    if (numDec < 0 || numDec > 3 || !std::isfinite(val)) return val;
    if (ceilOrFloor == UTILITY_APPROX_ROUND) {
        // A whole number is returned as is, without going through round_to.
        if (val == std::trunc(val)) return val;
        return axion::round_to(val, numDec);
    }
    if (ceilOrFloor != UTILITY_APPROX_FLOOR && ceilOrFloor != UTILITY_APPROX_CEIL) return val;
    // From 2^52 on every double is whole; below it the scaled value fits 64 bits.
    if (val == 0 || std::fabs(val) >= 0x1p52) return val;
    std::int64_t scale = 1;
    for (int i = 0; i < numDec; ++i) scale *= 10;
    // Work on the decimal value as written, so that 2.67 floors to 2.67 and not to 2.66.
    std::int64_t t = axion::truncate_scaled(val, numDec);
    if (has_digits_beyond(val, numDec, t)) {
        if (ceilOrFloor == UTILITY_APPROX_FLOOR && val < 0) --t;
        if (ceilOrFloor == UTILITY_APPROX_CEIL && val > 0) ++t;
    }
    // t is whole and scale at most 1000, so a value already at the cut comes back as that decimal:
    // 267 / 100 is 2.67.
    return static_cast<double>(t) / static_cast<double>(scale);
}

std::int64_t utility_GetDecimals(double val) {
    if (!std::isfinite(val)) throw ValueError("value is not a finite number");
    // Beyond this the scaled value would not fit 64 bits, and a value as written has no
    // decimals left there.
    if (std::fabs(val) >= 9e14) return 0;
    // Four decimals minus the integer part scaled: 2.5 gives 25000 - 20000 = 5000, and -1.25 gives
    // -12500 + 10000 = -2500. The 9e14 bound keeps 9e14 x 10^4 below 2^63.
    return axion::truncate_scaled(val, 4) - axion::truncate_scaled(val, 0) * 10000;
}

std::int64_t utility_CombineFloatValue(std::int64_t integers, std::int64_t decimals) {
    // For example, integers 1 and decimals 2 give 0x20001, which is 131073.
    return (decimals << 16) | integers;
}

// ---------------------------------------------------------------------------------------------
// Torque units

double utility_conversion_FromKgfcmToCNm(double kgfcm) { return kgfcm / kKgfcmPerCNm; }
double utility_conversion_FromKgfcmToNm(double kgfcm) { return utility_conversion_FromKgfcmToCNm(kgfcm) * kNmPerCNm; }
double utility_conversion_FromCNmToKgfc(double cNm) { return cNm * kKgfcmPerCNm; }
// Like the other N.m conversions here, this first truncates to whole cN.m, so it agrees with
// convert's N.m to cN.m path.
double utility_conversion_FromNmToToKgfc(double nm) { return utility_approx_FloatToDecInt(nm, 2) * kKgfcmPerCNm; }
double utility_conversion_FromLbfinToCNm(double lbfin) { return lbfin / kLbfinPerCNm; }
double utility_conversion_FromLbfinToNm(double lbfin) { return utility_conversion_FromLbfinToCNm(lbfin) / kCNmPerNm; }
double utility_conversion_FromCNmToLbfin(double cNm) { return cNm * kLbfinPerCNm; }
double utility_conversion_FromNmToLbfin(double nm) { return utility_approx_FloatToDecInt(nm, 2) * kLbfinPerCNm; }
double utility_conversion_FromCNmToOzIn(double cNm) { return cNm / kCNmPerOzin; }
double utility_conversion_FromNmToOzIn(double nm) { return utility_approx_FloatToDecInt(nm, 2) / kCNmPerOzin; }
double utility_conversion_FromOzInToCNm(double ozIn) { return ozIn * kCNmPerOzin; }
double utility_conversion_FromOzInToNm(double ozIn) { return utility_conversion_FromOzInToCNm(ozIn) / kCNmPerNm; }

Value utility_conversion_FromTo(const Value& val, int from_, int to_, std::ostream& out) {
    // Equal units or an unknown code return the Value itself, so an integer keeps its type.
    if (from_ == to_ || !is_unit(from_) || !is_unit(to_)) return val;
    try {
        return convert(val.as_double(), from_, to_);
    } catch (const std::exception& e) {
        // The message and its line feed are joined before the write, so the line goes out in one
        // piece.
        out << std::string(e.what()) + "\n" << std::flush;
        return val;
    }
}

// `val` is taken as cN.m: the same factors as from_cnm, with no truncation, and any other code
// returns `val`.
double utility_conversion_FromNmToVal_HighPrecision(double val, int to_) {
    switch (to_) {
    case UTILITY_UNIT_KGFCM: return utility_conversion_FromCNmToKgfc(val);
    case UTILITY_UNIT_LBFIN: return utility_conversion_FromCNmToLbfin(val);
    case UTILITY_UNIT_OZIN: return utility_conversion_FromCNmToOzIn(val);
    default: return val;
    }
}

// ---------------------------------------------------------------------------------------------
// Console printers

void utility_except_print(const Value& enabled, std::source_location where) {
    utility_except_print(enabled, std::cout, where);
}

void utility_except_print(const Value& enabled, std::ostream& out, std::source_location where) {
    // Only a Value equal to Value(1) enables printing; any other returns before anything is built.
    if (!enabled_is_true(enabled)) return;
    std::string line;
    try {
        const std::exception_ptr caught = std::current_exception();
        // Thrown into the outer catch, so a call made outside a handler prints the FAIL line
        // instead of rethrowing a null exception_ptr.
        if (!caught) throw std::logic_error("no exception is being handled");
        std::string message;
        try {
            // Rethrowing is the only way to reach the message of an exception held as an
            // exception_ptr; a non-standard exception gets a fixed text.
            std::rethrow_exception(caught);
        } catch (const std::exception& e) {
            message = e.what();
        } catch (...) {
            message = "unknown exception";
        }
        line = "Exception in " + std::string(where.file_name()) + ", line " + std::to_string(where.line()) + " " +
               source_line(where.file_name(), where.line()) + ": " + message + "\n";
    } catch (const std::exception& e) {
        // Catches the missing-exception case and any std::exception thrown while building the
        // line, keeping the promise never to throw.
        line = "UTILITY EXCEPT PRINT FAIL: " + std::string(e.what()) + "\n";
    }
    // One write per line, so lines of concurrent threads do not interleave.
    out << line << std::flush;
}

void utility_log(const Value& enabled, const Value& moduleName, const Value& funcName, const Value& msg,
                 const Value& dataToPrint) {
    utility_log(std::cout, enabled, moduleName, funcName, msg, dataToPrint);
}

void utility_log(std::ostream& out, const Value& enabled, const Value& moduleName, const Value& funcName,
                 const Value& msg, const Value& dataToPrint) {
    if (!enabled_is_true(enabled)) return;
    std::string line;
    try {
        // An empty Value stands for its default text. Every other Value is written through str(),
        // whose failure ends in the FAIL line below.
        auto part = [](const Value& v, const char* none) { return v.is_empty() ? std::string(none) : v.str(); };
        line = "- CUSTOM LOG - MODULE:" + part(moduleName, "UNKNOWN") + ", FUNCTION:" + part(funcName, "UNKWNON") +
               ", MSG:" + part(msg, "") + ", DATA:" + part(dataToPrint, "") + "\n\n";
    } catch (const std::exception& e) {
        line = "UTILITY LOG FAIL: " + std::string(e.what()) + "\n";
    }
    out << line << std::flush;
}
