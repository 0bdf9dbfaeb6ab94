/*
 * Builds and runs the Tk sequence editor: a left column with the sequence letter chooser, a
 * barcode entry and a keyboard button, and a grid of step cells, each with program, transition and
 * time fields. A seqs_SeqsElementGui cell wraps three bgui_GuiElement fields and greys its time
 * field while the transition reads Ok or Auto. seqs_SeqsGui moves texts between the cells and
 * seqs_Sequences. The arrows and Save first store the shown letter through saveInto, and only when
 * that succeeds does showSequence put another letter's values into the same cells. Double-clicking
 * a program field toggles the steps that follow it, and the barcode keyboard is a modal popup that
 * types straight into the entry's holder.
 */
#include "sequences/seqs_gui.hpp"

#include "catalogues/seqs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "foundation/shown_text.hpp"
#include "toolkit/field_rules.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "toolkit/tk/dialogs.hpp"
#include "toolkit/tk/screen_place.hpp"

#include <algorithm>

// Set by the editor constructor to the chooser's catalogue holder, so code outside the editor
// reads the same letter the chooser shows.
tk::HolderPtr seqs_CurrSeqsUpdVar;

namespace {

// Builds "path configure opts..." and runs it. An empty path is skipped, which lets callers pass a
// keypad or button that may not exist without checking first.
void configure(const std::string& w, tk::Args opts) {
    if (w.empty()) return;
    tk::Args words{w, "configure"};
    for (auto& o : opts) words.push_back(std::move(o));
    tk::call(words);
}

// Gives empty text for a null holder, so comparisons also work on fields built without one.
std::string text_of(const tk::HolderPtr& h) { return h ? h->get() : std::string(); }

// A keypad button exists only where the field asked for one.
std::string keypad_of(const bgui_GuiElement& e) { return e.withKeyboard ? e.btnKeyboard : std::string(); }

// Exact match only: "Time", or any other text, leaves the time field editable.
bool greys_time(const std::string& transition) { return transition == "Ok" || transition == "Auto"; }


} // namespace

// --- step cell -------------------------------------------------------------------------------

seqs_SeqsElementGui::seqs_SeqsElementGui(const std::string& parentFrame, int rowPos, int colPos,
                                         const guiElementDict& prgDict, const guiElementDict& trDict,
                                         const guiElementDict& timeDict, const std::string& toplevelWdg)
    : topLevel(toplevelWdg), enable(true) {
    // Program field at grid row 0; transition and time share row 1, in columns 0 and 2.
    frame = tk::child_path(parentFrame, "cell");
    tk::call({"frame", frame, "-bg", brenloCommonBg});

    prgWdg = std::make_unique<bgui_GuiElement>(frame, 0, 0, prgDict, topLevel);
    if (prgWdg->withKeyboard && !prgWdg->btnKeyboard.empty())
        tk::call({"grid", prgWdg->btnKeyboard, "-sticky", "w"});

    trWdg = std::make_unique<bgui_GuiElement>(frame, 1, 0, trDict, topLevel);
    timeWdg = std::make_unique<bgui_GuiElement>(frame, 1, 2, timeDict, topLevel);

    // The transition arrows are rebound to these commands, which run the field's own step and then
    // update the time field's state. The commands are kept in the cell.
    decCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { btnDec_mangeTimeWdg(); }, "seqtrdec");
    incCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { btnInc_mangeTimeWdg(); }, "seqtrinc");
    configure(trWdg->btnDec, {"-command", decCmd_.name()});
    configure(trWdg->btnInc, {"-command", incCmd_.name()});

    tk::call({"grid", frame, "-row", rowPos, "-column", colPos});
}

void seqs_SeqsElementGui::setTimeEditable(bool editable) {
    const char* state = editable ? "normal" : "disabled";
    configure(timeWdg->widget, {"-state", state});
    configure(keypad_of(*timeWdg), {"-state", state});
}

// Only the step away from "Ok" (to "Time", going by the order this relies on) unlocks the time
// field. A cell out of use is left greyed.
void seqs_SeqsElementGui::btnDec_mangeTimeWdg() {
    std::string before = text_of(trWdg->updateVar);
    trWdg->btnDecCb();
    if (enable && before == "Ok") setTimeEditable(true);   // now "Time"
}

// Only the step from "Time" to "Ok" greys the time field; other steps leave its state alone.
void seqs_SeqsElementGui::btnInc_mangeTimeWdg() {
    std::string before = text_of(trWdg->updateVar);
    trWdg->btnIncCb();
    if (enable && before == "Time") setTimeEditable(false);   // now "Ok"
}

// Sets the time field and its keypad from the transition as it now reads. A greyed keypad also
// goes flat (solid relief).
void seqs_SeqsElementGui::check_Mode() {
    if (greys_time(text_of(trWdg->updateVar))) {
        configure(timeWdg->widget, {"-state", "disabled"});
        configure(keypad_of(*timeWdg), {"-state", "disabled", "-relief", "solid"});
    } else {
        configure(timeWdg->widget, {"-state", "normal"});
        configure(keypad_of(*timeWdg), {"-state", "normal", "-relief", "raised"});
    }
}

// Resets the program to "1" and the time to "0.3" but keeps the transition. check_Mode then greys
// or frees time to match it.
void seqs_SeqsElementGui::putIntoUse() {
    enable = true;
    prgWdg->updateVar->set("1");
    configure(prgWdg->Label, {"-relief", "raised"});
    configure(prgWdg->widget, {"-state", "normal", "-relief", "raised"});
    configure(keypad_of(*prgWdg), {"-state", "normal"});
    configure(trWdg->widget, {"-state", "normal", "-relief", "raised"});
    configure(trWdg->Label, {"-relief", "raised"});
    configure(timeWdg->widget, {"-state", "normal", "-relief", "raised"});
    timeWdg->updateVar->set("0.3");
    configure(trWdg->btnDec, {"-state", "normal", "-relief", "raised"});
    configure(trWdg->btnInc, {"-state", "normal", "-relief", "raised"});
    check_Mode();
}

// Program goes to "0" and time to "0.3"; every field is greyed and flat, whatever the transition.
void seqs_SeqsElementGui::takeOutOfUse() {
    enable = false;
    prgWdg->updateVar->set("0");
    configure(prgWdg->Label, {"-relief", "solid"});
    configure(prgWdg->widget, {"-relief", "solid", "-state", "disabled"});
    configure(keypad_of(*prgWdg), {"-state", "disabled"});
    configure(trWdg->widget, {"-state", "disabled", "-relief", "solid"});
    configure(trWdg->Label, {"-relief", "solid"});
    configure(trWdg->btnDec, {"-state", "disabled", "-relief", "solid"});
    configure(trWdg->btnInc, {"-state", "disabled", "-relief", "solid"});
    configure(timeWdg->widget, {"-state", "disabled", "-relief", "solid"});
    timeWdg->updateVar->set("0.3");
    configure(keypad_of(*timeWdg), {"-state", "disabled"});
}

// Sets both state and relief from enable; used right after a cell is built.
void seqs_SeqsElementGui::setBuiltLook() {
    const char* relief = enable ? "raised" : "solid";
    const char* state = enable ? "normal" : "disabled";
    configure(prgWdg->widget, {"-state", state, "-relief", relief});
    configure(prgWdg->Label, {"-relief", relief});
    configure(keypad_of(*prgWdg), {"-state", state});
    configure(trWdg->widget, {"-state", state, "-relief", relief});
    configure(trWdg->Label, {"-relief", relief});
    configure(trWdg->btnDec, {"-state", state, "-relief", relief});
    configure(trWdg->btnInc, {"-state", state, "-relief", relief});
    if (enable) {
        check_Mode();
    } else {
        configure(timeWdg->widget, {"-state", "disabled", "-relief", "solid"});
        configure(keypad_of(*timeWdg), {"-state", "disabled"});
    }
}

// Changes states only; reliefs and labels keep whatever putIntoUse or takeOutOfUse last gave them.
void seqs_SeqsElementGui::setLoadedLook() {
    const char* state = enable ? "normal" : "disabled";
    configure(prgWdg->widget, {"-state", state});
    configure(keypad_of(*prgWdg), {"-state", state});
    configure(trWdg->widget, {"-state", state});
    configure(trWdg->btnDec, {"-state", state});
    configure(trWdg->btnInc, {"-state", state});
    if (enable) {
        check_Mode();
    } else {
        configure(timeWdg->widget, {"-state", "disabled"});
        configure(keypad_of(*timeWdg), {"-state", "disabled"});
    }
}

// The snapshot carries enable too, so cellTexts comparisons also notice a step put into or out of
// use.
seqs_StepTexts seqs_SeqsElementGui::texts() const {
    return {text_of(prgWdg->updateVar), text_of(trWdg->updateVar), text_of(timeWdg->updateVar), enable};
}

// Writes the holders and the flag but no widget state; callers follow with setBuiltLook or
// setLoadedLook.
void seqs_SeqsElementGui::show(const seqs_StepTexts& t) {
    prgWdg->updateVar->set(t.program);
    trWdg->updateVar->set(t.transition);
    timeWdg->updateVar->set(t.time);
    enable = t.enable;
}

// --- editor ----------------------------------------------------------------------------------

seqs_SeqsGui::seqs_SeqsGui(const std::string& parentFrame, const std::string& toplevelWdg) : topLevel(toplevelWdg) {
    // The catalogue must be initialised before its dictionaries and holders are read below.
    seqsdict_InitModule();
    seqsGuiElements.clear();
    seqs_CurrSeqsUpdVar = seqsdict_CurrentSeqsDict->updateVar;
    // Falls back to Time, Ok, Auto when the select dictionary has no options.
    transitions_ = seqsTrsDict_GenericTr1SelectDict->opts ? *seqsTrsDict_GenericTr1SelectDict->opts
                                                          : std::vector<std::string>{"Time", "Ok", "Auto"};

    seqsFrame = tk::child_path(parentFrame, "seqs");
    tk::call({"ttk::labelframe", seqsFrame, "-text", "SEQUENCE SETTINGS", "-borderwidth", 2, "-relief", "solid",
              "-padding", "10"});
    tk::call({"grid", seqsFrame, "-column", 0, "-row", 0, "-padx", 10, "-pady", 5});

    leftFrame = tk::child_path(seqsFrame, "left");
    tk::call({"frame", leftFrame, "-bg", brenloCommonBg});
    tk::call({"grid", leftFrame, "-column", 0, "-row", 0, "-padx", 15, "-pady", 6, "-sticky", "nw"});
    leftSubFrame = tk::child_path(leftFrame, "sub");
    tk::call({"frame", leftSubFrame, "-bg", brenloCommonBg});
    tk::call({"grid", leftSubFrame, "-column", 0, "-row", 0, "-sticky", "nwse"});

    chooseSeqLbl = std::make_unique<bgui_GuiElement>(leftSubFrame, 0, 0, *seqsdict_ChooseSeqDict);
    configure(chooseSeqLbl->Label, {"-anchor", "center"});
    chooseSeqSel = std::make_unique<bgui_GuiElement>(leftSubFrame, 1, 0, *seqsdict_CurrentSeqsDict, topLevel);
    barCodeLbl = std::make_unique<bgui_GuiElement>(leftSubFrame, 2, 0, *seqsdict_BarcodeSeqDict);
    configure(barCodeLbl->Label, {"-anchor", "center"});
    // A two-item -pady list: 24 above the barcode label, 1 below it.
    if (!barCodeLbl->Label.empty()) tk::call({"grid", barCodeLbl->Label, "-pady", std::vector<std::string>{"24", "1"}});
    barcodeEntry = std::make_unique<bgui_GuiElement>(leftSubFrame, 3, 0, *seqsdict_BarcodeEntryDict, topLevel);

    kbOpenCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { openBarcodePopup(); }, "seqkbopen");
    kbCloseCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { closeBarCodePopup(); }, "seqkbclose");
    kbShiftCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { barcodeToggleUpperCase(); },
                                        "seqkbshift");
    btnKeyboard = tk::child_path(leftSubFrame, "kbd");
    tk::call({"button", btnKeyboard, "-bg", brenloBlue, "-fg", brenloWhite, "-height", 19, "-image",
              barcodeEntry->keyboardImg, "-command", kbOpenCmd_.name()});
    tk::call({"grid", btnKeyboard, "-column", 0, "-row", 4, "-pady", 1, "-sticky", "we"});

    // The arrows save, show and step as one action, in the command that Tk runs only when the
    // step really happens (button 1 released over the arrow, or the space key). A press alone, or
    // a refused save, leaves the letter and the cells together.
    prevCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>&) {
            // The chooser steps only after the save went through and the neighbouring sequence is
            // shown. At the first letter saveCurrLoadPrev returns true without saving, so the
            // chooser's own step still runs.
            if (saveCurrLoadPrev()) chooseSeqSel->btnDecCb();
        },
        "seqprev");
    nextCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>&) {
            if (saveCurrLoadNext()) chooseSeqSel->btnIncCb();
        },
        "seqnext");
    configure(chooseSeqSel->btnDec, {"-command", prevCmd_.name()});
    configure(chooseSeqSel->btnInc, {"-command", nextCmd_.name()});

    rightFrame = tk::child_path(seqsFrame, "right");
    tk::call({"frame", rightFrame, "-bg", brenloCommonBg});
    tk::call({"grid", rightFrame, "-column", 1, "-row", 0, "-padx", 10});
    rightFrameL = tk::child_path(rightFrame, "l");
    tk::call({"frame", rightFrameL, "-bg", brenloCommonBg});
    tk::call({"grid", rightFrameL, "-column", 0, "-row", 0, "-padx", 5, "-ipadx", 10});
    rightFrameR = tk::child_path(rightFrame, "r");
    tk::call({"frame", rightFrameR, "-bg", brenloCommonBg});
    tk::call({"grid", rightFrameR, "-column", 1, "-row", 0});

    followCmd_ = tk::make_void_command(
        [this](const std::vector<std::string>& w) {
            // %W in the binding gives the clicked widget's path as the first word.
            if (!w.empty()) manageFollowing(w[0]);
        },
        "seqfollow");
    // The cells first show sequence 0 as stored; loadNewSeq at the end of the constructor switches
    // them to the chooser's letter.
    const auto shownA = seqs_showSteps(seqs_Sequences[0].values(), transitions_);
    for (int i = 0; i < seqs_StepsNum; ++i) {
        auto k = static_cast<std::size_t>(i);
        // Steps 0–7 go in the left frame and the rest in the right. Rows are 2*(i%8), so step 8
        // sits level with step 0: for example, i=9 gives row 2 on the right.
        const std::string& parent = i < 8 ? rightFrameL : rightFrameR;
        int r = 2 * (i % 8);
        std::string box = tk::child_path(parent, "step");
        tk::call({"frame", box, "-borderwidth", 0, "-relief", "flat", "-bg", brenloCommonBg});
        tk::call({"grid", box, "-column", 0, "-row", r, "-pady", 7, "-sticky", "wens"});
        auto cell = std::make_unique<seqs_SeqsElementGui>(box, 0, 0, *seqsdict_PrgDictionaries.at(k),
                                                          *seqsdict_TrDictionaries.at(k),
                                                          *seqsdict_TimeDictionaries.at(k), topLevel);
        tk::call({"bind", cell->prgWdg->widget, "<Double-Button>", followCmd_.name() + " %W"});
        cell->show(shownA[k]);
        cell->setBuiltLook();
        seqsGuiElements.push_back(std::move(cell));
    }

    btnsFrame = tk::child_path(rightFrame, "btns");
    tk::call({"frame", btnsFrame, "-bg", brenloCommonBg});
    tk::call({"grid", btnsFrame, "-column", 1, "-row", 1, "-pady", 15});
    btnsFrameL = tk::child_path(btnsFrame, "l");
    tk::call({"frame", btnsFrameL, "-bg", brenloCommonBg, "-width", 100});
    tk::call({"grid", btnsFrameL, "-column", 0, "-row", 0});
    btnsFrameR = tk::child_path(btnsFrame, "r");
    tk::call({"frame", btnsFrameR, "-bg", brenloCommonBg});
    tk::call({"grid", btnsFrameR, "-column", 1, "-row", 0});

    saveCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { saveLast(); }, "seqsave");
    saveFocusOutCmd_ = tk::make_void_command([this](const std::vector<std::string>&) { toggleBtnSaveColor(); },
                                             "seqsaveblue");
    btnSave = tk::child_path(btnsFrameR, "save");
    tk::call({"button", btnSave, "-bg", brenloBlue, "-fg", brenloWhite, "-font", "Calibri 12", "-width", 9, "-text",
              "Save"});
    tk::call({"grid", btnSave, "-column", 0, "-row", 0, "-padx", 7});
    configure(btnSave, {"-command", saveCmd_.name()});
    // Save greys after a successful save and takes focus; losing focus turns it blue again.
    tk::call({"bind", btnSave, "<FocusOut>", saveFocusOutCmd_.name()});
    btnClose = tk::child_path(btnsFrameR, "close");
    tk::call({"button", btnClose, "-bg", brenloBlue, "-fg", brenloWhite, "-font", "Calibri 12", "-width", 9, "-text",
              "Close"});
    tk::call({"grid", btnClose, "-column", 1, "-row", 0});

    loadNewSeq();
}

seqs_SeqsGui::~seqs_SeqsGui() {
    // Tk may only be touched on its own thread and while it is up; any error is swallowed so the
    // destructor never throws.
    if (!tk::initialized() || !tk::on_gui_thread() || barcodeEntryPopup.empty()) return;
    try {
        if (tk::exists(barcodeEntryPopup)) tk::call({"destroy", barcodeEntryPopup});
    } catch (const std::exception&) {
    }
}

const std::vector<std::string>& seqs_SeqsGui::transitions() const { return transitions_; }

double seqs_SeqsGui::timeMultiplier() const {
    // Taken from the first cell's time field; 10.0 when there are no cells.
    return seqsGuiElements.empty() ? 10.0 : seqsGuiElements.front()->timeWdg->multiplier;
}

// Position of the chooser's text in its option list. It is -1 when the chooser or its options are
// missing, the text is not listed, or the position is seqs_SeqsNum or more. For example, options
// A, B, C showing "B" give 1.
int seqs_SeqsGui::shownIndex() const {
    if (!chooseSeqSel || !chooseSeqSel->opts) return -1;
    const auto& letters = *chooseSeqSel->opts;
    auto it = std::find(letters.begin(), letters.end(), text_of(chooseSeqSel->updateVar));
    if (it == letters.end()) return -1;
    auto k = static_cast<int>(it - letters.begin());
    return k < seqs_SeqsNum ? k : -1;
}

std::string seqs_SeqsGui::boxParent() const {
    // Over the editor's window, whose Save asked.
    return !seqsFrame.empty() && tk::exists(seqsFrame) ? tk::call({"winfo", "toplevel", seqsFrame}) : std::string();
}

seqs_StepsTexts seqs_SeqsGui::cellTexts() const {
    seqs_StepsTexts t;
    for (std::size_t i = 0; i < t.size() && i < seqsGuiElements.size(); ++i) t[i] = seqsGuiElements[i]->texts();
    return t;
}

// k is the sequence index; withBarcode also stores the entry's text; tell shows an error box when
// the save is refused. A barcode with characters beyond Latin-1 is refused before anything
// changes.
bool seqs_SeqsGui::saveInto(int k, bool withBarcode, bool tell) {
    const auto cells = cellTexts();
    const std::string barcode = text_of(barcodeEntry->updateVar);
    if (withBarcode && barcodeEntry->updateVar && barcodeEntry->updateVar->beyond_latin1()) {
        if (tell) {
            const auto& letters = *chooseSeqSel->opts;
            std::string letter = static_cast<std::size_t>(k) < letters.size() ? letters[static_cast<std::size_t>(k)] : "";
            dialogs::showerror(seqs_SAVE_ERROR_TITLE, "Invalid Barcode: a character the controller cannot hold.\nSequence " +
                                                          letter + " not saved.", boxParent());
        }
        return false;
    }
    std::optional<seqs_BadStep> bad;
    // Steps are read into a copy inside modify, and sequence k is replaced only when
    // seqs_readSteps reports no bad step, so a refused save leaves it as it was.
    seqs_Sequences.at(static_cast<std::size_t>(k)).modify([&](seqs_SequenceValues& v) {
        seqs_SequenceValues next = v;
        // The entry shows the stored barcode without the NULs that pad it: as shown, it is the
        // stored one, padding and all.
        if (withBarcode && barcode != axion::shown_text(v.seqBarCode)) next.seqBarCode = barcode;
        bad = seqs_readSteps(cells, transitions(), timeMultiplier(), next);
        if (!bad) v = next;
    });
    if (bad) {
        if (tell) {
            const auto& letters = *chooseSeqSel->opts;
            std::string letter = static_cast<std::size_t>(k) < letters.size() ? letters[static_cast<std::size_t>(k)] : "";
            dialogs::showerror(seqs_SAVE_ERROR_TITLE, seqs_badStepMessage(*bad, letter), boxParent());
        }
        return false;
    }
    // An empty program was saved as 0, and now shows so.
    for (auto& cell : seqsGuiElements)
        if (text_of(cell->prgWdg->updateVar).empty()) cell->prgWdg->updateVar->set("0");
    return true;
}

// Fills the barcode and the cells but not the chooser's letter; the arrow commands step the
// chooser afterwards.
void seqs_SeqsGui::showSequence(int k) {
    const auto v = seqs_Sequences.at(static_cast<std::size_t>(k)).values();
    barcodeEntry->updateVar->set(axion::shown_text(v.seqBarCode));
    const auto shown = seqs_showSteps(v, transitions(), timeMultiplier());
    for (std::size_t i = 0; i < seqsGuiElements.size() && i < shown.size(); ++i) {
        seqsGuiElements[i]->show(shown[i]);
        seqsGuiElements[i]->setLoadedLook();
    }
}

bool seqs_SeqsGui::saveCurrLoadPrev() {
    int k = shownIndex();
    // Also returns true without saving when no letter is shown (-1). For example, showing B (k=1)
    // saves 1 and then shows 0.
    if (k <= 0) return true;
    if (!saveInto(k, true, true)) return false;
    showSequence(k - 1);
    return true;
}

bool seqs_SeqsGui::saveCurrLoadNext() {
    int k = shownIndex();
    // At the last letter, or with none shown, nothing is saved and true is returned.
    if (k < 0 || k >= seqs_SeqsNum - 1) return true;
    if (!saveInto(k, true, true)) return false;
    showSequence(k + 1);
    return true;
}

bool seqs_SeqsGui::saveLast() {
    int k = shownIndex();
    if (k < 0) return false;
    if (!saveInto(k, true, true)) return false;
    // Grey marks a save just made, until focus leaves the button.
    configure(btnSave, {"-bg", brenloGrey});
    tk::call({"focus", btnSave});
    return true;
}

void seqs_SeqsGui::toggleBtnSaveColor() { configure(btnSave, {"-bg", brenloBlue}); }

void seqs_SeqsGui::loadNewSeq() {
    int k = shownIndex();
    if (k < 0) return;
    // Only the barcode is set from letter k before the cells are compared. The save below leaves
    // the barcode out, so this text is never stored into seqs_CurrSeqInd.
    barcodeEntry->updateVar->set(axion::shown_text(seqs_Sequences[static_cast<std::size_t>(k)].seqBarCode()));
    // Cells that still show sequence seqs_CurrSeqInd as stored have nothing to save: writing them
    // back would only bend values the editor cannot show (a transition code out of range).
    const auto& home = seqs_Sequences[static_cast<std::size_t>(seqs_CurrSeqInd)];
    if (cellTexts() != seqs_showSteps(home.values(), transitions(), timeMultiplier()))
        saveInto(seqs_CurrSeqInd, false, false);
    showSequence(k);
}

void seqs_SeqsGui::manageFollowing(const std::string& widget) {
    int found = -1;
    // The search starts at 1, so the first step's program field never toggles anything; an unknown
    // widget is ignored.
    for (int i = 1; i < static_cast<int>(seqsGuiElements.size()); ++i)
        if (seqsGuiElements[static_cast<std::size_t>(i)]->prgWdg->widget == widget) {
            found = i;
            break;
        }
    if (found < 0) return;
    std::array<bool, seqs_StepsNum> inUse{};
    for (std::size_t i = 0; i < inUse.size() && i < seqsGuiElements.size(); ++i) inUse[i] = seqsGuiElements[i]->enable;
    // seqs_followingChanges decides from every step's in-use flag and the clicked index; each
    // change it returns is applied to the cell at that position.
    const auto changes = seqs_followingChanges(inUse, found);
    for (std::size_t j = 0; j < changes.size() && j < seqsGuiElements.size(); ++j) {
        if (changes[j] == seqs_StepChange::PutIntoUse) seqsGuiElements[j]->putIntoUse();
        if (changes[j] == seqs_StepChange::TakeOutOfUse) seqsGuiElements[j]->takeOutOfUse();
    }
}

// --- barcode keyboard popup ------------------------------------------------------------------

void seqs_SeqsGui::openBarcodePopup() {
    // A second open only raises the popup that is already there.
    if (!barcodeEntryPopup.empty() && tk::exists(barcodeEntryPopup)) {
        tk::call({"raise", barcodeEntryPopup});
        return;
    }
    barcodeEntryPopup = tk::child_path(".", "barcodePopup");
    // The editor's window is modal: remember it, so that it holds the grab again afterwards.
    prevGrab_ = tk::open_modal_popup(barcodeEntryPopup, kbCloseCmd_.name());

    // The old keyboard is dropped before a new one is built on the new popup.
    barcodeKeyboard.reset();
    barcodeKeyboard =
        std::make_unique<keyboard_KeyBoard>(barcodeEntryPopup, keyboard_QWERTY, "Text", barcodeEntry->updateVar);
    tk::call({"wm", "title", barcodeEntryPopup, "Enter Barcode"});
    auto& special = barcodeKeyboard->rows.at(keyboard_QWERTY_SPECIAL_CHARS_ROW_IND);
    // OK and Esc run the same close, so Esc also keeps the typed text and runs the entry's
    // evaluation.
    configure(special.at(keyboard_OK_QWERTY_IND)->key, {"-command", kbCloseCmd_.name()});
    configure(special.at(keyboard_ESC_QWERTY_IND)->key, {"-command", kbCloseCmd_.name()});
    configure(barcodeKeyboard->rows.at(keyboard_QWERTY_SHIFT_CHAR_ROW_IND).at(keyboard_QWERTY_SHIFT_CHAR_COL_IND)->key,
              {"-command", kbShiftCmd_.name()});

    // Over the sequence window, whose button opened it; as wide as the screen allows.
    const std::string owner = !btnKeyboard.empty() && tk::exists(btnKeyboard) ? btnKeyboard : topLevel;
    barcodeKeyboard->fitWidth(tk::room_on_screen(owner).first);
    std::optional<std::pair<int, int>> at;
    // Placed 20 pixels right of and below the editor window's corner. Without a toplevel name no
    // position is passed, and show_modal_popup places it.
    if (!topLevel.empty()) {
        const auto [x, y] = tk::frame_corner(topLevel);
        at = std::pair{x + 20, y + 20};
    }
    tk::show_modal_popup(barcodeEntryPopup, owner, at);
}

void seqs_SeqsGui::closeBarCodePopup() {
    // The barcode is held to its 16 characters (the evaluation says so when it cuts), with the
    // popup still open while its box is shown; the popup goes even when the evaluation fails.
    std::exception_ptr failure;
    try {
        barcodeEntry->entryEval();
    } catch (...) {
        failure = std::current_exception();
    }
    // The popup name is cleared even on failure, so the next open builds a new popup instead of
    // raising a closed one.
    tk::close_modal_popup(barcodeEntryPopup, prevGrab_);
    barcodeEntryPopup.clear();
    if (failure) std::rethrow_exception(failure);
}

void seqs_SeqsGui::barcodeToggleUpperCase() {
    if (!barcodeKeyboard) return;
    auto& rows = barcodeKeyboard->rows;
    // Every row but the last has its key characters and labels toggled; the last row is left as it
    // is.
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        for (auto& key : rows[r]) {
            key->char_ = field_rules::toggledCase(key->char_);
            configure(key->key, {"-text", key->char_});
        }
    }
}
