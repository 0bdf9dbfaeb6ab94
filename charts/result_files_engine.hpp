// Saving the result files on request and automatically: the screwdriving log, the graphs CSV and
// the statistics report, the two autosave switches' state, the recovery files and the
// unsaved-results flag. No Tk: the terminal window gives it its dialogs and boxes through
// charts_FilesUi, the result monitor its result lists through charts_ResultSource, and the files
// go through charts_FileSystem.
//
// Threads: the GUI thread saves and toggles, the polling thread autosaves and notes new results.
// One mutex serialises every file write of the engine, so the two never write a file at once; a
// second one guards the state. Neither is held while the engine reads the results or calls the
// window, so a box that waits for the operator never blocks the other thread's work.
//
// Who calls what:
// - terminal opening: terminalOpened() (with axion_Statistics::reset()); the two switches show
//   logAutosave() and graphsAutosave(), since autosave goes on across terminals;
// - polling thread, per new result, once the result is in the lists: noteNewResult(), the
//   statistics, then axion_AutoSaveStringPrint(); after the result's curves, with the curve lock
//   released: axion_AutoSaveGraphsCSV();
// - close handler: hasUnsavedResult();
// - "Save Log", "Save Graphs" / "Save CSV", "Save Statistics" and the two switches: the
//   operations of the same names; a switch shows the state its toggle returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "charts/result_file_system.hpp"
#include "charts/result_files.hpp"
#include "charts/result_statistics.hpp"
#include "foundation/sys_text.hpp"

// ---------------------------------------------------------------------------------------------
// Dialogs and boxes as the operator sees them

struct charts_SaveDialog {
    const char* title;
    const char* typeLabel;          // the one file type offered
    const char* typePattern;        // its extension
    const char* defaultExtension;
};
inline constexpr charts_SaveDialog charts_CsvSaveDialog{"Save As", "CSV (comma delimited)", ".csv", ".csv"};
inline constexpr charts_SaveDialog charts_LogSaveDialog{"Save As", "text files", ".txt", ".txt"};

enum class charts_BoxIcon { Info, Warning, Error };
// Where a box stands: over the terminal window, or over the graphs window while it is open.
enum class charts_BoxParent { Terminal, GraphsOrTerminal };

struct charts_Box {
    charts_BoxIcon icon;
    std::string title;
    // The fixed texts below with the files' paths and the system's descriptions of failures, as
    // the file system has them (shown as the operator chose the name).
    axion::SysText text;
    charts_BoxParent parent = charts_BoxParent::Terminal;
};

inline constexpr const char* charts_TitleOk = "OK";
inline constexpr const char* charts_TitleError = "Error";
inline constexpr const char* charts_TitleAutosaveError = "Autosave error";
inline constexpr const char* charts_TitleToggleFailed = "Autosave toggle failed";

inline constexpr const char* charts_TextCsvSaved = "CSV file saved correctly.";
inline constexpr const char* charts_TextLogSaved = "Results report file saved correctly.";
inline constexpr const char* charts_TextStatisticsSaved = "Statistics report file saved correctly.";
inline constexpr const char* charts_TextUnableToSaveReport = "Unable to save report file!";
// A manual save whose write failed: the text above (or this one for the graphs CSV), a line feed
// and the failure's description.
inline constexpr const char* charts_TextUnableToSaveCsv = "Unable to save CSV file!";
// Followed by the recovery file's full path.
inline constexpr const char* charts_TextGraphsRecovered = "Graph autosave failed. Graphs were saved to: ";
inline constexpr const char* charts_TextLogRecovered = "Log autosave failed. Log was saved to:\n";
// Followed by the description of the recovery's failure.
inline constexpr const char* charts_TextGraphsRecoveryFailed =
    "Error autosaving graphs.\nAn attempt to save a copy to Axion installation directory also failed.\n";
inline constexpr const char* charts_TextLogRecoveryFailed =
    "Error autosaving log.\nAttempt to save a copy to Axion installation directory also failed.\n";
// Tooltip texts of the switches, followed by the autosave file's path.
inline constexpr const char* charts_TooltipGraphsAutosave = "Autosaving graphs in CSV format to: ";
inline constexpr const char* charts_TooltipLogAutosave = "Autosaving log to: ";

// Recovery files, in the working directory.
inline constexpr const char* charts_RecoveredGraphsName = "recovered_graphs_CSV.csv";
inline constexpr const char* charts_RecoveredLogName = "recovered_screwdriving_log.txt";

// The save-file dialog's answer: the chosen path as the file system names it (its bytes, never
// squashed to Latin-1); none when the operator cancelled the dialog, or when the name chosen was
// refused (`refused`: the dialog told the operator why in a box of its own).
struct charts_SaveChoice {
    std::optional<axion::SysText> path;
    bool refused = false;
};

// What the engine asks of the window.
class charts_FilesUi {
public:
    virtual ~charts_FilesUi() = default;
    // The save-file dialog. Asked on the GUI thread only.
    virtual charts_SaveChoice askSaveFile(const charts_SaveDialog& dialog) = 0;
    // Shows a box and returns once the operator closed it; asked on either thread.
    virtual void showBox(const charts_Box& box) = 0;
};

// What the engine reads of the result monitor. Each call runs `read` once with the current
// lists, holding whatever keeps them from changing meanwhile (the curve lock for the curves);
// `read` only builds text from them, takes no other lock and never waits for the GUI thread.
class charts_ResultSource {
public:
    virtual ~charts_ResultSource() = default;
    virtual void readLines(const std::function<void(const charts_LinesView&)>& read) = 0;
    virtual void readGraphs(const std::function<void(const charts_GraphsView&)>& read) = 0;
};

// An autosave switch as the window shows it.
struct charts_AutosaveState {
    bool on = false;
    axion::SysText path;      // the autosave file (empty before one was chosen)
    axion::SysText tooltip;   // the switch's tooltip text; empty (and the tooltip disabled) while off
};

enum class charts_SaveOutcome {
    Written,          // the file was written
    NothingToWrite,   // no result has curves yet: nothing touched, nothing shown
    Cancelled,        // the dialog was closed without a file
    Failed,           // the write failed; a box said so
};

class axion_ResultFiles {
public:
    // `workingDir` is where the recovery files go (made absolute for the boxes).
    axion_ResultFiles(charts_FileSystem& fs, charts_ResultSource& source,
                      std::filesystem::path workingDir = std::filesystem::current_path());

    // The terminal opened with new, empty result lists: nothing is unsaved, and the next graph
    // autosave starts with result 0, the header line first. The autosave switches and their
    // files stay as they were.
    void terminalOpened();
    // The polling thread has put a new result into the lists (call it after that).
    void noteNewResult();
    // axion_hasUnsavedResult: a result came in that no save has written since.
    bool hasUnsavedResult() const;

    // "Save Log": the whole log, in the form of the newest result, to a file chosen in the
    // dialog. While log autosave is on the autosave file stays the autosave file. The success
    // box is left out when the switch asks (`from_BtnAutoSave`). True when the file was written.
    bool axion_SaveStringPrint(charts_FilesUi& ui, bool from_BtnAutoSave = false);
    // The polling thread after each new result: appends the results not yet in the log autosave
    // file, in the file's form. Nothing happens while log autosave is off.
    void axion_AutoSaveStringPrint(charts_FilesUi& ui);
    // The log switch: off -> choose a file and write the whole log, on when that worked; on -> off.
    charts_AutosaveState axion_ToggleAutoSaveStringPrint(charts_FilesUi& ui);
    charts_AutosaveState logAutosave() const;

    // "Save CSV" and "Save Graphs": every result's curves to a file chosen in the dialog, also
    // while graph autosave is on (the autosave file is left alone then).
    charts_SaveOutcome axion_SaveChartsAsCsv(charts_FilesUi& ui);
    // The polling thread after each new result's curves: appends the results not yet in the
    // graph autosave file. Nothing happens while graph autosave is off.
    void axion_AutoSaveGraphsCSV(charts_FilesUi& ui);
    // The graphs switch: off -> choose a file, write the results so far (or create it empty),
    // on when that worked; on -> off.
    charts_AutosaveState axion_ToggleAutoSaveGraphsCSV(charts_FilesUi& ui);
    charts_AutosaveState graphsAutosave() const;

    // "Save Statistics": with two results or more, the report of the statistics as shown and
    // every result line to a file chosen in the dialog. True when the file was written.
    bool axion_SaveStatistics(charts_FilesUi& ui, const axion_Statistics& statistics);
    axion::SysText statisticsFilePath() const;   // axion_StatisticsFilePath

    axion::SysText recoveredGraphsPath() const;
    axion::SysText recoveredLogPath() const;

private:
    struct LogSave {
        bool ok = false;
        axion::SysText path;
        charts_LogForm form = charts_LogForm::None;
        std::size_t count = 0;
    };
    LogSave saveWholeLog(charts_FilesUi& ui, bool from_BtnAutoSave);
    void writeWhole(const axion::SysText& path, std::string_view content);
    void append(const axion::SysText& path, std::string_view content);
    std::uint64_t resultGeneration() const;
    void markSaved(std::uint64_t generation);

    charts_FileSystem& fs_;
    charts_ResultSource& source_;
    std::filesystem::path workingDir_;

    std::mutex write_;          // held around every file write, nothing else
    mutable std::mutex state_;  // everything below

    std::uint64_t resultGen_ = 0;   // new results noted so far
    std::uint64_t savedGen_ = 0;    // results that a save has written (or the terminal forgot)

    bool logOn_ = false;
    axion::SysText logPath_;            // axion_PrintStringsFilePath
    std::size_t logWritten_ = 0;        // results of this terminal in the log autosave file
    charts_LogForm logForm_ = charts_LogForm::None;
    std::uint64_t logSerial_ = 0;       // changes whenever the log autosave target changes

    bool graphsOn_ = false;
    axion::SysText graphsPath_;         // axion_GraphsCsvFilePath
    std::size_t graphsWritten_ = 0;     // results of this terminal in the graph autosave file
    std::uint64_t graphsSerial_ = 0;

    axion::SysText statisticsPath_;
};
