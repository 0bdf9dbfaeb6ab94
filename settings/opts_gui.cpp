/*
 * Builds the GENERAL SETTINGS panel from the settings catalogue and moves values between its
 * fields and the settings list. Field k of optsWdgs stands for catalogue entry k and list element
 * k + 1, so load, validation and store all walk the same positions. The constructor finds six
 * interlocked fields by widget name and binds their arrows; the handlers read the shown texts, ask
 * the interlock rules for changes and apply them. Saving first checks every field, and on any
 * refusal shows one error box and stores nothing.
 */
#include "settings/opts_gui.hpp"

#include "foundation/common_gui.hpp"
#include "catalogues/opts_dict.hpp"
#include "settings/opts_fields.hpp"
#include "toolkit/tk/dialogs.hpp"

#include <exception>

namespace {

// Nr Sequence and Nr Program follow the screw mode; the panel reaches them by position.
constexpr int NRSEQ_POS = 15;
// These are field positions, so they stand for list elements 16 and 17. apply() uses them directly
// because these fields get no lookup by name.
constexpr int NRPRG_POS = 16;
// Time Mode and the settings the panel never offers (they travel only in the configuration file).
constexpr int TIMERMODE_POS = 1;
// Fields 10 to 14, that is list elements 11 to 15. UpdateWidgetsEnableState greys and hides them
// after each enable-state pass.
constexpr int NOT_OFFERED[] = {10, 11, 12, 13, 14};

// A catalogue entry without an option list gets a shared empty list. A Values field then never
// matches an option, so it loads as its raw value and saves as nothing.
const std::vector<std::string>& optionsOf(const guiElementDict& d) {
    static const std::vector<std::string> none;
    return d.opts ? *d.opts : none;
}

} // namespace

opts_OptsGui::opts_OptsGui(const std::string& parentFrame, const std::string& toplevelWdg) {
    topLevel = toplevelWdg;
    optsdict_InitModule();   // fresh holders at their defaults for this panel

    optsFrame = tk::child_path(parentFrame, "optsFrame");
    tk::call({"ttk::labelframe", optsFrame, "-text", "GENERAL SETTINGS", "-borderwidth", 2, "-relief", "solid",
              "-padding", "10"});
    tk::call({"grid", optsFrame, "-column", 0, "-row", 0, "-padx", 10, "-pady", 5});

    leftSubFrame = tk::child_path(optsFrame, "leftSubFrame");
    tk::call({"frame", leftSubFrame, "-background", brenloCommonBg});
    tk::call({"grid", leftSubFrame, "-column", 0, "-row", 0, "-columnspan", 1, "-padx", 5, "-pady", 10});
    rightSubFrame = tk::child_path(optsFrame, "rightSubFrame");
    tk::call({"frame", rightSubFrame, "-background", brenloCommonBg});
    tk::call({"grid", rightSubFrame, "-column", 1, "-row", 0, "-columnspan", 1, "-padx", 5, "-pady", 10});

    // k runs on across both loops, so optsWdgs stays in catalogue order while row restarts at 0
    // for the right column. Each column is bounded by a dictionary's own index, or by 7 and 19
    // when that index is absent. at() throws if the catalogue is shorter.
    int k = 0, row = 0;
    while (k <= optsdict_RstModeDict->index.value_or(7)) {
        optsWdgs.push_back(std::make_unique<bgui_GuiElement>(leftSubFrame, row, 0, *optsdict_Dictionaries.at(k), topLevel));
        ++k;
        ++row;
    }
    row = 0;
    while (k <= optsdict_ReverseModeDict->index.value_or(19)) {
        optsWdgs.push_back(std::make_unique<bgui_GuiElement>(rightSubFrame, row, 2, *optsdict_Dictionaries.at(k), topLevel));
        ++k;
        ++row;
    }

    btnsFrame = tk::child_path(optsFrame, "btnsFrame");
    tk::call({"frame", btnsFrame, "-background", brenloCommonBg});
    // The buttons sit in their own frame under the right column. `row` is the count of
    // right-column fields and serves only as their grid row inside that frame.
    tk::call({"grid", btnsFrame, "-column", 1, "-row", 1, "-sticky", "se"});
    btnSave = tk::child_path(btnsFrame, "btnSave");
    tk::call({"button", btnSave, "-text", "Save", "-background", brenloBlue, "-foreground", brenloWhite, "-font",
              "Calibri 12", "-width", 9});
    tk::call({"grid", btnSave, "-column", 0, "-row", row, "-padx", 5, "-pady", 10, "-sticky", "sw"});
    btnClose = tk::child_path(btnsFrame, "btnClose");
    tk::call({"button", btnClose, "-text", "Close", "-background", brenloBlue, "-foreground", brenloWhite, "-font",
              "Calibri 12", "-width", 9});
    tk::call({"grid", btnClose, "-column", 1, "-row", row, "-padx", 5, "-pady", 10, "-sticky", "se"});

    remPrgName = optsdict_RemotePrgDict->r_wdgName();
    remSeqName = optsdict_RemoteSeqDict->r_wdgName();
    barCodeName = optsdict_BarCodeModeDict->r_wdgName();
    zockBrenloName = optsdict_ZOCKBrenloDict->r_wdgName();
    screwModeName = optsdict_ScrewModeDict->r_wdgName();
    guestPwEnName = optsdict_GuestPwEnDict->r_wdgName();
    guestPwSetName = optsdict_GuestPwSetDict->r_wdgName();

    // Time Mode is greyed at once; UpdateWidgetsEnableState greys it again and also hides it.
    optsWdgs.at(optsdict_TimerModeDict->index.value_or(TIMERMODE_POS))->disableElementWidgets();

    // Each interlocked field is found by its widget name. A name that matches no field leaves its
    // index at -1, which text() and apply() treat as absent.
    for (int i = 0; i < static_cast<int>(optsWdgs.size()); ++i) {
        const std::string& name = optsWdgs[i]->wdgName;
        if (name == remPrgName) {
            remPrgInd = i;
            bindArrows(i, &opts_OptsGui::Check_RemotePrg_OnClcik);
        } else if (name == remSeqName) {
            remSeqInd = i;
            bindArrows(i, &opts_OptsGui::Check_RemoteSeq_OnClick);
        } else if (name == barCodeName) {
            barCodeInd = i;
            bindArrows(i, &opts_OptsGui::Check_BarcodeOnClick);
        } else if (name == zockBrenloName) {
            zockBrenloInd = i;
            bindArrows(i, &opts_OptsGui::Check_ZockBrenloOnClick);
        } else if (name == screwModeName) {
            screwModeInd = i;
            bindArrows(i, &opts_OptsGui::Check_ScrewMode_OnClick);
        } else if (name == guestPwEnName) {
            guestPwEnInd = i;
            bindArrows(i, &opts_OptsGui::Check_GuestPwEn_OnClick);
        } else if (name == guestPwSetName) {
            guestPwSetInd = i;
            // A passcode out of range is refused, never clamped into another passcode, and its
            // boxes never show it.
            optsWdgs[i]->secret = true;
        }
    }
}

opts_OptsGui::~opts_OptsGui() {
    // The arrows' bindings name this panel's commands: take the widgets away with it.
    try {
        // The frame is destroyed only on the GUI thread with Tk still running. Tk errors are
        // swallowed because a destructor must not throw.
        if (tk::initialized() && tk::on_gui_thread() && !optsFrame.empty() && tk::exists(optsFrame))
            tk::call({"destroy", optsFrame});
    } catch (const std::exception&) {
    }
}

void opts_OptsGui::bindArrows(int k, Handler handler) {
    // The command captures this and lives in cmds_ for the panel's lifetime, so the panel must not
    // move while the bindings exist.
    cmds_.push_back(tk::make_void_command(
        [this, handler](const std::vector<std::string>& w) {
            bgui_Event e;
            e.type = "ButtonRelease";
            if (!w.empty()) e.widget = w[0];
            try {
                // Tk passes %W %x %y. A coordinate that is no number leaves the event's default in
                // place.
                if (w.size() > 1) e.x = std::stoi(w[1]);
                if (w.size() > 2) e.y = std::stoi(w[2]);
            } catch (const std::exception&) {
            }
            // A greyed arrow, or a press that left the arrow before the release, makes no step:
            // a forced or locked field must stay as it is.
            if (!bgui_arrowStepWillRun(e.widget)) return;
            (this->*handler)(e);
        },
        "optsArrow"));
    // Both arrows share one command; the %W widget path tells the handler which arrow was
    // released.
    const std::string script = cmds_.back().name() + " %W %x %y";
    tk::call({"bind", optsWdgs[k]->btnDec, "<ButtonRelease-1>", script});
    tk::call({"bind", optsWdgs[k]->btnInc, "<ButtonRelease-1>", script});
}

std::string opts_OptsGui::text(int k) const {
    // An index of -1, meaning the field was not found, gives an empty text. No interlock rule
    // matches an empty text, so it causes no change there.
    if (k < 0 || k >= static_cast<int>(optsWdgs.size())) return {};
    return optsWdgs[k]->updateVar->get();
}

opts_InterlockTexts opts_OptsGui::shownTexts() const {
    opts_InterlockTexts t;
    t.guestPwEn = text(guestPwEnInd);
    t.remotePrg = text(remPrgInd);
    t.remoteSeq = text(remSeqInd);
    t.barCode = text(barCodeInd);
    t.zockBrenlo = text(zockBrenloInd);
    t.screwMode = text(screwModeInd);
    return t;
}

void opts_OptsGui::apply(const opts_InterlockChanges& c) {
    // Pairs each change with its field position. The nrSeq and nrPrg entries use the fixed
    // positions instead of looked-up indices.
    const std::pair<const opts_FieldChange*, int> fields[] = {
        {&c.guestPwEn, guestPwEnInd}, {&c.guestPwSet, guestPwSetInd}, {&c.screwMode, screwModeInd},
        {&c.remotePrg, remPrgInd},    {&c.remoteSeq, remSeqInd},       {&c.barCode, barCodeInd},
        {&c.zockBrenlo, zockBrenloInd}, {&c.nrSeq, NRSEQ_POS},         {&c.nrPrg, NRPRG_POS}};
    for (const auto& [change, k] : fields) {
        // Skips changes the rule left empty and fields the constructor did not find.
        if (change->empty() || k < 0 || k >= static_cast<int>(optsWdgs.size())) continue;
        bgui_GuiElement& f = *optsWdgs[k];
        // The text is set before the enable state, so a forced value still lands in a field that
        // is greyed in the same step.
        if (change->text) f.updateVar->set(*change->text);
        if (change->enabled) {
            if (*change->enabled)
                f.enableElementWidgets();
            else
                f.disableElementWidgets();
        }
    }
}

// --- load, save, enable state ------------------------------------------------------------------

void opts_OptsGui::LoadAll(const opts_OptsData::List& valuesArray) {
    // Each field loads on its own. A list that is too short, or a bad catalogue entry, is
    // reported, and the remaining fields still load.
    for (std::size_t k = 0; k < optsWdgs.size(); ++k) {
        try {
            const guiElementDict& d = *optsdict_Dictionaries.at(k);
            const axion::Value& v = valuesArray.at(k + 1);
            optsWdgs[k]->updateVar->set(opts_LoadText(d.r_wdgContent(), optionsOf(d), v));
        } catch (const std::exception& e) {
            tk::report_exception("opts_OptsGui::LoadAll", e.what());
        }
    }
}

// Uses one snapshot, so every field shows the record as it stood at a single instant.
void opts_OptsGui::LoadAll(const opts_OptsData& record) { LoadAll(record.snapshot()); }

bool opts_OptsGui::refuseBadNumbers(const std::vector<std::string>& shown) const {
    std::string text;
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const guiElementDict& d = *optsdict_Dictionaries.at(k);
        // A field of any kind that holds a character beyond Latin-1 is refused. The continue keeps
        // it to one message per field.
        if (optsWdgs.at(k)->updateVar && optsWdgs.at(k)->updateVar->beyond_latin1()) {
            text += "Invalid value for \"" + d.r_labelTxt() + "\": a character the controller cannot hold.\n";
            continue;
        }
        if (d.r_wdgContent() != "Int") continue;
        // No span means one register, so the text must be 0 to 65535. A span of 2 allows 0 to
        // 4294967295.
        opts_IntRange r = opts_IntFieldRange(d.span.value_or(1));
        if (opts_IntFieldAccepts(shown[k], r)) continue;
        text += "Invalid value for \"" + d.r_labelTxt() + "\": enter a whole number from " + std::to_string(r.lo) +
                " to " + std::to_string(r.hi) + ".\n";
    }
    // All refusals go into one box, so the operator sees every bad field at once.
    if (text.empty()) return false;
    std::string parent;
    try {
        // If the toplevel cannot be found, the box is shown with an empty parent.
        parent = tk::call({"winfo", "toplevel", optsFrame});
    } catch (const std::exception&) {
    }
    dialogs::showerror("Error", text + "Settings not saved.", parent);
    return true;
}

void opts_OptsGui::store(const std::vector<std::string>& shown, opts_OptsData::List& valuesArray) const {
    // Stops at the shorter of the fields and the list. Header element 0 and any element past the
    // fields stay untouched.
    for (std::size_t k = 0; k < shown.size() && k + 1 < valuesArray.size(); ++k) {
        const guiElementDict& d = *optsdict_Dictionaries.at(k);
        // A text that is no option gives no value, so that element keeps what it had.
        if (auto v = opts_SaveValue(d.r_wdgContent(), optionsOf(d), shown[k])) valuesArray[k + 1] = std::move(*v);
    }
}

bool opts_OptsGui::SaveAll(opts_OptsData::List& valuesArray) {
    std::vector<std::string> shown;
    // The texts are read once, so validation and store see the same values even if a field changes
    // in between.
    for (const auto& f : optsWdgs) shown.push_back(f->updateVar->get());
    if (refuseBadNumbers(shown)) return false;
    store(shown, valuesArray);
    return true;
}

bool opts_OptsGui::SaveAll(opts_OptsData& record) {
    std::vector<std::string> shown;
    for (const auto& f : optsWdgs) shown.push_back(f->updateVar->get());
    if (refuseBadNumbers(shown)) return false;   // the box is shown without holding the record
    // store reads only the collected texts and the catalogue, never Tk. It can therefore run under
    // the record's lock without waiting on the GUI thread, and the whole save lands in one step.
    record.update([&](opts_OptsData::List& l) { store(shown, l); });
    return true;
}

void opts_OptsGui::UpdateWidgetsEnableState() {
    // The disable rules run first. Time Mode and the unoffered rows are then greyed and hidden
    // whatever those rules decided.
    apply(opts_LoadEnableState(shownTexts()));
    optsWdgs.at(TIMERMODE_POS)->disableElementWidgets();
    optsWdgs.at(TIMERMODE_POS)->hideElementWidgets();
    for (int k : NOT_OFFERED) {
        optsWdgs.at(k)->disableElementWidgets();
        optsWdgs.at(k)->hideElementWidgets();
    }
}

// --- interlocks ----------------------------------------------------------------------------------

void opts_OptsGui::Check_GuestPwEn_OnClick(const bgui_Event&) { apply(opts_StepGuestPwEn(shownTexts())); }

void opts_OptsGui::Check_ScrewMode_OnClick(const bgui_Event& event) {
    auto arrow = opts_ArrowOfWidget(event.widget);
    // A widget path without an arrow name piece gives no arrow, so no step is made.
    if (!arrow) return;
    apply(opts_StepScrewMode(shownTexts(), *arrow));
}

void opts_OptsGui::Check_RemoteSeq_OnClick(const bgui_Event& event) {
    auto arrow = opts_ArrowOfWidget(event.widget);
    // The index check guards at(): without a Sequence Selection field there is no option list to
    // step through.
    if (!arrow || remSeqInd < 0) return;
    apply(opts_StepRemoteSeq(shownTexts(), *arrow, optionsOf(*optsdict_Dictionaries.at(remSeqInd))));
}

void opts_OptsGui::Check_RemotePrg_OnClcik(const bgui_Event& event) {
    auto arrow = opts_ArrowOfWidget(event.widget);
    // The same guard applies for Program Selection's option list.
    if (!arrow || remPrgInd < 0) return;
    apply(opts_StepRemotePrg(shownTexts(), *arrow, optionsOf(*optsdict_Dictionaries.at(remPrgInd))));
}

void opts_OptsGui::Check_ZockBrenloOnClick(const bgui_Event& event) {
    auto arrow = opts_ArrowOfWidget(event.widget);
    if (!arrow) return;
    apply(opts_StepZockBrenlo(shownTexts(), *arrow));
}

void opts_OptsGui::Check_BarcodeOnClick(const bgui_Event& event) {
    auto arrow = opts_ArrowOfWidget(event.widget);
    if (!arrow) return;
    apply(opts_StepBarcode(shownTexts(), *arrow));
}
