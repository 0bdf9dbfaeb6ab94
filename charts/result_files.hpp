// The texts of the result files: the graphs CSV, the screwdriving log (CSV form under its header
// row, or text form) and the statistics report. Pure functions over plain result data; the line
// end inside them is "\n", this platform's text line end, so they are written as they are.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "charts/result_statistics.hpp"

// The line end of the result files on this platform.
inline constexpr std::string_view charts_LineEnd = "\n";

// The header row of the screwdriving log in CSV form: 176 column names, 175 commas, 753
// characters, no line end.
extern const std::string PRINTSTRING_FILE_HEADER;

// The curves of one result as the curve phase leaves them: sample s of the result is element s
// of each list (times in ms, angles in degrees, torques in the display unit). A result without
// samples (a failed or empty curve) has empty lists.
struct charts_ResultCurves {
    std::vector<double> times;       // x values of the torque-time curve
    std::vector<double> ttTorques;   // torques of the torque-time curve
    std::vector<double> angles;      // x values of the torque-angle curve
    std::vector<double> taTorques;   // torques of the torque-angle curve
    // Sample 0 is the start point put in front of the curve while the unit is cN.m: its torque is
    // the whole number 0, written without a decimal point.
    bool wholeStartTorque = false;

    // Samples written to the graphs CSV: the length of the shortest of times, angles and ttTorques.
    std::size_t samples() const;
};

// What the graphs CSV is written from: curve entry r belongs to text line r.
struct charts_GraphsView {
    std::span<const charts_ResultCurves> curves;   // axion_TTChartsData / axion_TAChartsData / axion_TimeValues
    std::span<const std::string> printStrings;     // axion_PrintStrings
    std::string_view torqueLabel;                  // second element of axion_ChartTUnits, "TORQUE [cNm]"
};

// What the screwdriving log is written from: one text line and one CSV line (or none, for a
// short record) per result, at the same position.
struct charts_LinesView {
    std::span<const std::string> printStrings;                  // axion_PrintStrings
    std::span<const std::optional<std::string>> csvStrings;     // axion_PrintStringsInCSVFormat
};

// The graphs CSV of the results from `fromIndex` to the newest: the header line when `fromIndex`
// is 0, then per result with samples an empty line, its first sample's time, angle and torque
// each followed by a comma and its text line (trailing CR and LF removed), and each further
// sample the same values followed by "----". Results without samples add nothing.
std::string charts_GraphsCsvText(const charts_GraphsView& view, std::size_t fromIndex = 0);

// The two forms of the screwdriving log; None is a log file that holds nothing yet.
enum class charts_LogForm { None, Text, Csv };

// The form of a whole log: CSV when the newest result has a CSV line, text otherwise.
charts_LogForm charts_LogFormOf(const charts_LinesView& lines);

// The log entries of the results from `fromIndex` to the newest in `form`: a CSV line and a line
// end; in a CSV log a result without a CSV line as its text line in one quoted field, so the log
// keeps one form; in text form (and for None) each text line with its CR LF pairs made line
// feeds. The entries never carry the header row.
std::string charts_LogEntries(const charts_LinesView& lines, charts_LogForm form, std::size_t fromIndex = 0);

// The whole log in the form of the newest result, the header row first in CSV form.
std::string charts_LogText(const charts_LinesView& lines);

// The statistics report: the summary rows from the texts shown (unit names removed from the
// values, the blank before them kept), the NOK note when `hasNOK`, then every result text line.
std::string charts_StatisticsReportText(const axion_StatisticsTexts& shown, std::string_view tolerance,
                                        std::string_view chartLabel, bool hasNOK,
                                        std::span<const std::string> printStrings);
