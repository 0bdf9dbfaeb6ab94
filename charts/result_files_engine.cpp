/*
 * Saves the screwdriving log, the graphs CSV and the statistics report, either once through a save
 * dialog or as an autosave that appends only the results after those already written. The state
 * mutex guards the bookkeeping: switches, paths, counts written, log form, serials and
 * generations. A separate write mutex serialises the file writes, and neither mutex is held while
 * the source is read or a dialog is open. The result generation is read before each snapshot and
 * only that generation is marked saved. A serial moves on at each switch and terminal opening, so
 * an older append cannot store its count. A failed append falls back to rewriting everything into
 * a recovery file in the working folder.
 */
#include "charts/result_files_engine.hpp"

#include <algorithm>
#include <exception>

using axion::SysText;

namespace {

// What a failure says in a box: a file's failure names the file as it was chosen, in the system's
// words (charts_FileError); anything else that fails a save has a text of the library's own.
SysText description(const std::exception& e) { return SysText(e.what()); }

// A report save that got no file: a cancelled dialog is answered with the box, a refused name was
// answered by the dialog's own box already, which says more.
void unableToSaveReport(charts_FilesUi& ui, const charts_SaveChoice& choice) {
    if (!choice.refused) ui.showBox({charts_BoxIcon::Error, charts_TitleError, SysText(charts_TextUnableToSaveReport)});
}

// The tooltip is the tooltip text followed by the path while autosave is on, and empty while it is
// off.
charts_AutosaveState state_of(bool on, const SysText& path, const char* tooltip) {
    return {on, path, on ? SysText(tooltip) + path : SysText()};
}

} // namespace

// Made absolute here, so the recovery paths keep pointing where the working folder was at
// construction even if the current directory changes later.
axion_ResultFiles::axion_ResultFiles(charts_FileSystem& fs, charts_ResultSource& source,
                                     std::filesystem::path workingDir)
    : fs_(fs), source_(source), workingDir_(std::filesystem::absolute(workingDir)) {}

// A newly opened terminal starts with nothing unsaved and nothing appended: both counts return to
// 0. Moving the serials on stops an autosave already under way from storing its old count. The
// switches and paths stay as they were.
void axion_ResultFiles::terminalOpened() {
    std::lock_guard lock(state_);
    savedGen_ = resultGen_;
    logWritten_ = 0;
    graphsWritten_ = 0;
    ++logSerial_;
    ++graphsSerial_;
}

// Each new result moves the generation on; hasUnsavedResult compares it with the newest generation
// a save has covered.
void axion_ResultFiles::noteNewResult() {
    std::lock_guard lock(state_);
    ++resultGen_;
}

bool axion_ResultFiles::hasUnsavedResult() const {
    std::lock_guard lock(state_);
    return resultGen_ > savedGen_;
}

std::uint64_t axion_ResultFiles::resultGeneration() const {
    std::lock_guard lock(state_);
    return resultGen_;
}

// A save clears the flag only for the results it saw: one that came in while the file was chosen
// or written stays unsaved.
void axion_ResultFiles::markSaved(std::uint64_t generation) {
    std::lock_guard lock(state_);
    // Uses max because saves can finish out of order, and an older save finishing last must not
    // lower the saved generation.
    savedGen_ = std::max(savedGen_, generation);
}

void axion_ResultFiles::writeWhole(const SysText& path, std::string_view content) {
    // Serialises all writes made through this object, so a manual save and an autosave never write
    // at once.
    std::lock_guard lock(write_);
    fs_.writeWhole(path, content);
}

void axion_ResultFiles::append(const SysText& path, std::string_view content) {
    std::lock_guard lock(write_);
    fs_.append(path, content);
}

// Both recovery paths lie in the working folder fixed at construction, under fixed names.
SysText axion_ResultFiles::recoveredGraphsPath() const { return SysText(workingDir_ / charts_RecoveredGraphsName); }

SysText axion_ResultFiles::recoveredLogPath() const { return SysText(workingDir_ / charts_RecoveredLogName); }

// ---------------------------------------------------------------------------------------------
// Screwdriving log

axion_ResultFiles::LogSave axion_ResultFiles::saveWholeLog(charts_FilesUi& ui, bool from_BtnAutoSave) {
    // ok stays false unless the file was written. count and form describe the snapshot and are
    // used by the log autosave toggle to continue the file.
    LogSave save;
    // Read before the snapshot, so a result arriving later is not counted as saved.
    const std::uint64_t generation = resultGeneration();
    std::string content;
    // The text and the count come from the same snapshot, so the file and the count the toggle
    // stores agree.
    source_.readLines([&](const charts_LinesView& lines) {
        content = charts_LogText(lines);
        save.count = lines.printStrings.size();
        // An empty log gets form None, so the next autosave gives the file the form of its first
        // result.
        save.form = save.count ? charts_LogFormOf(lines) : charts_LogForm::None;
    });

    // The dialog opens after the snapshot. Results arriving while it is open stay out of this file
    // and remain unsaved.
    const charts_SaveChoice choice = ui.askSaveFile(charts_LogSaveDialog);
    if (!choice.path) {
        unableToSaveReport(ui, choice);
        return save;
    }
    const SysText& path = *choice.path;
    try {
        writeWhole(path, content);
    } catch (const std::exception& e) {
        ui.showBox({charts_BoxIcon::Error, charts_TitleError,
                    SysText(charts_TextUnableToSaveReport) + SysText("\n") + description(e)});
        return save;
    }
    {
        std::lock_guard lock(state_);
        // A manual save while autosave is on is a copy: the autosave file stays where it is.
        if (!logOn_) logPath_ = path;
        savedGen_ = std::max(savedGen_, generation);
    }
    save.ok = true;
    save.path = path;
    return save;
}

bool axion_ResultFiles::axion_SaveStringPrint(charts_FilesUi& ui, bool from_BtnAutoSave) {
    LogSave save = saveWholeLog(ui, from_BtnAutoSave);
    // With from_BtnAutoSave set, the success box is left out; either way the result tells whether
    // the file was written.
    if (save.ok && !from_BtnAutoSave) ui.showBox({charts_BoxIcon::Info, charts_TitleOk, SysText(charts_TextLogSaved)});
    return save.ok;
}

void axion_ResultFiles::axion_AutoSaveStringPrint(charts_FilesUi& ui) {
    SysText path;
    std::size_t from = 0;
    charts_LogForm form = charts_LogForm::None;
    std::uint64_t serial = 0;
    {
        // Path, count written, form and serial are copied under the lock, so the read, the append
        // and the final update run without holding it.
        std::lock_guard lock(state_);
        if (!logOn_) return;
        path = logPath_;
        from = logWritten_;
        form = logForm_;
        serial = logSerial_;
    }
    const std::uint64_t generation = resultGeneration();

    std::string newEntries;
    std::size_t count = 0;
    try {
        source_.readLines([&](const charts_LinesView& lines) {
            count = lines.printStrings.size();
            // Nothing new since the last append, so the callback builds nothing.
            if (from >= count) return;
            if (form == charts_LogForm::None) {
                // An empty log file takes the form of the first result it receives.
                const bool csv = from < lines.csvStrings.size() && lines.csvStrings[from].has_value();
                form = csv ? charts_LogForm::Csv : charts_LogForm::Text;
                if (csv) {
                    // The header is written only when the log file takes the CSV form here, that
                    // is while it still holds nothing.
                    newEntries = PRINTSTRING_FILE_HEADER;
                    newEntries += charts_LineEnd;
                }
            }
            // The entries use the file's own form rather than the newest result's. A text log
            // keeps text lines, and in a CSV log a short record becomes a quoted field.
            newEntries += charts_LogEntries(lines, form, from);
        });
        // Checked again outside the callback, because the return inside it only left the lambda;
        // no file access follows.
        if (from >= count) return;
        append(path, newEntries);
    } catch (const charts_FileError&) {
        // The recovery file holds every text line, whatever the form of the log.
        const SysText recoveryPath = recoveredLogPath();
        try {
            std::string recovery;
            source_.readLines([&](const charts_LinesView& lines) {
                recovery = charts_LogEntries(lines, charts_LogForm::Text);
            });
            // The recovery file is replaced by all current lines each time, not appended to.
            writeWhole(recoveryPath, recovery);
        } catch (const std::exception& e) {
            ui.showBox({charts_BoxIcon::Error, charts_TitleAutosaveError,
                        SysText(charts_TextLogRecoveryFailed) + description(e)});
            return;
        }
        // After a recovery the results count as saved, but logWritten_ does not move, so the next
        // autosave tries the same entries on the log file again.
        markSaved(generation);
        ui.showBox({charts_BoxIcon::Warning, charts_TitleAutosaveError,
                    SysText(charts_TextLogRecovered) + recoveryPath});
        return;
    } catch (const std::exception& e) {
        // A failure that is not a charts_FileError, such as one from the source, skips the
        // recovery file. The counts stay as they were, so the next autosave retries the same
        // entries.
        ui.showBox({charts_BoxIcon::Error, charts_TitleAutosaveError,
                    SysText(charts_TextLogRecoveryFailed) + description(e)});
        return;
    }
    std::lock_guard lock(state_);
    // If a toggle or a terminal opening came in between, the serial differs and the old count and
    // form are dropped. The results still count as saved.
    if (logSerial_ == serial) {
        logWritten_ = count;
        logForm_ = form;
    }
    savedGen_ = std::max(savedGen_, generation);
}

charts_AutosaveState axion_ResultFiles::axion_ToggleAutoSaveStringPrint(charts_FilesUi& ui) {
    {
        std::lock_guard lock(state_);
        // Switching off needs no file. The path is kept, and moving the serial on stops a running
        // append from storing its count.
        if (logOn_) {
            logOn_ = false;
            ++logSerial_;
            return state_of(false, logPath_, charts_TooltipLogAutosave);
        }
    }
    // Switching on first writes the whole log to a chosen file. Autosave starts only if that
    // succeeds, with the count of lines already written, so the next append begins after them.
    LogSave save = saveWholeLog(ui, true);
    std::lock_guard lock(state_);
    // On a cancelled or failed save, autosave stays off and the earlier path is reported.
    if (!save.ok) return state_of(false, logPath_, charts_TooltipLogAutosave);
    logOn_ = true;
    logPath_ = save.path;
    logWritten_ = save.count;
    logForm_ = save.form;
    ++logSerial_;
    return state_of(true, logPath_, charts_TooltipLogAutosave);
}

charts_AutosaveState axion_ResultFiles::logAutosave() const {
    std::lock_guard lock(state_);
    return state_of(logOn_, logPath_, charts_TooltipLogAutosave);
}

// ---------------------------------------------------------------------------------------------
// Graphs CSV

charts_SaveOutcome axion_ResultFiles::axion_SaveChartsAsCsv(charts_FilesUi& ui) {
    const std::uint64_t generation = resultGeneration();
    std::string content;
    bool any = false;
    source_.readGraphs([&](const charts_GraphsView& graphs) {
        // Entries without samples still count here. If no entry has samples, the file gets only
        // the header line.
        any = !graphs.curves.empty();
        if (any) content = charts_GraphsCsvText(graphs, 0);
    });
    if (!any) return charts_SaveOutcome::NothingToWrite;

    // A cancelled dialog and a refused name both end as Cancelled, with no box from here.
    const std::optional<SysText> path = ui.askSaveFile(charts_CsvSaveDialog).path;
    if (!path) return charts_SaveOutcome::Cancelled;
    try {
        writeWhole(*path, content);
    } catch (const std::exception& e) {
        ui.showBox({charts_BoxIcon::Error, charts_TitleError,
                    SysText(charts_TextUnableToSaveCsv) + SysText("\n") + description(e),
                    charts_BoxParent::GraphsOrTerminal});
        return charts_SaveOutcome::Failed;
    }
    {
        std::lock_guard lock(state_);
        // As with the log, a manual save while autosave is on leaves the autosave path where it
        // is.
        if (!graphsOn_) graphsPath_ = *path;
        savedGen_ = std::max(savedGen_, generation);
    }
    ui.showBox(
        {charts_BoxIcon::Info, charts_TitleOk, SysText(charts_TextCsvSaved), charts_BoxParent::GraphsOrTerminal});
    return charts_SaveOutcome::Written;
}

void axion_ResultFiles::axion_AutoSaveGraphsCSV(charts_FilesUi& ui) {
    SysText path;
    std::size_t from = 0;
    std::uint64_t serial = 0;
    {
        std::lock_guard lock(state_);
        // Nothing happens while graphs autosave is off.
        if (!graphsOn_) return;
        path = graphsPath_;
        from = graphsWritten_;
        serial = graphsSerial_;
    }
    const std::uint64_t generation = resultGeneration();

    std::string newEntries;
    std::size_t count = 0;
    try {
        source_.readGraphs([&](const charts_GraphsView& graphs) {
            count = graphs.curves.size();
            // Only the entries after those written are formatted. A start above 0 leaves out the
            // header line.
            if (from < count) newEntries = charts_GraphsCsvText(graphs, from);
        });
        if (from >= count) return;
        append(path, newEntries);
    } catch (const std::exception&) {
        std::string recovery;
        const SysText recoveryPath = recoveredGraphsPath();
        try {
            // The recovery file gets the whole graphs CSV from the first result, header included.
            source_.readGraphs([&](const charts_GraphsView& graphs) { recovery = charts_GraphsCsvText(graphs, 0); });
            writeWhole(recoveryPath, recovery);
        } catch (const std::exception& e) {
            ui.showBox({charts_BoxIcon::Error, charts_TitleAutosaveError,
                        SysText(charts_TextGraphsRecoveryFailed) + description(e)});
            return;
        }
        // The results count as saved, but graphsWritten_ stays, so the next autosave retries the
        // same entries on the autosave file.
        markSaved(generation);
        ui.showBox({charts_BoxIcon::Warning, charts_TitleAutosaveError,
                    SysText(charts_TextGraphsRecovered) + recoveryPath});
        return;
    }
    std::lock_guard lock(state_);
    // The count is stored only if no toggle or terminal opening came in between; the saved
    // generation moves on either way.
    if (graphsSerial_ == serial) graphsWritten_ = count;
    savedGen_ = std::max(savedGen_, generation);
}

charts_AutosaveState axion_ResultFiles::axion_ToggleAutoSaveGraphsCSV(charts_FilesUi& ui) {
    {
        std::lock_guard lock(state_);
        // Switching off keeps the path; moving the serial on stops a running append from storing
        // its count.
        if (graphsOn_) {
            graphsOn_ = false;
            ++graphsSerial_;
            return state_of(false, graphsPath_, charts_TooltipGraphsAutosave);
        }
    }
    const std::uint64_t generation = resultGeneration();
    std::string content;
    std::size_t count = 0;
    std::optional<SysText> path;
    try {
        source_.readGraphs([&](const charts_GraphsView& graphs) {
            count = graphs.curves.size();
            // With no results the content stays empty and the chosen file is created empty.
            if (count) content = charts_GraphsCsvText(graphs, 0);
        });
        path = ui.askSaveFile(charts_CsvSaveDialog).path;
        // A cancelled dialog leaves autosave off, with no box.
        if (!path) return graphsAutosave();
        // Without results the file is only created: the first result's autosave starts it with
        // the header line.
        writeWhole(*path, content);
    } catch (const std::exception& e) {
        ui.showBox({charts_BoxIcon::Error, charts_TitleToggleFailed, description(e)});
        return graphsAutosave();
    }
    charts_AutosaveState state;
    {
        std::lock_guard lock(state_);
        graphsOn_ = true;
        graphsPath_ = *path;
        // The entries just written are counted, so the first append starts after them.
        graphsWritten_ = count;
        ++graphsSerial_;
        // With no results nothing was saved, so the saved generation is left alone.
        if (count) savedGen_ = std::max(savedGen_, generation);
        state = state_of(true, graphsPath_, charts_TooltipGraphsAutosave);
    }
    // The success box appears only when results were written, and only after the lock has been
    // released.
    if (count)
        ui.showBox(
            {charts_BoxIcon::Info, charts_TitleOk, SysText(charts_TextCsvSaved), charts_BoxParent::GraphsOrTerminal});
    return state;
}

charts_AutosaveState axion_ResultFiles::graphsAutosave() const {
    std::lock_guard lock(state_);
    return state_of(graphsOn_, graphsPath_, charts_TooltipGraphsAutosave);
}

// ---------------------------------------------------------------------------------------------
// Statistics report

bool axion_ResultFiles::axion_SaveStatistics(charts_FilesUi& ui, const axion_Statistics& statistics) {
    const std::uint64_t generation = resultGeneration();
    // The statistics texts are taken before the lines snapshot, so both refer to what was shown
    // when saving began.
    const axion_StatisticsTexts shown = statistics.texts();
    const std::string tolerance = statistics.tolerance();
    const std::string chartLabel = statistics.chartLabel();
    const bool hasNOK = statistics.hasNOK();
    std::string content;
    bool enough = false;
    source_.readLines([&](const charts_LinesView& lines) {
        // A report needs at least two results. With fewer, no dialog and no box appear.
        enough = lines.printStrings.size() >= 2;
        if (enough) content = charts_StatisticsReportText(shown, tolerance, chartLabel, hasNOK, lines.printStrings);
    });
    if (!enough) return false;

    const charts_SaveChoice choice = ui.askSaveFile(charts_CsvSaveDialog);
    if (!choice.path) {
        unableToSaveReport(ui, choice);
        return false;
    }
    const SysText& path = *choice.path;
    try {
        writeWhole(path, content);
    } catch (const std::exception& e) {
        ui.showBox({charts_BoxIcon::Error, charts_TitleError,
                    SysText(charts_TextUnableToSaveReport) + SysText("\n") + description(e)});
        return false;
    }
    {
        std::lock_guard lock(state_);
        // The report path is kept for statisticsFilePath; the autosave state plays no part here.
        statisticsPath_ = path;
        savedGen_ = std::max(savedGen_, generation);
    }
    ui.showBox({charts_BoxIcon::Info, charts_TitleOk, SysText(charts_TextStatisticsSaved)});
    return true;
}

SysText axion_ResultFiles::statisticsFilePath() const {
    std::lock_guard lock(state_);
    return statisticsPath_;
}
