/*
 * Tests the terminal popup by itself. axion_TerminalPopup is driven through an axion_TerminalHooks
 * set whose lambdas read and count fixture fields, so a test sets fields, calls rebuild() for a
 * popup with those hooks, and then opens, closes or feeds the window. The startPolling hook keeps
 * the axion_TerminalView and the end callback in FakeJob. Tests then call that view from other
 * threads, as the poller does, and pump the GUI loop so the posted updates land before they read
 * Tk widget options. Calling the kept end callback completes any close that waits on the job. Some
 * tests switch the dialog service off and answer real boxes with real clicks.
 */
#include "app/terminal/terminal_popup.hpp"

#include "app/monitor/io_tables.hpp"
#include "app/monitor/result_lines.hpp"
#include "link/interface_link.hpp"
#include "toolkit/tk/test_hooks.hpp"
#include "support/gui_fixture.hpp"
#include "support/real_click.hpp"
#include "support/window_manager.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A stand-in for the polling job: it keeps the view it was given and ends when told to.
struct FakeJob {
    // Set by startPolling. Tests drive the window through the same view the popup gave its job,
    // including after the window is gone.
    std::shared_ptr<axion_TerminalView> view;
    // The callback the popup passed to startPolling. Calling it reports the job's end, which lets
    // a pending close remove the window and a later open start another job.
    std::function<void()> ended;
    int starts = 0;
    // Counts requestStop calls. Tests compare it with exact numbers to show that each close asked
    // for a stop once and no more.
    std::atomic<int> stopRequests{0};
    // When set, startPolling counts the start and then throws, so the window is built but no job
    // runs. view and ended keep whatever an earlier start left.
    bool failToStart = false;

    // The job's own end, reported from its thread as a real one would.
    void endFromThread() {
        // The thread gets its own copy of the callable, and join makes the call finish before this
        // returns. Any GUI work it posts still needs a pump.
        auto done = ended;
        std::thread([done] { done(); }).join();
    }
};

// Hook lambdas read the fields below each time they are called, so a changed flag such as unsaved
// or closeChartsFails takes effect on the next call. A changed hook lambda needs rebuild() to
// reach a popup.
class Terminal : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Feeds the open guards, which check connection first and then the readiness of the
        // selected interface only.
        hooks.controllerConnected = [this] { return connected; };
        hooks.selectedInterface = [this] { return selected; };
        hooks.serialPortReady = [this] { return serialReady; };
        hooks.socketReady = [this] { return socketReady; };
        hooks.resetTerminalState = [this] { ++resets; };
        // windowAtStart is taken before any throw, so even a failing start shows whether the
        // window already existed when the job was started.
        hooks.startPolling = [this](std::shared_ptr<axion_TerminalView> v, std::function<void()> ended) {
            ++job.starts;
            windowAtStart = tk::exists(axion_TERMINAL_PATH);
            if (job.failToStart) throw std::runtime_error("no thread");
            job.view = std::move(v);
            job.ended = std::move(ended);
        };
        hooks.requestStop = [this] { ++job.stopRequests; };
        hooks.hasUnsavedResult = [this] { return unsaved; };
        // The attempt is counted before the throw, so a failed close still shows one charts close.
        hooks.closeCharts = [this] {
            ++chartsClosed;
            if (closeChartsFails) throw std::runtime_error("graphs window");
        };
        // remote is shared with the popup, so tests read held() and stopLatched() directly and
        // toggle the latch with axion_StopMotorCB.
        hooks.remoteButtons = remote;
        // Every test starts with a popup holding the default hooks above. Tests that add hooks
        // call rebuild() again.
        rebuild();
    }
    void TearDown() override {
        // The popup and its window go first, while the base fixture's GUI is still up.
        popup.reset();
        GuiTest::TearDown();
    }

    // A terminal object with the hooks as they are now.
    void rebuild() {
        // Parented to the main window ".".
        popup = std::make_unique<axion_TerminalPopup>(".");
        popup->setHooks(hooks);
    }

    axion_TerminalWindow& opened() {
        // The pump lets work posted during open run before the window is looked up.
        popup->open();
        gui::pump();
        auto* w = popup->window();
        // Throws rather than using ASSERT, because gtest's fatal assertions only work in functions
        // returning void.
        if (!w) throw std::runtime_error("the terminal did not open");
        return *w;
    }

    // Runs `body` on a thread of its own, as the polling thread would, while this (the GUI)
    // thread keeps the event loop turning, so a box it raises can be answered.
    static void fromPollingThread(const std::function<void()>& body) {
        // The thread body gets up to 10 s while this thread serves events, so a box the body
        // raises can be shown and answered.
        std::atomic<bool> done{false};
        std::thread t([&] {
            body();
            done = true;
        });
        const bool finished = gui::pump_until([&] { return done.load(); }, 10s);
        // The join comes before ASSERT_TRUE, so a failed wait never returns with the thread still
        // running.
        t.join();
        gui::pump();
        ASSERT_TRUE(finished);
    }

    static std::string cget(const std::string& w, const char* option) { return tk::call({w, "cget", option}); }
    static bool exists() { return tk::exists(axion_TERMINAL_PATH); }
    static std::string logText(const axion_TerminalWindow& w) {
        // "end-1c" leaves out the newline a Tk text always keeps at its end, so an empty log reads
        // "".
        return tk::call({w.axion_TerminalText, "get", "1.0", "end-1c"});
    }
    static std::map<std::string, std::string> gridInfo(const std::string& w) {
        std::map<std::string, std::string> out;
        auto items = tk::eval({"grid", "info", w}).list();
        // grid info returns a flat option/value list. Items are paired, and "i + 1 < size" drops a
        // trailing odd item.
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
        return out;
    }

    axion_TerminalHooks hooks;
    std::unique_ptr<axion_TerminalPopup> popup;
    // Created once per fixture, so a latch set before opened() is the state the new window is
    // built from.
    std::shared_ptr<axion_RemoteButtons> remote = std::make_shared<axion_RemoteButtons>();
    FakeJob job;
    bool connected = true;
    int selected = interface_ETHERNET;
    bool serialReady = true, socketReady = true;
    bool unsaved = false;
    bool closeChartsFails = false;
    int resets = 0, chartsClosed = 0;
    bool windowAtStart = false;
};

// Also checks that the reset hook and the job start ran once each, and that the window existed
// when the job started.
TEST_F(Terminal, OpensWithEmptyStatisticsFivePercentGreyLampsAndItsJobStartedLast) {
    auto& w = opened();
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(job.starts, 1);
    EXPECT_TRUE(windowAtStart);
    EXPECT_EQ(tk::call({"wm", "title", w.terminalPopup}), "Terminal");
    EXPECT_EQ(tk::call({"wm", "maxsize", w.terminalPopup}), "1200 850");
    EXPECT_EQ(tk::call({"wm", "minsize", w.terminalPopup}), "1200 400");
    // Only the size part is compared, since the position part depends on placement.
    EXPECT_EQ(tk::call({"wm", "geometry", w.terminalPopup}).substr(0, 8), "1200x850");
    // No grab is active, so the terminal is not modal.
    EXPECT_EQ(tk::call({"grab", "current"}), "");

    EXPECT_EQ(w.statistics.N->get(), "0");
    EXPECT_EQ(w.statistics.SL->get(), "5%");
    EXPECT_EQ(tk::call({w.statisticsCombobox, "get"}), "5%");
    for (const auto& v : {w.statistics.USL, w.statistics.LSL, w.statistics.Cmk, w.statistics.targetTorque_for_label,
                          w.statistics.avg, w.statistics.stdev, w.statistics.min, w.statistics.max,
                          w.statistics.spread, w.statistics.Cm})
        EXPECT_EQ(v->get(), "N/A");
    EXPECT_EQ(w.axion_connectionError_label_updVar->get(), "");
    EXPECT_EQ(logText(w), "");
    // The log is read-only to the operator. Lines reach it only through the view.
    EXPECT_EQ(cget(w.axion_TerminalText, "-state"), "disabled");

    // Save buttons grey and inert until the first result; switches off with silent tooltips.
    for (const auto& b : {w.axion_BtnSavePrintString, w.axion_BtnSaveGraphs, w.axion_BtnSaveStatistics}) {
        // Before any result the save buttons have no -command, so clicks on them run nothing.
        EXPECT_EQ(cget(b, "-background"), brenloGrey) << b;
        EXPECT_EQ(cget(b, "-command"), "") << b;
    }
    // Autosave state comes from the autoSave*State hooks, left unset here, so both switches show
    // off.
    EXPECT_EQ(cget(w.axion_BtnToggleAutoSaveStringPrint, "-image"), "axion_ToggleImage_Off");
    EXPECT_FALSE(w.axion_BtnToggleAutoSaveStringPrint_tooltip->enabled);
    EXPECT_FALSE(w.axion_BtnToggleAutoSaveGraphsCSV_tooltip->enabled);
    EXPECT_TRUE(w.axion_BtnSavePrintString_tooltip->enabled);

    // 20 inputs in two rows of ten; 21 outputs, ten then eleven; all grey with their table text.
    ASSERT_EQ(w.axion_DiscreteInArrayWdgs.size(), 20u);
    ASSERT_EQ(w.axion_CoilsArrayWdgs.size(), 21u);
    // Inputs fill ten per row, so index 19 sits at row 1, column 9.
    EXPECT_EQ(gridInfo(w.axion_DiscreteInArrayWdgs[19])["-row"], "1");
    EXPECT_EQ(gridInfo(w.axion_DiscreteInArrayWdgs[19])["-column"], "9");
    // Outputs go ten then eleven: index 9 is the last of row 0, and index 20 is at row 1, column
    // 10.
    EXPECT_EQ(gridInfo(w.axion_CoilsArrayWdgs[9])["-row"], "0");
    EXPECT_EQ(gridInfo(w.axion_CoilsArrayWdgs[20])["-row"], "1");
    EXPECT_EQ(gridInfo(w.axion_CoilsArrayWdgs[20])["-column"], "10");
    EXPECT_EQ(cget(w.axion_CoilsArrayWdgs[3], "-text"), "NOK");
    // Lamps start with Tk's "grey", which differs from the brenloGrey that a later lamp update
    // sets.
    for (const auto& lamp : w.axion_CoilsArrayWdgs) EXPECT_EQ(cget(lamp, "-background"), "grey");

    // LEVER, REVERSE, STOP down the first column, ESC, OK, RESET down the second.
    ASSERT_EQ(w.axion_RemoteCtrlsWdgs.size(), 6u);
    // Index 2 (STOP) ends the first column at row 2. Index 3 (ESC) starts the second column at row
    // 0.
    EXPECT_EQ(gridInfo(w.axion_RemoteCtrlsWdgs[2])["-column"], "0");
    EXPECT_EQ(gridInfo(w.axion_RemoteCtrlsWdgs[2])["-row"], "2");
    EXPECT_EQ(gridInfo(w.axion_RemoteCtrlsWdgs[3])["-column"], "1");
    EXPECT_EQ(gridInfo(w.axion_RemoteCtrlsWdgs[3])["-row"], "0");
    EXPECT_EQ(cget(w.axion_RemoteCtrlsWdgs[5], "-text"), "RESET");
    EXPECT_TRUE(caught().empty());
}

TEST_F(Terminal, AWindowLowerThanItsContentScrollsAndTheRowsFillItsWidth) {
    auto& w = opened();
    // At the minimum height of 400 the rows no longer fit, so the canvas must scroll.
    tk::call({"wm", "geometry", w.terminalPopup, "1200x400"});
    tk::update();
    const auto region = tk::eval({w.canvas, "cget", "-scrollregion"}).list();
    ASSERT_EQ(region.size(), 4u);
    // The scroll region is "x1 y1 x2 y2". A bottom below 400 shows the content is taller than the
    // window.
    EXPECT_GT(std::stoi(region[3]), 400);
    // Moving to the end must change the top fraction, which proves the canvas really scrolls.
    tk::call({w.canvas, "yview", "moveto", 1.0});
    EXPECT_NE(tk::eval({w.canvas, "yview"}).list().at(0), "0.0");
    // Nothing reaches past the fixed width.
    EXPECT_LE(std::stoi(tk::call({"winfo", "reqwidth", w.innerFrame})),
              std::stoi(tk::call({"winfo", "width", w.canvas})));
}

// Run bare and under a window manager (see CMakeLists.txt): the window stands 20 pixels right of
// and below the main window, frame to frame, and its rows reach the scroll bar whatever the
// figures shown make them ask for.
TEST_F(Terminal, OpensBesideTheMainWindowsFrameWithItsRowsFillingTheBody) {
    // The main window's frame corner is placed at 100,80, so the terminal's frame is expected at
    // 120,100.
    ASSERT_TRUE(testsupport::show_main_window("300x200+100+80"));
    ASSERT_EQ(tk::frame_corner("."), (std::pair{100, 80}));

    auto& w = opened();
    ASSERT_TRUE(gui::pump_until([&] { return tk::call({"winfo", "ismapped", w.terminalPopup}) == "1"; }, 5s));
    tk::update();
    EXPECT_EQ(tk::frame_corner(w.terminalPopup), (std::pair{120, 100}));

    // Each row ends 5 pixels (its pad) short of the canvas's right edge, next to the scroll bar.
    auto rightEdge = [](const std::string& x) {
        // Right edge in screen pixels: the root x plus the width.
        return std::stoi(tk::call({"winfo", "rootx", x})) + std::stoi(tk::call({"winfo", "width", x}));
    };
    auto expectRowsFill = [&](const char* when) {
        tk::update();
        const int edge = rightEdge(w.canvas);
        // The canvas ends exactly where the scroll bar begins.
        EXPECT_EQ(edge, std::stoi(tk::call({"winfo", "rootx", w.scrollbar}))) << when;
        for (const std::string& row : {w.axion_TerminalText, w.innerFrame + ".saveFrame", w.innerFrame + ".statsFrame"})
            EXPECT_EQ(rightEdge(row), edge - 5) << row << " " << when;
    };
    expectRowsFill("at opening");
    axion_StatisticsTexts wide;
    // Figures wide enough to raise the rows' requested width. The rows must still end at the same
    // edge.
    wide.targetTorque = wide.USL = wide.LSL = wide.avg = wide.min = wide.max = wide.spread = "1234.56 lbf.in";
    wide.N = "100000";
    wide.stdev = wide.Cm = wide.Cmk = "12.3456";
    w.showStatistics(wide);
    expectRowsFill("with wide figures");
}

// The wheel over any part of the window scrolls its rows, as X11 sends it (buttons 4 and 5) and
// as other systems do (<MouseWheel> with its delta), by the same step wherever it turns. The
// widgets with a wheel of their own keep it: the scroll bar (which scrolls the same rows) and the
// log, while its lines have further to go.
TEST_F(Terminal, TheWheelScrollsTheRowsOverEveryPartOfTheWindow) {
    auto& w = opened();
    tk::call({"wm", "geometry", w.terminalPopup, "1200x400"});
    tk::update();
    auto top = [&] { return tk::eval({w.canvas, "yview"}).list().at(0); };
    // X11 sends the wheel as buttons 4 (up) and 5 (down). Other systems send <MouseWheel>, where a
    // delta of -120 is one step down.
    auto wheel = [](const std::string& over, bool down, bool x11) {
        if (x11) {
            const int button = down ? 5 : 4;
            tk::call({"event", "generate", over, "<ButtonPress-" + std::to_string(button) + ">", "-x", 2, "-y", 2});
            release(over, 2, 2, button);
        } else {
            tk::call({"event", "generate", over, "<MouseWheel>", "-delta", down ? -120 : 120});
        }
        tk::update();
    };
    const std::string stats = w.innerFrame + ".statsFrame";
    // Covers the canvas, its inner frame, the log, a button, a lamp, a remote button, a statistics
    // label, its frame and the scroll bar.
    const std::string overs[] = {w.canvas,      w.innerFrame,        w.axion_TerminalText,   w.axion_BtnSavePrintString,
                                 w.axion_CoilsArrayWdgs[4], w.axion_RemoteCtrlsWdgs[1], stats + ".s3", stats,
                                 w.scrollbar};
    // The first widget tried fixes the step for each kind of event. Every later widget must leave
    // the rows at the same place.
    std::map<bool, std::string> oneTurn;   // where one turn down leaves the rows, per kind of event
    for (const std::string& over : overs) {
        for (const bool x11 : {true, false}) {
            const std::string how = over + (x11 ? " (buttons 4 and 5)" : " (<MouseWheel>)");
            // Each widget starts from the top, so one turn down must give the same fraction each
            // time.
            tk::call({w.canvas, "yview", "moveto", 0});
            wheel(over, true, x11);
            if (!oneTurn.count(x11)) oneTurn[x11] = top();
            EXPECT_NE(top(), "0.0") << how;
            EXPECT_EQ(top(), oneTurn[x11]) << how;
            wheel(over, false, x11);
            EXPECT_EQ(top(), "0.0") << how;
        }
    }
    // Turned on, it reaches the statistics at the end of the rows.
    for (int k = 0; k < 20; ++k) wheel(w.axion_CoilsArrayWdgs[4], true, true);
    EXPECT_EQ(tk::eval({w.canvas, "yview"}).list().at(1), "1.0");

    // A log longer than its box scrolls first; at its end the wheel scrolls the rows again.
    for (int k = 0; k < 60; ++k) w.appendLogLine(std::to_string(k) + ") line\n", "ok");
    tk::call({w.canvas, "yview", "moveto", 0});
    tk::call({w.axion_TerminalText, "yview", "moveto", 0});
    tk::update();
    // The log takes the turn, and the rows stay at 0.0.
    wheel(w.axion_TerminalText, true, true);
    EXPECT_NE(tk::eval({w.axion_TerminalText, "yview"}).list().at(0), "0.0");
    EXPECT_EQ(top(), "0.0");
    // With the log at its end, the next turn goes to the rows by the usual one-step amount.
    tk::call({w.axion_TerminalText, "see", "end"});
    tk::update();
    wheel(w.axion_TerminalText, true, true);
    EXPECT_EQ(top(), oneTurn[true]);
    EXPECT_TRUE(caught().empty());
}

TEST_F(Terminal, GuardsShowTheirBoxOverTheMainWindowAndBuildNothing) {
    struct Case {
        bool connected;
        int selected;
        bool serialReady, socketReady;
        const char* title;  // nullptr: the window opens
        const char* text;
    };
    // Guards in order. No controller wins. A serial port is checked only with USB serial selected,
    // and the socket only with Ethernet selected. In the last three cases the unready link is not
    // the selected one (or none is selected, 0), so the window opens.
    const Case cases[] = {
        {false, interface_ETHERNET, true, true, "Comunication Error",
         "No controller connected.\nClick 'Scan Now' to connect."},
        {true, interface_USB_SERIAL, false, true, "Error",
         "Serial port not ready.\nPlease select Usb Serial Interface and press Scan Now."},
        {true, interface_ETHERNET, true, false, "Error",
         "Ethernet Comunication not ready.\nPlease select Ethernet Interface and press Scan Now."},
        {true, interface_USB_SERIAL, true, false, nullptr, nullptr},
        {true, interface_ETHERNET, false, true, nullptr, nullptr},
        {true, 0, false, false, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        connected = c.connected;
        selected = c.selected;
        serialReady = c.serialReady;
        socketReady = c.socketReady;
        boxes->clear();
        resets = 0;
        job.starts = 0;
        // A fresh popup per case, so no window from an earlier case is raised instead of built.
        rebuild();
        popup->open();
        gui::pump();
        SCOPED_TRACE(c.title ? c.text : "opens");
        EXPECT_EQ(resets, 1);  // the reset comes before the guards
        if (c.title) {
            ASSERT_EQ(boxes->shown().size(), 1u);
            EXPECT_EQ(boxes->shown()[0].kind, "error");
            EXPECT_EQ(boxes->shown()[0].title, c.title);
            EXPECT_EQ(boxes->shown()[0].text, c.text);
            // An empty parent means the box stands over the main window, since no terminal exists
            // yet.
            EXPECT_EQ(boxes->shown()[0].parent, "");
            EXPECT_FALSE(exists());
            EXPECT_EQ(job.starts, 0);
        } else {
            EXPECT_TRUE(boxes->shown().empty());
            EXPECT_TRUE(exists());
            EXPECT_EQ(job.starts, 1);
        }
        // Removes the case's window before the next case opens.
        popup.reset();
        gui::pump();
    }
}

TEST_F(Terminal, LinesFromThePollingThreadArriveInOrderWithTheirTagsAsPlainText) {
    auto& w = opened();
    // Tcl specials, a stray backslash and unbalanced braces must appear exactly as sent.
    const std::string hostile = "2) [exit] $argv {unbalanced \\\n";
    // Appends come from another thread. They are posted to the loop and only show after the pump.
    std::thread([&] {
        job.view->appendLogLine("1) OK line\n", "ok");
        job.view->appendLogLine(hostile, "nok");
    }).join();
    gui::pump();
    EXPECT_EQ(logText(w), "1) OK line\n" + hostile);
    // Each line's tag spans the whole line with its newline, from n.0 to (n+1).0.
    EXPECT_EQ(tk::call({w.axion_TerminalText, "tag", "ranges", "ok"}), "1.0 2.0");
    EXPECT_EQ(tk::call({w.axion_TerminalText, "tag", "ranges", "nok"}), "2.0 3.0");
    // The view re-disables the text after inserting, so the operator still cannot type into it.
    EXPECT_EQ(cget(w.axion_TerminalText, "-state"), "disabled");
    EXPECT_EQ(tk::call({w.axion_TerminalText, "tag", "cget", "nok", "-foreground"}), brenloRed);
    EXPECT_EQ(tk::call({w.axion_TerminalText, "tag", "cget", "ok", "-foreground"}), brenloDarkGreen);
    EXPECT_TRUE(caught().empty());
}

// The log's columns stand where they stood in lines 1 to 9 whatever the number in front; a
// bar code of another length only moves what follows it. Measured on the screen, wrapped lines
// included.
TEST_F(Terminal, LogColumnsStayInPlaceFromLineTenOn) {
    auto& w = opened();
    // Pads the record to 250 bytes with zeros and formats it with buildPrintStrings, as a
    // controller reading would be.
    auto record = [](const std::string& barcode) {
        const std::string text = barcode + ",OK,12,Desc,M1,SN9,100,cNm,0.80,400,2,3,B,1,4,98.5,99,0,0,0,30,0,0,0,0,0,"
                                           "0,cNm,deg,rpm,s,05/03/2024 14:02:07,note";
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.resize(250, 0);
        return buildPrintStrings(bytes).resultStringTXT;
    };
    const int lines = 12;
    std::thread([&] {
        for (int n = 1; n <= lines; ++n) job.view->appendLogLine(axion_logLine(n, record("BC77")), "ok");
    }).join();
    gui::pump();
    tk::update();
    // Where each line's result verdict and date begin, in pixels from the log's left edge.
    auto columnsOf = [&](int line, const char* word) {
        // The search stays within the line. "see" brings the match on screen so that bbox returns
        // its box.
        const std::string at =
            tk::call({w.axion_TerminalText, "search", word, std::to_string(line) + ".0", std::to_string(line) + ".end"});
        EXPECT_FALSE(at.empty()) << word << " in line " << line;
        tk::call({w.axion_TerminalText, "see", at});
        const auto box = tk::eval({w.axion_TerminalText, "bbox", at}).list();
        // -1 marks a match that was not found or not on screen, which then fails the comparison.
        return box.empty() ? -1 : std::stoi(box[0]);
    };
    for (const char* word : {"BC:", "PR:", "s/n:", "T:", "05/03/2024"}) {
        const int first = columnsOf(1, word);
        for (int n = 2; n <= lines; ++n) EXPECT_EQ(columnsOf(n, word), first) << word << " in line " << n;
    }
}

TEST_F(Terminal, LampsAndStopFollowWhatTheViewIsGiven) {
    auto& w = opened();
    // 0x05 sets bits 0 and 2, so lamps 0 and 2 turn green and lamp 1 turns brenloGrey. Lamps 8 and
    // up are not in the reading.
    const std::vector<std::uint8_t> inputs{0x05};  // covers lamps 0 to 7 only
    // 0x10 in the third byte is bit 4 of bits 16 to 23, so lamp 20 turns green and lamp 19 grey.
    const std::vector<std::uint8_t> coils{0x00, 0x00, 0x10};
    std::thread([&] {
        job.view->setLamps(axion_LampBank::Inputs, axion_lampColours(axion_InputsGraphic, inputs));
        job.view->setLamps(axion_LampBank::Coils, axion_lampColours(axion_CoilsGraphic, coils));
    }).join();
    gui::pump();
    EXPECT_EQ(cget(w.axion_DiscreteInArrayWdgs[0], "-background"), brenloGreen);
    EXPECT_EQ(cget(w.axion_DiscreteInArrayWdgs[1], "-background"), brenloGrey);
    EXPECT_EQ(cget(w.axion_DiscreteInArrayWdgs[2], "-background"), brenloGreen);
    EXPECT_EQ(cget(w.axion_DiscreteInArrayWdgs[12], "-background"), "grey");  // beyond the reading: unchanged
    EXPECT_EQ(cget(w.axion_CoilsArrayWdgs[20], "-background"), brenloGreen);
    EXPECT_EQ(cget(w.axion_CoilsArrayWdgs[19], "-background"), brenloGrey);

    // The STOP colour follows the latch as it stands when the update runs.
    const auto& stop = w.axion_RemoteCtrlsWdgs[axion_RemoteStopInd];
    // Each axion_StopMotorCB call flips the latch. showStopLatch then paints the state the latch
    // has when the update runs: red, then blue.
    axion_StopMotorCB(*remote);
    job.view->showStopLatch();
    gui::pump();
    EXPECT_EQ(cget(stop, "-background"), brenloRed);
    axion_StopMotorCB(*remote);
    job.view->showStopLatch();
    gui::pump();
    EXPECT_EQ(cget(stop, "-background"), brenloBlue);

    // The status text is shown as given.
    job.view->setStatusLine("Vortel ethernet connection lost at 2026-01-01 10:00:00.");
    gui::pump();
    EXPECT_EQ(w.axion_connectionError_label_updVar->get(), "Vortel ethernet connection lost at 2026-01-01 10:00:00.");
}

TEST_F(Terminal, RemoteButtonCountsAsHeldOnlyBetweenItsOwnPressAndRelease) {
    auto& w = opened();
    const auto& lever = w.axion_RemoteCtrlsWdgs[axion_RemoteLeverInd];
    const auto& esc = w.axion_RemoteCtrlsWdgs[axion_RemoteEscInd];
    const auto& stop = w.axion_RemoteCtrlsWdgs[axion_RemoteStopInd];
    // Reads the shared remote's held flags, which the window's bindings set.
    auto held = [&](int row) { return remote->held()[row]; };

    // Hovering makes Tk show the button "active": that is not a hold.
    tk::call({"event", "generate", lever, "<Enter>"});
    // Forcing the "active" state as hovering does leaves the hold unset.
    tk::call({lever, "configure", "-state", "active"});
    gui::pump();
    EXPECT_FALSE(held(axion_RemoteLeverInd));

    // No pump is needed: event generate runs the press binding at once.
    tk::call({"event", "generate", lever, "<ButtonPress-1>", "-x", 2, "-y", 2});
    EXPECT_TRUE(held(axion_RemoteLeverInd));
    EXPECT_FALSE(held(axion_RemoteEscInd));
    tk::call({"event", "generate", lever, "<ButtonRelease-1>", "-x", 2, "-y", 2});
    EXPECT_FALSE(held(axion_RemoteLeverInd));

    // Leaving ends the hold, and coming back does not resume it.
    tk::call({"event", "generate", esc, "<ButtonPress-1>", "-x", 2, "-y", 2});
    EXPECT_TRUE(held(axion_RemoteEscInd));
    // Leave clears the hold. A later Enter does not bring it back without a new press.
    tk::call({"event", "generate", esc, "<Leave>"});
    EXPECT_FALSE(held(axion_RemoteEscInd));
    tk::call({"event", "generate", esc, "<Enter>"});
    EXPECT_FALSE(held(axion_RemoteEscInd));

    // STOP latches on its press (red), is held until released, and frees on the next press.
    tk::call({"event", "generate", stop, "<ButtonPress-1>", "-x", 2, "-y", 2});
    EXPECT_TRUE(remote->stopLatched());
    EXPECT_TRUE(held(axion_RemoteStopInd));
    EXPECT_EQ(cget(stop, "-background"), brenloRed);
    tk::call({"event", "generate", stop, "<ButtonRelease-1>", "-x", 2, "-y", 2});
    EXPECT_FALSE(held(axion_RemoteStopInd));
    EXPECT_TRUE(remote->stopLatched());
    // A full click (press and release) frees the latch and turns the button blue.
    click(stop);
    EXPECT_FALSE(remote->stopLatched());
    EXPECT_EQ(cget(stop, "-background"), brenloBlue);

    // A hold never outlives its window.
    tk::call({"event", "generate", lever, "<ButtonPress-1>", "-x", 2, "-y", 2});
    EXPECT_TRUE(held(axion_RemoteLeverInd));
    // Destroying the window while LEVER is pressed clears the hold without any release event.
    tk::call({"destroy", w.terminalPopup});
    gui::pump();
    EXPECT_FALSE(held(axion_RemoteLeverInd));
    EXPECT_TRUE(caught().empty());
}

TEST_F(Terminal, ALatchedStopShowsRedInTheNextWindow) {
    // The latch is set before the window exists. The new window reads it when built.
    axion_StopMotorCB(*remote);
    auto& w = opened();
    EXPECT_EQ(cget(w.axion_RemoteCtrlsWdgs[axion_RemoteStopInd], "-background"), brenloRed);
}

TEST_F(Terminal, SaveButtonsWorkOnceArmedAndStatisticsOnlyWithTwoResults) {
    int log = 0, graphs = 0, stats = 0;
    hooks.saveLog = [&] { ++log; };
    hooks.saveGraphs = [&] { ++graphs; };
    hooks.saveStatistics = [&] { ++stats; };
    rebuild();
    auto& w = opened();
    // Clicks before arming reach no save hook, because the buttons have no command yet.
    click(w.axion_BtnSavePrintString);
    click(w.axion_BtnSaveStatistics);
    EXPECT_EQ(log + graphs + stats, 0);

    // false arms log and graphs only. Statistics stays grey and inert until armSaveButtons(true).
    job.view->armSaveButtons(false);
    gui::pump();
    EXPECT_EQ(cget(w.axion_BtnSavePrintString, "-background"), brenloBlue);
    EXPECT_EQ(cget(w.axion_BtnSaveGraphs, "-background"), brenloBlue);
    EXPECT_EQ(cget(w.axion_BtnSaveStatistics, "-background"), brenloGrey);
    // The log button's tooltip, enabled at opening, goes off once the button is armed.
    EXPECT_FALSE(w.axion_BtnSavePrintString_tooltip->enabled);
    EXPECT_EQ(w.axion_BtnSaveGraphs_tooltip->msg.text(), axion_SAVE_GRAPHS_TOOLTIP);
    tk::call({w.axion_BtnSavePrintString, "invoke"});
    tk::call({w.axion_BtnSaveGraphs, "invoke"});
    tk::call({w.axion_BtnSaveStatistics, "invoke"});
    EXPECT_EQ(log, 1);
    EXPECT_EQ(graphs, 1);
    EXPECT_EQ(stats, 0);

    job.view->armSaveButtons(true);
    gui::pump();
    EXPECT_EQ(cget(w.axion_BtnSaveStatistics, "-background"), brenloBlue);
    tk::call({w.axion_BtnSaveStatistics, "invoke"});
    EXPECT_EQ(stats, 1);
}

TEST_F(Terminal, StatisticsControlsRunTheirActions) {
    int updates = 0, infos = 0;
    hooks.updateStatistics = [&] { ++updates; };
    hooks.statisticsInfo = [&] { ++infos; };
    rebuild();
    auto& w = opened();
    // Index 5 of the values "3%".."10%" is "8%". Setting current does not fire
    // <<ComboboxSelected>>, so the event is generated by hand.
    tk::call({w.statisticsCombobox, "current", 5});
    tk::call({"event", "generate", w.statisticsCombobox, "<<ComboboxSelected>>"});
    gui::pump();
    EXPECT_EQ(w.statistics.SL->get(), "8%");
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(tk::eval({w.statisticsCombobox, "cget", "-values"}).list(),
              (std::vector<std::string>{"3%", "4%", "5%", "6%", "7%", "8%", "9%", "10%"}));
    // The info button is reached by its widget path under the body canvas.
    tk::call({w.terminalPopup + ".body.canvas.terminalFrame.statsFrame.btnInfo", "invoke"});
    EXPECT_EQ(infos, 1);
}

// Each figure shows in the label beside its own caption: every figure differs from the others.
TEST_F(Terminal, EachStatisticsFigureShowsBesideItsOwnCaption) {
    auto& w = opened();
    // Every figure is a different string, so a label bound to the wrong variable shows up as a
    // mismatch.
    axion_StatisticsTexts t;
    t.targetTorque = "100.00 cNm";
    t.USL = "105.00 cNm";
    t.LSL = "95.00 cNm";
    t.N = "4";
    t.avg = "100.25 cNm";
    t.min = "98.50 cNm";
    t.max = "102.75 cNm";
    t.spread = "4.25 cNm";
    t.stdev = "1.7500";
    t.Cm = "0.95";
    t.Cmk = "0.91";
    t.Notes = "a note";
    job.view->showStatistics(t);
    gui::pump();

    const std::string frame = w.terminalPopup + ".body.canvas.terminalFrame.statsFrame";
    // The text a label shows: its own, or that of the variable it is bound to.
    auto shownBy = [](const std::string& label) {
        // Labels bound to a variable report an empty -text, so the variable's value is read
        // instead.
        const std::string var = cget(label, "-textvariable");
        return var.empty() ? cget(label, "-text") : tk::call({"set", var});
    };
    // The label right of the one showing `caption` (the `nth` such caption, 0 first).
    auto figureBeside = [&](const std::string& caption, int nth = 0) -> std::string {
        for (const auto& c : tk::eval({"winfo", "children", frame}).list()) {
            // The post-decrement skips the first nth labels with the caption and takes the next
            // one.
            if (tk::call({"winfo", "class", c}) != "TLabel" || cget(c, "-text") != caption || nth-- > 0) continue;
            const auto at = gridInfo(c);
            // Exactly one widget must sit in the next column of the caption's row. Any other count
            // is reported as a widget count.
            const auto next = tk::eval({"grid", "slaves", frame, "-row", at.at("-row"), "-column",
                                        std::stoi(at.at("-column")) + 1})
                                  .list();
            return next.size() == 1 ? shownBy(next[0]) : "(" + std::to_string(next.size()) + " widgets)";
        }
        return "(no caption " + caption + ")";
    };
    EXPECT_EQ(figureBeside("Torque Target:"), t.targetTorque);
    EXPECT_EQ(figureBeside("USL:"), t.USL);
    EXPECT_EQ(figureBeside("LSL:"), t.LSL);
    EXPECT_EQ(figureBeside("Number of results:"), t.N);
    EXPECT_EQ(figureBeside("Average torque:"), t.avg);
    EXPECT_EQ(figureBeside("Min torque:"), t.min);
    EXPECT_EQ(figureBeside("Max torque:"), t.max);
    EXPECT_EQ(figureBeside("Torque spread:"), t.spread);
    EXPECT_EQ(figureBeside("Sample Std.Dev:"), t.stdev);
    // The Cm and Cmk captions are split over labels: the " =" label sits beside "m " and "mk", and
    // each figure sits beside its " =".
    EXPECT_EQ(figureBeside("m "), " =");
    EXPECT_EQ(figureBeside(" =", 0), t.Cm);   // Cm's row comes first
    EXPECT_EQ(figureBeside("mk"), " =");
    EXPECT_EQ(figureBeside(" =", 1), t.Cmk);
    EXPECT_EQ(w.statistics.Notes->get(), t.Notes);
}

TEST_F(Terminal, SwitchesShowTheAutosaveInForceAtOpeningAndAfterEachToggle) {
    // Log autosave is reported on with a path, and graphs autosave off.
    hooks.autoSaveLogState = [] { return axion_AutoSaveState{true, axion::SysText("/tmp/log.csv")}; };
    hooks.autoSaveGraphsState = [] { return axion_AutoSaveState{}; };
    axion_AutoSaveState graphsAfterToggle{true, axion::SysText("/tmp/graphs.csv")};
    int toggles = 0;
    // The toggle hooks return the new state, and the window shows that returned state: log goes
    // off, graphs goes on with its path.
    hooks.toggleAutoSaveLog = [&] {
        ++toggles;
        return axion_AutoSaveState{};
    };
    hooks.toggleAutoSaveGraphs = [&] { return graphsAfterToggle; };
    rebuild();
    auto& w = opened();
    EXPECT_EQ(cget(w.axion_BtnToggleAutoSaveStringPrint, "-image"), "axion_ToggleImage_On");
    EXPECT_TRUE(w.axion_BtnToggleAutoSaveStringPrint_tooltip->enabled);
    EXPECT_EQ(w.axion_BtnToggleAutoSaveStringPrint_tooltip->msg.text(), "Autosaving log to: /tmp/log.csv");
    EXPECT_EQ(cget(w.axion_BtnToggleAutoSaveGraphsCSV, "-image"), "axion_ToggleImage_Off");
    EXPECT_FALSE(w.axion_BtnToggleAutoSaveGraphsCSV_tooltip->enabled);

    tk::call({w.axion_BtnToggleAutoSaveStringPrint, "invoke"});
    tk::call({w.axion_BtnToggleAutoSaveGraphsCSV, "invoke"});
    // The log toggle ran once for one invoke.
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(cget(w.axion_BtnToggleAutoSaveStringPrint, "-image"), "axion_ToggleImage_Off");
    EXPECT_FALSE(w.axion_BtnToggleAutoSaveStringPrint_tooltip->enabled);
    EXPECT_EQ(w.axion_labelAutoSaveStringPrint->get(), "");
    EXPECT_EQ(cget(w.axion_BtnToggleAutoSaveGraphsCSV, "-image"), "axion_ToggleImage_On");
    EXPECT_EQ(w.axion_labelAutoSaveGraphsCSV->get(), "Autosaving graphs in CSV format to: /tmp/graphs.csv");
    EXPECT_TRUE(w.axion_BtnToggleAutoSaveGraphsCSV_tooltip->enabled);
}

TEST_F(Terminal, ASecondOpenRaisesTheOpenWindowAndTouchesNoneOfItsState) {
    // Changing autosaveOn after the first open shows whether a second open reads the hooks again.
    bool autosaveOn = false;
    hooks.autoSaveLogState = [&] { return axion_AutoSaveState{autosaveOn, axion::SysText("/tmp/a.txt")}; };
    rebuild();
    auto& w = opened();
    const std::string popupWindow = tk::call({"winfo", "id", w.terminalPopup});
    job.view->appendLogLine("1) first\n", "ok");
    job.view->armSaveButtons(true);
    gui::pump();
    w.statistics.N->set("1");
    w.statistics.SL->set("7%");
    // A withdrawn window must come back in the "normal" state on the next open.
    tk::call({"wm", "withdraw", w.terminalPopup});  // hidden away by the operator
    autosaveOn = true;  // what a rebuild would show

    popup->open();
    gui::pump();
    auto* again = popup->window();
    // Same object and same X window: the open window was raised, not rebuilt.
    ASSERT_EQ(again, &w);
    EXPECT_EQ(tk::call({"winfo", "id", w.terminalPopup}), popupWindow);
    EXPECT_EQ(tk::call({"wm", "state", w.terminalPopup}), "normal");
    // No reset, start or stop came from the second open.
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(job.starts, 1);
    EXPECT_EQ(job.stopRequests, 0);
    EXPECT_EQ(logText(w), "1) first\n");
    EXPECT_EQ(w.statistics.N->get(), "1");
    EXPECT_EQ(w.statistics.SL->get(), "7%");
    EXPECT_EQ(cget(w.axion_BtnSaveStatistics, "-background"), brenloBlue);
    EXPECT_EQ(cget(w.axion_BtnToggleAutoSaveStringPrint, "-image"), "axion_ToggleImage_Off");
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(Terminal, ClosingWithAPollingJobWaitsForItsEndThenTheWindowGoes) {
    auto& w = opened();
    // Kept as a string, so later checks need nothing from the window object.
    const std::string path = w.terminalPopup;
    // The close shuts the graphs and asks the job to stop, but the window stays until the job
    // reports its end.
    popup->close();
    gui::pump();
    EXPECT_EQ(chartsClosed, 1);
    EXPECT_EQ(job.stopRequests, 1);
    EXPECT_TRUE(tk::exists(path));  // the job still runs: the window waits for it

    popup->close();  // a second request while closing asks nothing more
    EXPECT_EQ(job.stopRequests, 1);

    // The reported end posts the window's removal, which the pump then runs.
    job.endFromThread();
    gui::pump();
    EXPECT_FALSE(tk::exists(path));
    EXPECT_FALSE(popup->polling());

    // The next press opens a fresh terminal.
    auto& next = opened();
    EXPECT_EQ(job.starts, 2);
    EXPECT_EQ(next.statistics.N->get(), "0");
}

TEST_F(Terminal, ClosingWithoutARunningJobRemovesTheWindowAtOnce) {
    // never started, and started but ended on an error
    for (bool startFails : {true, false}) {
        SCOPED_TRACE(startFails ? "never started" : "ended");
        job.failToStart = startFails;
        rebuild();
        auto& w = opened();
        EXPECT_TRUE(tk::exists(w.terminalPopup));
        if (!startFails) {
            job.view->setStatusLine("polling stopped");
            job.endFromThread();
            gui::pump();
            // A job that ended on its own leaves the window up, so its status line can still be
            // read.
            EXPECT_TRUE(exists());  // an ended job leaves its window for the operator to read
        }
        EXPECT_FALSE(popup->polling());
        // With no job running, close removes the window at once and asks for no stop.
        popup->close();
        EXPECT_FALSE(exists());
        EXPECT_EQ(job.stopRequests, 0);
        gui::pump();
    }
}

TEST_F(Terminal, UnsavedResultsAreAskedAboutOverTheTerminalAndTheAnswerHolds) {
    // With unsaved results, close first asks a question parented to the terminal. "no" leaves
    // charts, job and window as they were.
    unsaved = true;
    rebuild();
    auto& w = opened();
    const std::string path = w.terminalPopup;
    boxes->push_answer("no");
    popup->close();
    gui::pump();
    ASSERT_EQ(boxes->shown().size(), 1u);
    const auto q = boxes->shown()[0];
    EXPECT_EQ(q.kind, "question");
    EXPECT_EQ(q.title, "Unsaved results");
    EXPECT_EQ(q.text,
              "You have new unsaved screwdriving results in the log.\nAll unsaved results will be lost.\nAre you "
              "sure you want to exit?");
    EXPECT_EQ(q.parent, path);
    EXPECT_TRUE(tk::exists(path));
    EXPECT_EQ(chartsClosed, 0);
    EXPECT_EQ(job.stopRequests, 0);
    EXPECT_TRUE(popup->polling());

    // After "yes", the charts close and the stop request happen within close() itself, before any
    // pump.
    boxes->push_answer("yes");
    popup->close();
    EXPECT_EQ(chartsClosed, 1);
    EXPECT_EQ(job.stopRequests, 1);
    job.endFromThread();
    gui::pump();
    EXPECT_FALSE(tk::exists(path));

    // Nothing unsaved: no question at all.
    unsaved = false;
    boxes->clear();
    opened();
    popup->close();
    EXPECT_TRUE(boxes->shown().empty());
    // No question this time. The count is 2: one stop for each of the two jobs.
    EXPECT_EQ(job.stopRequests, 2);
}

TEST_F(Terminal, AFailureWhileClosingLeavesTheWindowOpenAndTheJobRunning) {
    // A throwing closeCharts ends the close before the stop request, shows no box and leaves the
    // window up.
    closeChartsFails = true;
    rebuild();
    auto& w = opened();
    popup->close();
    gui::pump();
    EXPECT_TRUE(tk::exists(w.terminalPopup));
    EXPECT_EQ(job.stopRequests, 0);
    EXPECT_TRUE(boxes->shown().empty());
    // The operator can try again once the fault is gone.
    closeChartsFails = false;
    // With the fault gone, the same close goes through to the stop request.
    popup->close();
    EXPECT_EQ(job.stopRequests, 1);
}

TEST_F(Terminal, TheWindowsCloseRequestRunsTheCloseHandler) {
    auto& w = opened();
    // The WM_DELETE_WINDOW script is what the window manager's close runs. Evaluating it must
    // reach the same close path.
    const std::string handler = tk::call({"wm", "protocol", w.terminalPopup, "WM_DELETE_WINDOW"});
    ASSERT_FALSE(handler.empty());
    tk::eval({handler});
    EXPECT_EQ(job.stopRequests, 1);
}

TEST_F(Terminal, AWindowDestroyedElsewhereStopsItsJobAndANewOpeningWaitsForIt) {
    auto& w = opened();
    // A copy of the first job's end callback, taken before the next start replaces job.ended.
    auto firstEnded = job.ended;
    // A window destroyed outside close() still makes the popup request a stop. polling stays true
    // until the job reports its end.
    tk::call({"destroy", w.terminalPopup});
    gui::pump();
    EXPECT_EQ(job.stopRequests, 1);
    EXPECT_EQ(popup->window(), nullptr);
    EXPECT_TRUE(popup->polling());

    // The job ends while the next opening waits for it: one job at a time.
    std::thread ender([firstEnded] {
        std::this_thread::sleep_for(50ms);
        firstEnded();
    });
    popup->open();
    ender.join();
    gui::pump();
    EXPECT_TRUE(exists());
    EXPECT_EQ(job.starts, 2);
}

TEST_F(Terminal, ViewCallsAfterTheWindowIsGoneDoNothingAndNeverFail) {
    int redraws = 0;
    // Counts redraws that reach the hook.
    hooks.redrawCharts = [&](int, const std::string&) { ++redraws; };
    rebuild();
    opened();
    auto view = job.view;
    // While the window exists, a redraw reaches the hook once.
    view->redrawCharts(0, "line");
    gui::pump();
    EXPECT_EQ(redraws, 1);

    // After destroyWindow, every later view call does nothing, and redraws stays 1.
    view->destroyWindow();
    gui::pump();
    EXPECT_FALSE(exists());
    // Run from its own thread, so showMessage's box can be shown and answered while this thread
    // serves events.
    fromPollingThread([&] {
        view->appendLogLine("late\n", "ok");
        view->armSaveButtons(true);
        view->setLamps(axion_LampBank::Coils, {brenloGreen});
        view->showStopLatch();
        view->setStatusLine("late");
        view->markCurvesUnsaved();
        view->redrawCharts(1, "late");
        view->destroyWindow();
        // A box still reaches the operator, over the main window now.
        view->showMessage(axion_TerminalView::BoxKind::Warning, axion_TerminalView::BoxParent::Terminal, "WARNING",
                          "late box");
    });
    gui::pump();
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(caught().empty());
    ASSERT_EQ(boxes->shown().size(), 1u);
    // The terminal is gone, so the box falls back to the main window (empty parent).
    EXPECT_EQ(boxes->shown()[0].parent, "");
    EXPECT_EQ(boxes->shown()[0].kind, "warning");
}

TEST_F(Terminal, MessageBoxesFromThePollingThreadStandOverTheWindowTheyName) {
    auto& w = opened();
    fromPollingThread([&] {
        // Terminal boxes are parented to the terminal's path, and MainWindow boxes get an empty
        // parent.
        job.view->showMessage(axion_TerminalView::BoxKind::Error, axion_TerminalView::BoxParent::Terminal, "Error",
                              "Ethernet connection interrupted.");
        job.view->showMessage(axion_TerminalView::BoxKind::Error, axion_TerminalView::BoxParent::MainWindow,
                              "Communication Error", "over the main window");
    });
    ASSERT_EQ(boxes->shown().size(), 2u);
    EXPECT_EQ(boxes->shown()[0].parent, w.terminalPopup);
    EXPECT_EQ(boxes->shown()[1].parent, "");
}

// The polling thread's box may be asked for before the new window has been mapped (its call is
// served ahead of the idle map): it still stands above the terminal, where a real click reaches it.
TEST_F(Terminal, ABoxAskedForBeforeTheWindowIsMappedStandsAboveIt) {
    // No events have been served, so the window exists but its map is still waiting in the idle
    // queue.
    popup->open();   // no event served yet: the window waits for its idle map
    ASSERT_NE(popup->window(), nullptr);
    ASSERT_EQ(tk::call({"winfo", "ismapped", axion_TERMINAL_PATH}), "0");
    // Real Tk boxes. onShown records the stacking while the box is up.
    dialogs::set_service(nullptr);   // the real boxes
    testsupport::BoxClicker clicker(axion_TERMINAL_PATH);
    std::string above;
    clicker.onShown = [&] {
        above = tk::call({"wm", "stackorder", clicker.box(), "isabove", axion_TERMINAL_PATH});
    };
    std::atomic<bool> done{false};
    std::thread poller([&] {
        job.view->showMessage(axion_TerminalView::BoxKind::Error, axion_TerminalView::BoxParent::Terminal,
                              "Communication Error", "Failed to get the torque unit.");
        done = true;
    });
    // Waits up to about 10 s for the poller's request to be queued, so the first pump serves it
    // ahead of the idle map.
    for (int i = 0; i < 10000 && gui::detail::queued_for_tests() == 0; ++i) std::this_thread::sleep_for(1ms);
    const bool answered = gui::pump_until([&] { return done.load(); }, 30s);
    poller.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(above, "1");
    EXPECT_FALSE(clicker.rescued) << "no click reached the box";
    EXPECT_GE(clicker.clicks, 1);
}

TEST_F(Terminal, AThousandLinesFromThePollingThreadAllArriveWhileTheLoopStaysFree) {
    auto& w = opened();
    std::atomic<bool> done{false};
    std::atomic<int> roundTrips{0};
    // Every seventh line is tagged "nok", so the first nok ranges are 7.0-8.0 and 14.0-15.0.
    std::thread producer([&] {
        for (int k = 1; k <= 1000; ++k) {
            // Half-way, the lines wait for the loop to have come round once: on a loaded machine
            // the thread could otherwise post them all before the loop below has started.
            if (k == 501)
                for (int waits = 0; roundTrips == 0 && waits < 10000; ++waits)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            job.view->appendLogLine(std::to_string(k) + ") result line\n", k % 7 == 0 ? "nok" : "ok");
        }
        done = true;
    });
    // The loop keeps turning while lines arrive: a posted marker comes back every time.
    while (!done) {
        bool back = false;
        gui::post([&] { back = true; });
        ASSERT_TRUE(gui::pump_until([&] { return back; }, 10s));
        ++roundTrips;
    }
    producer.join();
    gui::pump();
    EXPECT_GT(roundTrips.load(), 0);
    // All 1000 lines arrived, in order, with the last one intact.
    EXPECT_EQ(tk::call({w.axion_TerminalText, "count", "-lines", "1.0", "end-1c"}), "1000");
    EXPECT_EQ(tk::call({w.axion_TerminalText, "get", "1000.0", "1000.end"}), "1000) result line");
    EXPECT_EQ(tk::call({w.axion_TerminalText, "tag", "ranges", "nok"}).substr(0, 10), "7.0 8.0 14");
}

}  // namespace
