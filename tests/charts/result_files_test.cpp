/*
 * Checks the files written from result data against exact expected text: the fixed header of the
 * screwdriving log, the curve table from charts_GraphsCsvText, the log from charts_LogText in CSV
 * or text form, and the statistics report from charts_StatisticsReportText. Inputs are plain
 * vectors of curves, text lines and optional CSV lines, where the same index picks the same result
 * in each.
 */
#include "charts/result_files.hpp"

#include <algorithm>
#include <sstream>

#include <gtest/gtest.h>

namespace {

// getline drops the final newline without adding an empty element, so this split cannot show
// whether a report ends in a newline; that is checked on its own.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(LogHeader, HoldsTheRecordsColumnsInOrder) {
    // 175 commas mean 176 names. The torque chart takes columns 35 to 104 and the angle chart 106
    // to 175, 70 columns each, with only the first and last of each named.
    const std::string& h = PRINTSTRING_FILE_HEADER;
    EXPECT_EQ(h.size(), 753u);
    EXPECT_EQ(std::count(h.begin(), h.end(), ','), 175);
    EXPECT_EQ(h.find('\n'), std::string::npos);
    std::vector<std::string> names;
    std::stringstream in(h);
    for (std::string n; std::getline(in, n, ',');) names.push_back(n);
    names.resize(176);   // getline drops a trailing empty name; there is none
    EXPECT_EQ(names[0], "Barcode");
    EXPECT_EQ(names[15], "Torque result");
    EXPECT_EQ(names[27], "Torque units");
    EXPECT_EQ(names[32], "Notes");
    EXPECT_EQ(names[35], "First torque chart point");
    EXPECT_EQ(names[36], "");
    EXPECT_EQ(names[103], "");
    EXPECT_EQ(names[104], "Last torque chart point");
    EXPECT_EQ(names[105], "Angle chart x-interval ms");
    EXPECT_EQ(names[106], "First angle chart point");
    EXPECT_EQ(names[174], "");
    EXPECT_EQ(names[175], "Last angle chart point");
}

// The curves of the curve-retrieval fixture: a start point put in front, an angle of 0 inside.
charts_ResultCurves fixture_curves() {
    // In the golden text the first list becomes the time column, the second the torque column and
    // the third the angle column. With the flag true the start torque is written as 0; with false
    // it is written as 0.0.
    return {{0, 3, 6, 9, 12}, {0, 100.0, 200.0, 250.0, 300.0}, {0, 5, 10, 0, 15}, {0, 100.0, 200.0, 250.0, 300.0}, true};
}

TEST(GraphsCsv, GoldenFileOfTheCurveFixture) {
    // Curves and lines pair by index, so the empty middle curve also leaves the line "second" out.
    const std::vector<charts_ResultCurves> curves = {
        fixture_curves(),
        {},   // a result whose curve read failed: no block, not even its empty line
        {{0, 4}, {0.0, 12.5}, {0, 7}, {0.0, 12.5}, false},
    };
    // The newline, and the third line's carriage return, are cut before a line goes into the first
    // row of its block; every later row of that block carries ---- instead.
    const std::vector<std::string> lines = {"OK  PR:3  first\n", "OK  PR:3  second\n", "NOK PR:3  third\r\n"};
    const charts_GraphsView view{curves, lines, "TORQUE [cNm]"};

    EXPECT_EQ(charts_GraphsCsvText(view),
              "TIME [ ms ], ANGLE [ deg ] ,TORQUE [cNm] ,PRINT STRING\n"
              "\n"
              "0,0,0,OK  PR:3  first\n"
              "3,5,100.0,----\n"
              "6,10,200.0,----\n"
              "9,0,250.0,----\n"
              "12,15,300.0,----\n"
              "\n"
              "0,0,0.0,NOK PR:3  third\n"
              "4,7,12.5,----\n");
    // From a later result: no header line, only the blocks from there on.
    EXPECT_EQ(charts_GraphsCsvText(view, 1), "\n0,0,0.0,NOK PR:3  third\n4,7,12.5,----\n");
    // Index 3 is past the last result, so nothing is written, not even the header.
    EXPECT_EQ(charts_GraphsCsvText(view, 3), "");
}

TEST(GraphsCsv, OtherUnitsWriteConvertedTorquesAsDecimals) {
    // In kgf.cm the start point's torque was converted too, so it is a decimal number.
    const std::vector<charts_ResultCurves> curves = {{{0, 3}, {0.0, 10.25}, {0, 5}, {0.0, 0.0}, false}};
    const std::vector<std::string> lines = {"OK\n"};
    EXPECT_EQ(charts_GraphsCsvText({curves, lines, "TORQUE [Kgfcm]"}),
              "TIME [ ms ], ANGLE [ deg ] ,TORQUE [Kgfcm] ,PRINT STRING\n\n0,0,0.0,OK\n3,5,10.25,----\n");
}

// Three results: CSV, short record (no CSV line), CSV.
struct LogFixture {
    std::vector<std::string> text = {"OK  PR:1  one\n", "TARGET \"x\" short\r\n", "NOK PR:2  three\n"};
    std::vector<std::optional<std::string>> csv = {"b1,OK,1", std::nullopt, "b3,NOK,2"};
    charts_LinesView view() const { return {text, csv}; }
};

TEST(ScrewdrivingLog, CsvFormUnderTheHeaderKeepsEveryRowCsv) {
    LogFixture f;
    // The form follows the newest result, which has a CSV line here. The middle result is
    // therefore written as its text line in quotes, with inner quotes doubled and the carriage
    // return dropped.
    EXPECT_EQ(charts_LogFormOf(f.view()), charts_LogForm::Csv);
    EXPECT_EQ(charts_LogText(f.view()),
              PRINTSTRING_FILE_HEADER + "\n" + "b1,OK,1\n" + "\"TARGET \"\"x\"\" short\"\n" + "b3,NOK,2\n");
    // Index 2 gives only the entries from the third result on, with no header.
    EXPECT_EQ(charts_LogEntries(f.view(), charts_LogForm::Csv, 2), "b3,NOK,2\n");
}

TEST(ScrewdrivingLog, TextFormWhenTheNewestHasNoCsvLine) {
    LogFixture f;
    f.csv.back() = std::nullopt;
    // Without a CSV line on the newest result, the log is plain text with no header, and the other
    // CSV lines are ignored.
    EXPECT_EQ(charts_LogFormOf(f.view()), charts_LogForm::Text);
    EXPECT_EQ(charts_LogText(f.view()), "OK  PR:1  one\nTARGET \"x\" short\nNOK PR:2  three\n");
    EXPECT_EQ(charts_LogText({}), "");
}

TEST(StatisticsReport, GoldenFileOfThreeResultsAtFivePercent) {
    const std::vector<std::string> lines = {
        "OK  PR:1  M1       s/n: 000000001Target:  100cNm    ST: 1.0   S: 200rpm Screw: 1/3  T:   99cNm   A:   10deg x \n",
        "OK  PR:1  M1       s/n: 000000001Target:  100cNm    ST: 1.0   S: 200rpm Screw: 2/3  T:  100cNm   A:   10deg x \n",
        "OK  PR:1  M1       s/n: 000000001Target:  100cNm    ST: 1.0   S: 200rpm Screw: 3/3  T:  101cNm   A:   10deg x \r\n",
    };
    axion_Statistics stats;
    stats.setChartLabel("TORQUE [cNm]");
    for (const auto& l : lines) ASSERT_TRUE(stats.addResult(l, false));
    const axion_StatisticsTexts shown = stats._terminal_update_statistics();

    // Values keep the space left after the unit moves into the row name, so "100.00 cNm" is
    // written as "Target Torque cNm,100.00 ". The tolerance "5%" loses its percent sign.
    const std::string report = charts_StatisticsReportText(shown, stats.tolerance(), stats.chartLabel(), false, lines);
    const std::vector<std::string> expected = {
        "Statistical summary",
        "Tolerance %,5",
        "Target Torque cNm,100.00 ",
        "USL cNm,105.00 ",
        "LSL cNm,95.00 ",
        "Screwdriving results count,3",
        "Average Torque cNm,100.00 ",
        "Min Torque cNm,99.00 ",
        "Max Torque cNm,101.00 ",
        "Torque Spread cNm,2.00 ",
        "Sample Standard Deviation,1.0000",
        "C_m (machine capability),1.67",
        "C_mk (machine capability index),1.67",
        "",
        "Rundown results",
        lines[0].substr(0, lines[0].size() - 1),
        lines[1].substr(0, lines[1].size() - 1),
        lines[2].substr(0, lines[2].size() - 2),
    };
    EXPECT_EQ(split_lines(report), expected);
    EXPECT_EQ(report.find('\r'), std::string::npos);
    EXPECT_EQ(report.back(), '\n');
}

TEST(StatisticsReport, NokNoteAndRowsWithoutStatistics) {
    axion_StatisticsTexts shown;   // an angle target: everything but the count is N/A
    shown.N = "2";
    const std::vector<std::string> lines = {"NOK one\n", "OK two\n"};
    // The true flag adds the NOK note as the second line, so every row below it moves down one.
    // Empty fields in shown are written as N/A.
    const auto report = split_lines(charts_StatisticsReportText(shown, "10%", "TORQUE [Lbfin]", true, lines));
    // Eighteen lines: title, note, twelve summary rows, an empty line, the heading and the two
    // result lines.
    ASSERT_EQ(report.size(), 18u);
    EXPECT_EQ(report[1], "NOTE: one or more Screw NOK results were included in the statistics!");
    EXPECT_EQ(report[2], "Tolerance %,10");
    EXPECT_EQ(report[3], "Target Torque Lbfin,N/A");
    EXPECT_EQ(report[6], "Screwdriving results count,2");
    EXPECT_EQ(report[13], "C_mk (machine capability index),N/A");
    EXPECT_EQ(report[17], "OK two");
}

} // namespace
