/*
 * Builds and runs the modal "Plots" window: a notebook with a torque-time and a torque-angle
 * Chart, PREV and NEXT buttons that step the shown result in axion_Curves, a label with that
 * result's text line, and Save CSV and Close buttons. The window's state lives in globals
 * (axion_ChartsPopup, axion_ChartTT, axion_ChartTA), and windowOpen needs all three before
 * anything is drawn. Redraws come from the buttons on the GUI thread, or from the curve listener
 * set by axion_InstallChartsRedraw, which posts one redrawForNewCurves at a time.
 * axion_CloseChartsPopup tears the window down and hands the grab back to the terminal or to its
 * previous holder.
 */
#include "charts/graphs_window.hpp"

#include "foundation/common_gui.hpp"
#include "foundation/utility.hpp"
#include "toolkit/field_rules.hpp"
#include "toolkit/tk/grab.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <algorithm>
#include <atomic>

// blank is true, so each Chart constructor draws only empty axes; the curves are drawn later
// through drawOn.
chartDictionary axion_MakeChartDictionary() {
    chartDictionary d;
    d.bg = brenloWhite;
    d.width = AXION_PLOT_WIDTH;
    d.height = AXION_PLOT_HEIGHT;
    d.xTicks = 5;
    d.yTicks = 5;
    d.xLabelTxt = "TIME  [ ms ]";
    d.yLabelTxt = "TORQUE [ cNm ]";
    d.xAxisVerticalMargin = 30;
    d.yAxisHorizontalMargin = 40;
    d.axesColors = brenloBlue;
    d.lineColor = brenloBlue;
    d.withMarkers = CHART_MARKERTYPE_CIRCLE;
    d.markersColor = brenloOrange;
    d.withToolTip = true;
    d.toolTipColor = brenloRed;
    d.withGrid = true;
    d.gridColor = brenloGrey;
    d.withLegend = false;
    d.blank = true;
    return d;
}

// Every Chart in the window is built from these options; fitToScreen works on a copy with a
// smaller width and height.
chartDictionary axion_ChartDictionary = axion_MakeChartDictionary();

std::string axion_ChartsPopup;
std::unique_ptr<Chart> axion_ChartTT;
std::unique_ptr<Chart> axion_ChartTA;
std::string axion_PrintStringShown;
std::string axion_BtnSaveCsv_FromChartsPupup;

namespace {

constexpr bool AXION_LOG_ACTIVE = false;

axion_GraphsWindowLinks g_links;
tk::SavedGrab g_previousGrab;
tk::Command g_closeCmd, g_selCmd, g_saveCmd;
std::atomic<bool> g_redrawQueued{false};

// Trailing newlines are stripped and the index is shown counting from 1: index 0 with "OK\n" gives
// "1)OK".
std::string resultLine(const axion_CurveEntry& e) {
    std::string text = e.printString;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return std::to_string(e.index + 1) + ")" + text;
}

// The Chart redraw order without clearChart, which each caller runs first; the torques are the y
// values and the pairs argument stays null.
void drawOn(Chart& chart, const std::string& xLabel, const std::string& torqueLabel, const axion_CurvePair& pair) {
    chart.setChartLabels(xLabel, torqueLabel);
    chart.setValues(nullptr, &pair.x, &pair.torques);
    chart.drawAxes();
    chart.plotChart();
}

// True only while the window exists and both charts are built; once the window is closed, late
// redraws find it false and return.
bool windowOpen() { return !axion_ChartsPopup.empty() && axion_ChartTT && axion_ChartTA; }

// Runs on the GUI thread for the newest curves the polling thread appended.
void redrawForNewCurves() {
    // The flag is cleared first, so a result appended while this redraw runs queues another one
    // rather than being missed.
    g_redrawQueued = false;
    if (!windowOpen() || !tk::exists(axion_ChartsPopup)) return;
    try {
        if (!axion_BtnSaveCsv_FromChartsPupup.empty() && tk::exists(axion_BtnSaveCsv_FromChartsPupup))
            tk::call({axion_BtnSaveCsv_FromChartsPupup, "configure", "-bg", brenloBlue});
        // append has already made the newest result the shown one, so shown() is that result
        // unless PREV or NEXT moved it after the append.
        if (auto e = axion_Curves.shown()) axion_RedrawCharts(*e);
    } catch (...) {
        utility_except_print(AXION_LOG_ACTIVE);
    }
}

// The charts as large as the screen leaves room for: on a screen too small for the window with
// charts of their full size, both are made anew smaller by what the window lacks, so that the
// buttons under them stay on the screen. The window is withdrawn meanwhile.
// The spacer left of Save CSV and Close gives up what it can first.
void fitToScreen(const std::string& top, const std::string& tabTT, const std::string& tabTA,
                 const std::string& spacer, const std::string& owner) {
    const auto [roomW, roomH] = tk::room_on_screen(owner);
    int overW = 0, overH = 0;
    // The room is copied into the capture because a C++17 lambda cannot capture structured
    // bindings; "update idletasks" makes the requested size include pending geometry.
    auto measure = [&, roomW = roomW, roomH = roomH] {
        tk::call({"update", "idletasks"});
        overW = static_cast<int>(tk::eval({"winfo", "reqwidth", top}).as_int()) - roomW;
        overH = static_cast<int>(tk::eval({"winfo", "reqheight", top}).as_int()) - roomH;
    };
    measure();
    // Example: room 1200 wide and a request of 1300 gives overW 100, and a 1000-pixel spacer
    // shrinks to 900; the window is then measured again.
    if (overW > 0) {
        const int spare = static_cast<int>(tk::eval({spacer, "cget", "-width"}).as_int());
        tk::call({spacer, "configure", "-width", std::max(0, spare - overW)});
        measure();
    }
    if (overW <= 0 && overH <= 0) return;
    chartDictionary d = axion_ChartDictionary;
    // Only the shortfall still left is taken from the charts, with floors of 200 by 150 pixels: a
    // 500-high chart with overH 80 becomes 420.
    d.width = std::max(200, d.width.value_or(AXION_PLOT_WIDTH) - std::max(0, overW));
    d.height = std::max(150, d.height.value_or(AXION_PLOT_HEIGHT) - std::max(0, overH));
    for (auto* chart : {&axion_ChartTT, &axion_ChartTA}) {
        // Each old chart's frame is destroyed before the Chart is released, so the new charts are
        // packed into empty tabs.
        if (*chart && tk::exists((*chart)->containerFrame)) tk::call({"destroy", (*chart)->containerFrame});
        chart->reset();
    }
    axion_ChartTT = std::make_unique<Chart>(tabTT, d);
    axion_ChartTT->clearChart();
    axion_ChartTT->setChartLabels("TIME [ ms ]", "TORQUE");
    axion_ChartTA = std::make_unique<Chart>(tabTA, d);
    axion_ChartTA->clearChart();
    axion_ChartTA->setChartLabels("ANGLE [ deg ]", "TORQUE");
}

} // namespace

// A function-local static, created on first call and shared by the label's -textvariable and every
// setter, so it outlives each window.
tk::HolderPtr axion_PrintStringUpdVar() {
    static tk::HolderPtr var = tk::Holder::create();
    return var;
}

void axion_SetGraphsWindowLinks(axion_GraphsWindowLinks links) { g_links = std::move(links); }

void axion_InstallChartsRedraw() {
    axion_Curves.setListener([] {
        // On the appending thread: queue one redraw, never wait for the GUI thread. While one is
        // queued it will draw the newest result anyway.
        if (g_redrawQueued.exchange(true)) return;
        try {
            // If posting fails the flag is reset, so a later append can try to queue again.
            gui::post(redrawForNewCurves);
        } catch (...) {
            // The GUI has gone: nothing left to redraw.
            g_redrawQueued = false;
        }
    });
}

void axion_RedrawCharts(const axion_CurveEntry& entry) {
    if (!windowOpen()) return;
    // The label is read on each redraw because setUnits can change it between results.
    const std::string torqueLabel = axion_Curves.torqueLabel();
    axion_ChartTT->clearChart();
    drawOn(*axion_ChartTT, "TIME [ ms ]", torqueLabel, entry.TT);
    axion_ChartTA->clearChart();
    drawOn(*axion_ChartTA, "ANGLE [ deg ]", torqueLabel, entry.TA);
    axion_PrintStringUpdVar()->set(resultLine(entry));
}

void axion_OpenChartsPopup() {
    if (!axion_ChartsPopup.empty() && tk::exists(axion_ChartsPopup)) {
        // One graphs window at a time: a second request shows the open one.
        tk::call({"raise", axion_ChartsPopup});
        return;
    }
    // The Tcl commands are made once and reused by every later window; an empty name means they do
    // not exist yet.
    if (g_closeCmd.name().empty()) {
        g_closeCmd = tk::make_void_command([](const std::vector<std::string>&) { axion_CloseChartsPopup(); },
                                           "chartsclose");
        g_selCmd = tk::make_void_command(
            [](const std::vector<std::string>& w) { axion_BtnSelChartCB(w.empty() ? std::string() : w[0]); },
            "chartssel");
        g_saveCmd = tk::make_void_command(
            [](const std::vector<std::string>&) {
                if (g_links.saveCsv) g_links.saveCsv();
            },
            "chartssave");
    }

    const std::string top = tk::child_path(".", "chartsPopup");
    axion_ChartsPopup = top;
    // The grab held before the window opened is saved here and handed back by
    // axion_CloseChartsPopup when no terminal is open.
    g_previousGrab = tk::open_modal_popup(top, g_closeCmd.name());
    tk::call({"wm", "title", top, "Plots"});
    tk::call({top, "configure", "-bg", brenloCommonBg});

    const std::string container = top + ".containerFrame";
    tk::call({"frame", container, "-bg", brenloCommonBg});
    tk::call({"grid", container, "-column", 0, "-row", 0, "-padx", std::vector<std::string>{"0", "10"}});
    const std::string topFrame = container + ".topFrame";
    tk::call({"frame", topFrame, "-bg", brenloCommonBg});
    tk::call({"grid", topFrame, "-column", 0, "-row", 0});
    const std::string chartFrame = topFrame + ".chartFrame";
    tk::call({"frame", chartFrame, "-bg", brenloCommonBg});
    tk::call({"grid", chartFrame, "-column", 0, "-row", 0});
    const std::string panel = chartFrame + ".chartPanel";
    tk::call({"ttk::notebook", panel, "-style", "TNotebook"});
    tk::call({"grid", panel, "-column", 0, "-row", 0});
    const std::string tabTT = panel + ".chartTT", tabTA = panel + ".chartTA";
    tk::call({"ttk::frame", tabTT});
    tk::call({"ttk::frame", tabTA});
    tk::call({panel, "add", tabTT, "-text", "TORQUE VS TIME"});
    tk::call({panel, "add", tabTA, "-text", "TORQUE VS ANGLE"});

    // The window's charts are drawn only on this thread, so the curve lock is needed only for
    // the copy of the result to show, taken inside showNewest.
    axion_ChartTT = std::make_unique<Chart>(tabTT, axion_ChartDictionary);
    axion_ChartTT->clearChart();
    axion_ChartTT->setChartLabels("TIME [ ms ]", "TORQUE");
    axion_ChartTA = std::make_unique<Chart>(tabTA, axion_ChartDictionary);
    axion_ChartTA->clearChart();
    axion_ChartTA->setChartLabels("ANGLE [ deg ]", "TORQUE");

    const std::string middle = container + ".middleFrame";
    tk::call({"frame", middle, "-bg", brenloCommonBg});
    tk::call({"grid", middle, "-column", 0, "-row", 1, "-pady", 20});
    const std::string prev = middle + ".btnPrevChart", next = middle + ".btnNextChart";
    // Each button passes its own path (%W) to axion_BtnSelChartCB, which tells PREV from NEXT by
    // the last part of that path.
    for (const auto& [b, text] : {std::pair{prev, "PREV"}, std::pair{next, "NEXT"}}) {
        tk::call({"button", b, "-text", text, "-font", "Calibri 12", "-bg", brenloBlue, "-fg", brenloWhite, "-width",
                  10});
        // The step happens on the press, without waiting for the release.
        tk::call({"bind", b, "<Button-1>", g_selCmd.name() + " %W"});
    }
    axion_PrintStringShown = middle + ".printString";
    tk::call({"label", axion_PrintStringShown, "-textvariable", axion_PrintStringUpdVar()->name(), "-font",
              "Calibri 10", "-fg", brenloBlue, "-bg", brenloWhite, "-borderwidth", 1, "-relief", "solid", "-width",
              120});
    // A line with a barcode and a sequence is longer than the label: it wraps onto a second row
    // rather than losing both its ends.
    const long long zeroWidth = tk::eval({"font", "measure", "Calibri 10", "0"}).as_int();
    // The wrap length in pixels is 120 widths of "0" in the label's font, to match the label's
    // -width of 120.
    tk::call({axion_PrintStringShown, "configure", "-wraplength", zeroWidth * 120});
    tk::call({"grid", prev, "-column", 0, "-row", 0, "-padx", 12});
    tk::call({"grid", axion_PrintStringShown, "-column", 1, "-row", 0, "-sticky", "ew", "-padx", 5});
    tk::call({"grid", next, "-column", 2, "-row", 0, "-padx", 10});

    const std::string bottom = container + ".bottomFrame";
    tk::call({"frame", bottom, "-bg", brenloCommonBg});
    tk::call({"grid", bottom, "-column", 0, "-row", 2, "-pady", std::vector<std::string>{"0", "10"}, "-sticky",
              "nsew"});
    const std::string dummy = bottom + ".dummyFrame";
    // This 1000-pixel spacer is what fitToScreen narrows first when the window is too wide for the
    // screen.
    tk::call({"frame", dummy, "-bg", brenloCommonBg, "-width", 1000});
    tk::call({"grid", dummy, "-column", 0, "-row", 0, "-sticky", "w"});
    axion_BtnSaveCsv_FromChartsPupup = bottom + ".btnSaveCsv";
    tk::call({"button", axion_BtnSaveCsv_FromChartsPupup, "-text", "Save CSV", "-bg", brenloBlue, "-fg", brenloWhite,
              "-font", "Calibri 12", "-width", 11, "-command", g_saveCmd.name()});
    tk::call({"grid", axion_BtnSaveCsv_FromChartsPupup, "-column", 1, "-row", 0, "-padx", 10, "-sticky", "e"});
    const std::string closeBtn = bottom + ".closeBtn";
    tk::call({"button", closeBtn, "-text", "Close", "-bg", brenloBlue, "-fg", brenloWhite, "-font", "Calibri 12",
              "-width", 11, "-command", g_closeCmd.name()});
    tk::call({"grid", closeBtn, "-column", 2, "-row", 0, "-sticky", "e"});

    const std::string terminal = g_links.terminalWindow ? g_links.terminalWindow() : std::string();
    // Without an open terminal the root window becomes the owner, both for measuring the room on
    // screen and for placing the popup.
    const std::string owner = !terminal.empty() && tk::exists(terminal) ? terminal : std::string(".");
    // Sizing happens before any curve is drawn, so drawOn below draws on the charts fitToScreen
    // may have rebuilt.
    fitToScreen(top, tabTT, tabTA, dummy, owner);

    // Each opening moves the shown index to the newest result; with no results yet both charts
    // keep their empty axes.
    if (auto e = axion_Curves.showNewest()) {
        const std::string torqueLabel = axion_Curves.torqueLabel();
        drawOn(*axion_ChartTT, "TIME [ ms ]", torqueLabel, e->TT);
        drawOn(*axion_ChartTA, "ANGLE [ deg ]", torqueLabel, e->TA);
        axion_PrintStringUpdVar()->set(resultLine(*e));
    }

    try {
        const auto images = tk::eval({"image", "names"}).list();
        // The icon is set only when an image with that name exists, so an unset or empty iconImage
        // is skipped.
        if (std::find(images.begin(), images.end(), g_links.iconImage) != images.end())
            tk::call({"wm", "iconphoto", top, g_links.iconImage});
    } catch (const tk::TclError&) {
        // A missing icon never keeps the window from opening.
    }
    const std::string root = g_links.mainWindow.empty() ? "." : g_links.mainWindow;
    const auto [x, y] = tk::frame_corner(root);
    // Over the terminal, whose button opened it.
    tk::show_modal_popup(top, owner, std::pair{x + 40, y + 40});
}

void axion_BtnSelChartCB(const std::string& widgetPath) {
    try {
        // The name is what follows the last '.':
        // ".chartsPopup.containerFrame.middleFrame.btnNextChart" gives "btnNextChart"; any other
        // name steps nothing.
        const std::string name = widgetPath.substr(widgetPath.rfind('.') == std::string::npos
                                                       ? 0
                                                       : widgetPath.rfind('.') + 1);
        std::optional<axion_CurveEntry> e;
        if (name == "btnPrevChart")
            e = axion_Curves.step(-1);
        else if (name == "btnNextChart")
            e = axion_Curves.step(+1);
        // At either end step returns none and moves nothing, so the charts are left as they are.
        if (e) axion_RedrawCharts(*e);
    } catch (...) {
        utility_except_print(AXION_LOG_ACTIVE);
    }
}

void axion_CloseChartsPopup() {
    // Teardown and grab handling are in separate try blocks, so a failed destroy still hands the
    // grab back.
    try {
        if (!axion_ChartsPopup.empty() && tk::exists(axion_ChartsPopup)) tk::call({"destroy", axion_ChartsPopup});
        axion_ChartsPopup.clear();
        axion_PrintStringShown.clear();
        axion_ChartTA.reset();
        // After these resets windowOpen is false, so a redraw already queued by the listener does
        // nothing.
        axion_ChartTT.reset();
        axion_PrintStringUpdVar()->set("");
    } catch (...) {
        utility_except_print(true);
    }
    try {
        // The terminal, when open, keeps the grab until it closes; otherwise whoever held it
        // before the window opened gets it back.
        std::string terminal = g_links.terminalWindow ? g_links.terminalWindow() : std::string();
        if (!terminal.empty() && tk::exists(terminal)) {
            tk::grab_set(terminal);
            g_previousGrab = {};
        } else {
            // The saved grab is cleared before it is restored, so a second close cannot restore it
            // again.
            auto previous = g_previousGrab;
            g_previousGrab = {};
            previous.restore();
        }
    } catch (...) {
        utility_except_print(true);
    }
}
