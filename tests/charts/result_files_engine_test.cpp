/*
 * Tests the engine that writes the monitor's results as a log text, a graphs CSV and a statistics
 * report, both when the operator saves and when a polling thread autosaves each new result.
 * In-memory fakes replace the file system, the operator's dialogs and boxes, and the result lists,
 * and Rig wires them into one engine and replays the polling thread's steps for each result: add
 * lines, noteNewResult, add curves, autosave. The later tests drive the real POSIX file system
 * with injected faults and a file size limit. They check that a failed write leaves the earlier
 * file and its mode unchanged, and that the box names the file and the reason. Two threaded tests
 * check that autosaves and GUI saves never write at once, and that a box shown for the polling
 * thread does not hold up a GUI save.
 */
#include "charts/result_files_engine.hpp"
#include "support/file_faults.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Files in memory; paths listed in `failing` refuse every write, and two writes that overlap in
// time are counted.
class FakeFs : public charts_FileSystem {
public:
    // Enter is built before check, so a write that is then refused still counts toward overlap
    // detection and still sleeps writeTime; the map lock is taken only for the store itself, which
    // replaces any earlier content.
    void writeWhole(const axion::SysText& path, std::string_view content) override {
        Enter e(*this);
        check(path.bytes());
        std::lock_guard lock(m_);
        files[path.bytes()] = std::string(content);
    }
    // operator[] creates a missing path with empty content, so an append to a new file simply
    // starts it.
    void append(const axion::SysText& path, std::string_view content) override {
        Enter e(*this);
        check(path.bytes());
        std::lock_guard lock(m_);
        files[path.bytes()] += content;
    }
    std::string file(const std::string& path) {
        std::lock_guard lock(m_);
        auto it = files.find(path);
        return it == files.end() ? "<none>" : it->second;
    }
    bool exists(const std::string& path) {
        std::lock_guard lock(m_);
        return files.count(path) != 0;
    }
    void fail(const std::string& path) {
        std::lock_guard lock(m_);
        failing.insert(path);
    }
    void heal(const std::string& path) {
        std::lock_guard lock(m_);
        failing.erase(path);
    }

    // Incremented whenever a write starts while another is still inside writeWhole or append;
    // PollingAndGuiThreadsNeverWriteAtOnce expects it to stay 0.
    std::atomic<int> overlaps{0};
    // When nonzero, every write sleeps this long inside its window, so writes that the engine does
    // not serialize are very likely to be seen overlapping.
    std::chrono::microseconds writeTime{0};

private:
    // Scope guard around one write: fetch_add returns the previous count, so any nonzero value
    // means another write was already in progress; the destructor decrements even when check
    // throws.
    struct Enter {
        explicit Enter(FakeFs& fs) : fs(fs) {
            if (fs.inside.fetch_add(1) != 0) ++fs.overlaps;
            if (fs.writeTime.count()) std::this_thread::sleep_for(fs.writeTime);
        }
        ~Enter() { --fs.inside; }
        FakeFs& fs;
    };
    // The thrown text is the path followed by ": No space left on device", which the tests then
    // expect to find at the end of the failure boxes.
    void check(const std::string& path) {
        std::lock_guard lock(m_);
        if (failing.count(path)) throw charts_FileError(axion::SysText(path + ": No space left on device"));
    }
    std::mutex m_;
    std::map<std::string, std::string> files;
    std::set<std::string> failing;
    // Number of writes in progress; it is atomic so Enter needs no mutex.
    std::atomic<int> inside{0};
};

// A scripted operator: the file dialog's answers in order (cancel when none is left), every
// dialog and box recorded.
class FakeUi : public charts_FilesUi {
public:
    // Records the dialog as "title|typeLabel|typePattern|defaultExtension", then runs the
    // duringDialog hook before answering so a test can add results while the dialog is open; an
    // empty queue or a nullopt entry returns a default choice, which is a cancel.
    charts_SaveChoice askSaveFile(const charts_SaveDialog& d) override {
        std::lock_guard lock(m_);
        dialogs.push_back(std::string(d.title) + "|" + d.typeLabel + "|" + d.typePattern + "|" + d.defaultExtension);
        if (duringDialog) duringDialog();
        if (answers.empty()) return {};
        auto a = answers.front();
        answers.pop_front();
        if (!a) return {};
        return {axion::SysText(*a)};
    }
    // The box is recorded under the lock but onBox runs after the lock is released, so a hook that
    // blocks, as in BoxOfThePollingThreadDoesNotBlockAGuiSave, does not stop other threads from
    // recording their boxes.
    void showBox(const charts_Box& box) override {
        {
            std::lock_guard lock(m_);
            boxes.push_back(box);
        }
        if (onBox) onBox(box);
    }
    // One "title: text" string per box, in the order the boxes were shown.
    std::vector<std::string> boxTexts() {
        std::lock_guard lock(m_);
        std::vector<std::string> out;
        for (const auto& b : boxes) out.push_back(b.title + ": " + b.text.bytes());
        return out;
    }

    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> dialogs;
    std::vector<charts_Box> boxes;
    std::function<void()> duringDialog;
    std::function<void(const charts_Box&)> onBox;

private:
    // Recursive so that a duringDialog hook, which runs with the lock held, may call back into
    // this fake without deadlocking.
    std::recursive_mutex m_;
};

// The result lists of the monitor.
class FakeSource : public charts_ResultSource {
public:
    // The callback runs with the lock held, so results added from another thread wait until the
    // engine has finished reading.
    void readLines(const std::function<void(const charts_LinesView&)>& read) override {
        std::lock_guard lock(m_);
        read({text, csv});
    }
    // Like readLines, but hands over the curves together with the text lines and the chart label.
    void readGraphs(const std::function<void(const charts_GraphsView&)>& read) override {
        std::lock_guard lock(m_);
        read({curves, text, label});
    }
    // A new result: its lines at once, its curves as the next pass reads them.
    void addLines(std::string t, std::optional<std::string> c) {
        std::lock_guard lock(m_);
        text.push_back(std::move(t));
        csv.push_back(std::move(c));
    }
    void addCurves(charts_ResultCurves c) {
        std::lock_guard lock(m_);
        curves.push_back(std::move(c));
    }
    // Empties all three lists, as a newly opened terminal would; the label is kept.
    void clear() {
        std::lock_guard lock(m_);
        text.clear();
        csv.clear();
        curves.clear();
    }
    // Unlocked views, used to build expected file contents once no other thread is adding results.
    charts_GraphsView graphs() const { return {curves, text, label}; }
    charts_LinesView lines() const { return {text, csv}; }

    std::vector<std::string> text;
    std::vector<std::optional<std::string>> csv;
    std::vector<charts_ResultCurves> curves;
    std::string label = "TORQUE [cNm]";

private:
    std::mutex m_;
};

// Builds one result's curves from a single value: four two-point series alternating {0, t} and {0,
// t/2}, with the last member set to true; for example, curve(10) gives {0,10}, {0,5}, {0,10},
// {0,5}.
charts_ResultCurves curve(double t) { return {{0, t}, {0, t / 2}, {0, t}, {0, t / 2}, true}; }

// The engine's work folder; the recovery files are expected to appear here under fixed names.
const std::string kWorkDir = "/run/axion-work";
const std::string kRecoveredLog = kWorkDir + "/recovered_screwdriving_log.txt";
const std::string kRecoveredGraphs = kWorkDir + "/recovered_graphs_CSV.csv";

// The engine with its fakes, and the polling thread's steps.
struct Rig {
    FakeFs fs;
    FakeUi ui;
    FakeSource results;
    // Declared after the three fakes it refers to, because members are initialized in declaration
    // order.
    axion_ResultFiles files{fs, results, kWorkDir};

    // The polling thread's steps for one result.
    void logResult(std::string text, std::optional<std::string> csv = std::nullopt) {
        // The lines come first and noteNewResult marks the result unsaved; the autosave after that
        // is expected to clear the mark when it writes the result.
        results.addLines(std::move(text), std::move(csv));
        files.noteNewResult();
        files.axion_AutoSaveStringPrint(ui);
    }
    // The result's text line, for example "R10\n" for t = 10, is added and noted before its curves
    // exist, so the graph autosave sees both once the curves are added.
    void graphResult(double t) {
        results.addLines("R" + std::to_string(static_cast<int>(t)) + "\n", std::nullopt);
        files.noteNewResult();
        results.addCurves(curve(t));
        files.axion_AutoSaveGraphsCSV(ui);
    }
};

// Each TEST_F gets a fresh Rig, and so fresh fakes and a fresh engine.
struct Engine : ::testing::Test, Rig {};

// Switching on asks for a .txt file, creates it empty because there are no results yet, and shows
// no box; each later result is appended under the header.
TEST_F(Engine, LogAutosaveSwitchedOnFedAndSwitchedOff) {
    ui.answers = {"/logs/run.txt"};
    charts_AutosaveState on = files.axion_ToggleAutoSaveStringPrint(ui);
    EXPECT_EQ(ui.dialogs, std::vector<std::string>{"Save As|text files|.txt|.txt"});
    EXPECT_EQ(on.on, true);
    EXPECT_EQ(on.tooltip.bytes(), "Autosaving log to: /logs/run.txt");
    EXPECT_EQ(fs.file("/logs/run.txt"), "");   // no result yet: an empty log
    EXPECT_TRUE(ui.boxes.empty());

    logResult("OK  one\n", "b,OK,1");
    logResult("short \"two\"\r\n");   // no CSV line: quoted, so the log stays CSV
    logResult("OK  three\n", "b,OK,3");
    EXPECT_FALSE(files.hasUnsavedResult());

    charts_AutosaveState off = files.axion_ToggleAutoSaveStringPrint(ui);
    EXPECT_EQ(off.on, false);
    EXPECT_EQ(off.tooltip.bytes(), "");
    logResult("OK  four\n", "b,OK,4");
    EXPECT_TRUE(files.hasUnsavedResult());

    // The header is followed by one line per result: its CSV line, or, for a result without one,
    // its text with the trailing CRLF removed, the quotes doubled and the whole wrapped in quotes,
    // so short "two" becomes "short ""two""".
    EXPECT_EQ(fs.file("/logs/run.txt"),
              PRINTSTRING_FILE_HEADER + "\nb,OK,1\n\"short \"\"two\"\"\"\nb,OK,3\n");
    EXPECT_TRUE(ui.boxes.empty());
}

// The form is chosen from the newest result at switch-on: without a CSV line the log is started in
// text form, whole and without a header, and later results keep that form even when they carry CSV
// lines.
TEST_F(Engine, LogKeepsTheFormItWasStartedIn) {
    results.addLines("short one\r\n", std::nullopt);   // the newest has no CSV line: text form
    ui.answers = {"/logs/text.txt"};
    ASSERT_TRUE(files.axion_ToggleAutoSaveStringPrint(ui).on);
    logResult("OK  two\n", "b,OK,2");
    // CRLF line ends are reduced to LF in text form.
    EXPECT_EQ(fs.file("/logs/text.txt"), "short one\nOK  two\n");
}

TEST_F(Engine, LogSwitchCancelledOrFailedStaysOff) {
    // Cancelled: the save's own error box, no file, still off.
    EXPECT_FALSE(files.axion_ToggleAutoSaveStringPrint(ui).on);
    // The chosen file cannot be written: a box with the reason, still off.
    fs.fail("/ro/log.txt");
    ui.answers = {"/ro/log.txt"};
    // The cancelled switch shows the generic box; the failed write shows the same title and text
    // followed by a newline and the file system's reason.
    EXPECT_FALSE(files.axion_ToggleAutoSaveStringPrint(ui).on);
    EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{
                                 "Error: Unable to save report file!",
                                 "Error: Unable to save report file!\n/ro/log.txt: No space left on device"}));
    EXPECT_FALSE(files.logAutosave().on);
    // Nothing is appended after a failed switch, so the refused file is never created.
    logResult("OK\n", "b");
    EXPECT_FALSE(fs.exists("/ro/log.txt"));
}

// When the autosave's append fails, the engine writes the whole log in text form to the recovery
// file, shows a warning, counts the result as saved and leaves the switch on.
TEST_F(Engine, FailedLogAppendWritesTheRecoveryFileAndCatchesUpLater) {
    ui.answers = {"/usb/log.txt"};
    ASSERT_TRUE(files.axion_ToggleAutoSaveStringPrint(ui).on);
    logResult("OK  one\n", "c1");
    fs.fail("/usb/log.txt");
    logResult("OK  two\r\n", "c2");

    EXPECT_EQ(fs.file(kRecoveredLog), "OK  one\nOK  two\n");   // every text line, text form
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Autosave error: Log autosave failed. Log was saved to:\n" +
                                                      kRecoveredLog});
    EXPECT_EQ(ui.boxes.back().icon, charts_BoxIcon::Warning);
    EXPECT_FALSE(files.hasUnsavedResult());
    EXPECT_TRUE(files.logAutosave().on);

    // The recovery fails too: an error box with the reason, and the result stays unsaved.
    fs.fail(kRecoveredLog);
    logResult("OK  three\n", "c3");
    // When both writes fail, the box turns into an error that names the recovery file and the
    // reason, and the result stays unsaved.
    EXPECT_EQ(ui.boxes.back().icon, charts_BoxIcon::Error);
    EXPECT_EQ(ui.boxes.back().text.bytes(),
              "Error autosaving log.\nAttempt to save a copy to Axion installation directory also failed.\n" +
                  kRecoveredLog + ": No space left on device");
    EXPECT_TRUE(files.hasUnsavedResult());

    // The file is back: the results it missed follow in order, nothing is written twice.
    fs.heal("/usb/log.txt");
    logResult("OK  four\n", "c4");
    // c2 and c3, which never reached the file, are appended in order ahead of c4, and c1 appears
    // once.
    EXPECT_EQ(fs.file("/usb/log.txt"), PRINTSTRING_FILE_HEADER + "\nc1\nc2\nc3\nc4\n");
    EXPECT_FALSE(files.hasUnsavedResult());
}

// A graph log switched on with no results starts as an empty file, and after three results it
// equals a manual save of all three; no box is shown for either step.
TEST_F(Engine, GraphAutosaveFromAnEmptyFileMatchesAManualSave) {
    ui.answers = {"/g/auto.csv"};
    charts_AutosaveState on = files.axion_ToggleAutoSaveGraphsCSV(ui);
    EXPECT_TRUE(on.on);
    EXPECT_EQ(on.tooltip.bytes(), "Autosaving graphs in CSV format to: /g/auto.csv");
    EXPECT_EQ(ui.dialogs, std::vector<std::string>{"Save As|CSV (comma delimited)|.csv|.csv"});
    EXPECT_EQ(fs.file("/g/auto.csv"), "");
    for (double t : {10, 20, 30}) graphResult(t);
    EXPECT_EQ(fs.file("/g/auto.csv"), charts_GraphsCsvText(results.graphs()));
    EXPECT_TRUE(ui.boxes.empty());   // neither the switch nor the autosave confirms

    // Off: the file stays as it is.
    EXPECT_FALSE(files.axion_ToggleAutoSaveGraphsCSV(ui).on);
    graphResult(40);
    // first(3) keeps only the curves written before the switch-off; result 40 is not added to the
    // file.
    EXPECT_EQ(fs.file("/g/auto.csv"), charts_GraphsCsvText({std::span(results.curves).first(3), results.text,
                                                            results.label}));
}

// Switching on with results already present writes them whole and confirms with an OK box, unlike
// a switch-on with no results; the flag is then clear.
TEST_F(Engine, GraphAutosaveSwitchedOnAfterResultsAndAcrossTerminals) {
    graphResult(10);
    graphResult(20);
    ui.answers = {"/g/later.csv"};
    ASSERT_TRUE(files.axion_ToggleAutoSaveGraphsCSV(ui).on);
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"OK: CSV file saved correctly."});
    EXPECT_FALSE(files.hasUnsavedResult());
    graphResult(30);
    const std::string firstTerminal = charts_GraphsCsvText(results.graphs());
    EXPECT_EQ(fs.file("/g/later.csv"), firstTerminal);

    // A new terminal: its first result is result 0 again, its block comes with a header line.
    results.clear();
    // terminalOpened follows the clear, so the new terminal's results are appended as a fresh
    // block: the file is expected to be the old content followed by the new terminal's full CSV
    // text, which starts with the "TIME [ ms ]" header line.
    files.terminalOpened();
    graphResult(50);
    EXPECT_EQ(fs.file("/g/later.csv"), firstTerminal + charts_GraphsCsvText(results.graphs()));
    EXPECT_EQ(charts_GraphsCsvText(results.graphs()).rfind("TIME [ ms ]", 0), 0u);
}

// The graph recovery gets the whole CSV of all results; its boxes differ in wording from the
// log's, and once the file heals it again equals the full CSV, missed results included.
TEST_F(Engine, FailedGraphAppendWritesTheRecoveryFileWithItsRealPath) {
    ui.answers = {"/locked/g.csv"};
    ASSERT_TRUE(files.axion_ToggleAutoSaveGraphsCSV(ui).on);
    graphResult(10);
    fs.fail("/locked/g.csv");
    graphResult(20);
    EXPECT_EQ(fs.file(kRecoveredGraphs), charts_GraphsCsvText(results.graphs()));
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Autosave error: Graph autosave failed. Graphs were saved to: " +
                                                      kRecoveredGraphs});
    EXPECT_FALSE(files.hasUnsavedResult());

    fs.fail(kRecoveredGraphs);
    graphResult(30);
    EXPECT_EQ(ui.boxes.back().text.bytes(),
              "Error autosaving graphs.\nAn attempt to save a copy to Axion installation directory also failed.\n" +
                  kRecoveredGraphs + ": No space left on device");
    EXPECT_TRUE(files.hasUnsavedResult());

    fs.heal("/locked/g.csv");
    graphResult(40);
    EXPECT_EQ(fs.file("/locked/g.csv"), charts_GraphsCsvText(results.graphs()));
}

// A manual save while autosave is on writes the chosen file only; the autosave file and the
// switch stay as they were.
TEST_F(Engine, ManualSaveWhileAutosaveIsOnLeavesTheAutosaveFileAlone) {
    // The two answers are used in order: the first by the log switch, the second by the graph
    // switch.
    ui.answers = {"/a/log.txt", "/a/g.csv"};
    ASSERT_TRUE(files.axion_ToggleAutoSaveStringPrint(ui).on);
    ASSERT_TRUE(files.axion_ToggleAutoSaveGraphsCSV(ui).on);
    logResult("OK  one\n", "c1");
    // No noteNewResult here, because logResult has already noted this result.
    results.addCurves(curve(10));
    files.axion_AutoSaveGraphsCSV(ui);
    const std::string autoLog = fs.file("/a/log.txt");
    const std::string autoGraphs = fs.file("/a/g.csv");

    // Each manual save takes one new answer and writes the whole current content to the chosen
    // file.
    ui.answers = {"/m/log.txt", "/m/g.csv"};
    EXPECT_TRUE(files.axion_SaveStringPrint(ui));
    EXPECT_EQ(files.axion_SaveChartsAsCsv(ui), charts_SaveOutcome::Written);
    EXPECT_EQ(fs.file("/m/log.txt"), charts_LogText(results.lines()));
    EXPECT_EQ(fs.file("/m/g.csv"), charts_GraphsCsvText(results.graphs()));
    EXPECT_EQ(fs.file("/a/log.txt"), autoLog);
    EXPECT_EQ(fs.file("/a/g.csv"), autoGraphs);
    EXPECT_EQ(files.logAutosave().path.bytes(), "/a/log.txt");
    EXPECT_EQ(files.graphsAutosave().path.bytes(), "/a/g.csv");
    EXPECT_EQ(ui.boxTexts(), (std::vector<std::string>{"OK: Results report file saved correctly.",
                                                       "OK: CSV file saved correctly."}));
    // The graph save's confirmation is parented to the graphs or terminal window.
    EXPECT_EQ(ui.boxes.back().parent, charts_BoxParent::GraphsOrTerminal);

    // The next result goes on to the autosave files only.
    logResult("OK  two\n", "c2");
    EXPECT_EQ(fs.file("/a/log.txt"), autoLog + "c2\n");
    // The manual file still holds only the first text line, the one present when it was saved.
    EXPECT_EQ(fs.file("/m/log.txt"), charts_LogText({std::span(results.text).first(1), results.csv}));
}

// Each case runs on a fresh Rig that starts with one noted result and then checks the flag and
// every box shown; only a log save that wrote the noted result clears the flag.
TEST_F(Engine, UnsavedFlagIsClearedOnlyByASaveThatWroteTheResults) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> act;
        bool unsavedAfter;
        std::vector<std::string> boxes;
    };
    const std::vector<Case> cases = {
        {"log save cancelled", [](Rig& e) { e.files.axion_SaveStringPrint(e.ui); }, true,
         {"Error: Unable to save report file!"}},
        {"log save to a full disk",
         [](Rig& e) {
             e.fs.fail("/full/log.txt");
             e.ui.answers = {"/full/log.txt"};
             EXPECT_FALSE(e.files.axion_SaveStringPrint(e.ui));
         },
         true, {"Error: Unable to save report file!\n/full/log.txt: No space left on device"}},
        {"graphs save without curves",
         [](Rig& e) { EXPECT_EQ(e.files.axion_SaveChartsAsCsv(e.ui), charts_SaveOutcome::NothingToWrite); }, true,
         {}},
        {"graphs save to a full disk",
         [](Rig& e) {
             e.results.addCurves(curve(10));
             e.fs.fail("/full/g.csv");
             e.ui.answers = {"/full/g.csv"};
             EXPECT_EQ(e.files.axion_SaveChartsAsCsv(e.ui), charts_SaveOutcome::Failed);
         },
         true, {"Error: Unable to save CSV file!\n/full/g.csv: No space left on device"}},
        {"graphs save cancelled",
         [](Rig& e) {
             e.results.addCurves(curve(10));
             // A cancelled graph save shows no box, unlike a cancelled log save.
             EXPECT_EQ(e.files.axion_SaveChartsAsCsv(e.ui), charts_SaveOutcome::Cancelled);
         },
         true, {}},
        {"a result arrives while the file is chosen",
         [](Rig& e) {
             e.ui.answers = {"/x/log.txt"};
             // The hook adds and notes a result while the dialog is open; the file holds only
             // "first", so the content comes from before the dialog and the late result stays
             // unsaved.
             e.ui.duringDialog = [&e] {
                 e.results.addLines("OK  late\n", "late");
                 e.files.noteNewResult();
             };
             EXPECT_TRUE(e.files.axion_SaveStringPrint(e.ui));
             EXPECT_EQ(e.fs.file("/x/log.txt"), PRINTSTRING_FILE_HEADER + "\nfirst\n");
         },
         true, {"OK: Results report file saved correctly."}},
        {"log saved",
         [](Rig& e) {
             e.ui.answers = {"/x/log.txt"};
             EXPECT_TRUE(e.files.axion_SaveStringPrint(e.ui));
         },
         false, {"OK: Results report file saved correctly."}},
    };
    // SCOPED_TRACE puts the case's name on any failure inside the loop body.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig e;
        e.results.addLines("OK  first\n", "first");
        e.files.noteNewResult();
        c.act(e);
        EXPECT_EQ(e.files.hasUnsavedResult(), c.unsavedAfter);
        EXPECT_EQ(e.ui.boxTexts(), c.boxes);
    }
}

TEST_F(Engine, StatisticsReportNeedsTwoResultsAndAFile) {
    axion_Statistics stats;
    stats.setChartLabel("TORQUE [cNm]");
    // Each result goes into both the result lists and the statistics, the statistics are
    // recomputed, and the result is noted as unsaved.
    auto add = [&](const char* torque) {
        const std::string l = std::string("OK Target: 100cNm ST: 1 T: ") + torque + "cNm A: 5deg\n";
        results.addLines(l, std::nullopt);
        stats.addResult(l, false);
        stats._terminal_update_statistics();
        files.noteNewResult();
    };
    add("99");
    ui.answers = {"/s/one.csv"};
    // With a single result the report is refused before any dialog is opened.
    EXPECT_FALSE(files.axion_SaveStatistics(ui, stats));   // one result: nothing at all
    EXPECT_TRUE(ui.dialogs.empty());
    ui.answers.clear();

    add("101");
    // The answers were cleared, so the dialog cancels; the generic box is shown and the results
    // stay unsaved.
    EXPECT_FALSE(files.axion_SaveStatistics(ui, stats));   // cancelled
    EXPECT_EQ(ui.boxTexts(), std::vector<std::string>{"Error: Unable to save report file!"});
    EXPECT_TRUE(files.hasUnsavedResult());

    ui.answers = {"/s/report.csv"};
    EXPECT_TRUE(files.axion_SaveStatistics(ui, stats));
    EXPECT_EQ(ui.dialogs.back(), "Save As|CSV (comma delimited)|.csv|.csv");
    EXPECT_EQ(fs.file("/s/report.csv"),
              charts_StatisticsReportText(stats.texts(), "5%", "TORQUE [cNm]", false, results.text));
    // For torques 99 and 101 the mean is 100, and the sample deviation is sqrt(((99-100)^2 +
    // (101-100)^2) / (2-1)) = sqrt(2), printed as 1.4142.
    EXPECT_NE(fs.file("/s/report.csv").find("Sample Standard Deviation,1.4142\n"), std::string::npos);
    EXPECT_EQ(ui.boxTexts().back(), "OK: Statistics report file saved correctly.");
    // The engine remembers the report's path after a successful save.
    EXPECT_EQ(files.statisticsFilePath().bytes(), "/s/report.csv");
    EXPECT_FALSE(files.hasUnsavedResult());
}

// The polling thread's autosaves and the GUI thread's saves of the same files never overlap.
TEST_F(Engine, PollingAndGuiThreadsNeverWriteAtOnce) {
    // Both threads write the same two paths; with 200 µs per write, unserialized writes would show
    // up as overlaps.
    ui.answers = {"/same/log.txt", "/same/g.csv"};
    ASSERT_TRUE(files.axion_ToggleAutoSaveStringPrint(ui).on);
    ASSERT_TRUE(files.axion_ToggleAutoSaveGraphsCSV(ui).on);
    fs.writeTime = std::chrono::microseconds(200);
    // The polling thread runs 60 rounds of log and graph autosaves while this thread runs 30
    // rounds of manual saves.
    std::thread polling([&] {
        for (int i = 0; i < 60; ++i) {
            logResult("OK  r\n", "r");
            results.addCurves(curve(i));
            files.axion_AutoSaveGraphsCSV(ui);
        }
    });
    for (int i = 0; i < 30; ++i) {
        // Answers are refilled every round because each save takes one.
        ui.answers = {"/same/log.txt", "/same/g.csv"};
        files.axion_SaveStringPrint(ui);
        files.axion_SaveChartsAsCsv(ui);
    }
    polling.join();
    EXPECT_EQ(fs.overlaps.load(), 0);
}

// A box shown for the polling thread waits for the GUI thread; the GUI thread must be able to
// save meanwhile, so the engine holds none of its locks while it shows a box.
TEST_F(Engine, BoxOfThePollingThreadDoesNotBlockAGuiSave) {
    // Only the autosave file fails, so the recovery works and a warning box titled
    // charts_TitleAutosaveError is shown on the polling thread.
    ui.answers = {"/gone/log.txt"};
    ASSERT_TRUE(files.axion_ToggleAutoSaveStringPrint(ui).on);
    fs.fail("/gone/log.txt");
    std::promise<void> boxShown;
    std::promise<void> guiSaved;
    auto guiDone = guiSaved.get_future().share();
    // The hook blocks the polling thread inside showBox until the GUI save has finished, or for at
    // most 5 s.
    ui.onBox = [&](const charts_Box& box) {
        if (box.title != charts_TitleAutosaveError) return;
        boxShown.set_value();
        guiDone.wait_for(std::chrono::seconds(5));   // the operator answers on the GUI thread
    };
    auto polling = std::async(std::launch::async, [&] { logResult("OK  one\n", "c1"); });
    boxShown.get_future().wait();
    ui.answers = {"/other/log.txt"};
    // If the engine kept a lock while showing the box, this save would not finish within the 3 s
    // the next line allows.
    auto gui = std::async(std::launch::async, [&] { return files.axion_SaveStringPrint(ui); });
    ASSERT_EQ(gui.wait_for(std::chrono::seconds(3)), std::future_status::ready) << "GUI save blocked by the box";
    EXPECT_TRUE(gui.get());
    // Releases the polling thread's box so logResult can return.
    guiSaved.set_value();
    polling.get();
}

// The real files: whole writes replace the file, appends add to it, failures name the file.
TEST(PosixFiles, WriteAppendAndFailures) {
    // Named by the process id, so parallel test processes use separate folders.
    const auto dir = std::filesystem::temp_directory_path() / ("axion-charts-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const axion::SysText path(dir / "log.txt");
    charts_PosixFileSystem fs;
    fs.writeWhole(path, "a long first content\n");
    // The second whole write is shorter than the first, so any leftover tail of the first would
    // show up in the content read back.
    fs.writeWhole(path, "one\n");
    fs.append(path, "two\n");
    std::ifstream in(path.path(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "one\ntwo\n");

    // The parent folder does not exist, so the append has to fail; its error text must begin with
    // the path and ": ".
    const axion::SysText missing(dir / "no-such-folder" / "log.txt");
    try {
        fs.append(missing, "x\n");
        ADD_FAILURE() << "append to a missing folder succeeded";
    } catch (const charts_FileError& e) {
        EXPECT_EQ(e.text().bytes().rfind(missing.bytes() + ": ", 0), 0u) << e.what();
    }
    std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// The files on the disk, through the real file system

// Results long enough that every file written from them is well over 1000 bytes.
struct DiskRig {
    // The engine's work folder is this scratch folder, so recovery files are written here and can
    // be checked.
    testsupport::Scratch dir;
    filetest::FaultyFileOps ops;
    // Built on ops so that single calls of the real file system can be made to fail.
    charts_PosixFileSystem fs{ops};
    FakeUi ui;
    FakeSource results;
    axion_ResultFiles files{fs, results, dir.path()};
    axion_Statistics stats;

    DiskRig() {
        stats.setChartLabel("TORQUE [cNm]");
        for (int i = 0; i < 20; ++i) addResult(i);
    }
    // Each result gets a text line whose serial and torque (95 to 104) vary with i % 10, a CSV
    // line, a statistics entry, and eight-sample curves offset by i, and is then noted as unsaved.
    void addResult(int i) {
        const std::string line = "OK  PR:1  M1  s/n: 00000000" + std::to_string(i % 10) +
                                 " Target: 100cNm ST: 1 T: " + std::to_string(95 + i % 10) + "cNm A: 5deg 01/02/26\n";
        results.addLines(line, ",OK,1,,M1," + std::to_string(i) + ",100,cNm,1.0,200");
        stats.addResult(line, false);
        stats._terminal_update_statistics();
        charts_ResultCurves c;
        for (int s = 0; s < 8; ++s) {
            c.times.push_back(3.0 * s);
            c.angles.push_back(s);
            c.ttTorques.push_back(s * 1.25 + i);
            c.taTorques.push_back(s * 1.25 + i);
        }
        results.addCurves(std::move(c));
        files.noteNewResult();
    }
    // Returns "<no box>" rather than indexing an empty list, so a missing box shows up as a
    // mismatch.
    std::string lastBox() { return ui.boxes.empty() ? "<no box>" : ui.boxTexts().back(); }
};

// Each kind of file the operator or the autosave writes whole: its target, how the save is made,
// what the file then holds, and the box a failure shows (followed by the failure's description).
struct FileKind {
    const char* name;
    std::string file;                              // in the rig's folder
    std::function<void(DiskRig&)> prepare;         // before the failure
    std::function<void(DiskRig&)> save;
    std::function<std::string(DiskRig&)> written;  // the file after a save that worked
    // The text that comes before "target: reason" in the failure's box.
    std::string failureBox;
};

// The autosave file's folder goes away (a stick pulled out), so the autosave's append fails and
// the recovery file is written.
void autosaveOntoAStickPulledOut(DiskRig& r, bool graphs) {
    std::filesystem::create_directory(r.dir.path() / "usb");
    r.ui.answers = {r.dir / (graphs ? "usb/auto.csv" : "usb/auto.txt")};
    ASSERT_TRUE((graphs ? r.files.axion_ToggleAutoSaveGraphsCSV(r.ui) : r.files.axion_ToggleAutoSaveStringPrint(r.ui)).on);
    std::filesystem::remove_all(r.dir.path() / "usb");
    r.ui.boxes.clear();
}

// Seven kinds: five written by a manual save or a switch-on, and two recovery files written after
// a failed autosave, where each save adds a 21st result and runs the autosave.
std::vector<FileKind> fileKinds() {
    return {
        {"log", "log.txt", nullptr,
         [](DiskRig& r) {
             r.ui.answers = {r.dir / "log.txt"};
             r.files.axion_SaveStringPrint(r.ui);
         },
         [](DiskRig& r) { return charts_LogText(r.results.lines()); }, "Error: Unable to save report file!\n"},
        {"log switch", "log.txt", nullptr,
         [](DiskRig& r) {
             r.ui.answers = {r.dir / "log.txt"};
             r.files.axion_ToggleAutoSaveStringPrint(r.ui);
         },
         [](DiskRig& r) { return charts_LogText(r.results.lines()); }, "Error: Unable to save report file!\n"},
        {"graphs", "graphs.csv", nullptr,
         [](DiskRig& r) {
             r.ui.answers = {r.dir / "graphs.csv"};
             r.files.axion_SaveChartsAsCsv(r.ui);
         },
         [](DiskRig& r) { return charts_GraphsCsvText(r.results.graphs()); }, "Error: Unable to save CSV file!\n"},
        {"graphs switch", "graphs.csv", nullptr,
         [](DiskRig& r) {
             r.ui.answers = {r.dir / "graphs.csv"};
             r.files.axion_ToggleAutoSaveGraphsCSV(r.ui);
         },
         [](DiskRig& r) { return charts_GraphsCsvText(r.results.graphs()); }, "Autosave toggle failed: "},
        {"statistics", "stats.csv", nullptr,
         [](DiskRig& r) {
             r.ui.answers = {r.dir / "stats.csv"};
             r.files.axion_SaveStatistics(r.ui, r.stats);
         },
         [](DiskRig& r) {
             return charts_StatisticsReportText(r.stats.texts(), "5%", "TORQUE [cNm]", false, r.results.text);
         },
         "Error: Unable to save report file!\n"},
        {"log recovery", charts_RecoveredLogName, [](DiskRig& r) { autosaveOntoAStickPulledOut(r, false); },
         [](DiskRig& r) {
             r.addResult(20);
             r.files.axion_AutoSaveStringPrint(r.ui);
         },
         [](DiskRig& r) { return charts_LogEntries(r.results.lines(), charts_LogForm::Text); },
         std::string("Autosave error: ") + charts_TextLogRecoveryFailed},
        {"graphs recovery", charts_RecoveredGraphsName, [](DiskRig& r) { autosaveOntoAStickPulledOut(r, true); },
         [](DiskRig& r) {
             r.addResult(20);
             r.files.axion_AutoSaveGraphsCSV(r.ui);
         },
         [](DiskRig& r) { return charts_GraphsCsvText(r.results.graphs()); },
         std::string("Autosave error: ") + charts_TextGraphsRecoveryFailed},
    };
}

// Placed at each target before the save, so the effect of a failure can be compared byte for byte.
const std::string kEarlier = "an earlier file,\nkept byte for byte\n";

// A write that fails part-way leaves every kind of file as it was, with its mode, and says so in
// the box: a real write that stops (the file may not grow beyond 1000 bytes), and each step of
// the save failing in turn.
TEST(ResultFilesOnDisk, AWriteThatFailsPartWayLeavesTheEarlierFile) {
    const std::vector<std::optional<filetest::Fault>> faults = {
        std::nullopt,                             // the size limit
        filetest::Fault{"open", 1, EROFS},        // a read-only folder
        filetest::Fault{"write", 1, ENOSPC, 100}, // a full disk after part of the bytes
        filetest::Fault{"fsync", 1, EIO},
        filetest::Fault{"close", 1, EDQUOT},
        filetest::Fault{"rename", 1, EACCES},
    };
    for (const FileKind& kind : fileKinds()) {
        for (const auto& fault : faults) {
            // Names the kind and the failing call, or "size limit", on any failure.
            SCOPED_TRACE(std::string(kind.name) + " " + (fault ? fault->call : "size limit"));
            DiskRig r;
            const std::string target = r.dir / kind.file;
            filetest::makeFile(target, kEarlier, 0640);
            if (kind.prepare) kind.prepare(r);
            // The listing is taken after prepare, so any file left behind by the failed save would
            // show as a difference.
            const auto before = r.dir.entries();
            if (fault) {
                r.ops.fault = fault;
                // Aims the fault at the kind's own file.
                r.ops.fault->where = kind.file;
                kind.save(r);
            } else {
                // The limit lasts only for this save; the expected reason is EFBIG's text.
                filetest::FileSizeLimit limit(1000);
                kind.save(r);
            }
            EXPECT_EQ(filetest::contentOf(target), kEarlier);
            EXPECT_EQ(filetest::modeOf(target), 0640u);
            EXPECT_EQ(r.dir.entries(), before);
            // For example, a full disk while writing log.txt is expected to show "Error: Unable to
            // save report file!\n" followed by the target, ": " and strerror(ENOSPC).
            EXPECT_EQ(r.lastBox(), kind.failureBox + target + ": " + std::strerror(fault ? fault->err : EFBIG));
        }
    }
}

// Saves onto a named pipe or a folder are refused with a box naming it; a symbolic link is followed
// and its target replaced, keeping its mode, and the link stays.
TEST(ResultFilesOnDisk, OnlyPlainFilesAreReplacedAndLinksAreFollowed) {
    // Three cases per kind, each on a fresh rig: a named pipe, a folder, and a symbolic link at
    // the target's path.
    for (const FileKind& kind : fileKinds()) {
        SCOPED_TRACE(kind.name);
        {
            DiskRig r;
            const std::string target = r.dir / kind.file;
            ASSERT_EQ(::mkfifo(target.c_str(), 0640), 0);
            if (kind.prepare) kind.prepare(r);
            kind.save(r);   // and does not hang on the pipe
            EXPECT_EQ(r.lastBox(), kind.failureBox + target +
                                       ": this is a named pipe, not a plain file; it was left as it is");
            struct stat st {};
            // lstat, not stat, so the check looks at the path itself rather than at anything it
            // would resolve to.
            EXPECT_TRUE(::lstat(target.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        }
        {
            DiskRig r;
            const std::string target = r.dir / kind.file;
            std::filesystem::create_directory(target);
            filetest::makeFile(target + "/inside", kEarlier);
            if (kind.prepare) kind.prepare(r);
            kind.save(r);
            EXPECT_EQ(r.lastBox(), kind.failureBox + target + ": this is a folder, not a plain file; it was left as it is");
            EXPECT_EQ(filetest::contentOf(target + "/inside"), kEarlier);
        }
        {
            DiskRig r;
            const std::string target = r.dir / kind.file;
            std::filesystem::create_directory(r.dir.path() / "real");
            filetest::makeFile(r.dir / "real/file", kEarlier, 0604);
            // The relative link target is resolved from the link's folder, so it points at
            // real/file.
            std::filesystem::create_symlink("real/file", target);
            if (kind.prepare) kind.prepare(r);
            kind.save(r);
            EXPECT_TRUE(filetest::isLink(target));
            // The link's target is replaced with what a successful save writes, and keeps its mode
            // 0604.
            EXPECT_EQ(filetest::contentOf(r.dir / "real/file"), kind.written(r));
            EXPECT_EQ(filetest::modeOf(r.dir / "real/file"), 0604u);
            // The first entry listed in the real folder is still the file itself.
            EXPECT_EQ(std::filesystem::directory_iterator(r.dir.path() / "real")->path().filename(), "file");
            // Confirmation or warning boxes may appear; an error box may not.
            for (const auto& b : r.ui.boxes) EXPECT_NE(b.icon, charts_BoxIcon::Error) << b.text.bytes();
        }
    }
}

// An autosave append that fails part-way cuts its partial entry off: the autosave file is as it
// was, byte for byte, and the recovery file holds the results.
TEST(ResultFilesOnDisk, AnAutosaveAppendThatFailsPartWayLeavesTheFileAsItWas) {
    // Run once for the log autosave and once for the graph autosave.
    for (const bool graphs : {false, true}) {
        SCOPED_TRACE(graphs ? "graphs" : "log");
        DiskRig r;
        const std::string autosave = r.dir / (graphs ? "auto.csv" : "auto.txt");
        r.ui.answers = {autosave};
        ASSERT_TRUE((graphs ? r.files.axion_ToggleAutoSaveGraphsCSV(r.ui) : r.files.axion_ToggleAutoSaveStringPrint(r.ui)).on);
        // A file grown long across earlier terminals, close to the size it may reach.
        std::ofstream(autosave, std::ios::app) << std::string(3000, '#') << "\n";
        const std::string before = filetest::contentOf(autosave);
        r.ui.boxes.clear();
        {
            filetest::FileSizeLimit limit(before.size() + 10);   // the next entry stops after 10 bytes
            r.addResult(20);
            graphs ? r.files.axion_AutoSaveGraphsCSV(r.ui) : r.files.axion_AutoSaveStringPrint(r.ui);
        }
        // The file is identical to before, so the partial entry was cut off.
        EXPECT_EQ(filetest::contentOf(autosave), before);
        const std::string recovered = (graphs ? r.files.recoveredGraphsPath() : r.files.recoveredLogPath()).bytes();
        EXPECT_EQ(r.lastBox(), std::string("Autosave error: ") +
                                   (graphs ? charts_TextGraphsRecovered : charts_TextLogRecovered) + recovered);
        // The recovery file holds all 21 results: for the log in text form, for the graphs as the
        // full CSV.
        EXPECT_EQ(filetest::contentOf(recovered), graphs ? charts_GraphsCsvText(r.results.graphs())
                                                         : charts_LogEntries(r.results.lines(), charts_LogForm::Text));
    }
}

} // namespace
