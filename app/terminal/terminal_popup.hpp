// Opening and closing the terminal window, and the view through which its polling job fills it.
//
// The terminal is one object per process (axion_terminal()); the main window's "OPEN TERMINAL"
// runs axion_OpenTerminalPopup and the window's close request runs closeTerminalPopup. What the
// terminal needs from the rest of the program (the link and connection state, the polling job,
// the result files, the statistics and the graphs window) comes in through axion_TerminalHooks,
// so each of those can be wired, or replaced in tests, on its own.
//
// Life of one opening:
//   - a press while a terminal window stands only raises it: its results, statistics, switches
//     and polling are left as they are;
//   - otherwise the result state is reset, the guards run (their boxes stand over the main
//     window and no window is built; a link an earlier exit closed is opened again before the
//     link guard), the window is built and the polling job is started last;
//   - a close request asks about unsaved results, closes the graphs window and asks the job to
//     stop; the window goes when the job reports that it has ended, or at once when no job runs
//     (it never started, or it has ended on an error).
//
// Threads: everything here runs on the GUI thread except the view's calls and the job's `ended`
// report, which may come from any thread and reach the window with gui::post only.
#pragma once

#include "app/transfer/axion_transfer_constants.hpp"
#include "app/monitor/remote_ctrls.hpp"
#include "app/monitor/terminal_view.hpp"
#include "app/terminal/terminal_window.hpp"

#include <functional>
#include <memory>
#include <string>

inline constexpr const char axion_LINK_NOT_READY_TITLE[] = "Error";
inline constexpr const char axion_SERIAL_NOT_READY_TEXT[] =
    "Serial port not ready.\nPlease select Usb Serial Interface and press Scan Now.";
inline constexpr const char axion_ETHERNET_NOT_READY_TEXT[] =
    "Ethernet Comunication not ready.\nPlease select Ethernet Interface and press Scan Now.";
inline constexpr const char axion_UNSAVED_RESULTS_TITLE[] = "Unsaved results";
inline constexpr const char axion_UNSAVED_RESULTS_TEXT[] =
    "You have new unsaved screwdriving results in the log.\nAll unsaved results will be lost.\nAre you sure you "
    "want to exit?";

struct axion_TerminalHooks {
    // --- guards: a missing predicate counts as "not ready" -------------------------------------
    std::function<bool()> controllerConnected;   // a controller is connected (its identity is known)
    std::function<int()> selectedInterface;      // interface_USB_SERIAL, interface_ETHERNET or other
    std::function<bool()> serialPortReady;       // the link panel holds a serial port and it is open
    std::function<bool()> socketReady;           // the link panel holds a socket and it is open
    // Runs after the controller check, before the link guard: opens the selected side's link
    // again when an earlier exit (a transfer that lost its connection, say) left it closed, so
    // that the guard judges a fresh attempt. The event loop keeps running meanwhile.
    std::function<void()> reopenLink;

    // Empties the result lists, statistics collections and flags of the last terminal (the
    // autosave flags and paths stay). Runs at each opening before the guards.
    std::function<void()> resetTerminalState;

    // --- the polling job -------------------------------------------------------------------
    // Starts the job of the window just built; `view` is its only way to the window. The job
    // calls `ended` once when it has ended, on every path and from any thread. A failure to start
    // (an exception) leaves the window open without polling.
    std::function<void(std::shared_ptr<axion_TerminalView> view, std::function<void()> ended)> startPolling;
    // Asks the running job to end (the close flag); returns at once.
    std::function<void()> requestStop;

    // --- closing ---------------------------------------------------------------------------
    std::function<bool()> hasUnsavedResult;
    // Closes the graphs window and empties the newest result line and the line the graphs window
    // shows under its charts. A failure here keeps the window open and its job running.
    std::function<void()> closeCharts;

    // --- the window's own controls (axion_TerminalActions) ------------------------------------
    std::function<void()> openCharts, saveLog, saveGraphs, saveStatistics, updateStatistics, statisticsInfo;
    std::function<axion_AutoSaveState()> toggleAutoSaveLog, toggleAutoSaveGraphs;
    // The autosave in force when the window opens, shown by its switch.
    std::function<axion_AutoSaveState()> autoSaveLogState, autoSaveGraphsState;

    // --- what the view forwards outside the window (run on the GUI thread) ------------------
    std::function<void(const std::string&)> setControllerVersion;
    std::function<void()> markCurvesUnsaved;
    std::function<void(int, const std::string&)> redrawCharts;

    // Held buttons and the STOP latch; kept across openings. Made on first use when missing.
    std::shared_ptr<axion_RemoteButtons> remoteButtons;
};

class axion_TerminalPopup {
public:
    explicit axion_TerminalPopup(std::string root = ".") : root_(std::move(root)) {}
    ~axion_TerminalPopup();

    // Takes effect at the next opening.
    void setHooks(axion_TerminalHooks hooks);
    const axion_TerminalHooks& hooks() const { return hooks_; }

    void open();   // axion_OpenTerminalPopup
    void close();  // closeTerminalPopup

    // The window of the current opening while it stands, else null.
    axion_TerminalWindow* window() const;
    // A polling job started by the current opening has not yet reported its end.
    bool polling() const;

private:
    struct Session;
    void startJob(const std::shared_ptr<Session>& session);
    bool waitForPreviousJob();

    std::string root_;
    axion_TerminalHooks hooks_;
    std::shared_ptr<Session> session_;
    bool opening_ = false;
};

// The process's terminal and its two handlers.
axion_TerminalPopup& axion_terminal();
void axion_OpenTerminalPopup();
void closeTerminalPopup();

// The view of one opening: every call is queued to the GUI thread in the order it was made
// (gui::post), and does nothing once that window is gone; only showMessage waits, for the
// operator.
class axion_TkTerminalView : public axion_TerminalView {
public:
    axion_TkTerminalView(std::weak_ptr<axion_TerminalWindow> window, const axion_TerminalHooks& hooks);

    void showMessage(BoxKind kind, BoxParent parent, const std::string& title, const std::string& text) override;
    void destroyWindow() override;
    void setControllerVersion(const std::string& version) override;
    void appendLogLine(const std::string& line, const std::string& tag) override;
    void armSaveButtons(bool statisticsToo) override;
    void setLamps(axion_LampBank bank, const std::vector<const char*>& colours) override;
    void showStopLatch() override;
    void setStatusLine(const std::string& text) override;
    void showStatistics(const axion_StatisticsTexts& texts) override;
    void markCurvesUnsaved() override;
    void redrawCharts(int resultIndex, const std::string& resultLine) override;

private:
    // Queues `fn` to run with the window if it still stands then.
    void toWindow(std::function<void(axion_TerminalWindow&)> fn);

    std::weak_ptr<axion_TerminalWindow> window_;
    std::function<void(const std::string&)> setControllerVersion_;
    std::function<void()> markCurvesUnsaved_;
    std::function<void(int, const std::string&)> redrawCharts_;
};
