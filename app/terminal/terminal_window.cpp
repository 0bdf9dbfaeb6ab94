/*
 * Builds the terminal's Tk window and keeps its widgets up to date. The constructor creates the
 * toplevel withdrawn, with a canvas that scrolls a frame holding six rows: the log text, OPEN
 * GRAPHS, the save frame with its two autosave switches, the input and output lamps beside the
 * remote buttons, and the statistics frame. It then sizes and places the window. Each control runs
 * a function taken from axion_TerminalActions, and the remote buttons report presses, releases and
 * leaves to the shared axion_RemoteButtons. After construction, the update methods (appendLogLine,
 * setLamps, showStatistics and the rest) change existing widgets on the GUI thread. The toplevel's
 * <Destroy> binding sets destroyed_ and runs actions_.destroyed once; live() is false from then
 * on.
 */
#include "app/terminal/terminal_window.hpp"

#include "foundation/common_gui.hpp"
#include "foundation/images_dir.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

using tk::Args;
using Font = std::vector<std::string>;

// Tk image names of the two switch pictures. They are shared by every window, and ensureImage
// looks them up by these names.
constexpr const char kToggleOff[] = "axion_ToggleImage_Off";
constexpr const char kToggleOn[] = "axion_ToggleImage_On";

// Nine characters hold the longest lamp text and let the eleven output lamps and the remote
// buttons share the window's fixed width.
constexpr int kLampWidth = 9;

// The status line wraps before it would widen the window past its fixed width.
constexpr int kStatusWrapPixels = 640;

// The tolerance combobox offers only these values. Its variable statistics.SL starts at "5%",
// which is one of them, so the readonly box opens on a valid choice.
const std::array<const char*, 8> kTolerances{"3%", "4%", "5%", "6%", "7%", "8%", "9%", "10%"};

// The switch images are made once for the process; a window that finds them missing (the main
// window did not load them) loads them itself.
void ensureImage(const char* name, const std::filesystem::path& file) {
    // Scans every image name Tk knows, and creates the photo only when this name is absent.
    const auto names = tk::eval({"image", "names"}).list();
    for (const auto& n : names)
        if (n == name) return;
    tk::call({"image", "create", "photo", name, "-file", file});
}

// Builds one grid command. An empty sticky string leaves out -sticky, and the pads are appended as
// given, so they may also carry other options such as -rowspan. For example, grid(w, 1, 0, "nsew",
// {"-padx", 5}) gives {"grid", w, "-row", 1, "-column", 0, "-sticky", "nsew", "-padx", 5}.
Args grid(const std::string& w, int row, int column, const char* sticky, Args pads) {
    Args a{"grid", w, "-row", row, "-column", column};
    if (sticky[0] != '\0') {
        a.emplace_back("-sticky");
        a.emplace_back(sticky);
    }
    for (auto& p : pads) a.push_back(std::move(p));
    return a;
}

// Tk's two-value padding, before then after: pair(5, 0) as -pady gives 5 pixels above and none
// below.
std::vector<std::string> pair(int a, int b) { return {std::to_string(a), std::to_string(b)}; }

void themedLabel(const std::string& w, const std::string& text) {
    tk::call({"ttk::label", w, "-text", text, "-background", brenloCommonBg});
}

// The frames' own style, so they share the window's background whatever the theme's is.
constexpr const char kFrameStyle[] = "Terminal.TLabelframe";

// Every call reconfigures the shared frame style and its ".Label" element, so both the frame and
// its caption take the common background before the labelframe is made with that style.
void labelFrame(const std::string& w, const char* text) {
    tk::call({"ttk::style", "configure", kFrameStyle, "-background", brenloCommonBg});
    tk::call({"ttk::style", "configure", std::string(kFrameStyle) + ".Label", "-background", brenloCommonBg});
    tk::call({"ttk::labelframe", w, "-text", text, "-style", kFrameStyle, "-borderwidth", 2, "-relief", "solid",
              "-padding", 10});
}

// A Tk text variable holder with its first value. Labels show it through -textvariable, so the
// holder must exist before its label.
tk::HolderPtr textVar(const char* initial) { return tk::Holder::create(tk::Holder::Kind::Text, initial); }

// The family of the font the themed labels use, so the large "C" of Cm and Cmk matches them.
std::string themedLabelFamily() {
    // The style lookup returns an empty string when the theme sets no label font, and the named
    // TkDefaultFont stands in. "font actual" turns either into a concrete family name.
    std::string font = tk::call({"ttk::style", "lookup", "TLabel", "-font"});
    if (font.empty()) font = "TkDefaultFont";
    return tk::call({"font", "actual", font, "-family"});
}

} // namespace

// Prefixes the path by kind: Log with "out.txt" gives "Autosaving log to: out.txt". Any other kind
// takes the graphs wording.
std::string axion_autoSaveTooltipText(axion_AutoSaveKind kind, const std::string& path) {
    return (kind == axion_AutoSaveKind::Log ? "Autosaving log to: " : "Autosaving graphs in CSV format to: ") + path;
}

// Order matters here. The images and variable holders come first because the widgets refer to them
// by name, and the Tk commands come before the bindings that call them. The toplevel is made
// outside the try, so if making it fails there is no window to take down. After that, any failure
// sets destroyed_ so the <Destroy> binding skips actions_.destroyed, removes the half-built window
// and rethrows.
axion_TerminalWindow::axion_TerminalWindow(const std::string& root, axion_TerminalActions actions,
                                           std::shared_ptr<axion_RemoteButtons> remote,
                                           const axion_AutoSaveState& logAutoSave,
                                           const axion_AutoSaveState& graphsAutoSave)
    : actions_(std::move(actions)), remote_(std::move(remote)) {
    ensureImage(kToggleOff, axion::imageFile(axion::images::toggleOff));
    ensureImage(kToggleOn, axion::imageFile(axion::images::toggleOn));

    // All holders are made before buildRows, whose labels and combobox bind to their names.
    axion_connectionError_label_updVar = textVar("");
    axion_labelAutoSaveStringPrint = textVar("");
    axion_labelAutoSaveGraphsCSV = textVar("");
    statistics.USL = textVar("N/A");
    statistics.LSL = textVar("N/A");
    statistics.SL = textVar("5%");
    statistics.Cmk = textVar("N/A");
    statistics.Notes = textVar("");
    statistics.targetTorque_for_label = textVar("N/A");
    statistics.N = textVar("0");
    statistics.avg = textVar("N/A");
    statistics.stdev = textVar("N/A");
    statistics.min = textVar("N/A");
    statistics.max = textVar("N/A");
    statistics.spread = textVar("N/A");
    statistics.Cm = textVar("N/A");

    // With the main window at "." the path is axion_TERMINAL_PATH itself; any other root is
    // prefixed, as in root + axion_TERMINAL_PATH.
    terminalPopup = root == "." ? axion_TERMINAL_PATH : root + axion_TERMINAL_PATH;
    // Bound below to WM_DELETE_WINDOW, so the window manager's close button runs closeRequest
    // instead of destroying the window directly.
    closeCmd_ = action(actions_.closeRequest, "termclose");
    destroyCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>& w) {
            // The toplevel's binding also sees the destruction of every widget inside it.
            if (w.empty() || w[0] != terminalPopup || destroyed_) return;
            // Set before anything else, so a repeated event, the destructor and live() all see the
            // window as gone, and actions_.destroyed runs at most once.
            destroyed_ = true;
            // A hold ends with its window: no button can be released any more.
            if (remote_) remote_->releaseAll();
            if (actions_.destroyed) actions_.destroyed();
        },
        "termdestroyed");

    tk::call({"toplevel", terminalPopup, "-background", brenloCommonBg});
    try {
        // Withdrawn until it is placed.
        tk::call({"wm", "withdraw", terminalPopup});
        // %W passes the path of the widget being destroyed, which the command compares with
        // terminalPopup.
        tk::call({"bind", terminalPopup, "<Destroy>", destroyCmd_.name() + " %W"});
        tk::call({"wm", "protocol", terminalPopup, "WM_DELETE_WINDOW", closeCmd_.name()});
        tk::call({"wm", "title", terminalPopup, "Terminal"});
        // The width stays fixed and only the height can change, matching the fixed-width layout
        // below.
        tk::call({"wm", "resizable", terminalPopup, 0, 1});

        // Scrolling body: the rows live in a frame inside a canvas, so a window made lower than
        // its content scrolls.
        const std::string body = terminalPopup + ".body";
        tk::call({"frame", body, "-background", brenloCommonBg});
        tk::call({"pack", body, "-fill", "both", "-expand", 1});
        canvas = body + ".canvas";
        scrollbar = body + ".scroll";
        tk::call({"canvas", canvas, "-background", brenloCommonBg, "-highlightthickness", 0});
        tk::call({"pack", canvas, "-side", "left", "-fill", "both", "-expand", 1});
        // Tk appends the scroll arguments to "canvas yview", so the scrollbar drives the canvas
        // directly.
        tk::call({"ttk::scrollbar", scrollbar, "-orient", "vertical", "-command",
                  std::vector<std::string>{canvas, "yview"}});
        tk::call({"pack", scrollbar, "-side", "right", "-fill", "y"});
        tk::call({canvas, "configure", "-yscrollcommand", std::vector<std::string>{scrollbar, "set"}});
        innerFrame = canvas + ".terminalFrame";
        tk::call({"frame", innerFrame, "-background", brenloCommonBg});
        scrollRegionCmd_ = tk::make_void_command(
            [this](const std::vector<std::string>&) {
                // Every time the inner frame changes size, the scroll region is reset to the
                // bounding box of all canvas items, so the scrollbar's range follows the rows.
                tk::call({canvas, "configure", "-scrollregion", tk::eval({canvas, "bbox", "all"})});
            },
            "termscroll");
        tk::call({"bind", innerFrame, "<Configure>", scrollRegionCmd_.name()});

        // The rows are built while the window is still withdrawn, before it is sized and placed.
        buildRows(logAutoSave, graphsAutoSave);

        // 20 pixels right of and below the main window's corner. The width is fixed; the height
        // may shrink to 400 pixels, and the rows then scroll. On a screen lower than the window
        // it takes the screen's height (less the window manager's frame), and can grow no more.
        const long long x = tk::eval({"winfo", "x", root}).as_int() + 20;
        const long long y = tk::eval({"winfo", "y", root}).as_int() + 20;
        const int roomH = tk::room_on_screen(root).second;
        // maxH is the smaller of the configured height and the room on screen, never below 1. With
        // a configured height of 900 and 700 pixels of room, maxH is 700; with no room, it is 1.
        const int maxH = std::max(1, std::min(axion_terminal_window_size_h, roomH));
        try {
            tk::call({"wm", "iconphoto", terminalPopup, "axion_icon"});
        } catch (const tk::TclError&) {
            // The icon is loaded by start-up; a window without it is still a window.
        }
        // The minimum height never exceeds maxH. With 300 pixels of room, the minimum is 300, not
        // axion_terminal_window_min_h.
        tk::call({"wm", "minsize", terminalPopup, axion_terminal_window_size_w,
                  std::min(axion_terminal_window_min_h, maxH)});
        tk::call({"wm", "maxsize", terminalPopup, axion_terminal_window_size_w, maxH});
        tk::place_on_screen(terminalPopup, static_cast<int>(x), static_cast<int>(y),
                            std::pair{axion_terminal_window_size_w, axion_terminal_window_size_h}, root);
        // Framed otherwise than the main window (a grip at its bottom), it may have been made
        // lower still once shown: it grows no higher than that.
        if (tk::call({"winfo", "ismapped", terminalPopup}) == "1") {
            // Lets pending geometry work finish, so winfo height reports the height actually shown
            // rather than a stale one.
            tk::call({"update", "idletasks"});
            const int shownH = static_cast<int>(tk::eval({"winfo", "height", terminalPopup}).as_int());
            if (shownH < maxH) tk::call({"wm", "maxsize", terminalPopup, axion_terminal_window_size_w, shownH});
        }
        // Puts the inner frame into the canvas at its top-left corner. The returned item id is
        // captured by canvasWidthCmd_.
        const std::string item =
            tk::call({canvas, "create", "window", 0, 0, "-anchor", "nw", "-window", innerFrame});
        // The rows take the canvas's whole width: the window's width is fixed, only its height
        // changes.
        tk::call({"grid", "columnconfigure", innerFrame, 0, "-weight", 1});
        canvasWidthCmd_ = tk::make_void_command(
            [this, item](const std::vector<std::string>& w) {
                // %w carries the canvas's new width, and the frame's canvas item is set to that
                // width so the rows fill it.
                if (!w.empty()) tk::call({canvas, "itemconfigure", item, "-width", w[0]});
            },
            "termwidth");
        tk::call({"bind", canvas, "<Configure>", canvasWidthCmd_.name() + " %w"});
    } catch (...) {
        destroyed_ = true;
        if (tk::exists(terminalPopup)) tk::call({"destroy", terminalPopup});
        throw;
    }
}

axion_TerminalWindow::~axion_TerminalWindow() {
    // Holds are released here too, since a window may be dropped without its <Destroy> event
    // having run.
    if (remote_) remote_->releaseAll();
    // The tooltips are released first, while their widgets may still exist.
    capabilityTooltips_.clear();
    axion_BtnSavePrintString_tooltip.reset();
    axion_BtnSaveGraphs_tooltip.reset();
    axion_BtnToggleAutoSaveStringPrint_tooltip.reset();
    axion_BtnToggleAutoSaveGraphsCSV_tooltip.reset();
    // Tk is touched only when the interpreter exists and this is the GUI thread; otherwise the
    // widget is left as it is.
    if (!tk::initialized() || !tk::on_gui_thread()) return;
    try {
        if (!destroyed_ && tk::exists(terminalPopup)) {
            // Set before the destroy call, so the <Destroy> binding returns early and does not run
            // actions_.destroyed from the destructor.
            destroyed_ = true;
            tk::call({"destroy", terminalPopup});
        }
    } catch (const std::exception&) {
    }
}

// Wraps a possibly empty std::function in a Tk command. The function is copied in, so an empty
// action gives a command that does nothing. The hint is passed on for the command's name.
tk::Command axion_TerminalWindow::action(const std::function<void()>& fn, std::string_view hint) {
    return tk::make_void_command(
        [fn](const std::vector<std::string>&) {
            if (fn) fn();
        },
        hint);
}

// The flag alone is not enough, since the widget may be gone before it is set, and existence alone
// is not enough either: both must hold.
bool axion_TerminalWindow::live() const { return !destroyed_ && tk::exists(terminalPopup); }

void axion_TerminalWindow::destroy() {
    if (live()) tk::call({"destroy", terminalPopup});
}

void axion_TerminalWindow::raise() {
    if (!live()) return;
    // deiconify brings back a minimized or withdrawn window before it is raised.
    tk::call({"wm", "deiconify", terminalPopup});
    tk::call({"raise", terminalPopup});
}

void axion_TerminalWindow::buildRows(const axion_AutoSaveState& logAutoSave,
                                     const axion_AutoSaveState& graphsAutoSave) {
    // The rows fill grid rows 0 to 5 of column 0 of the inner frame. Column 0 gets weight 1 in the
    // constructor, so each row spans the canvas's width.
    const std::string f = innerFrame;
    const std::string title = f + ".logTitle";
    tk::call({"ttk::label", title, "-text", "Log", "-background", brenloCommonBg, "-foreground", brenloBlue,
              "-font", Font{"Calibri", "12"}});
    tk::call(grid(title, 0, 0, "w", {"-padx", 10, "-pady", pair(5, 0)}));

    axion_TerminalText = f + ".terminalText";
    // The text widget is disabled so the operator cannot type into the log. appendLogLine opens it
    // only for its own insert.
    tk::call({"text", axion_TerminalText, "-wrap", "word", "-state", "disabled", "-font", Font{"Courier New", "9"},
              "-background", brenloWhite, "-foreground", brenloBlue, "-relief", "sunken", "-height",
              axion_TerminalLines});
    // Lines inserted with tag "nok" show red and those with "ok" dark green; any other tag keeps
    // the default colour.
    tk::call({axion_TerminalText, "tag", "configure", "nok", "-foreground", brenloRed});
    tk::call({axion_TerminalText, "tag", "configure", "ok", "-foreground", brenloDarkGreen});
    tk::call(grid(axion_TerminalText, 1, 0, "nsew", {"-padx", 5, "-pady", pair(0, 5)}));

    axion_BtnOpenCharts = f + ".btnOpenCharts";
    openChartsCmd_ = action(actions_.openCharts, "termcharts");
    tk::call({"button", axion_BtnOpenCharts, "-text", "OPEN GRAPHS", "-background", brenloBlue, "-foreground",
              brenloWhite, "-anchor", "center", "-font", Font{"Calibri", "14"}, "-command", openChartsCmd_.name()});
    tk::call(grid(axion_BtnOpenCharts, 2, 0, "nsew", {"-padx", 5, "-pady", pair(2, 8)}));

    const std::string save = f + ".saveFrame";
    labelFrame(save, "Save");
    tk::call(grid(save, 3, 0, "nsew", {"-padx", 5, "-pady", 5}));
    buildSaveFrame(save, logAutoSave, graphsAutoSave);

    const std::string io = f + ".ioFrame";
    tk::call({"frame", io, "-background", brenloCommonBg});
    tk::call(grid(io, 4, 0, "nsew", {}));
    buildIoFrame(io);

    const std::string stats = f + ".statsFrame";
    labelFrame(stats, "Statistics");
    tk::call(grid(stats, 5, 0, "nsew", {"-padx", 5, "-pady", 5}));
    buildStatisticsFrame(stats);
}

void axion_TerminalWindow::buildSaveFrame(const std::string& f, const axion_AutoSaveState& logAutoSave,
                                          const axion_AutoSaveState& graphsAutoSave) {
    // Lays out a grid of two rows. Row 0 holds Save Log, its autosave label and switch; row 1
    // holds Save Graphs, its label and switch, and the status label in column 3.
    const Args pads{"-padx", 5, "-pady", 5};
    saveLogCmd_ = action(actions_.saveLog, "termsavelog");
    saveGraphsCmd_ = action(actions_.saveGraphs, "termsavegraphs");
    toggleLogCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>&) {
            // The toggle action returns the new state, and the switch shows exactly that. With no
            // action set, a click changes nothing.
            if (actions_.toggleAutoSaveLog) showAutoSave(axion_AutoSaveKind::Log, actions_.toggleAutoSaveLog());
        },
        "termtogglelog");
    toggleGraphsCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>&) {
            if (actions_.toggleAutoSaveGraphs)
                showAutoSave(axion_AutoSaveKind::Graphs, actions_.toggleAutoSaveGraphs());
        },
        "termtogglegraphs");

    // The save buttons do nothing until the first result arms them.
    axion_BtnSavePrintString = f + ".btnSaveLog";
    tk::call({"button", axion_BtnSavePrintString, "-text", "Save Log", "-background", brenloGrey, "-foreground",
              brenloWhite, "-width", 12});
    tk::call(grid(axion_BtnSavePrintString, 0, 0, "w", pads));
    // The tooltip starts enabled with the empty-log text, and armSaveButtons turns it off.
    axion_BtnSavePrintString_tooltip = std::make_unique<ToolTip>(axion_BtnSavePrintString,
                                                                  axion_SAVE_LOG_EMPTY_TOOLTIP, true);

    const std::string autoLog = f + ".lblAutoSaveLog";
    themedLabel(autoLog, "Autosave Log");
    tk::call(grid(autoLog, 0, 1, "e", pads));

    axion_BtnToggleAutoSaveStringPrint = f + ".btnAutoSaveLog";
    tk::call({"button", axion_BtnToggleAutoSaveStringPrint, "-image", kToggleOff, "-borderwidth", 0,
              "-highlightthickness", 0, "-background", brenloCommonBg, "-activebackground", brenloCommonBg, "-command", toggleLogCmd_.name()});
    tk::call(grid(axion_BtnToggleAutoSaveStringPrint, 0, 2, "w", pads));
    // The tooltip's text is read from the holder, and the tooltip starts disabled; showAutoSave
    // enables it only while autosave is on.
    axion_BtnToggleAutoSaveStringPrint_tooltip = std::make_unique<ToolTip>(
        axion_BtnToggleAutoSaveStringPrint, ToolTipMsg::shownFrom(axion_labelAutoSaveStringPrint), false);

    axion_BtnSaveGraphs = f + ".btnSaveGraphs";
    tk::call({"button", axion_BtnSaveGraphs, "-text", "Save Graphs", "-background", brenloGrey, "-foreground",
              brenloWhite, "-width", 12});
    tk::call(grid(axion_BtnSaveGraphs, 1, 0, "w", pads));
    axion_BtnSaveGraphs_tooltip = std::make_unique<ToolTip>(axion_BtnSaveGraphs, axion_SAVE_LOG_EMPTY_TOOLTIP, true);

    const std::string autoGraphs = f + ".lblAutoSaveGraphs";
    themedLabel(autoGraphs, "Autosave Graphs");
    tk::call(grid(autoGraphs, 1, 1, "w", pads));

    axion_BtnToggleAutoSaveGraphsCSV = f + ".btnAutoSaveGraphs";
    tk::call({"button", axion_BtnToggleAutoSaveGraphsCSV, "-image", kToggleOff, "-borderwidth", 0,
              "-highlightthickness", 0, "-background", brenloCommonBg, "-activebackground", brenloCommonBg, "-command", toggleGraphsCmd_.name()});
    tk::call(grid(axion_BtnToggleAutoSaveGraphsCSV, 1, 2, "w", pads));
    axion_BtnToggleAutoSaveGraphsCSV_tooltip = std::make_unique<ToolTip>(
        axion_BtnToggleAutoSaveGraphsCSV, ToolTipMsg::shownFrom(axion_labelAutoSaveGraphsCSV), false);

    axion_connectionError_label = f + ".lblConnectionError";
    // setStatusLine writes through the holder. Wrapping at kStatusWrapPixels keeps long messages
    // from widening the window.
    tk::call({"ttk::label", axion_connectionError_label, "-background", brenloCommonBg, "-foreground", brenloRed,
              "-wraplength", kStatusWrapPixels, "-textvariable", axion_connectionError_label_updVar->name()});
    tk::call(grid(axion_connectionError_label, 1, 3, "w", pads));

    // An autosave left on by an earlier terminal goes on appending: its switch says so.
    showAutoSave(axion_AutoSaveKind::Log, logAutoSave);
    showAutoSave(axion_AutoSaveKind::Graphs, graphsAutoSave);
}

void axion_TerminalWindow::buildIoFrame(const std::string& io) {
    // Inputs sit over Outputs in column 0, and Remote Control spans both rows in column 1.
    const std::string in = io + ".inFrame", out = io + ".outFrame", rc = io + ".remoteFrame";
    labelFrame(in, "Inputs (CN3)");
    tk::call(grid(in, 0, 0, "nsew", {"-padx", 5}));
    labelFrame(out, "Outputs (CN3)");
    tk::call(grid(out, 1, 0, "nsew", {"-padx", 5}));
    labelFrame(rc, "Remote Control");
    tk::call(grid(rc, 0, 1, "nsew", {"-rowspan", 2, "-padx", 5}));

    auto lamps = [](const std::string& frame, const char* prefix, std::span<const axion_LampRow> table,
                    std::vector<std::string>& list) {
        // The list is cleared and filled in table order, so list index k is table row k; setLamps
        // relies on this. Ten lamps fit a row, and index 10 and above go on row 1: k = 10 lands at
        // row 1, column 0.
        list.clear();
        for (std::size_t k = 0; k < table.size(); ++k) {
            const std::string w = frame + "." + prefix + std::to_string(k);
            tk::call({"label", w, "-background", "grey", "-foreground", "white", "-width", kLampWidth, "-font",
                      Font{"Calibri", "10"}, "-text", table[k].label});
            const int row = k < 10 ? 0 : 1, column = k < 10 ? static_cast<int>(k) : static_cast<int>(k) - 10;
            tk::call(grid(w, row, column, "", {"-padx", 5, "-pady", 5}));
            list.push_back(w);
        }
    };
    lamps(in, "in", axion_InputsGraphic, axion_DiscreteInArrayWdgs);
    lamps(out, "out", axion_CoilsGraphic, axion_CoilsArrayWdgs);

    // A button counts as held from its own press to its release or until the pointer leaves it;
    // Tk's "active" state only says the pointer is over it and never starts the motor.
    remoteCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>& w) {
            // A binding passes exactly two words, the button index and the event name. Any other
            // count is ignored.
            if (w.size() == 2) remoteEvent(std::stoi(w[0]), w[1]);
        },
        "termremote");
    axion_RemoteCtrlsWdgs.clear();
    for (int k = 0; k < axion_NRemoteCtrls; ++k) {
        const auto& row = axion_RemoteCtrlsGraphic[k];
        const std::string w = rc + "." + row.widgetName;
        // STOP starts red when the latch is already set in the shared remote state, which can
        // happen when it comes from an earlier opening.
        const char* bg = (k == axion_RemoteStopInd && remote_ && remote_->stopLatched()) ? brenloRed : row.idleColour;
        tk::call({"button", w, "-text", row.label, "-activebackground", row.pressedColour, "-background", bg,
                  "-foreground", brenloWhite, "-activeforeground", brenloWhite, "-disabledforeground", brenloWhite,
                  "-width", 8, "-font", Font{"Calibri", "11"}});
        // The first half of the buttons go down column 0 and the rest down column 1. With 6
        // buttons, half is 3, so k = 4 goes to row 1, column 1.
        const int half = axion_NRemoteCtrls / 2;
        tk::call(grid(w, k < half ? k : k - half, k < half ? 0 : 1, "", {"-pady", 10, "-padx", 5}));
        const std::string id = std::to_string(k);
        // "+" adds to the widget's own bindings instead of replacing them. Tk's class bindings,
        // which draw the press, sit on another tag and still run.
        tk::call({"bind", w, "<ButtonPress-1>", "+" + remoteCmd_.name() + " " + id + " press"});
        tk::call({"bind", w, "<ButtonRelease-1>", "+" + remoteCmd_.name() + " " + id + " release"});
        tk::call({"bind", w, "<Leave>", "+" + remoteCmd_.name() + " " + id + " leave"});
        axion_RemoteCtrlsWdgs.push_back(w);
    }
}

void axion_TerminalWindow::remoteEvent(int row, const std::string& event) {
    // The index comes from the binding text, so it is checked against the button table before it
    // is used.
    if (!remote_ || row < 0 || row >= axion_NRemoteCtrls) return;
    if (event == "press") {
        // STOP toggles its latch before it counts as held, so a write during the hold carries
        // the new latch.
        if (row == axion_RemoteStopInd)
            tk::call({axion_RemoteCtrlsWdgs[row], "configure", "-background", axion_StopMotorCB(*remote_)});
        remote_->press(row);
    } else if (event == "release") {
        remote_->release(row);
    } else if (event == "leave") {
        remote_->leave(row);
    }
}

void axion_TerminalWindow::buildStatisticsFrame(const std::string& f) {
    // Lays out a grid of two rows and fifteen columns: captions and values in pairs, Cm and Cmk in
    // columns 10 to 13, and the two buttons in column 14.
    updateStatisticsCmd_ = action(actions_.updateStatistics, "termstats");
    statisticsInfoCmd_ = action(actions_.statisticsInfo, "terminfo");
    const std::string cFamily = themedLabelFamily();

    int n = 0;
    // Every call yields a fresh child name (.s0, .s1, and so on), so the captions and values never
    // clash.
    auto name = [&] { return f + ".s" + std::to_string(n++); };
    // The themed labels' default font is wider here than on the desktop the layout was made for
    // (a 9-point system font there): with it, filled-in figures pushed Info and Save Statistics off
    // the window's right edge. Calibri 10 and narrower gaps between the columns keep the row, with
    // figures in the widest unit, inside the 1200-pixel window.
    const Font figures{"Calibri", "10"};
    auto caption = [&](const char* text, int row, int column, const char* sticky, Args pads) {
        const std::string w = name();
        themedLabel(w, text);
        tk::call({w, "configure", "-font", figures});
        tk::call(grid(w, row, column, sticky, std::move(pads)));
        return w;
    };
    auto value = [&](const tk::HolderPtr& var, int row, int column, const char* sticky, Args pads) {
        const std::string w = name();
        tk::call({"ttk::label", w, "-textvariable", var->name(), "-background", brenloCommonBg, "-font", figures});
        tk::call(grid(w, row, column, sticky, std::move(pads)));
        return w;
    };

    caption("Tolerance:", 0, 0, "e", {"-padx", 5, "-pady", 5});
    caption("Torque Target:", 1, 0, "e", {"-padx", 5, "-pady", 5});

    statisticsCombobox = f + ".tolerance";
    tk::call({"ttk::combobox", statisticsCombobox, "-state", "readonly", "-width", 4, "-values",
              std::vector<std::string>(kTolerances.begin(), kTolerances.end()), "-textvariable",
              statistics.SL->name()});
    tk::call(grid(statisticsCombobox, 0, 1, "", {"-padx", 5, "-pady", 5}));
    // A choice writes statistics.SL through the combobox's text variable first; the update action
    // then reads the new tolerance.
    tk::call({"bind", statisticsCombobox, "<<ComboboxSelected>>", updateStatisticsCmd_.name()});
    value(statistics.targetTorque_for_label, 1, 1, "", {"-padx", 0, "-pady", 5});

    caption("USL:", 0, 2, "w", {"-padx", pair(10, 1), "-pady", 5});
    caption("LSL:", 1, 2, "w", {"-padx", pair(10, 1), "-pady", 5});
    value(statistics.USL, 0, 3, "w", {"-padx", 1, "-pady", 5});
    value(statistics.LSL, 1, 3, "w", {"-padx", 1, "-pady", 5});
    caption("Number of results:", 0, 4, "e", {"-padx", pair(12, 1), "-pady", 5});
    caption("Average torque:", 1, 4, "e", {"-padx", pair(12, 1), "-pady", 5});
    value(statistics.N, 0, 5, "w", {"-padx", 1, "-pady", 5});
    value(statistics.avg, 1, 5, "w", {"-padx", 1, "-pady", 5});
    caption("Min torque:", 0, 6, "e", {"-padx", pair(12, 1), "-pady", 5});
    caption("Max torque:", 1, 6, "e", {"-padx", pair(12, 1), "-pady", 5});
    value(statistics.min, 0, 7, "w", {"-padx", 1, "-pady", 5});
    value(statistics.max, 1, 7, "w", {"-padx", 1, "-pady", 5});
    caption("Torque spread:", 0, 8, "e", {"-padx", pair(12, 1), "-pady", 5});
    caption("Sample Std.Dev:", 1, 8, "e", {"-padx", pair(12, 1), "-pady", 5});
    value(statistics.spread, 0, 9, "w", {"-padx", 1, "-pady", 5});
    value(statistics.stdev, 1, 9, "w", {"-padx", 1, "-pady", 5});

    // Cm and Cmk: a large C with the rest set small beside it, so it reads as a subscript.
    for (int row = 0; row < 2; ++row) {
        const char* tip = row == 0 ? axion_CM_TOOLTIP : axion_CMK_TOOLTIP;
        std::vector<std::string> cells;
        const std::string c = name();
        // The "C" is drawn in the themed family at 13 points beside captions at 10, and its
        // leading spaces keep a gap from the column before.
        tk::call({"ttk::label", c, "-text", "     C", "-background", brenloCommonBg, "-font",
                  Font{cFamily, "13"}});
        tk::call(grid(c, row, 10, "e", {"-padx", pair(15, 0), "-pady", 3}));
        cells.push_back(c);
        cells.push_back(caption(row == 0 ? "m " : "mk", row, 11, "sw", {"-padx", 0, "-pady", 3}));
        cells.push_back(caption(" =", row, 12, "nsew", {"-padx", 0, "-pady", 5}));
        cells.push_back(value(row == 0 ? statistics.Cm : statistics.Cmk, row, 13, "w", {"-padx", 5, "-pady", 5}));
        // Each of the four cells gets the same tooltip, so hovering anywhere on the figure shows
        // it. They are kept in capabilityTooltips_ for the destructor.
        for (const auto& w : cells) capabilityTooltips_.push_back(std::make_unique<ToolTip>(w, tip, true));
    }

    const std::string info = f + ".btnInfo";
    tk::call({"button", info, "-text", "Info", "-background", brenloBlue, "-foreground", brenloWhite, "-width", 12,
              "-anchor", "center", "-command", statisticsInfoCmd_.name()});
    tk::call(grid(info, 0, 14, "e", {"-padx", 15, "-pady", 5}));

    saveStatisticsCmd_ = action(actions_.saveStatistics, "termsavestats");
    axion_BtnSaveStatistics = f + ".btnSaveStatistics";
    // Like the other save buttons, this one has no command until armSaveButtons(true) gives it
    // one.
    tk::call({"button", axion_BtnSaveStatistics, "-text", "Save Statistics", "-background", brenloGrey,
              "-foreground", brenloWhite, "-width", 12, "-anchor", "center"});
    tk::call(grid(axion_BtnSaveStatistics, 1, 14, "e", {"-padx", 15, "-pady", 5}));
}

void axion_TerminalWindow::appendLogLine(const std::string& line, const std::string& tag) {
    // The text is enabled only for the insert and disabled again, and "see end" scrolls to the
    // newest line.
    tk::call({axion_TerminalText, "configure", "-state", "normal"});
    tk::call({axion_TerminalText, "insert", "end", line, tag});
    tk::call({axion_TerminalText, "configure", "-state", "disabled"});
    tk::call({axion_TerminalText, "see", "end"});
}

void axion_TerminalWindow::armSaveButtons(bool statisticsToo) {
    // Dereferences tooltips made in buildSaveFrame, so it needs a fully built window. Calling it
    // again only sets the same options once more.
    axion_BtnSavePrintString_tooltip->set_enabled(false);
    tk::call({axion_BtnSavePrintString, "configure", "-background", brenloBlue, "-command", saveLogCmd_.name()});
    axion_BtnSaveGraphs_tooltip->msg = ToolTipMsg(axion_SAVE_GRAPHS_TOOLTIP);
    tk::call({axion_BtnSaveGraphs, "configure", "-background", brenloBlue, "-command", saveGraphsCmd_.name()});
    // Statistics can be saved only when the caller says so; otherwise that button stays grey and
    // does nothing.
    if (statisticsToo)
        tk::call({axion_BtnSaveStatistics, "configure", "-background", brenloBlue, "-command",
                  saveStatisticsCmd_.name()});
}

void axion_TerminalWindow::setLamps(axion_LampBank bank, const std::vector<const char*>& colours) {
    const auto& lamps = bank == axion_LampBank::Inputs ? axion_DiscreteInArrayWdgs : axion_CoilsArrayWdgs;
    // Colours are matched to lamps by index, and any surplus on either side is ignored: 8 colours
    // for 11 lamps change only the first 8.
    for (std::size_t k = 0; k < colours.size() && k < lamps.size(); ++k)
        tk::call({lamps[k], "configure", "-background", colours[k]});
}

void axion_TerminalWindow::showStopLatch() {
    if (!remote_) return;
    // Shows red while latched and blue otherwise. The rows table's idle colour is used only when
    // the button is built.
    tk::call({axion_RemoteCtrlsWdgs[axion_RemoteStopInd], "configure", "-background",
              remote_->stopLatched() ? brenloRed : brenloBlue});
}

void axion_TerminalWindow::setStatusLine(const std::string& text) { axion_connectionError_label_updVar->set(text); }

void axion_TerminalWindow::showAutoSave(axion_AutoSaveKind kind, const axion_AutoSaveState& state) {
    const bool log = kind == axion_AutoSaveKind::Log;
    // Picks the switch, text holder and tooltip of the given kind. Everything not Log counts as
    // graphs.
    const auto& button = log ? axion_BtnToggleAutoSaveStringPrint : axion_BtnToggleAutoSaveGraphsCSV;
    const auto& var = log ? axion_labelAutoSaveStringPrint : axion_labelAutoSaveGraphsCSV;
    auto& tip = log ? axion_BtnToggleAutoSaveStringPrint_tooltip : axion_BtnToggleAutoSaveGraphsCSV_tooltip;
    tk::call({button, "configure", "-image", state.on ? kToggleOn : kToggleOff});
    // The file's name as the operator chose it.
    var->set(tk::SysText(state.on ? axion_autoSaveTooltipText(kind, state.path) : std::string()));
    // When off, the tooltip text is emptied and the tooltip disabled, so nothing stale shows on
    // hover.
    tip->set_enabled(state.on);
}

void axion_TerminalWindow::showStatistics(const axion_StatisticsTexts& t) {
    auto& v = statistics;
    // Pairs each holder with its text field, so one loop covers all twelve figures.
    const std::pair<tk::HolderPtr, const std::string*> rows[] = {
        {v.targetTorque_for_label, &t.targetTorque}, {v.USL, &t.USL}, {v.LSL, &t.LSL}, {v.N, &t.N},
        {v.avg, &t.avg}, {v.min, &t.min}, {v.max, &t.max}, {v.spread, &t.spread}, {v.stdev, &t.stdev},
        {v.Cm, &t.Cm}, {v.Cmk, &t.Cmk}, {v.Notes, &t.Notes},
    };
    // A null holder is skipped; every other holder takes its text as given.
    for (const auto& [holder, text] : rows)
        if (holder) holder->set(*text);
}
