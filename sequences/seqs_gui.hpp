// The sequence editor: the "SEQUENCE SETTINGS" content of the sequences window, its sixteen step
// cells and the barcode keyboard popup. It shows one sequence of the store at a time and writes
// the store only from Save and from the - and + arrows of its letter selector.
//
// GUI thread only. The store it edits is guarded by its own locks (seqs_store.hpp).
#pragma once

#include "sequences/seqs_rules.hpp"
#include "sequences/seqs_store.hpp"
#include "toolkit/bgui.hpp"
#include "toolkit/gui_element_dict.hpp"
#include "toolkit/keyboard.hpp"
#include "toolkit/tk/grab.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/tk.hpp"

#include <memory>
#include <string>
#include <vector>

// The value holder of the letter selector of the editor built last; null before the first one.
extern tk::HolderPtr seqs_CurrSeqsUpdVar;

// One step of the editor: its program entry, its transition selector ("Time", "Ok", "Auto") and
// its transition-time entry, and whether the step is in use. The time entry is editable only
// while the step is in use with the transition "Time".
class seqs_SeqsElementGui {
public:
    seqs_SeqsElementGui(const std::string& parentFrame, int rowPos, int colPos, const guiElementDict& prgDict,
                        const guiElementDict& trDict, const guiElementDict& timeDict,
                        const std::string& toplevelWdg = {});
    seqs_SeqsElementGui(const seqs_SeqsElementGui&) = delete;
    seqs_SeqsElementGui& operator=(const seqs_SeqsElementGui&) = delete;

    // The commands of the transition arrows: the arrow's own step, then the time entry follows
    // the new transition. They run only when the step really happens (button 1 released over the
    // arrow, or the space key), so the time entry never parts from the transition shown.
    void btnDec_mangeTimeWdg();
    void btnInc_mangeTimeWdg();
    // Time entry and its keypad button editable for "Time", greyed for "Ok" and "Auto".
    void check_Mode();

    // The double-click looks of a step put into use (program 1, time 0.3) and taken out of use
    // (program 0, time 0.3); the transition is kept.
    void putIntoUse();
    void takeOutOfUse();
    // The look the editor gives a step it has just built: states and reliefs of a step in or
    // out of use.
    void setBuiltLook();
    // The states (not the reliefs) of a loaded step: all off when out of use, else on and the
    // time entry as check_Mode decides.
    void setLoadedLook();

    seqs_StepTexts texts() const;
    void show(const seqs_StepTexts& t);

    std::string topLevel;
    bool enable = true;
    std::string frame;
    std::unique_ptr<bgui_GuiElement> prgWdg;
    std::unique_ptr<bgui_GuiElement> trWdg;
    std::unique_ptr<bgui_GuiElement> timeWdg;

private:
    void setTimeEditable(bool editable);
    tk::Command decCmd_, incCmd_;
};

class seqs_SeqsGui {
public:
    // Builds the editor into `parentFrame` (grid cell 0, 0) and shows sequence "A". `toplevelWdg`
    // is the window the keyboards are placed against (empty for none).
    explicit seqs_SeqsGui(const std::string& parentFrame, const std::string& toplevelWdg = {});
    ~seqs_SeqsGui();
    seqs_SeqsGui(const seqs_SeqsGui&) = delete;
    seqs_SeqsGui& operator=(const seqs_SeqsGui&) = delete;

    // A double click on a step's program entry (`widget` is the entry): puts the step after the
    // run of steps in use into use, or takes a step in use and every step after it out of use.
    void manageFollowing(const std::string& widget);
    // Save the shown sequence and show the previous / next one. False when the save was refused
    // (a box says which step is wrong); the cells and the letter then stay as they were. At "A"
    // (previous) or "H" (next) nothing is saved or shown and the result is true.
    bool saveCurrLoadPrev();
    bool saveCurrLoadNext();
    // Save: the shown sequence into the store, then Save turns grey and takes the focus.
    bool saveLast();
    // Shows the selected sequence; cells edited away from sequence seqs_CurrSeqInd are first
    // saved into it.
    void loadNewSeq();
    void closeBarCodePopup();
    void barcodeToggleUpperCase();
    void openBarcodePopup();
    void toggleBtnSaveColor();

    // The index (0 to 7) of the letter shown, -1 when the selector shows no letter.
    int shownIndex() const;

    std::string topLevel;
    std::vector<std::unique_ptr<seqs_SeqsElementGui>> seqsGuiElements;
    std::string seqsFrame;
    std::string leftFrame, leftSubFrame;
    std::unique_ptr<bgui_GuiElement> chooseSeqLbl;
    std::unique_ptr<bgui_GuiElement> chooseSeqSel;
    std::unique_ptr<bgui_GuiElement> barCodeLbl;
    std::unique_ptr<bgui_GuiElement> barcodeEntry;
    std::string btnKeyboard;
    std::string rightFrame, rightFrameL, rightFrameR;
    std::string btnsFrame, btnsFrameL, btnsFrameR;
    std::string btnSave;
    std::string btnClose;

    std::string barcodeEntryPopup;   // the barcode popup's window while it is open
    std::unique_ptr<keyboard_KeyBoard> barcodeKeyboard;

private:
    seqs_StepsTexts cellTexts() const;
    // The window a box about the editor stands over.
    std::string boxParent() const;
    // Checks all 16 steps, then writes the barcode and the steps into sequence `k`; nothing is
    // written when a step is bad (with a box when `tell` is set).
    bool saveInto(int k, bool withBarcode, bool tell);
    void showSequence(int k);
    const std::vector<std::string>& transitions() const;
    double timeMultiplier() const;

    std::vector<std::string> transitions_;
    tk::Command prevCmd_, nextCmd_, saveCmd_, saveFocusOutCmd_, followCmd_;
    tk::Command kbOpenCmd_, kbCloseCmd_, kbShiftCmd_;
    tk::SavedGrab prevGrab_;
};
