/*
 * Builds the texts of the result files from plain result data: the header row of the CSV log, the
 * graphs CSV, the log entries in either form and the statistics report. Each function appends to
 * one output string and returns it; callers write that string unchanged. The graphs CSV and the
 * log entries take a start index, so autosave can append only the results after those already
 * written. The header goes in only where a whole file starts or an empty CSV log begins.
 */
#include "charts/result_files.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "foundation/value.hpp"

namespace {

// Names 36 columns, pads with empty names to index 103, adds three names at 104 to 106, pads to
// 174 and ends with one at 175: 176 columns in all. The torque chart points span columns 35 to 104
// (70 columns) and the angle chart points span 106 to 175 (also 70).
std::string build_header() {
    constexpr std::array<const char*, 36> first = {
        "Barcode", "Result", "Program nr", "Program descr", "Model", "S/N", "Target", "Target units", "Duration",
        "Final Speed", "OK screw count", "Screw qty in program", "Sequence", "Seq. program index", "Seq. program qty",
        "Torque result", "Peak torque", "Running Torque Mode", "Running Torque", "Total torque", "Angle result",
        "Angle start at mode", "Angle start at torque target", "Angle start at angle value", "Downshift mode",
        "Downshift speed", "Downshift threshold", "Torque units", "Angle units", "Speed units", "Time units",
        "Date-Time", "Notes", "Torque chart units", "Torque chart x-interval ms", "First torque chart point"};
    // Kept in a vector so that resize can pad the unnamed columns with empty strings.
    std::vector<std::string> names(first.begin(), first.end());
    names.resize(104);   // the inner points of the torque chart have no names
    names.insert(names.end(), {"Last torque chart point", "Angle chart x-interval ms", "First angle chart point"});
    names.resize(175);   // nor have those of the angle chart
    names.emplace_back("Last angle chart point");
    std::string header;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A comma goes before every name except the first, so each empty name still yields its
        // column: 176 names give 175 commas.
        if (i) header += ',';
        header += names[i];
    }
    return header;
}

// A text line without the line ends at its end.
std::string_view without_trailing_line_ends(std::string_view line) {
    // An empty line, or one made only of CR and LF, gives npos and so an empty view. Otherwise
    // everything up to the last other character is kept: "ok\r\n" becomes "ok".
    auto end = line.find_last_not_of("\r\n");
    return end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
}

// A text line with every CR LF pair made a line feed.
void append_text_form(std::string& out, std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Only a CR directly followed by LF is dropped. A lone CR, or one at the very end, stays:
        // "a\r\nb\r" becomes "a\nb\r".
        if (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') continue;
        out += line[i];
    }
}

// A whole number without a decimal point; anything else as its shortest decimal text.
void append_whole(std::string& out, double v) {
    // The 9.0e15 bound stays below 2^53, where every whole double is exact, and inside
    // std::int64_t. So 250.0 is written as "250", while 2.5, infinities and NaN go to
    // format_shortest.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 9.0e15) {
        out += std::to_string(static_cast<std::int64_t>(v));
        return;
    }
    out += axion::format_shortest(v);
}

// Removes every occurrence of `what`, scanning left to right from each removal point. An empty
// `what` would be found at the same place forever, so it returns at once.
void replace_all(std::string& s, std::string_view what) {
    if (what.empty()) return;
    for (std::size_t pos = s.find(what); pos != std::string::npos; pos = s.find(what, pos)) s.erase(pos, what.size());
}

} // namespace

// Built once during static initialisation. The same row heads every CSV log, whether it is written
// whole or started by autosave on an empty file.
const std::string PRINTSTRING_FILE_HEADER = build_header();

std::size_t charts_ResultCurves::samples() const {
    // Counts only samples present in all three written lists, so lists of unequal length are never
    // read past their end. taTorques is neither written nor counted.
    return std::min({times.size(), angles.size(), ttTorques.size()});
}

std::string charts_GraphsCsvText(const charts_GraphsView& view, std::size_t fromIndex) {
    std::string out;
    // Only a text that starts at the first result carries the header line. An append from a later
    // index continues the file without repeating it.
    if (fromIndex == 0) {
        out += "TIME [ ms ], ANGLE [ deg ] ,";
        out += view.torqueLabel;
        out += " ,PRINT STRING";
        out += charts_LineEnd;
    }
    // With `fromIndex` past the end, the loop adds nothing and the result is an empty string.
    for (std::size_t r = fromIndex; r < view.curves.size(); ++r) {
        const charts_ResultCurves& c = view.curves[r];
        const std::size_t n = c.samples();
        // A result without samples writes nothing, not even its blank separator line or its text
        // line.
        if (n == 0) continue;
        // A result with no text line at its position gets an empty one, so its first row still has
        // four fields.
        std::string_view line = r < view.printStrings.size() ? view.printStrings[r] : std::string_view{};
        // The blank line separates each result's rows from the header or from the previous result.
        out += charts_LineEnd;
        for (std::size_t s = 0; s < n; ++s) {
            append_whole(out, c.times[s]);
            out += ',';
            append_whole(out, c.angles[s]);
            out += ',';
            // Only the prepended cN.m start point is forced to a whole number. Every other torque
            // goes through format_shortest.
            if (s == 0 && c.wholeStartTorque)
                append_whole(out, c.ttTorques[s]);
            else
                out += axion::format_shortest(c.ttTorques[s]);
            out += ',';
            // The text line appears on the first row only. With 3 samples there is one row
            // carrying the line and two rows carrying "----".
            if (s == 0)
                out += without_trailing_line_ends(line);
            else
                out += "----";
            out += charts_LineEnd;
        }
    }
    return out;
}

charts_LogForm charts_LogFormOf(const charts_LinesView& lines) {
    // Only the newest result decides. An empty log, or one whose last entry has no CSV line,
    // counts as text.
    if (!lines.csvStrings.empty() && lines.csvStrings.back().has_value()) return charts_LogForm::Csv;
    return charts_LogForm::Text;
}

std::string charts_LogEntries(const charts_LinesView& lines, charts_LogForm form, std::size_t fromIndex) {
    std::string out;
    // A start at or past the end gives an empty string.
    for (std::size_t r = fromIndex; r < lines.printStrings.size(); ++r) {
        std::string_view text = lines.printStrings[r];
        // In text form (and for None), each line goes in with its own line ends, CR LF made LF. No
        // further line end is added here.
        if (form != charts_LogForm::Csv) {
            append_text_form(out, text);
            continue;
        }
        // csvStrings may be shorter than printStrings; a missing position counts as a result
        // without a CSV line.
        const std::optional<std::string>* csv = r < lines.csvStrings.size() ? &lines.csvStrings[r] : nullptr;
        if (csv && csv->has_value()) {
            out += **csv;
        } else {
            // A short record has no CSV line: its text line, quoted as one field, keeps the rows CSV.
            std::string field;
            // Trailing line ends are cut first so the quoted field ends on its own row. Inner CR
            // LF pairs become LF.
            append_text_form(field, without_trailing_line_ends(text));
            out += '"';
            for (char ch : field) {
                // Each double quote is doubled inside the field, so say "ok" becomes "say ""ok""".
                if (ch == '"') out += '"';
                out += ch;
            }
            out += '"';
        }
        out += charts_LineEnd;
    }
    return out;
}

std::string charts_LogText(const charts_LinesView& lines) {
    const charts_LogForm form = charts_LogFormOf(lines);
    std::string out;
    // The header row goes only in front of a CSV log; a text log begins with its first entry.
    if (form == charts_LogForm::Csv) {
        out += PRINTSTRING_FILE_HEADER;
        out += charts_LineEnd;
    }
    out += charts_LogEntries(lines, form);
    return out;
}

std::string charts_StatisticsReportText(const axion_StatisticsTexts& shown, std::string_view tolerance,
                                        std::string_view chartLabel, bool hasNOK,
                                        std::span<const std::string> printStrings) {
    // Wherever the unit name from the chart label appears in a torque text, it is removed, leaving
    // the number and the blank that preceded the unit.
    const std::string unit = axion_statistics_UnitName(chartLabel);
    auto without_unit = [&](std::string text) {
        replace_all(text, unit);
        return text;
    };
    std::string percent(tolerance);
    replace_all(percent, "%");

    std::string out = "Statistical summary";
    out += charts_LineEnd;
    if (hasNOK) {
        out += "NOTE: one or more Screw NOK results were included in the statistics!";
        out += charts_LineEnd;
    }
    // Each row is written as label, comma, value. N, C_m and C_mk are written as shown, without
    // unit removal.
    const std::pair<std::string, std::string> rows[] = {
        {"Tolerance %", percent},
        {"Target Torque " + unit, without_unit(shown.targetTorque)},
        {"USL " + unit, without_unit(shown.USL)},
        {"LSL " + unit, without_unit(shown.LSL)},
        {"Screwdriving results count", shown.N},
        {"Average Torque " + unit, without_unit(shown.avg)},
        {"Min Torque " + unit, without_unit(shown.min)},
        {"Max Torque " + unit, without_unit(shown.max)},
        {"Torque Spread " + unit, without_unit(shown.spread)},
        {"Sample Standard Deviation", without_unit(shown.stdev)},
        {"C_m (machine capability)", shown.Cm},
        {"C_mk (machine capability index)", shown.Cmk},
    };
    for (const auto& [label, value] : rows) {
        out += label;
        out += ',';
        out += value;
        out += charts_LineEnd;
    }
    // A blank line separates the summary rows from the result lines.
    out += charts_LineEnd;
    out += "Rundown results";
    out += charts_LineEnd;
    // Result lines keep their own line ends; nothing is inserted between them.
    for (const std::string& line : printStrings) append_text_form(out, line);
    return out;
}
