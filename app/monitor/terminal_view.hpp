// What the polling thread shows, as one small interface. The terminal window implements it by
// queueing each call to the GUI thread (gui::post, or gui::call where the thread must wait for
// the operator); tests implement it with a recorder.
//
// Rules every implementation keeps:
//  - Calls take effect on the GUI thread in the order the polling thread makes them.
//  - Only showMessage waits: it returns when the operator has closed the box. The polling thread
//    never calls it while it holds the curve lock or the link; every other call returns at once
//    without waiting for the GUI thread, so it is safe under the curve lock.
//  - A call made after the terminal window is gone does nothing (lamps, log, buttons, status
//    line and charts all check that their widget still exists) and never fails.
//  - Texts from the controller arrive as data; the window shows them as they are and never
//    evaluates them.
#pragma once

#include <string>
#include <vector>

#include "charts/result_statistics.hpp"

// The two rows of lamps: discrete inputs and coils, as laid out by axion_InputsGraphic and
// axion_CoilsGraphic (io_tables.hpp).
enum class axion_LampBank { Inputs, Coils };

// The tooltip "Save Graphs" gets once there are results to save.
inline constexpr const char axion_SAVE_GRAPHS_TOOLTIP[] =
    "Save torque-time-angle graphs of each screwdriving result in a CSV file";

class axion_TerminalView {
public:
    enum class BoxKind { Error, Warning };
    // MainWindow: no parent (the box stands over the main window); Terminal: over the terminal.
    enum class BoxParent { MainWindow, Terminal };

    virtual ~axion_TerminalView() = default;

    // A modal message box; returns once the operator has closed it.
    virtual void showMessage(BoxKind kind, BoxParent parent, const std::string& title, const std::string& text) = 0;

    // The polling thread ends with the terminal: the window is destroyed.
    virtual void destroyWindow() = 0;

    // The controller's firmware version, read when polling starts: the program page's
    // controller-version field shows it.
    virtual void setControllerVersion(const std::string& version) = 0;

    // A new result: `line` (axion_logLine: number, ")" and the text line with its line feed) is
    // appended to the log with `tag` ("ok" green, "nok" red); the log stays read-only for the
    // operator and scrolls so its end is visible.
    virtual void appendLogLine(const std::string& line, const std::string& tag) = 0;

    // After each new result: "Save Log" and "Save Graphs" turn blue and work ("Save Log" loses its
    // tooltip, "Save Graphs" shows axion_SAVE_GRAPHS_TOOLTIP); with `statisticsToo` (two results or
    // more) "Save Statistics" turns blue and works as well.
    virtual void armSaveButtons(bool statisticsToo) = 0;

    // Lamps 0 to colours.size() - 1 of `bank` take these backgrounds (axion_lampColours); lamps
    // beyond keep theirs.
    virtual void setLamps(axion_LampBank bank, const std::vector<const char*>& colours) = 0;

    // STOP's background after its latch as read on the GUI thread when the call runs: red while
    // latched, blue while free (axion_RemotePlan::refreshStopButton).
    virtual void showStopLatch() = 0;

    // The statistics panel shows these texts (after each new result).
    virtual void showStatistics(const axion_StatisticsTexts& texts) { (void)texts; }

    // The connection status line (axion_ConnectionStatus, axion_pollingStoppedText).
    virtual void setStatusLine(const std::string& text) = 0;

    // A new result's curves are being read: the graphs window's "Save CSV" button, if it still
    // exists, turns blue (there are unsaved curves).
    virtual void markCurvesUnsaved() = 0;

    // The curves of result `resultIndex` (0-based position in the curve buffers) are stored:
    // when the graphs window is open it redraws both charts with that result (taking the curve
    // lock on the GUI thread) and shows `resultLine` (axion_chartResultLine) under them; while
    // it is closed nothing changes.
    virtual void redrawCharts(int resultIndex, const std::string& resultLine) = 0;
};
