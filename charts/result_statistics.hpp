// Statistics over the final torques of the results since the terminal opened: count, target with
// its tolerance limits, average, minimum, maximum, spread, sample standard deviation and the
// machine capability values Cm and Cmk, as the texts the terminal's statistics frame shows and the
// statistics report writes.
//
// The polling thread adds results and the GUI thread changes the tolerance, so the collections
// and the texts live in one object behind one mutex; neither thread ever waits for the other
// while holding it (no call leaves this object while the mutex is held).
#pragma once

#include "foundation/tracked_mutex.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* axion_statistics_NA = "N/A";
inline constexpr const char* axion_statistics_DefaultTolerance = "5%";
// The values of the read-only tolerance box, in its order.
inline constexpr const char* axion_statistics_Tolerances[] = {"3%", "4%", "5%", "6%", "7%", "8%", "9%", "10%"};

// Texts of the frame's value labels (and of the note no widget shows); a fresh set is what a
// terminal shows when it opens.
struct axion_StatisticsTexts {
    std::string targetTorque = axion_statistics_NA;   // axion_statistics_targetTorque_for_label
    std::string USL = axion_statistics_NA;
    std::string LSL = axion_statistics_NA;
    std::string N = "0";
    std::string avg = axion_statistics_NA;
    std::string min = axion_statistics_NA;
    std::string max = axion_statistics_NA;
    std::string spread = axion_statistics_NA;
    std::string stdev = axion_statistics_NA;
    std::string Cm = axion_statistics_NA;
    std::string Cmk = axion_statistics_NA;
    std::string Notes;

    friend bool operator==(const axion_StatisticsTexts&, const axion_StatisticsTexts&) = default;
};

// What the statistics are computed from.
struct axion_StatisticsData {
    std::vector<double> finalTorques;   // in arrival order, in the controller's torque unit
    std::vector<double> targetTorques;  // distinct target torques (a set)
    bool targetIsAngle = false;         // the set holds "deg": some result tightened to an angle
    bool hasNOK = false;                // a result tagged NOK arrived

    // Number of elements of the target set, "deg" counted once.
    std::size_t targetCount() const { return targetTorques.size() + (targetIsAngle ? 1 : 0); }
};

// Notes of the recomputation (the note no widget shows).
inline constexpr const char* axion_statistics_NoteAngle = "Cmk not available for angle control tightening mode";
inline constexpr const char* axion_statistics_NoteTargets = "All results must have the same target torque to calculate Cmk";
inline constexpr const char* axion_statistics_NoteFew = "Must have at least 2 screwdriving results to calculate Cmk";
inline constexpr const char* axion_statistics_NoteZeroStdev = "Standard deviation is zero";
inline constexpr const char* axion_statistics_NoteNOK = "Warning: Screw NOK result included in Cm, Cmk calculation";
inline constexpr const char* axion_statistics_NoteError = "Error calculating Cmk";
inline constexpr const char* axion_statistics_NoteUnreadable = "Unable to load torque result";

// The unit name of a torque axis label: "TORQUE [cNm]" -> "cNm" (every "TORQUE [" and "]" removed).
std::string axion_statistics_UnitName(std::string_view chartLabel);

// Recomputes every text from `data` with the tolerance box's text (such as "5%") and the torque
// axis label of the controller's unit. Labels that a case leaves alone keep what `texts` held:
// with one result the minimum, maximum, spread, deviation, Cm and Cmk stay as they were. A
// tolerance that is not a number ends the pass with Cmk "N/A" and the error note; the labels
// already set in the pass keep their new texts.
void axion_statistics_Recompute(const axion_StatisticsData& data, std::string_view tolerance,
                                std::string_view chartLabel, axion_StatisticsTexts& texts);

// The text of the explanation box for a target set.
std::string axion_statistics_InfoText(const axion_StatisticsData& data);
inline constexpr const char* axion_statistics_InfoTitle = "Statistics info";

// Takes the target and the final torque back out of a result's text line into `data`: the text
// between the first "Target:" and the next "ST:" ("deg" in it marks an angle target), and the
// text after the first "ST:", then after its first "T:", up to the next "A:"; the unit names
// "cNm", "Kgf.cm", "lbf.in" and "in.oz" and surrounding white space are dropped. Returns false
// when a marker is missing or a text is no number; what was added before the failure stays.
bool axion_statistics_AddLine(axion_StatisticsData& data, std::string_view textLine);

// The terminal's statistics: the collections, the tolerance, the torque unit and the shown texts.
class axion_Statistics {
public:
    // The terminal opened: empty collections, NOK flag cleared, tolerance "5%", fresh texts. The
    // torque axis label stays until the polling thread sets the controller's unit again.
    void reset();
    void setChartLabel(std::string chartLabel);

    // A new result: its torques are taken from its text line and `nok` marks a NOK result. When
    // the torques cannot be read, Cmk shows "N/A" and the note says so; returns false then. The
    // caller recomputes afterwards in either case.
    bool addResult(std::string_view textLine, bool nok);

    // The tolerance box changed; the caller recomputes.
    void setTolerance(std::string tolerance);

    // Recomputes every text from the stored torques and returns them.
    axion_StatisticsTexts _terminal_update_statistics();

    axion_StatisticsTexts texts() const;
    std::string tolerance() const;
    std::string chartLabel() const;
    bool hasNOK() const;
    // Text of the "Info" button's box (titled axion_statistics_InfoTitle, information icon).
    std::string axion_StatisticsInfoBtn() const;

private:
    mutable axion::tracked_mutex m_;
    axion_StatisticsData data_;
    axion_StatisticsTexts texts_;
    std::string tolerance_ = axion_statistics_DefaultTolerance;
    std::string chartLabel_;
};
