/*
 * Turns result text lines into torque collections, and those collections into the statistics
 * frame's texts. axion_statistics_AddLine parses one line into axion_StatisticsData.
 * axion_statistics_Recompute rebuilds axion_StatisticsTexts from that data in place.
 * axion_Statistics wraps both, with the tolerance and axis label, behind one mutex. The expected
 * order is addResult for each result, then _terminal_update_statistics. Recompute writes into the
 * stored texts rather than a fresh set, so labels a pass leaves alone keep their previous values.
 */
#include "charts/result_statistics.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "foundation/value.hpp"

namespace {

// Each search resumes just past the inserted text, so a replacement containing the pattern is not
// replaced again. An empty pattern would match everywhere, so the string is returned unchanged.
void replace_all(std::string& s, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos + with.size()))
        s.replace(pos, what.size(), with);
}

// Empty or whitespace-only input gives an empty view; otherwise the span from the first to the
// last non-space character, so " 12.5 " becomes "12.5".
std::string_view trim_space(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\v\f";
    auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    auto e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

// A torque text of a result line read as a number, its unit names dropped.
std::optional<double> torque_of(std::string_view text) {
    // Units are stripped before trimming, so " 12.50 cNm" becomes " 12.50 " and then "12.50". Any
    // other text is left for the parser.
    std::string t(text);
    for (std::string_view unit : {"cNm", "Kgf.cm", "lbf.in", "in.oz"}) replace_all(t, unit, "");
    return axion::parse_double(trim_space(t));
}

std::string with_unit(double v, const std::string& unit) { return axion::format_fixed(v, 2) + " " + unit; }

} // namespace

std::string axion_statistics_UnitName(std::string_view chartLabel) {
    std::string unit(chartLabel);
    replace_all(unit, "TORQUE [", "");
    replace_all(unit, "]", "");
    return unit;
}

void axion_statistics_Recompute(const axion_StatisticsData& data, std::string_view tolerance,
                                std::string_view chartLabel, axion_StatisticsTexts& texts) {
    // N is set before any early return, so the count shows even when every other label reads N/A.
    const std::size_t n = data.finalTorques.size();
    texts.N = std::to_string(n);

    // The check order decides the note. An angle target wins over mixed torque targets, and both
    // win over having no results.
    const char* withoutStatistics = nullptr;
    if (data.targetIsAngle)
        withoutStatistics = axion_statistics_NoteAngle;
    else if (data.targetCount() > 1)
        withoutStatistics = axion_statistics_NoteTargets;
    else if (n == 0 || data.targetTorques.empty())
        withoutStatistics = axion_statistics_NoteFew;
    if (withoutStatistics) {
        for (std::string* t : {&texts.targetTorque, &texts.USL, &texts.LSL, &texts.avg, &texts.stdev, &texts.Cmk,
                               &texts.min, &texts.max, &texts.spread, &texts.Cm})
            *t = axion_statistics_NA;
        texts.Notes = withoutStatistics;
        return;
    }

    const std::string unit = axion_statistics_UnitName(chartLabel);
    const double target = data.targetTorques.front();
    texts.targetTorque = with_unit(target, unit);

    // The box's text without its last character (the percent sign).
    std::optional<double> percent;
    // The last character is dropped unchecked, so "5%" gives "5". An empty box leaves percent
    // empty and ends in the error note.
    if (!tolerance.empty()) percent = axion::parse_double(tolerance.substr(0, tolerance.size() - 1));
    if (!percent) {
        texts.Cmk = axion_statistics_NA;
        texts.Notes = axion_statistics_NoteError;
        return;
    }
    // The limits are symmetric around the single target: target 100 with "5" gives interval 5, USL
    // 105 and LSL 95.
    const double interval = target * (*percent / 100.0);
    const double usl = target + interval;
    const double lsl = target - interval;
    texts.USL = with_unit(usl, unit);
    texts.LSL = with_unit(lsl, unit);

    double sum = 0.0;
    for (double t : data.finalTorques) sum += t;
    const double avg = sum / static_cast<double>(n);
    texts.avg = with_unit(avg, unit);

    // The sample deviation below divides by n - 1, so a single result stops here with only target,
    // limits and average updated.
    if (n == 1) {
        texts.Notes = axion_statistics_NoteFew;
        return;
    }

    auto [lo, hi] = std::minmax_element(data.finalTorques.begin(), data.finalTorques.end());
    texts.min = with_unit(*lo, unit);
    texts.max = with_unit(*hi, unit);
    texts.spread = with_unit(*hi - *lo, unit);

    double squares = 0.0;
    for (double t : data.finalTorques) squares += (t - avg) * (t - avg);
    // Torques 99 and 101 average 100 and their squares sum to 2; 2 / (2 - 1) gives s ≈ 1.4142.
    const double s = std::sqrt(squares / static_cast<double>(n - 1));
    texts.stdev = axion::format_fixed(s, 4);

    // Equal torques make s zero, so the capabilities read "inf" instead of dividing by it.
    if (s == 0.0) {
        texts.Cmk = "inf";
        texts.Cm = "inf";
        texts.Notes = axion_statistics_NoteZeroStdev;
        return;
    }
    // Cm is the tolerance width over six sigma; Cmk takes the nearer limit over three sigma. With
    // limits 105/95, s 1 and average 101: Cm 1.67, upper 1.33, lower 2.00, so Cmk is 1.33.
    texts.Cm = axion::format_fixed((usl - lsl) / (6.0 * s), 2);
    const double upper = (usl - avg) / (3.0 * s);
    const double lower = (avg - lsl) / (3.0 * s);
    texts.Cmk = axion::format_fixed(lower < upper ? lower : upper, 2);
    // A NOK result does not block the values; it only sets a warning, and without one the note is
    // cleared.
    texts.Notes = data.hasNOK ? axion_statistics_NoteNOK : "";
}

std::string axion_statistics_InfoText(const axion_StatisticsData& data) {
    // The angle case is checked before the count, so any mix that includes an angle gets the angle
    // text. The last text is for exactly one torque target.
    if (data.targetCount() == 0)
        return "C_m and C_mk are the machine capability and machine capability index, respectively.\n"
               "They are six-sigma measures of the precision of the screwdriver. Perform at least two rundowns in "
               "torque control mode to obtain values for C_m and C_mk.";
    if (data.targetIsAngle) return "C_m and C_mk statistics are not available for angle control tightening mode.";
    if (data.targetCount() > 1)
        return "C_m and C_mk statistics are only available if all results have the same target torque.";
    return "\nThe C_m and C_mk values displayed are not representative of the Vortel system capability if:\n"
           "  - testing on a static joint (always use a joint simulator)\n"
           "  - the screwdriving program is not optimally configured\n"
           "  - the number of results is too low\n\n"
           "Are your C_m or C_mk values unsatisfactory?\n"
           "Contact your representative for technical advice, or refer to the operator manual for the optimal "
           "configuration of the screwdriving program parameters";
}

bool axion_statistics_AddLine(axion_StatisticsData& data, std::string_view textLine) {
    auto targetAt = textLine.find("Target:");
    if (targetAt == std::string_view::npos) return false;
    // 7 is the length of "Target:".
    std::string_view afterTarget = textLine.substr(targetAt + 7);
    auto stAt = afterTarget.find("ST:");
    if (stAt == std::string_view::npos) return false;
    std::string_view target = afterTarget.substr(0, stAt);
    // An angle target only sets the flag; no number is read from it, and parsing goes on to the
    // final torque.
    if (target.find("deg") != std::string_view::npos) {
        data.targetIsAngle = true;
    } else {
        auto t = torque_of(target);
        if (!t) return false;
        if (std::find(data.targetTorques.begin(), data.targetTorques.end(), *t) == data.targetTorques.end())
            data.targetTorques.push_back(*t);
    }

    // This searches the whole line again for its first "ST:". Then 2 skips "T:", and the final
    // torque runs up to "A:".
    std::string_view rest = textLine.substr(textLine.find("ST:") + 3);
    auto tAt = rest.find("T:");
    if (tAt == std::string_view::npos) return false;
    rest = rest.substr(tAt + 2);
    auto aAt = rest.find("A:");
    if (aAt == std::string_view::npos) return false;
    auto finalTorque = torque_of(rest.substr(0, aAt));
    if (!finalTorque) return false;
    data.finalTorques.push_back(*finalTorque);
    return true;
}

void axion_Statistics::reset() {
    std::lock_guard lock(m_);
    data_ = {};
    texts_ = {};
    tolerance_ = axion_statistics_DefaultTolerance;
}

void axion_Statistics::setChartLabel(std::string chartLabel) {
    std::lock_guard lock(m_);
    chartLabel_ = std::move(chartLabel);
}

bool axion_Statistics::addResult(std::string_view textLine, bool nok) {
    std::lock_guard lock(m_);
    // The NOK flag is set before parsing, so it sticks even when the line turns out unreadable.
    if (nok) data_.hasNOK = true;
    if (axion_statistics_AddLine(data_, textLine)) return true;
    texts_.Cmk = axion_statistics_NA;
    texts_.Notes = axion_statistics_NoteUnreadable;
    return false;
}

void axion_Statistics::setTolerance(std::string tolerance) {
    std::lock_guard lock(m_);
    tolerance_ = std::move(tolerance);
}

axion_StatisticsTexts axion_Statistics::_terminal_update_statistics() {
    std::lock_guard lock(m_);
    axion_statistics_Recompute(data_, tolerance_, chartLabel_, texts_);
    return texts_;
}

axion_StatisticsTexts axion_Statistics::texts() const {
    std::lock_guard lock(m_);
    return texts_;
}

std::string axion_Statistics::tolerance() const {
    std::lock_guard lock(m_);
    return tolerance_;
}

std::string axion_Statistics::chartLabel() const {
    std::lock_guard lock(m_);
    return chartLabel_;
}

bool axion_Statistics::hasNOK() const {
    std::lock_guard lock(m_);
    return data_.hasNOK;
}

std::string axion_Statistics::axion_StatisticsInfoBtn() const {
    std::lock_guard lock(m_);
    return axion_statistics_InfoText(data_);
}
