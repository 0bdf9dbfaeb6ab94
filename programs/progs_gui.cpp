/*
 * Builds and drives the program page. It holds an identity strip, a program selector with arrows,
 * an entry and a numeric keypad popup, and a five-tab notebook with one field per catalogue row.
 * Each field's text lives in its holder. The selector saves the page into the shown program
 * (programSelected) through saveShown and loads another through load. afterLoad then reruns the
 * enable/disable rules, resets the limits and clamps the stored values. Rule and limit decisions
 * come back from helper functions as actions or assignments, which apply and setPrgLimits carry
 * out; public entry points go through gui::call, and queued work checks alive_.
 */
#include "programs/progs_gui.hpp"

#include "catalogues/progs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "foundation/raised_flag.hpp"
#include "programs/progs_checks.hpp"
#include "programs/progs_limits.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/gui_thread.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

using axion::Value;

namespace {

const char* const INVALID_PROGRAM_TITLE = "ERROR";
const char* const INVALID_PROGRAM_TEXT = "Invalid Program.\nPlease insert a program in range from 1 to 64.";
const char* const SAVE_FAILED_TITLE = "Error";
const char* const SAVE_FAILED_TEXT = "Invalid Program Number. Save Current Program failed.";

// Sends `w configure opt...` as one Tk call; an empty path is skipped, so an element without that
// widget needs no check where this is called.
void configure(const std::string& w, tk::Args opts) {
    if (w.empty()) return;
    tk::Args words{w, "configure"};
    for (auto& o : opts) words.push_back(std::move(o));
    tk::call(words);
}

// Re-grids a widget with one horizontal pad; it keeps its row and column.
void padX(const std::string& w, int left, int right) {
    if (w.empty()) return;
    // A two-item -padx pads the sides differently: padX(l, 20, 40) gives 20 px on the left and 40
    // px on the right.
    tk::call({"grid", w, "-padx", std::vector<std::string>{std::to_string(left), std::to_string(right)}});
}


// The catalogue row, which is also the field's index into progsParamsWdg and
// progsdict_Dictionaries.
int rowOf(const guiElementDictPtr& d) { return d->index.value(); }

// A field to build: its catalogue entry and its grid row on the tab, which need not equal the
// catalogue row.
struct Placed {
    guiElementDictPtr dict;
    int gridRow;
};

} // namespace

// The order matters. The selector's holder is created before buildSelector hands it to the
// selector field. The catalogue is set up before any element is built from it. The tabs exist
// before the fields placed on them, and the fields before bindAll looks up their arrows. The four
// rules run last, with no event, so the widgets start enabled or disabled to match the texts the
// fields were built with.
progs_ProgGui::progs_ProgGui(const std::string& parentFrame, const std::string& toplevelWdg)
    : topLevel(toplevelWdg), parentFrame_(parentFrame) {
    progs_CurrentProgramUpdVar = tk::Holder::create(tk::Holder::Kind::Text);
    progsdict_InitModule();

    buildIdentity(parentFrame);
    buildSelector(parentFrame);
    configureStyles();
    buildNotebook();
    buildParameters();
    bindAll();

    manageWdgWithOnOff();
    manageWdgWithTAControl();
    manageWdgWithMode();
    manageWdgWithAngleStartMode();
}

progs_ProgGui::~progs_ProgGui() {
    alive_.end();   // work still queued for the page finds it gone, already while its widgets go
    // The page's bindings name its commands: its widgets go with it.
    try {
        // The holder outlives the page: its writes stop calling the keypad's watch, whose command
        // goes with the page (a trace left on it would fail every later write).
        if (!keypadTraced_.empty() && tk::initialized()) {
            // On the GUI thread the trace is removed now. Elsewhere the removal is queued with
            // copies of the variable and command names, because the page and its members are gone
            // by the time it runs.
            if (tk::on_gui_thread()) {
                untraceKeypad();
            } else {
                gui::post([name = keypadTraced_, cmd = keypadWrittenCmd_.name()] {
                    // Checked again because the interpreter can be shut down between the post and
                    // the run.
                    if (!tk::initialized()) return;
                    try {
                        tk::call({"trace", "remove", "variable", name, "write", cmd});
                    } catch (const std::exception&) {
                    }
                });
            }
        }
        // Widgets are destroyed, and the earlier grab given back, only on the GUI thread; from
        // another thread they are left in place.
        if (tk::initialized() && tk::on_gui_thread()) {
            for (const auto& w : {prgSelPopup, ScrewdriverFrame, progFrame})
                if (!w.empty() && tk::exists(w)) tk::call({"destroy", w});
            prevGrab_.restore();
        }
    } catch (const std::exception&) {
    }
}

// --- construction ----------------------------------------------------------------------------

void progs_ProgGui::buildIdentity(const std::string& parentFrame) {
    ScrewdriverFrame = tk::child_path(parentFrame, "screwdriver");
    tk::call({"ttk::labelframe", ScrewdriverFrame, "-text", "CONTROLLER & SCREWDRIVER", "-borderwidth", 2, "-relief",
              "solid", "-padding", "10"});
    tk::call({"grid", ScrewdriverFrame, "-row", 0, "-column", 0, "-pady", std::vector<std::string>{"11", "9"},
              "-sticky", "nsew"});

    // One column of the identity strip: caption and value catalogue entries, the members that
    // receive the built elements, and the column's left and right padding.
    struct Column {
        guiElementDictPtr caption, value;
        std::unique_ptr<bgui_GuiElement>* captionEl;
        std::unique_ptr<bgui_GuiElement>* valueEl;
        int left, right;
    };
    // Three columns, 0 to 2, each with its caption in grid row 0 and its value in row 1.
    const Column columns[] = {
        {progsdict_ScrewdriverLbl, progsdict_ScrewdriverModelDict, &ScrewdriverModelLbl, &ScrewdriverModel, 20, 40},
        {progsdict_ScrewdriverSerialLbl, progsdict_ScrewdriverSerialDict, &ScrewdriverSNLbl, &ScrewdriverSN, 35, 35},
        {progsdict_ControllerVersionLbl, progsdict_ControllerVersionDict, &ControllerVersionLbl, &ControllerVersion,
         30, 20},
    };
    int col = 0;
    for (const auto& c : columns) {
        *c.captionEl = std::make_unique<bgui_GuiElement>(ScrewdriverFrame, 0, col, *c.caption);
        configure((*c.captionEl)->Label, {"-anchor", "center"});
        padX((*c.captionEl)->Label, c.left, c.right);
        *c.valueEl = std::make_unique<bgui_GuiElement>(ScrewdriverFrame, 1, col, *c.value);
        // Shown, never typed into: the connection writes these fields through their holders.
        configure((*c.valueEl)->widget, {"-state", "disabled", "-disabledbackground", "white"});
        padX((*c.valueEl)->widget, c.left, c.right);
        ++col;
    }
}

void progs_ProgGui::buildSelector(const std::string& parentFrame) {
    // The selector frame goes in grid row 2 of the same parent that holds the identity strip in
    // row 0.
    progFrame = tk::child_path(parentFrame, "programs");
    tk::call({"ttk::labelframe", progFrame, "-text", "PROGRAMS", "-borderwidth", 2, "-relief", "solid", "-padding",
              "10"});
    tk::call({"grid", progFrame, "-column", 0, "-row", 2, "-sticky", "s", "-pady", 20});

    progSelFrame = tk::child_path(progFrame, "sel");
    tk::call({"ttk::frame", progSelFrame});
    progSelLbl = std::make_unique<bgui_GuiElement>(progSelFrame, 0, 0, *progsdict_chooseProgLbl);
    configure(progSelLbl->Label, {"-anchor", "center"});
    // Set before the selector element is built from this entry, so the field shows and edits the
    // holder that the selection code reads and writes.
    progsdict_selectProgDict->updateVar = progs_CurrentProgramUpdVar;
    progSelNum = std::make_unique<bgui_GuiElement>(progSelFrame, 1, 0, *progsdict_selectProgDict);
    // The page starts on program 1; prgSelOnKeyboardpOpen is the text Esc writes back into the
    // holder.
    programSelected = 1;
    prgSelOnKeyboardpOpen = "1";

    keypadCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { openProgSelNumpad(); }, "prgKeypad");
    // The keypad's keys are destroyed with the popup: their own release handling must be over
    // first, so Ok and Esc act at the next turn of the event loop.
    keypadOkCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>& w) {
            bgui_Event e;
            e.type = "ButtonRelease";
            // Ok is bound to ButtonRelease with %W, so w[0] is the key's path; the event is
            // rebuilt as a release and copied into the posted work.
            if (!w.empty()) e.widget = w[0];
            gui::post([this, alive = alive_.token(), e] {
                if (alive) loadAfterNumpadSel(e);
            });
        },
        "prgKeypadOk");
    keypadEscCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>&) {
            gui::post([this, alive = alive_.token()] {
                if (alive) closeProgSelNumpad();
            });
        },
        "prgKeypadEsc");
    // Given to open_modal_popup as the popup's close command; it runs closeProgSelNumpad directly,
    // without the posted step that Ok and Esc take.
    keypadCloseCmd_ =
        tk::make_void_command([this](const std::vector<std::string>&) { closeProgSelNumpad(); }, "prgKeypadClose");
    keypadKeyCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>& w) {
            // w[0] is the key's original command, which openProgSelNumpad appended when it wrapped
            // the key.
            if (!w.empty()) keypadKey(w[0]);
        },
        "prgKeypadKey");
    // The keypad's entry asks before each change of its text: "key" for the operator's typing
    // (and the emptying click), "forced" for the holder's. Every change is let through.
    keypadEditCmd_ = tk::make_command(
        [this](const std::vector<std::string>& w) {
            // A "key" change marks the next holder write as typed; keypadValueWritten consumes the
            // mark. Returning "1" accepts every change.
            if (!w.empty() && w[0] == "key") keypadTyped_ = true;
            return std::string("1");
        },
        "prgKeypadEdit");
    keypadWrittenCmd_ =
        tk::make_void_command([this](const std::vector<std::string>&) { keypadValueWritten(); }, "prgKeypadWritten");

    btnKeyboard = tk::child_path(progSelFrame, "kbd");
    tk::call({"button", btnKeyboard, "-bg", brenloBlue, "-fg", brenloWhite, "-height", 19, "-image",
              progSelNum->keyboardImg, "-command", keypadCmd_.name()});
    tk::call({"grid", btnKeyboard, "-row", 2, "-column", 0, "-sticky", "nsew"});
    tk::call({"grid", progSelFrame, "-column", 0, "-row", 0, "-sticky", "nw", "-pady", 20, "-padx",
              std::vector<std::string>{"5", "20"}});
}

// ttk styles are shared by name, so these settings reach every TNotebook and TFrame in the
// application, not only this page.
void progs_ProgGui::configureStyles() {
    tk::call({"ttk::style", "configure", "TNotebook", "-borderwidth", 0, "-bordercolor", brenloBlue, "-background",
              brenloCommonBg, "-relief", "flat"});
    tk::call({"ttk::style", "configure", "TNotebook.Tab", "-foreground", brenloBlue, "-background", brenloCommonBg,
              "-relief", "flat", "-font", "Calibri 11"});
    tk::call({"ttk::style", "configure", "TFrame", "-relief", "flat", "-bd", 0, "-background", brenloCommonBg});
    tk::call({"ttk::style", "map", "TNotebook.Tab", "-background",
              std::vector<std::string>{"selected", brenloWhite, "active", brenloWhite}, "-foreground",
              std::vector<std::string>{"selected", brenloRed, "active", brenloBlue}});
}

void progs_ProgGui::buildNotebook() {
    progParamFrame = tk::child_path(progFrame, "params");
    tk::call({"frame", progParamFrame});
    tk::call({"grid", progParamFrame, "-column", 1, "-row", 0});
    tabPanel = tk::child_path(progParamFrame, "tabs");
    tk::call({"ttk::notebook", tabPanel, "-style", "TNotebook"});
    tk::call({"grid", tabPanel, "-column", 0, "-row", 0, "-columnspan", 5, "-sticky", "nsew"});
    // Shown in this order: tab1, tab2, tab5, tab3, tab4. The variables' numbers do not follow the
    // tab order.
    const std::pair<std::string*, const char*> pages[] = {
        {&tab1, " TORQUE & ANGLE "}, {&tab2, " RAMP & TIME "}, {&tab5, " PVT & RT "},
        {&tab3, " REVERSE & PRE-REV "}, {&tab4, " OTHER "},
    };
    for (const auto& [tab, title] : pages) {
        *tab = tk::child_path(tabPanel, "tab");
        tk::call({"ttk::frame", *tab});
        tk::call({tabPanel, "add", *tab, "-text", title});
    }
}

// Each field is built on its tab at its grid row and stored at its catalogue row, so
// progsParamsWdg is indexed like progsdict_Dictionaries whatever the layout.
void progs_ProgGui::buildParameters() {
    const std::vector<Placed> page1{
        {progsdict_TAControlDict, 0},        {progsdict_TorqueTargDict, 1},      {progsdict_TorqueMaxDict, 2},
        {progsdict_TorqueMinDict, 3},        {progsdict_SpeedTargDict, 4},       {progsdict_DownshiftModeDict, 5},
        {progsdict_DownshiftSpeedDict, 6},   {progsdict_DownshiftTorqueDict, 7}, {progsdict_DownshiftAngleDict, 8},
        {progsdict_AngleTargDict, 9},        {progsdict_AngleMaxDict, 10},       {progsdict_AngleMinDict, 11},
        {progsdict_AngleStartModeDict, 12},  {progsdict_StartAtValDict, 13},
    };
    const std::vector<Placed> page2{
        {progsdict_RampOnOffDict, 0},    {progsdict_RampDict, 1},    {progsdict_RunTimeOnOffDict, 2},
        {progsdict_RunTimeDict, 3},      {progsdict_MinTimeOnOffDict, 4}, {progsdict_MinTimeDict, 5},
        {progsdict_MaxTimeOnOffDict, 6}, {progsdict_MaxTimeDict, 7},
    };
    // Rows 8 to 17 on a page of their own: empty rows take no room.
    const std::vector<Placed> page3{
        {progsdict_PrevalingModeDict, 8},
        {progsdict_PreValTimeDict, 9},
        {progsdict_PreValAngleDict, 10},
        {progsdict_RunningTorqueModeDict, 11},
        {progsdict_RunningTorqueWindowMinTimeDict, 12},
        {progsdict_RunningTorqueWindowMaxTimeDict, 13},
        {progsdict_RunningTorqueWindowAngleMinDict, 14},
        {progsdict_RunningTorqueWindowAngleMaxDict, 15},
        {progsdict_RunningTorqueMinDict, 16},
        {progsdict_RunningTorqueMaxDict, 17},
    };
    const std::vector<Placed> page4{
        {progsdict_RevSpeedDict, 0},     {progsdict_RevTorqueDict, 1},   {progsdict_PreTightModeDict, 2},
        {progsdict_PreTightTimeDict, 3}, {progsdict_PreTightAngleDict, 4}, {progsdict_PreTightDelayDict, 5},
        {progsdict_AutoRevModeDict, 6},  {progsdict_AutoRevTimeDict, 7}, {progsdict_AutoRevAngleDict, 8},
        {progsdict_AutoRevDelayDict, 9},
    };
    const std::vector<Placed> page5{
        {progsdict_DescProgDict, 0},       {progsdict_NrScrewsDict, 1},  {progsdict_RotationDict, 2},
        {progsdict_SerialPrintOnOffDict, 3}, {progsdict_SerialPrintValDict, 4}, {progsdict_ZOCKOnOffDict, 5},
        {progsdict_PrgSocketDict, 6},      {progsdict_PrgBarCodeDict, 7}, {progsdict_PressOkDict, 8},
        {progsdict_PressEscDict, 9},       {progsdict_ErrorLevDict, 10}, {progsdict_DefixAllowDict, 11},
        {progsdict_CompensationDict, 12},
    };

    // Cleared first so every slot gets a fresh element; sized to the catalogue so each row has a
    // slot.
    progsParamsWdg.clear();
    progsParamsWdg.resize(progsdict_Dictionaries.size());
    const std::pair<const std::string*, const std::vector<Placed>*> pages[] = {
        {&tab1, &page1}, {&tab2, &page2}, {&tab5, &page3}, {&tab3, &page4}, {&tab4, &page5},
    };
    for (const auto& [tab, placed] : pages) {
        for (const auto& p : *placed) {
            const std::size_t k = static_cast<std::size_t>(rowOf(p.dict));
            // .at throws for a row beyond the catalogue; a row listed on two pages would replace
            // its first element.
            progsParamsWdg.at(k) = std::make_unique<bgui_GuiElement>(*tab, p.gridRow, 0, *p.dict, topLevel);
        }
    }
    // A catalogue entry added to no page list leaves its slot empty, and construction then fails
    // here, naming the row.
    for (std::size_t k = 0; k < progsParamsWdg.size(); ++k)
        if (!progsParamsWdg[k]) throw std::logic_error("the program page has no field for catalogue row " + std::to_string(k));

    // The captions' column is as wide on every tab as on the tab with the widest caption, so the
    // values stand in one place whichever tab is shown.
    int captions = 0;
    for (const auto& el : progsParamsWdg) {
        if (!el || el->Label.empty()) continue;
        // The cell holds the caption and its padding: one figure for both sides, or a pair.
        const std::vector<std::string> padx =
            tk::eval({"dict", "get", tk::eval({"grid", "info", el->Label}), "-padx"}).list();
        int pad = 0;
        for (const auto& p : padx) pad += std::stoi(p);
        // One figure pads both sides: "5" counts as 10, and "5 20" as 25.
        if (padx.size() == 1) pad *= 2;
        captions = std::max(captions, static_cast<int>(tk::eval({"winfo", "reqwidth", el->Label}).as_int()) + pad);
    }
    // Column 0 of each tab gets the widest caption's width as its minimum.
    for (const auto& [tab, placed] : pages) tk::call({"grid", "columnconfigure", *tab, 0, "-minsize", captions});
}

void progs_ProgGui::bindArrow(const std::string& button, Handler handler) {
    // The arrow's command runs only when its step really happens (button 1 released over the
    // enabled arrow, or the space key while it holds the focus): the page's rule first, from the
    // text before the step, then the field's own step, as a release binding would run them.
    cmds_.push_back(tk::make_void_command(
        [this, handler, button](const std::vector<std::string>&) {
            bgui_Event e;
            e.type = "ButtonRelease";
            e.widget = button;
            (this->*handler)(e);
            for (const auto& el : progsParamsWdg) {
                if (!el) continue;
                if (el->btnDec == button) el->btnDecCb();
                else if (el->btnInc == button) el->btnIncCb();
            }
        },
        "progsArrow"));
    // Replaces the arrow's -command; the command object joins the page's others in cmds_.
    tk::call({button, "configure", "-command", cmds_.back().name()});
}

void progs_ProgGui::bindAll() {
    // Program selector: the arrow's command (a real step, by mouse or space key) saves the page
    // into the program shown and shows the previous / next one; the selector then shows it.
    cmds_.push_back(tk::make_void_command([this](const std::vector<std::string>&) { SaveNextAndLoadPrev(); },
                                          "progSelPrev"));
    tk::call({progSelNum->btnDec, "configure", "-command", cmds_.back().name()});
    cmds_.push_back(tk::make_void_command([this](const std::vector<std::string>&) { SavePrevAndLoadNext(); },
                                          "progSelNext"));
    tk::call({progSelNum->btnInc, "configure", "-command", cmds_.back().name()});

    // Makes a command that passes %W as event.widget with the given type, then calls the named
    // member.
    auto entryCmd = [this](void (progs_ProgGui::*fn)(const bgui_Event&), const char* type) {
        return tk::make_void_command(
            [this, fn, type](const std::vector<std::string>& w) {
                bgui_Event e;
                e.type = type;
                if (!w.empty()) e.widget = w[0];
                (this->*fn)(e);
            },
            "progSelEntry");
    };
    const std::string& entry = progSelNum->widget;
    cmds_.push_back(entryCmd(&progs_ProgGui::GetCurrentProg, "FocusIn"));
    // Entering the selector saves the page into the shown program (GetCurrentProg), so the stored
    // values are current before another number is typed.
    tk::call({"bind", entry, "<FocusIn>", cmds_.back().name() + " %W"});
    cmds_.push_back(entryCmd(&progs_ProgGui::LoadNewProg, "Return"));
    // Return and keypad Enter both load the typed number.
    tk::call({"bind", entry, "<Return>", cmds_.back().name() + " %W"});
    cmds_.push_back(entryCmd(&progs_ProgGui::LoadNewProg, "KP_Enter"));
    tk::call({"bind", entry, "<KP_Enter>", cmds_.back().name() + " %W"});
    // A number typed and left without Return is dropped: the selector shows the program shown
    // again (not while the keypad, which edits the same holder, is open).
    cmds_.push_back(tk::make_void_command(
        [this](const std::vector<std::string>&) {
            // While the keypad popup exists it edits the same holder, so resetting it here would
            // overwrite the number being chosen.
            if (!prgSelPopup.empty() && tk::exists(prgSelPopup)) return;
            showShownNumber();
        },
        "progSelFocusOut"));
    tk::call({"bind", entry, "<FocusOut>", cmds_.back().name()});

    // Parameters.
    auto both = [this](const guiElementDictPtr& d, Handler handler) {
        const auto& el = field(rowOf(d));
        bindArrow(el.btnDec, handler);
        bindArrow(el.btnInc, handler);
    };
    both(progsdict_MaxTimeDict, &progs_ProgGui::clampTargetsOnLmitsChange);
    both(progsdict_MinTimeDict, &progs_ProgGui::clampTargetsOnLmitsChange);
    // Every switch, the socket box's included, acts on both arrows: its field follows at once.
    for (const auto& d : {progsdict_RampOnOffDict, progsdict_RunTimeOnOffDict, progsdict_MinTimeOnOffDict,
                          progsdict_MaxTimeOnOffDict, progsdict_ZOCKOnOffDict, progsdict_SerialPrintOnOffDict})
        both(d, &progs_ProgGui::manageWdgWithOnOff);
    for (const auto& d : {progsdict_DownshiftModeDict, progsdict_PrevalingModeDict, progsdict_PreTightModeDict,
                          progsdict_AutoRevModeDict, progsdict_RunningTorqueModeDict})
        both(d, &progs_ProgGui::manageWdgWithMode);
    both(progsdict_TAControlDict, &progs_ProgGui::manageWdgWithTAControl);
    both(progsdict_AngleStartModeDict, &progs_ProgGui::manageWdgWithAngleStartMode);
}

// --- helpers ---------------------------------------------------------------------------------

bgui_GuiElement& progs_ProgGui::field(int row) const {
    // Every lookup goes through this check: a row outside the page, or a slot without an element,
    // throws out_of_range.
    if (row < 0 || static_cast<std::size_t>(row) >= progsParamsWdg.size() || !progsParamsWdg[row])
        throw std::out_of_range("the program page has no field " + std::to_string(row));
    return *progsParamsWdg[static_cast<std::size_t>(row)];
}

std::string progs_ProgGui::textOf(int row) const {
    const auto& h = field(row).updateVar;
    // A field without a holder reads as empty text.
    return h ? h->get() : std::string();
}

// Actions run in list order. A Write to a field without a holder is skipped. A row outside the
// page throws from field() and leaves the earlier actions applied.
void progs_ProgGui::apply(const progs_RuleActions& actions) {
    for (const auto& a : actions) {
        bgui_GuiElement& el = field(a.row);
        switch (a.kind) {
        case progs_RuleAction::Kind::Enable: el.enableElementWidgets(); break;
        case progs_RuleAction::Kind::Disable: el.disableElementWidgets(); break;
        case progs_RuleAction::Kind::Write:
            if (el.updateVar) el.updateVar->set(a.text);
            break;
        }
    }
}

void progs_ProgGui::showShownNumber() {
    // Writes programSelected into the selector's holder, dropping any number typed over it.
    if (progs_CurrentProgramUpdVar) progs_CurrentProgramUpdVar->set(programSelected.load());
}

void progs_ProgGui::refuseNumber() {
    // The selector is reset before the box, so the box appears over the number of the program
    // still shown.
    showShownNumber();
    dialogs::showerror(INVALID_PROGRAM_TITLE, INVALID_PROGRAM_TEXT);
}

bool progs_ProgGui::saveShown() {
    // Every field is checked before anything is stored: a field that holds no value of its kind
    // is named in a box, and the program keeps all its stored values.
    const int unit = progs_TorqueLimitInd.load();
    for (std::size_t k = 0; k < progsParamsWdg.size() && k < progsdict_Dictionaries.size(); ++k) {
        const guiElementDict& d = *progsdict_Dictionaries[k];
        const auto& holder = field(static_cast<int>(k)).updateVar;
        if (holder && holder->beyond_latin1()) {
            // Shown as typed: the text's Latin-1 form would show '?' for those characters.
            dialogs::showerror_utf8(SAVE_FAILED_TITLE, "Invalid value \"" + holder->get_utf8() + "\" for \"" +
                                                           tk::latin1_to_utf8(progs_FieldName(d)) +
                                                           "\": a character the controller cannot hold. Save "
                                                           "Current Program failed.");
            return false;
        }
        try {
            // The converted value is discarded: this pass only proves every field converts with
            // the current torque unit before SaveAllValues writes any of them.
            progs_TextToStored(d, textOf(static_cast<int>(k)), unit);
        } catch (const std::exception&) {
            dialogs::showerror(SAVE_FAILED_TITLE, "Invalid value \"" + textOf(static_cast<int>(k)) + "\" for \"" +
                                                      progs_FieldName(d) + "\". Save Current Program failed.");
            return false;
        }
    }
    // Reached only after every field has passed both checks.
    progs_Program(programSelected.load()).SaveAllValues(progsParamsWdg);
    return true;
}

void progs_ProgGui::load(int number) {
    progs_ProgData& prog = progs_Program(number);
    // programSelected moves before the values load, so afterLoad and the rules see the new number;
    // the selector's text is left to the caller.
    programSelected = number;
    prog.LoadAllValues();
    afterLoad(number);
}

// The rules run with no event, so they read every field's text. Limits are then set for those
// texts, and program `number` is clamped to them at index number - 1: load(5) clamps
// progs_Programs[4].
void progs_ProgGui::afterLoad(int number) {
    manageWdgWithOnOff();
    manageWdgWithTAControl();
    manageWdgWithMode();
    manageWdgWithAngleStartMode();
    setPrgLimits();
    checkSinglePrgValuesWithLimits(number - 1);
}

// --- program selection -----------------------------------------------------------------------

bool progs_ProgGui::SaveCurrent() {
    return gui::call([this] {
        // A selector text that progs_ProgramNumberOf refuses stops the save with a box before any
        // field is checked.
        if (!progs_ProgramNumberOf(progs_CurrentProgramUpdVar->get(), progs_ProgramsNum)) {
            dialogs::showerror(SAVE_FAILED_TITLE, SAVE_FAILED_TEXT);
            return false;
        }
        // A number typed and not confirmed shows no program: the page holds the one shown.
        showShownNumber();
        return saveShown();
    });
}

// Example: program 3 is shown and Next is pressed. The page is saved into 3, and 4 loads if it is
// within progs_ProgramsNum and the store. At the last program the save still happens, but nothing
// loads. The posted showShownNumber runs later and shows 4, or 3.
void progs_ProgGui::selectorArrow(int direction) {
    gui::call([this, direction] {
        // Once the arrow has stepped (or the save below has failed), the selector must show the
        // program on the page.
        gui::post([this, alive = alive_.token()] {
            if (alive) showShownNumber();
        });
        const int shown = programSelected.load();
        // The arrow's own step starts from the program shown, not from a number typed over it.
        showShownNumber();
        if (!saveShown()) return;
        const int next = shown + direction;
        if (next >= 1 && next <= progs_ProgramsNum && static_cast<std::size_t>(next) <= progs_Programs.size())
            load(next);
    });
}

// The labels take the current unit before the shown program reloads from the store, and the
// selector shows its number afterwards.
void progs_ProgGui::ShowCommitted() {
    gui::call([this] {
        updateTorqueLabelsWithUnit();
        load(programSelected.load());
        showShownNumber();
    });
}

// Steps back one program.
void progs_ProgGui::SaveNextAndLoadPrev(const bgui_Event&) { selectorArrow(-1); }

// Steps forward one program.
void progs_ProgGui::SavePrevAndLoadNext(const bgui_Event&) { selectorArrow(+1); }

void progs_ProgGui::GetCurrentProg(const bgui_Event&) {
    // Run on the focus entering the selector: a box here would hand the focus back and run it
    // again, so a field that cannot be stored is only reported (the program keeps its values).
    gui::call([this] {
        const int unit = progs_TorqueLimitInd.load();
        for (std::size_t k = 0; k < progsParamsWdg.size() && k < progsdict_Dictionaries.size(); ++k)
            progs_TextToStored(*progsdict_Dictionaries[k], textOf(static_cast<int>(k)), unit);
        // Reached only when every field converted, as in saveShown, but with no box along the way.
        progs_Program(programSelected.load()).SaveAllValues(progsParamsWdg);
    });
}

void progs_ProgGui::LoadNewProg(const bgui_Event&) {
    gui::call([this] {
        auto n = progs_ProgramNumberOf(progs_CurrentProgramUpdVar->get(), progs_ProgramsNum);
        // A text the parser refuses, or a number beyond the programs in the store, resets the
        // selector and shows the box; the page keeps the program it had.
        if (!n || static_cast<std::size_t>(*n) > progs_Programs.size()) {
            refuseNumber();
            return;
        }
        load(*n);
        showShownNumber();
        // Moving the focus off the entry means the next click into it raises FocusIn again, which
        // saves the page before another number is typed.
        if (progSelLbl && !progSelLbl->Label.empty()) tk::call({"focus", progSelLbl->Label});
    });
}

void progs_ProgGui::openProgSelNumpad() {
    gui::call([this] {
        // A second press raises the open popup instead of building another.
        if (!prgSelPopup.empty() && tk::exists(prgSelPopup)) {
            tk::call({"raise", prgSelPopup});
            return;
        }
        // The keypad starts from the program shown, which the page is saved into first: a save
        // that fails shows its box and no keypad opens, so no popup holds the grab.
        showShownNumber();
        if (!saveShown()) return;
        prgSelPopup = tk::child_path(".", "prgsel");
        // open_modal_popup returns the grab in place before it; closeKeypad gives that grab back.
        prevGrab_ = tk::open_modal_popup(prgSelPopup, keypadCloseCmd_.name());

        prgSelKeyboard = std::make_unique<keyboard_KeyBoard>(prgSelPopup, keyboard_NUMPAD, "Int",
                                                             progs_CurrentProgramUpdVar);
        tk::call({"wm", "title", prgSelPopup, "Select Program"});
        // Esc writes this text back; keypadValueWritten may replace it while the popup is open.
        prgSelOnKeyboardpOpen = progs_CurrentProgramUpdVar->get();
        // The keypad's keys and its entry edit for the operator; any other write of the holder
        // while it is open is the program's (see keypadValueWritten).
        for (const auto& row : prgSelKeyboard->numpadKeys)
            for (const auto& k : row) {
                // Each key's command becomes `prgKeypadKey <old command>`, so keypadKey runs the
                // old one with keypadKeyWrite_ raised; a key without a command is left as it is.
                const std::string action = tk::call({k->key, "cget", "-command"});
                if (!action.empty())
                    tk::call({k->key, "configure", "-command", std::vector<std::string>{keypadKeyCmd_.name(), action}});
            }
        if (!prgSelKeyboard->entry.empty())
            tk::call({prgSelKeyboard->entry, "configure", "-validate", "key", "-validatecommand",
                      keypadEditCmd_.name() + " %V"});
        // Drops a typed mark left over from an earlier keypad.
        keypadTyped_ = false;
        untraceKeypad();   // a keypad that went without its Esc or Ok (its window destroyed) left it
        keypadTraced_ = progs_CurrentProgramUpdVar->name();
        // From here on, every write of the holder calls keypadValueWritten until untraceKeypad.
        tk::call({"trace", "add", "variable", keypadTraced_, "write", keypadWrittenCmd_.name()});
        if (prgSelKeyboard->specialNumpadKeys.size() > static_cast<std::size_t>(keyboard_OK_NUMPAD_IND)) {
            // Ok and Esc act on button release through the posted commands built in buildSelector.
            tk::call({"bind", prgSelKeyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key, "<ButtonRelease>",
                      keypadOkCmd_.name() + " %W"});
            tk::call({"bind", prgSelKeyboard->specialNumpadKeys[keyboard_ESC_NUMPAD_IND]->key, "<ButtonRelease>",
                      keypadEscCmd_.name()});
        }
        std::optional<std::pair<int, int>> at;
        if (!topLevel.empty() && tk::exists(topLevel)) {
            // A third of the window's size from the corner of its frame.
            const auto [x, y] = tk::frame_corner(topLevel);
            const long long w = tk::eval({"winfo", "width", topLevel}).as_int();
            const long long h = tk::eval({"winfo", "height", topLevel}).as_int();
            // Example: a frame corner at (100, 50) on a 900×600 window places the popup at (400,
            // 250).
            at = std::pair{x + static_cast<int>(w / 3), y + static_cast<int>(h / 3)};
        }
        // Anchored to the keyboard button while it exists, otherwise to the toplevel.
        tk::show_modal_popup(prgSelPopup, tk::exists(btnKeyboard) ? btnKeyboard : topLevel, at);
    });
}

// The trace goes first, so writes made while closing no longer reach keypadValueWritten; clearing
// the path makes later exists checks see no popup.
void progs_ProgGui::closeKeypad() {
    untraceKeypad();
    tk::close_modal_popup(prgSelPopup, prevGrab_);
    prgSelPopup.clear();
}

void progs_ProgGui::untraceKeypad() {
    if (keypadTraced_.empty()) return;
    // keypadTraced_ is emptied before the Tcl call, so a remove that throws still leaves nothing
    // marked as traced.
    const std::string name = std::exchange(keypadTraced_, {});
    tk::call({"trace", "remove", "variable", name, "write", keypadWrittenCmd_.name()});
}

void progs_ProgGui::keypadValueWritten() {
    // The typed mark is consumed by every call. A write the operator made, either typed in the
    // entry or caused by a key's command, changes nothing.
    if (std::exchange(keypadTyped_, false) || keypadKeyWrite_) return;
    // The program's number is where the keypad's edit starts again: Esc gives it back rather
    // than the number from before the keypad.
    if (!prgSelPopup.empty() && tk::exists(prgSelPopup)) prgSelOnKeyboardpOpen = progs_CurrentProgramUpdVar->get();
}

void progs_ProgGui::keypadKey(const std::string& command) {
    // keypadKeyWrite_ is raised through `operators` while the key's command runs, so the holder
    // writes it causes count as the operator's.
    axion::RaisedFlag operators(keypadKeyWrite_);
    tk::call({command});
}

void progs_ProgGui::loadAfterNumpadSel(const bgui_Event& event) {
    gui::call([this, &event] {
        // The popup goes even when the load fails: a popup left holding the grab would lock the
        // whole application.
        try {
            // LoadNewProg reports a refused number itself and returns normally, so the popup also
            // closes after that box.
            LoadNewProg(event);
        } catch (...) {
            closeKeypad();
            throw;
        }
        closeKeypad();
    });
}

void progs_ProgGui::closeProgSelNumpad() {
    gui::call([this] {
        // Closing untraces the holder first, so the restoring write below is not taken for the
        // program's change.
        closeKeypad();
        progs_CurrentProgramUpdVar->set(prgSelOnKeyboardpOpen);
    });
}

// --- limits ----------------------------------------------------------------------------------

void progs_ProgGui::setPrgLimits(const bgui_Event& event) {
    gui::call([this, &event] {
        std::optional<bool> runTimeOn;
        const progs_WidgetName name = event.widget.empty() ? progs_WidgetName{} : progs_NameOfWidget(event.widget);
        // From an arrow, the On/Off comes from its direction, increment On and decrement Off,
        // because the page's rule runs before the field's own step. A button of another type
        // leaves it unset. With no button, it is read from the field's text.
        if (!name.btnType.empty()) {
            if (name.btnType == "btnInc") runTimeOn = true;
            else if (name.btnType == "btnDec") runTimeOn = false;
        } else {
            runTimeOn = textOf(rowOf(progsdict_RunTimeOnOffDict)) == "On";
        }
        const auto assigns =
            progs_PrgLimits(progs_TorqueLimitInd.load(), textOf(rowOf(progsdict_TAControlDict)), runTimeOn);
        // Each assignment names one field, one attribute, and either a number or a reference row.
        // A missing number clears minVal or maxVal, gives a step of 0.0 and leaves the text alone.
        // A reference makes the other field's holder the bound.
        for (const auto& a : assigns) {
            bgui_GuiElement& el = field(a.row);
            const Value* number = std::get_if<Value>(&a.value);
            const progs_RefRow* ref = std::get_if<progs_RefRow>(&a.value);
            auto bound = [&]() -> std::optional<Value> {
                return number ? std::optional<Value>(*number) : std::nullopt;
            };
            auto holder = [&]() -> tk::HolderPtr { return ref ? field(ref->row).updateVar : nullptr; };
            switch (a.attr) {
            case progs_LimitAttr::minVal: el.minVal = bound(); break;
            case progs_LimitAttr::maxVal: el.maxVal = bound(); break;
            case progs_LimitAttr::minUpdateVar: el.minUpdateVar = holder(); break;
            case progs_LimitAttr::maxUpdateVar: el.maxUpdateVar = holder(); break;
            case progs_LimitAttr::lowerLimitStep: el.lowerLimitStep = number ? number->as_double() : 0.0; break;
            case progs_LimitAttr::upperLimitStep: el.upperLimitStep = number ? number->as_double() : 0.0; break;
            case progs_LimitAttr::text:
                if (number && el.updateVar) el.updateVar->set(number->str());
                break;
            }
        }
    });
}

// Reads the six bounds the clamp needs, on the GUI thread. It throws logic_error when a bound
// holds no number, as before setPrgLimits has run.
progs_ClampBounds progs_ProgGui::clampBounds() const {
    return gui::call([this] {
        auto need = [](const std::optional<Value>& v, const char* what) {
            if (!v || !v->is_number())
                throw std::logic_error(std::string("the program page's limits are not set (") + what + ")");
            return v->as_double();
        };
        progs_ClampBounds b;
        const auto& ramp = field(rowOf(progsdict_RampDict));
        b.rampMin = need(ramp.minVal, "Ramp");
        b.rampMax = need(ramp.maxVal, "Ramp");
        b.minTimeMin = need(field(rowOf(progsdict_MinTimeDict)).minVal, "Min Time");
        b.maxTimeMax = need(field(rowOf(progsdict_MaxTimeDict)).maxVal, "Max Time");
        b.preValTimeMin = need(field(rowOf(progsdict_PreValTimeDict)).minVal, "PVT Time");
        b.preValAngleMin = need(field(rowOf(progsdict_PreValAngleDict)).minVal, "PVT Angle");
        return b;
    });
}

void progs_ProgGui::checkSimpleValueWithLimits(int prgInd, int paramInd, const Value& minVal, const Value& maxVal) {
    // One value of one program is clamped, under that program's own lock.
    progs_Programs.at(static_cast<std::size_t>(prgInd))->modify([&](progs_ProgData::Values& values) {
        progs_ClampValue(values.at(static_cast<std::size_t>(paramInd)), minVal, maxVal);
    });
}

void progs_ProgGui::checkSinglePrgValuesWithLimits(int prgInd) {
    // The bounds are read on the GUI thread; the store is changed here, under its own lock only.
    const progs_ClampBounds b = clampBounds();
    progs_Programs.at(static_cast<std::size_t>(prgInd))->modify([&b](progs_ProgData::Values& values) {
        progs_ClampProgramValues(values, b);
    });
}

void progs_ProgGui::checkAllProgramsValuesWithLimits() {
    // The bounds are read once and applied to every stored program.
    const progs_ClampBounds b = clampBounds();
    for (std::size_t i = 0; i < progs_Programs.size(); ++i)
        progs_Programs[i]->modify([&b](progs_ProgData::Values& values) { progs_ClampProgramValues(values, b); });
}

void progs_ProgGui::clampTargetsOnLmitsChange(const bgui_Event& event) {
    gui::call([this, &event] {
        const progs_WidgetName name = progs_NameOfWidget(event.widget);
        // Only the four torque and angle limit arrows act; every other widget returns here.
        const bool torque = name.field == "torqueMax" || name.field == "torqueMin";
        const bool angle = name.field == "angleMax" || name.field == "angleMin";
        if (!torque && !angle) return;

        const guiElementDictPtr& targDict = torque ? progsdict_TorqueTargDict : progsdict_AngleTargDict;
        const guiElementDictPtr& maxDict = torque ? progsdict_TorqueMaxDict : progsdict_AngleMaxDict;
        const guiElementDictPtr& minDict = torque ? progsdict_TorqueMinDict : progsdict_AngleMinDict;
        // Torque texts read as decimals rounded to 2 places, angle texts as integers; a text that
        // does not parse throws ValueError.
        auto read = [&](const guiElementDictPtr& d) -> double {
            const std::string t = textOf(rowOf(d));
            if (torque) {
                auto v = axion::parse_double(t);
                if (!v) throw axion::ValueError("could not convert string to float: '" + t + "'");
                return axion::round_to(*v, 2);
            }
            auto v = axion::parse_int(t);
            if (!v) throw axion::ValueError("invalid literal for int() with base 10: '" + t + "'");
            return static_cast<double>(*v);
        };
        const double target = read(targDict), max = read(maxDict), min = read(minDict);
        // The limit whose arrow was pressed: a name ending in "Max" picks the max row, any other
        // the min row.
        const guiElementDictPtr& own = name.field.ends_with("Max") ? maxDict : minDict;
        const int unit = progs_TorqueLimitInd.load();
        const progs_TargetFix fix =
            progs_ClampTarget(name.field, name.btnType, target, max, min, own->r_step(),
                              VrdNull_LimitsObj.Torques_Max.at(static_cast<std::size_t>(unit)),
                              VrdNull_LimitsObj.Torques_Min.at(static_cast<std::size_t>(unit)));
        // A changed target is shown and stored into the shown program at once; a changed limit is
        // only shown.
        if (fix.target) {
            const std::string text = fix.target->str();
            field(rowOf(targDict)).updateVar->set(text);
            progs_Program(programSelected.load()).SaveText(rowOf(targDict), text, unit);
        }
        if (fix.field) field(rowOf(own)).updateVar->set(fix.field->str());
    });
}

void progs_ProgGui::updateTorqueLabelsWithUnit(const bgui_Event&) {
    gui::call([this] {
        // Each label is rewritten through its labelTxtVar holder.
        progs_UpdateTorqueLabels([this](int row) { return field(row).labelTxtVar; }, progs_TorqueLimitInd.load());
    });
}

// --- rules -----------------------------------------------------------------------------------

void progs_ProgGui::manageWdgWithOnOff(const bgui_Event& event) {
    gui::call([this, &event] {
        auto textOfRow = [this](int row) { return textOf(row); };
        // With no widget, every switch is applied from the texts. From an arrow, only the switch
        // it belongs to applies, and a widget in no table row does nothing.
        if (event.widget.empty()) {
            apply(progs_OnOffRule(textOfRow));
            return;
        }
        const auto r = progs_OnOffArrowRule(progs_NameOfWidget(event.widget));
        if (r.tableRow < 0) return;
        apply(r.actions);
        // The Run Time switch also resets the limits, passing the event so the new On/Off comes
        // from the arrow.
        if (progs_SwitchTable()[static_cast<std::size_t>(r.tableRow)].onOff == progsdict_RunTimeOnOffDict)
            setPrgLimits(event);
    });
}

void progs_ProgGui::manageWdgWithTAControl(const bgui_Event& event) {
    gui::call([this, &event] {
        auto textOfRow = [this](int row) { return textOf(row); };
        if (event.widget.empty()) {
            apply(progs_TAControlRule(textOfRow));
            return;
        }
        const progs_WidgetName name = progs_NameOfWidget(event.widget);
        // Only the control field's arrows act. The limits are set again without the event, the
        // listed rows re-evaluate their entries, and the shown program is clamped before the mode
        // rules run again.
        if (name.field != progsdict_TAControlDict->r_wdgName()) return;
        apply(progs_TAControlArrowRule(name.btnType));
        setPrgLimits();
        for (int row : progs_TAControlReevalRows()) field(row).entryEval();
        checkSinglePrgValuesWithLimits(programSelected.load() - 1);
        manageWdgWithMode();
    });
}

void progs_ProgGui::manageWdgWithAngleStartMode(const bgui_Event& event) {
    gui::call([this, &event] {
        auto textOfRow = [this](int row) { return textOf(row); };
        // With no event the rule reads every field's text; from an arrow it also gets the arrow's
        // name.
        if (event.widget.empty()) apply(progs_AngleStartRule(textOfRow));
        else apply(progs_AngleStartArrowRule(progs_NameOfWidget(event.widget), textOfRow));
    });
}

void progs_ProgGui::manageWdgWithMode(const bgui_Event& event) {
    gui::call([this, &event] {
        auto textOfRow = [this](int row) { return textOf(row); };
        // The same split as above: all texts with no event, the arrow's name with one.
        if (event.widget.empty()) apply(progs_ModeRule(textOfRow));
        else apply(progs_ModeArrowRule(progs_NameOfWidget(event.widget), textOfRow));
    });
}

// --- checks ----------------------------------------------------------------------------------

std::vector<int> progs_ProgGui::PrgBarcode_Check() { return progs_PrgBarcode_Check(); }

// Always empty, since progs_PrgSocket_Check returns an empty list.
std::vector<int> progs_ProgGui::PrgSocket_Check() { return progs_PrgSocket_Check(); }
