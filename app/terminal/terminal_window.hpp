// The terminal window's widgets: the log, the save controls and autosave switches, the status
// line, the input and output lamps, the remote-control buttons and the statistics panel. This
// file builds them and changes them; when the window opens and closes, and who fills it, is the
// business of terminal_popup.hpp.
//
// Threads: everything here runs on the GUI thread. The polling thread reaches the window only
// through axion_TkTerminalView (terminal_popup.hpp), which queues each change to this thread.
#pragma once

#include "app/monitor/io_tables.hpp"
#include "app/monitor/remote_ctrls.hpp"
#include "app/monitor/terminal_view.hpp"
#include "foundation/sys_text.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/tk.hpp"
#include "toolkit/tooltip.hpp"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr int axion_TerminalLines = 20;
inline constexpr const char axion_terminal_window_size[] = "1200x850";
inline constexpr int axion_terminal_window_size_w = 1200;
inline constexpr int axion_terminal_window_size_h = 850;
inline constexpr int axion_terminal_window_min_h = 400;

// The Tk name of the window, a child of the main window.
inline constexpr const char axion_TERMINAL_PATH[] = ".terminalPopup";

inline constexpr const char axion_SAVE_LOG_EMPTY_TOOLTIP[] = "Screwdriving log is empty";
inline constexpr const char axion_CM_TOOLTIP[] = "C_m (machine capability) = ( USL - LSL ) / ( 6 * stdev )";
inline constexpr const char axion_CMK_TOOLTIP[] =
    "C_mk (machine capability index) = lowest of:\n( USL - avg ) / ( 3 * stdev )\n( avg - LSL ) / ( 3 * stdev )";

// An autosave as it stands: on or off, and the file it appends to while on.
struct axion_AutoSaveState {
    bool on = false;
    axion::SysText path;
};

// The two autosave switches: the screwdriving log and the graphs CSV.
enum class axion_AutoSaveKind { Log, Graphs };

// What the switch's tooltip says while autosave is on.
axion::SysText axion_autoSaveTooltipText(axion_AutoSaveKind kind, const axion::SysText& path);

// The text variables of the statistics panel, new with each window. The statistics write them;
// the panel's labels and the tolerance box show them.
struct axion_StatisticsVars {
    tk::HolderPtr USL, LSL, SL, Cmk, Notes, targetTorque_for_label, N, avg, stdev, min, max, spread, Cm;
};

// What the window's own controls do. Each action is optional: a control whose action is missing
// does nothing.
struct axion_TerminalActions {
    std::function<void()> closeRequest;      // the window's close request (closeTerminalPopup)
    std::function<void()> openCharts;        // "OPEN GRAPHS"
    std::function<void()> saveLog;           // "Save Log", once armed
    std::function<void()> saveGraphs;        // "Save Graphs", once armed
    std::function<void()> saveStatistics;    // "Save Statistics", once armed
    std::function<void()> updateStatistics;  // another tolerance chosen
    std::function<void()> statisticsInfo;    // "Info"
    // A press of a switch toggles its autosave and returns the state now in force, which the
    // switch then shows.
    std::function<axion_AutoSaveState()> toggleAutoSaveLog;
    std::function<axion_AutoSaveState()> toggleAutoSaveGraphs;
    // The Tk window has been destroyed, by whoever did it. Runs inside the Destroy event: it must
    // not delete the window object at once (defer that to the event loop).
    std::function<void()> destroyed;
};

class axion_TerminalWindow {
public:
    // Builds the window at axion_TERMINAL_PATH over the main window `root`, showing `logAutoSave`
    // and `graphsAutoSave` on the two switches. `remote` receives the remote buttons' presses
    // and keeps the STOP latch; it must outlive the window's widgets. Throws when Tk refuses.
    axion_TerminalWindow(const std::string& root, axion_TerminalActions actions,
                         std::shared_ptr<axion_RemoteButtons> remote, const axion_AutoSaveState& logAutoSave,
                         const axion_AutoSaveState& graphsAutoSave);
    ~axion_TerminalWindow();
    axion_TerminalWindow(const axion_TerminalWindow&) = delete;
    axion_TerminalWindow& operator=(const axion_TerminalWindow&) = delete;

    // The Tk window still stands (it may have been destroyed by anyone).
    bool live() const;
    void destroy();
    void raise();

    // --- what the polling thread shows (through the view) ---------------------------------
    void appendLogLine(const std::string& line, const std::string& tag);
    void armSaveButtons(bool statisticsToo);
    void setLamps(axion_LampBank bank, const std::vector<const char*>& colours);
    void showStopLatch();
    void setStatusLine(const std::string& text);
    void showStatistics(const axion_StatisticsTexts& texts);

    // A switch shows `state`: the on or off image, its tooltip text, and the tooltip enabled
    // only while on.
    void showAutoSave(axion_AutoSaveKind kind, const axion_AutoSaveState& state);

    // --- widgets other parts of the program use ---------------------------------------------
    std::string terminalPopup;
    std::string axion_TerminalText;
    std::string axion_BtnOpenCharts;
    std::string axion_BtnSavePrintString, axion_BtnSaveGraphs, axion_BtnSaveStatistics;
    std::string axion_BtnToggleAutoSaveStringPrint, axion_BtnToggleAutoSaveGraphsCSV;
    std::string axion_connectionError_label;
    std::string statisticsCombobox;
    std::string canvas, scrollbar, innerFrame;
    std::vector<std::string> axion_DiscreteInArrayWdgs, axion_CoilsArrayWdgs, axion_RemoteCtrlsWdgs;

    std::unique_ptr<ToolTip> axion_BtnSavePrintString_tooltip, axion_BtnSaveGraphs_tooltip;
    std::unique_ptr<ToolTip> axion_BtnToggleAutoSaveStringPrint_tooltip, axion_BtnToggleAutoSaveGraphsCSV_tooltip;

    tk::HolderPtr axion_connectionError_label_updVar;
    tk::HolderPtr axion_labelAutoSaveStringPrint, axion_labelAutoSaveGraphsCSV;
    axion_StatisticsVars statistics;

private:
    void buildRows(const axion_AutoSaveState& logAutoSave, const axion_AutoSaveState& graphsAutoSave);
    void buildSaveFrame(const std::string& frame, const axion_AutoSaveState& logAutoSave,
                        const axion_AutoSaveState& graphsAutoSave);
    void buildIoFrame(const std::string& frame);
    void buildStatisticsFrame(const std::string& frame);
    void remoteEvent(int row, const std::string& event);
    void bindWheel();
    // A turn of the wheel over widget `over`: the rows move `steps` scroll steps (down when
    // positive), unless the widget takes the turn itself.
    void wheel(const std::string& over, long steps);
    tk::Command action(const std::function<void()>& fn, std::string_view hint);

    axion_TerminalActions actions_;
    std::shared_ptr<axion_RemoteButtons> remote_;
    bool destroyed_ = false;

    tk::Command closeCmd_, destroyCmd_, scrollRegionCmd_, canvasWidthCmd_, remoteCmd_, wheelCmd_, logViewCmd_;
    std::string logViewBefore_;
    tk::Command openChartsCmd_, saveLogCmd_, saveGraphsCmd_, saveStatisticsCmd_;
    tk::Command updateStatisticsCmd_, statisticsInfoCmd_, toggleLogCmd_, toggleGraphsCmd_;
    std::vector<std::unique_ptr<ToolTip>> capabilityTooltips_;
};
