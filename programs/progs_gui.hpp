// The program page: the editor of the 64 tightening programs in the main window. It shows one
// program at a time in 55 parameter fields on five notebook tabs, with the screwdriver's identity
// above and the program selector (arrows, entry, keypad popup) on the left.
//
// The page keeps one number for the program whose values its fields show, `programSelected`. Only
// a load sets it, and every save of the page goes into that program; the selector is put back to
// it whenever it would show another number without a load (a typed number left without Return or
// keypad Enter, an arrow released off the arrow), so no save can write one program's values into
// another. Handlers bound to an arrow act only when the arrow's own step really happens.
//
// Threads: every method may be called from a worker (the download calls the rules, the limits,
// the clamping and the labels): it then runs on the GUI thread through gui::call, so the caller
// must hold no lock. The page's Tk commands refer to it: keep it in a stable place (a unique_ptr)
// for as long as its widgets exist.
#pragma once

#include "foundation/lifetime.hpp"
#include "foundation/value.hpp"
#include "programs/progs_page_rules.hpp"
#include "programs/progs_store.hpp"
#include "toolkit/bgui.hpp"
#include "toolkit/keyboard.hpp"
#include "toolkit/tk/grab.hpp"
#include "toolkit/tk/tk.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class progs_ProgGui {
public:
    // Builds the page into `parentFrame` (its two framed areas at column 0, rows 0 and 2), makes
    // the selector's value holder progs_CurrentProgramUpdVar, initialises the program catalogue and
    // runs the page's rules once. The page binds to the 64 stored programs; it never adds one. No field limit is
    // set: the caller calls setPrgLimits() next. `toplevelWdg` is the main window (the keyboards and
    // the program keypad are placed against it; empty for none). GUI thread.
    progs_ProgGui(const std::string& parentFrame, const std::string& toplevelWdg = {});
    ~progs_ProgGui();
    progs_ProgGui(const progs_ProgGui&) = delete;
    progs_ProgGui& operator=(const progs_ProgGui&) = delete;

    // --- program selection ---
    // Saves the page into the program shown and returns true; when the selector holds no program
    // number (1 to 64) shows the "Error" box "Invalid Program Number. Save Current Program failed."
    // and returns false, saving nothing; a field that holds no value of its kind is named in an
    // "Error" box, and false comes back with nothing saved. The upload calls it before it starts.
    bool SaveCurrent();
    // The selector's arrows (their command: a release over the arrow or the space key): save the
    // page into the program shown, then show the previous / next program (none before 1, after
    // 64). A field that cannot be stored is named in an "Error" box and nothing else happens.
    void SaveNextAndLoadPrev(const bgui_Event& event = {});
    void SavePrevAndLoadNext(const bgui_Event& event = {});
    // The selector's entry takes the focus, or the keypad opens: save the page into the program
    // shown.
    void GetCurrentProg(const bgui_Event& event = {});
    // Return or keypad Enter in the selector, or Ok of the keypad: shows the program typed. A text
    // that is no program number puts the shown number back and shows the "ERROR" box.
    void LoadNewProg(const bgui_Event& event = {});
    void closeProgSelNumpad();
    void loadAfterNumpadSel(const bgui_Event& event = {});
    void openProgSelNumpad();

    // After a whole configuration was stored (a download, a configuration file): the unit into the
    // torque labels, then the program shown loaded again with its rules and limits. The load notes
    // the texts it shows, so saving the page unedited keeps every stored value exact.
    void ShowCommitted();

    // The number (1 to 64) of the program the fields show.
    int shownProgram() const { return programSelected.load(); }

    // --- limits and clamping ---
    // Sets every field bound for the torque unit progs_TorqueLimitInd, the control mode and the
    // Run Time state shown; an event from an arrow of the Run Time switch sets the Run Time group
    // for the state that arrow leads to.
    void setPrgLimits(const bgui_Event& event = {});
    // Holds stored value `paramInd` of program index `prgInd` (0 to 63) within [minVal, maxVal]
    // (just minVal when maxVal lies below it).
    void checkSimpleValueWithLimits(int prgInd, int paramInd, const axion::Value& minVal, const axion::Value& maxVal);
    // Pulls the stored ramp, times and PVT angle of program index `prgInd` (or of all programs)
    // into the bounds the fields carry; the fields themselves are not touched. Throws
    // std::logic_error before setPrgLimits has run once.
    void checkSinglePrgValuesWithLimits(int prgInd);
    void checkAllProgramsValuesWithLimits();
    // Release handler of the Max Time and Min Time arrows; acts only for the torque and angle
    // maximum and minimum, moving the target with them.
    void clampTargetsOnLmitsChange(const bgui_Event& event);

    // The unit of progs_TorqueLimitInd into the labels of the eight torque fields.
    void updateTorqueLabelsWithUnit(const bgui_Event& event = {});

    // --- rules: an event from a released arrow applies that arrow's change; none sets the page
    //     from the texts shown ---
    void manageWdgWithOnOff(const bgui_Event& event = {});
    void manageWdgWithTAControl(const bgui_Event& event = {});
    void manageWdgWithAngleStartMode(const bgui_Event& event = {});
    void manageWdgWithMode(const bgui_Event& event = {});

    // --- checks across programs (each program number once, ascending) ---
    std::vector<int> PrgBarcode_Check();
    std::vector<int> PrgSocket_Check();

    // --- widgets ---
    std::string topLevel;
    std::string ScrewdriverFrame;
    std::unique_ptr<bgui_GuiElement> ScrewdriverModelLbl, ScrewdriverSNLbl, ControllerVersionLbl;
    std::unique_ptr<bgui_GuiElement> ScrewdriverModel, ScrewdriverSN, ControllerVersion;
    std::string progFrame;
    std::string progSelFrame;
    std::unique_ptr<bgui_GuiElement> progSelLbl;
    std::unique_ptr<bgui_GuiElement> progSelNum;
    std::atomic<int> programSelected{1};
    std::string prgSelOnKeyboardpOpen = "1";
    std::string btnKeyboard;
    std::string progParamFrame;
    std::string tabPanel;
    std::string tab1, tab2, tab5, tab3, tab4;
    // The 55 parameter fields; element k belongs to catalogue row k.
    std::vector<std::unique_ptr<bgui_GuiElement>> progsParamsWdg;

    std::string prgSelPopup;   // the keypad popup while it is open
    std::unique_ptr<keyboard_KeyBoard> prgSelKeyboard;

private:
    using Handler = void (progs_ProgGui::*)(const bgui_Event&);

    void buildIdentity(const std::string& parentFrame);
    void buildSelector(const std::string& parentFrame);
    void configureStyles();
    void buildNotebook();
    void buildParameters();
    void bindAll();
    // Makes `handler`, then the field's own step, the command of arrow `button`: both run wherever
    // the arrow steps (a release over it, the space key), never otherwise.
    void bindArrow(const std::string& button, Handler handler);

    std::string textOf(int row) const;
    bgui_GuiElement& field(int row) const;
    void apply(const progs_RuleActions& actions);
    // Saves the fields into the program shown; false (after an "Error" box naming the field, with
    // nothing stored) when a field holds no value of its kind.
    bool saveShown();
    void load(int number);
    void afterLoad(int number);
    void showShownNumber();
    void refuseNumber();
    void selectorArrow(int direction);
    void closeKeypad();
    // The selector's holder was written while the keypad is open: by the keypad's keys or entry
    // for the operator, or else by the program, whose number Esc then gives back.
    void keypadValueWritten();
    // Runs the keypad key command `command` as the operator's edit.
    void keypadKey(const std::string& command);
    // Takes the keypad's watch off the selector's holder.
    void untraceKeypad();
    progs_ClampBounds clampBounds() const;

    std::string parentFrame_;
    std::vector<tk::Command> cmds_;
    tk::Command keypadCmd_, keypadOkCmd_, keypadEscCmd_, keypadCloseCmd_;
    tk::Command keypadKeyCmd_, keypadEditCmd_, keypadWrittenCmd_;
    // The selector's holder variable while the keypad watches its writes; empty otherwise.
    std::string keypadTraced_;
    // The keypad's entry has let the operator's change through and is about to write the holder.
    bool keypadTyped_ = false;
    // The keypad's keys are writing the holder for the operator.
    bool keypadKeyWrite_ = false;
    tk::SavedGrab prevGrab_;
    // Work posted for later (after an arrow's step) checks that the page still exists.
    axion::Lifetime alive_;
};
