/*
 * Turns a raw result record into the terminal's fixed-layout text line and its CSV text, tells new
 * results from repeated readings, and formats the log and chart lines. buildPrintStrings decodes
 * the bytes, trims trailing padding, splits the text on commas, and pads each field into its
 * column. The helpers in the anonymous namespace do the padding, trimming, splitting and
 * replacing. axion_NewResultRule keeps the last accepted payload between calls to take.
 */
#include "app/monitor/result_lines.hpp"

#include <algorithm>

#include "foundation/value.hpp"

namespace {

// The explicit length keeps the NUL byte in the set, since a literal alone would end the view
// before it; trailing NUL padding is trimmed along with whitespace.
constexpr std::string_view kTrailing{" \t\r\n\0", 5};
constexpr std::string_view kWhite{" \t\r\n", 4};

// Never truncates: ljust("12345", 3) returns "12345" whole.
std::string ljust(std::string_view s, std::size_t n) {
    std::string out(s);
    if (out.size() < n) out.append(n - out.size(), ' ');
    return out;
}

// rjust("7", 2, '0') gives "07"; a longer string is returned unchanged.
std::string rjust(std::string_view s, std::size_t n, char fill = ' ') {
    std::string out;
    if (s.size() < n) out.assign(n - s.size(), fill);
    out.append(s);
    return out;
}

// A string made only of those characters comes back empty.
std::string_view stripRight(std::string_view s, std::string_view chars) {
    const auto end = s.find_last_not_of(chars);
    return end == std::string_view::npos ? std::string_view{} : s.substr(0, end + 1);
}

std::string_view stripLeft(std::string_view s, std::string_view chars) {
    const auto begin = s.find_first_not_of(chars);
    return begin == std::string_view::npos ? std::string_view{} : s.substr(begin);
}

// Empty fields are kept: "a,,b" gives three fields and "" gives one, so an empty record counts as
// a single field and takes the short form.
std::vector<std::string_view> splitCommas(std::string_view s) {
    std::vector<std::string_view> fields;
    for (;;) {
        const auto comma = s.find(',');
        fields.push_back(s.substr(0, comma));
        if (comma == std::string_view::npos) return fields;
        s.remove_prefix(comma + 1);
    }
}

// The search resumes after the inserted text, so a replacement that contains `from` is not
// replaced again.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
    for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}

} // namespace

axion_PrintStringPair buildPrintStrings(std::span<const std::uint8_t> modbusRecvBuf, const axion_LocalClock& clock) {
    std::string decoded;
    decoded.reserve(modbusRecvBuf.size());
    // Bytes of 128 and above are dropped, not replaced, so the following bytes move left.
    for (std::uint8_t b : modbusRecvBuf)
        if (b < 128) decoded.push_back(static_cast<char>(b));
    std::string csv(stripRight(decoded, kTrailing));

    const std::vector<std::string_view> fields = splitCommas(csv);
    if (fields.size() < 10) return {replaceAll(csv, "TARGET:", "Target: ") + "\n", std::nullopt};

    // Indexes past the end read as empty: in a 12-field record fields 12 to 14 are empty, so the
    // SEQ part is skipped.
    auto f = [&fields](std::size_t i) { return i < fields.size() ? fields[i] : std::string_view{}; };
    std::string line;
    line.reserve(160);
    if (!f(0).empty()) line.append("BC: ").append(f(0)).append(" ");
    line += ljust(f(1), 4);
    line += "PR:" + ljust(f(2), 3);
    if (!f(12).empty()) line += "SEQ:" + std::string(f(12)) + " " + rjust(f(13), 2, '0') + "/" + ljust(f(14), 2) + " ";
    line += ljust(f(4), 9);
    line += "s/n: " + ljust(f(5), 9);
    line += "Target:" + rjust(f(6), 5);
    line += ljust(f(7), 7);
    line += "ST: " + ljust(f(8), 6);
    line += "S: " + ljust(f(9), 3) + "rpm ";
    line += "Screw:" + rjust(f(10), 2) + "/" + ljust(f(11), 2) + " ";
    line += "T:" + rjust(f(15), 5) + ljust(f(27), 6) + " A: " + rjust(f(20), 5) + "deg ";
    // A record cut after its date still carries the controller's own time of the result.
    line += fields.size() >= 32 ? std::string(f(31)) : axion_formatTime(clock(), "%x %X");
    line += " ";
    // Only leading blanks and NULs are trimmed here, because trailing ones were already trimmed
    // from the whole record.
    if (fields.size() >= 33) line += stripLeft(f(32), kTrailing);
    line += "\n";
    return {std::move(line), std::move(csv)};
}

bool axion_NewResultRule::take(std::span<const std::uint8_t> payload) {
    // The first reading becomes the reference even when it is empty or starts with 0.
    if (first_run_) {
        first_run_ = false;
        last_prntString_.assign(payload.begin(), payload.end());
        return false;
    }
    if (payload.empty() || payload[0] == 0) return false;
    // The four-iterator form also compares lengths, so a longer or shorter payload with the same
    // prefix counts as different.
    if (std::equal(payload.begin(), payload.end(), last_prntString_.begin(), last_prntString_.end())) return false;
    last_prntString_.assign(payload.begin(), payload.end());
    return true;
}

std::string axion_logLine(int stringCnt, std::string_view textLine) {
    // Count 3 gives "3)   "; count 12345 gives "12345)" with no padding.
    return ljust(std::to_string(stringCnt) + ")", 5) + std::string(textLine);
}

std::string axion_resultTag(std::string_view textLine) {
    // The spaces around NOK are required, so a word that only contains NOK does not count.
    const bool nok = textLine.starts_with("NOK") ||
                     (textLine.starts_with("BC:") && textLine.find(" NOK ") != std::string_view::npos);
    return nok ? "nok" : "ok";
}

std::string axion_chartResultLine(int stringCnt, std::string_view textLine) {
    // Only trailing line feeds are removed; other trailing whitespace stays.
    return std::to_string(stringCnt) + ")" + std::string(stripRight(textLine, "\n"));
}
