// Byte images, value scaling and rounding, torque units and the console printers.
//
// Two byte orders meet here: values exchanged with the controller over Modbus are packed most
// significant byte first ("register order"); values of the configuration file least significant
// byte first ("file order"). Every operation is stateless and may be called from any thread.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <optional>
#include <source_location>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/value.hpp"

// ---------------------------------------------------------------------------------------------
// Constants

// `nms` of utility_getValFrombytes that selects file order.
inline constexpr int UTILITY_BYTES_SOURCE_ZEMFILE = 1;

// Modes of utility_approx_float.
inline constexpr int UTILITY_APPROX_CEIL = 0;
inline constexpr int UTILITY_APPROX_FLOOR = 1;
inline constexpr int UTILITY_APPROX_ROUND = 2;

// Torque-unit codes; the controller and the configuration file hold every torque in cN.m.
inline constexpr int UTILITY_UNIT_CNM = 0;
inline constexpr int UTILITY_UNIT_KGFCM = 1;
inline constexpr int UTILITY_UNIT_LBFIN = 2;
inline constexpr int UTILITY_UNIT_OZIN = 3;
inline constexpr int UTILITY_UNIT_NM = 4;
inline constexpr int UTILITY_UNIT_MNM = 5;

// ---------------------------------------------------------------------------------------------
// Byte images

// A byte image: byte values appended one value after another.
using utility_ByteList = std::vector<std::uint8_t>;

// A value that does not fit its byte field. The packers refuse such a value rather than send or
// store a different number; nothing is appended then. Callers report the message.
struct utility_RangeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace utility_detail {
void appendValBytes(std::int64_t value, int valueByteSpan, utility_ByteList& array);
void appendEepromBytes(std::int64_t value, int eepromByteSpan, utility_ByteList& array);
template <std::integral T>
std::int64_t to_int64(T value) {
    if constexpr (std::unsigned_integral<T> && sizeof(T) >= sizeof(std::int64_t)) {
        if (value > static_cast<T>(INT64_MAX))
            throw utility_RangeError("value " + std::to_string(value) + " does not fit 64 bits");
    }
    return static_cast<std::int64_t>(value);
}
} // namespace utility_detail

// Register order (most significant byte first). Span 4: the value must lie in 0 to 2^32 - 1;
// span 2: in 0 to 65535; a value outside throws utility_RangeError and appends nothing. Any other
// span appends nothing. A value that is not a whole number (a decimal or a text Value) throws
// axion::ValueError.
template <std::integral T>
void utility_appendValBytes(T value, int valueByteSpan, utility_ByteList& array) {
    utility_detail::appendValBytes(utility_detail::to_int64(value), valueByteSpan, array);
}
void utility_appendValBytes(const axion::Value& value, int valueByteSpan, utility_ByteList& array);

// File order (least significant byte first). Span 4 and 2: the value's two's complement cut to
// 32 or 16 bits, so -1 gives FF FF FF FF. Any other span: the value as one byte, 0 to 255; a value
// outside throws utility_RangeError. A value that is not a whole number throws axion::ValueError.
template <std::integral T>
void utility_appendEepromBytes(T value, int eepromByteSpan, utility_ByteList& array) {
    utility_detail::appendEepromBytes(utility_detail::to_int64(value), eepromByteSpan, array);
}
void utility_appendEepromBytes(const axion::Value& value, int eepromByteSpan, utility_ByteList& array);

// The unsigned value of `valueByteSpan` (4 or 2) bytes from `startInd`: register order when `nms`
// is none, file order when it is UTILITY_BYTES_SOURCE_ZEMFILE; for any other span or selector the
// byte at `startInd`. Never sign-extended. A position beyond the list throws std::out_of_range.
std::int64_t utility_getValFrombytes(std::span<const std::uint8_t> array, std::size_t startInd, int valueByteSpan,
                                     std::optional<int> nms = std::nullopt);

// ---------------------------------------------------------------------------------------------
// Scaling and rounding

// `floatVal` times 10^nDecimals, truncated toward zero, taking the decimal value as written
// (1.15 with 2 decimals is 115, -1.239 is -123). Throws axion::ValueError for a text or a
// non-finite value, or a result beyond 64 bits.
std::int64_t utility_fromFloatToIntVal(double floatVal, int nDecimals);
std::int64_t utility_fromFloatToIntVal(const axion::Value& floatVal, int nDecimals);

// The same truncated product as a double.
double utility_approx_FloatToDecInt(double floatVal, int nDec);
double utility_approx_FloatToDecInt(const axion::Value& floatVal, int nDec);

// A stored number turned into the value a field shows. valueType "Float": value x multiplier as
// a double, rounded to `ndecs` decimals through "%.1f" (1), "%.2f" (2) or "%.3f" (any other) when
// `ndecs` is given. "Int": the product truncated toward zero, a whole number. Any other type
// (the comparison is case-sensitive): `value` unchanged. A text multiplied throws axion::ValueError.
axion::Value utility_evalMultipliedValue(const axion::Value& value, double multiplier, std::string_view valueType,
                                         std::optional<int> ndecs = std::nullopt);

// `val` brought to `numDec` (0 to 3) decimals: ROUND to the nearest on the exact double value
// (an exact tie to the even digit); FLOOR and CEIL to the multiple of 10^-numDec at or below /
// at or above the decimal value as written. Another `numDec` or mode returns `val` unchanged.
double utility_approx_float(double val, int numDec, int ceilOrFloor);

// The first four decimals of `val` as written, with its sign: 2.5 -> 5000, 1.15 -> 1500,
// -1.25 -> -2500. Throws axion::ValueError for a non-finite value.
std::int64_t utility_GetDecimals(double val);

// `decimals` in the upper 16 bits, `integers` in the lower 16; nothing is masked.
std::int64_t utility_CombineFloatValue(std::int64_t integers, std::int64_t decimals);

// True when both lists have the same length and equal items at every position.
template <class A, class B>
bool utility_compareArraysByVal(const A& array1, const B& array2) {
    if (std::size(array1) != std::size(array2)) return false;
    auto it2 = std::begin(array2);
    for (auto it1 = std::begin(array1); it1 != std::end(array1); ++it1, ++it2)
        if (!(*it1 == *it2)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Torque units

double utility_conversion_FromKgfcmToCNm(double kgfcm);
double utility_conversion_FromKgfcmToNm(double kgfcm);
double utility_conversion_FromCNmToKgfc(double cNm);
double utility_conversion_FromNmToToKgfc(double nm);  // nm truncated to whole cN.m first
double utility_conversion_FromLbfinToCNm(double lbfin);
double utility_conversion_FromLbfinToNm(double lbfin);
double utility_conversion_FromCNmToLbfin(double cNm);
double utility_conversion_FromNmToLbfin(double nm);   // nm truncated to whole cN.m first
double utility_conversion_FromCNmToOzIn(double cNm);
double utility_conversion_FromNmToOzIn(double nm);    // nm truncated to whole cN.m first
double utility_conversion_FromOzInToCNm(double ozIn);
double utility_conversion_FromOzInToNm(double ozIn);

// `val` converted from unit `from_` to unit `to_`, unrounded (a Double), through cN.m where no
// single conversion exists; only conversions from N.m truncate (to whole cN.m). Equal units or an
// unknown code return `val` itself (an integer stays an integer). Never fails towards the caller:
// a `val` that is not a number writes the failure's message as one line to `out` and comes back
// unchanged.
axion::Value utility_conversion_FromTo(const axion::Value& val, int from_, int to_, std::ostream& out = std::cout);

// A torque in cN.m expressed, untruncated, in kgf.cm, lbf.in or ozf.in; for any other code `val`.
double utility_conversion_FromNmToVal_HighPrecision(double val, int to_);

// ---------------------------------------------------------------------------------------------
// Console printers

// Called inside a catch block: when `enabled` equals true (true or 1; no text, no empty value),
// writes "Exception in {file}, line {line} {source line}: {message}" for the exception being
// handled, the place being the call site; the source line is empty when the source cannot be
// read. Without an exception being handled it writes "UTILITY EXCEPT PRINT FAIL: {reason}".
// Never throws.
void utility_except_print(const axion::Value& enabled,
                          std::source_location where = std::source_location::current());
void utility_except_print(const axion::Value& enabled, std::ostream& out,
                          std::source_location where = std::source_location::current());

// When `enabled` equals true, writes "- CUSTOM LOG - MODULE:{0}, FUNCTION:{1}, MSG:{2}, DATA:{3}"
// and two line feeds; an empty Value stands for "UNKNOWN", "UNKWNON", "" and "". Never throws.
void utility_log(const axion::Value& enabled, const axion::Value& moduleName = {}, const axion::Value& funcName = {},
                 const axion::Value& msg = {}, const axion::Value& dataToPrint = {});
void utility_log(std::ostream& out, const axion::Value& enabled, const axion::Value& moduleName = {},
                 const axion::Value& funcName = {}, const axion::Value& msg = {},
                 const axion::Value& dataToPrint = {});
