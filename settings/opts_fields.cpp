/*
 * Converts general settings between list elements and the panel's field texts, by content kind:
 * option position, whole number or plain text. Loading always yields a text, and a value that does
 * not convert shows as its own text. Saving yields no value for a text that is no option. It also
 * gives the register range a number field must fit, and which fields a freshly loaded panel
 * disables.
 */
#include "settings/opts_fields.hpp"

#include "catalogues/opts_dict.hpp"

#include <algorithm>
#include <cmath>

std::string opts_LoadText(std::string_view content, const std::vector<std::string>& options, const axion::Value& v) {
    if (content == "Values") {
        // A position outside the options, such as 3 with three options or any negative one, falls
        // through to v.str().
        if (v.is_int() && v.as_int() >= 0 && v.as_int() < static_cast<std::int64_t>(options.size()))
            return options[static_cast<std::size_t>(v.as_int())];
    } else if (content == "Int") {
        if (v.is_int()) return std::to_string(v.as_int());
        if (v.is_double()) {
            // Truncates toward zero, so 3.9 shows as 3 and -2.5 as -2. The bound keeps the cast
            // inside the 64-bit range, and NaN or infinity fall through to v.str().
            double d = std::trunc(v.as_double());
            if (std::isfinite(d) && std::fabs(d) < 9.2e18) return std::to_string(static_cast<std::int64_t>(d));
        }
        if (v.is_text())
            if (auto n = axion::parse_int(v.as_text())) return std::to_string(*n);
    } else if (content == "Text") {
        if (v.is_text()) {
            std::string s = v.as_text();
            // The five-character constructor keeps the NUL in the set. A text made only of such
            // characters becomes empty, because npos erases from 0.
            auto end = s.find_last_not_of(std::string(" \t\r\n\0", 5));
            s.erase(end == std::string::npos ? 0 : end + 1);
            return s;
        }
    }
    return v.str();
}

std::optional<axion::Value> opts_SaveValue(std::string_view content, const std::vector<std::string>& options,
                                           const std::string& t) {
    if (content == "Values") {
        auto it = std::find(options.begin(), options.end(), t);
        if (it == options.end()) return std::nullopt;
        return axion::Value(static_cast<long long>(it - options.begin()));
    }
    if (content == "Int") {
        if (auto n = axion::parse_int(t)) return axion::Value(static_cast<long long>(*n));
    }
    return axion::Value(t);
}

opts_IntRange opts_IntFieldRange(int span) {
    // The span is clamped to 1 or 2 registers: a span of 0 or 1 gives 0..65535, and a span of 2 or
    // more gives 0..4294967295.
    int bits = 16 * std::clamp(span, 1, 2);
    return opts_IntRange{0, (std::int64_t{1} << bits) - 1};
}

bool opts_IntFieldAccepts(const std::string& t, opts_IntRange range) {
    auto n = axion::parse_int(t);
    return n && *n >= range.lo && *n <= range.hi;
}

// Only ever clears `enabled`. Every field it leaves out keeps the state the panel already gave it.
opts_InterlockChanges opts_LoadEnableState(const opts_InterlockTexts& t) {
    opts_InterlockChanges out;
    if (t.screwMode == OPTSDICT_SCREWMODE_PRG) {
        out.remoteSeq.enabled = false;
        out.nrSeq.enabled = false;
    } else if (t.screwMode == OPTSDICT_SCREWMODE_SEQ) {
        out.remotePrg.enabled = false;
        out.nrPrg.enabled = false;
    }
    if (t.barCode == OPTSDICT_BARCODEMODE_ONPR || t.barCode == OPTSDICT_BARCODEMODE_ON_SNPR)
        out.remotePrg.enabled = false;
    else if (t.barCode == OPTSDICT_BARCODEMODE_ONSEQ || t.barCode == OPTSDICT_BARCODEMODE_ON_SNSEQ)
        out.remoteSeq.enabled = false;
    if (t.remotePrg == OPTSDICT_REMOTEPRG_ZOCK || t.remoteSeq == OPTSDICT_REMOTESEQ_ZOCK)
        out.zockBrenlo.enabled = false;
    if (t.guestPwEn == "Off") out.guestPwSet.enabled = false;
    return out;
}
