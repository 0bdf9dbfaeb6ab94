// The graphs window "Plots": the torque-time and torque-angle curves of the results since the
// terminal opened, one result at a time on two tabs, PREV and NEXT to step between results,
// "Save CSV" and "Close". It holds the input grab while open.
//
// Threads: everything here runs on the GUI thread. The polling thread never touches the window or
// its charts: it appends curves to axion_Curves, whose listener (installed by
// axion_InstallChartsRedraw) queues a redraw of the newest result on the GUI thread. Every redraw
// copies the result it needs under the curve lock and draws after releasing it.
#pragma once

#include "charts/chart.hpp"
#include "charts/curve_buffers.hpp"
#include "toolkit/tk/holder.hpp"

#include <functional>
#include <memory>
#include <string>

inline constexpr int AXION_PLOT_WIDTH = 1100;
inline constexpr int AXION_PLOT_HEIGHT = 500;

// The options both charts of the window are built with.
chartDictionary axion_MakeChartDictionary();
extern chartDictionary axion_ChartDictionary;

// What the window needs from the rest of the tool; set once at start-up.
struct axion_GraphsWindowLinks {
    std::string mainWindow = ".";                 // the window it opens 40 pixels right of and below
    std::function<std::string()> terminalWindow;  // the open terminal window, "" when none
    std::function<void()> saveCsv;                // the action of "Save CSV" (the graphs-file save)
    std::string iconImage = "axion_icon";         // a photo image for the window icon, if it exists
};
void axion_SetGraphsWindowLinks(axion_GraphsWindowLinks links);

// Installs the listener on axion_Curves that redraws an open window with each new result. Call
// once on the GUI thread after Tk has started.
void axion_InstallChartsRedraw();

// The "OPEN GRAPHS" command: opens the window on the newest result.
void axion_OpenChartsPopup();
// PREV and NEXT (`widgetPath` is the pressed button's path; anything else steps nowhere).
void axion_BtnSelChartCB(const std::string& widgetPath);
// Close box, "Close", and the terminal's close handler (whether or not the window is open).
void axion_CloseChartsPopup();
// Draws result `entry` on both charts and its line under them; nothing while the window is closed.
void axion_RedrawCharts(const axion_CurveEntry& entry);

// Window state (GUI thread only). The handles keep their last widget after the window closes;
// ask the toolkit whether it still exists before using one.
extern std::string axion_ChartsPopup;
extern std::unique_ptr<Chart> axion_ChartTT;
extern std::unique_ptr<Chart> axion_ChartTA;
extern std::string axion_PrintStringShown;
extern std::string axion_BtnSaveCsv_FromChartsPupup;
// The text of the result line under the charts (created on first use).
tk::HolderPtr axion_PrintStringUpdVar();
