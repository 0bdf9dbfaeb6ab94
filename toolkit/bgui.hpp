// The field element: one field descriptor turned into one labelled field on one row of a Tk grid
// (label, value widget, the arrows of a selector, keyboard and enter buttons), with stepping,
// validation, limits, change tracking, the keyboard popup and show/hide/enable/disable.
//
// The element copies the descriptor's scalar keys into fields of the same names at construction
// and shares its value holders and option list. Pages change limits through the element's own
// fields afterwards; every step and evaluation reads them afresh.
//
// Threads: everything runs on the GUI thread. entryEval, resetValChanged and the other change
// tracking calls may be made from a worker: they run on the GUI thread through gui::call (the
// caller must hold no lock).
//
// The element's Tk commands refer to it, so it cannot be copied or moved: keep it in a
// std::unique_ptr (or another stable place) for as long as its widgets exist.
#pragma once

#include "foundation/value.hpp"
#include "toolkit/field_rules.hpp"
#include "toolkit/gui_element_dict.hpp"
#include "toolkit/keyboard.hpp"
#include "toolkit/tk/grab.hpp"
#include "toolkit/tk/holder.hpp"
#include "toolkit/tk/tk.hpp"

#include <memory>
#include <optional>
#include <string>

class bgui_GuiElement {
public:
    // Builds the field in `parentFrame` on grid row `row` from column `col`. `toplevelWdg` is the
    // page's top-level window (empty for none), against which the keyboard popup is placed.
    // Throws when an image cannot be read, when `updateVar` is missing (unless label-only), when
    // "Entry" or "SelectH" has no `wdgContent`, or when Tk refuses an option.
    bgui_GuiElement(const std::string& parentFrame, int row, int col, const guiElementDict& guiElementDict,
                    const std::string& toplevelWdg = {});
    ~bgui_GuiElement();
    bgui_GuiElement(const bgui_GuiElement&) = delete;
    bgui_GuiElement& operator=(const bgui_GuiElement&) = delete;

    // --- keyboard popup and visibility ---
    void closeWidgetKeyboard();           // Esc / close request: saved text back, evaluate, close
    void closeWidgetKeyboardWithEval();   // OK: saved text back only when empty, evaluate, close
    void toggleWidgetKeyboardUpperCase(); // SHIFT of the QWERTY popup
    void openWidgetKeyboard();            // the keyboard button's command
    void hideElementWidgets();            // grid remove, keeping the grid settings
    void disableElementWidgets();
    void enableElementWidgets();
    void forgetElementWidgets();          // grid forget

    // --- change tracking ---
    bool getValChanged();     // recomputes valChanged: the value's text differs from currVal
    void setValChanged();
    void resetValChanged();   // valChanged false, currVal the value's text
    void getCurrVal(const bgui_Event& event = {});

    // --- stepping, typing and validation ---
    bool validateNumStr();
    void btnDecCb();
    void btnIncCb();
    void entryEval();
    void entryEvalOnReturn(const bgui_Event& event);

    // --- label (resolved descriptor keys) ---
    bool withLabel;
    bool onlyLabel;
    std::string labelTxt;
    int labelWidth;
    std::string bgLabel, fgLabel, fontLabel, labelRelief, labelAnchor;
    int borderWidthLabel;
    int padXLabel, padYLabel;
    int colSpanLabel, rowSpanLabel;

    // --- value widget ---
    std::string widgetType;      // "" when label-only or no known kind
    std::string widgetContent;   // set for "Entry" and "SelectH" only
    std::string wdgName;
    int widthWdg, heightWdg;
    std::string bgWdg, fgWdg, fontWdg, reliefWdg;
    int borderWidthWdg;
    int padXWdg, padYWdg;
    int colSpanWdg, rowSpanWdg;
    std::string disabledBg, activeBgWdg, activeFgWdg;
    std::string imageWdg;        // Tk image name, empty for none
    std::string txtWdg;

    // --- buttons and keyboard ---
    std::string btnsBg, btnsActBg;
    int btnsWidth, btnsHeight, btnEnterWidth;
    bool withEnter;
    std::optional<int> withKeyboard;   // layout code, none without a keyboard button
    int NoDefaultCB;

    // --- value, limits and evaluation ---
    tk::HolderPtr updateVar;           // shared with the descriptor; null for a label-only element
    axion::Value defaultVal;           // the key "default"
    std::optional<axion::Value> maxVal, minVal;   // fixed limits as held (a whole number or a decimal)
    tk::HolderPtr maxUpdateVar, minUpdateVar;     // live limits: another field's holder
    double upperLimitStep, lowerLimitStep;
    double step;
    bgui_OptionList opts;              // shared with the descriptor
    int decVals;
    double multiplier;
    bgui_AfterEvalCB afterEvalCB;
    // A secret (the passcode): see field_rules::FieldSpec::secret.
    bool secret = false;

    // --- widgets and state ---
    std::string topLevel;              // "" for none
    std::string parentFrame;
    tk::HolderPtr labelTxtVar;         // what the label shows
    std::string prevArrow, nextArrow, enterImg, keyboardImg;   // Tk photo images
    bool valChanged = false;
    std::string currVal = "0";         // reference text of the change tracking
    std::string Label;                 // Tk paths; empty when the widget was not built
    std::string widget;
    std::string container;
    std::string btnDec, btnInc;
    std::string btnKeyboard;
    std::string btnEnter;

    // Set when the keyboard popup opens.
    std::string keyboardInitValStr;
    std::string popup;
    std::unique_ptr<keyboard_KeyBoard> keyboard;

private:
    void build(int row, int col, const guiElementDict& d);
    void arrow(int direction, const std::string& button);
    void entryEvalHere();
    bool getValChangedHere();
    field_rules::Limits effectiveLimits() const;
    field_rules::FieldSpec fieldSpec() const;
    void apply(const field_rules::Outcome& o, const std::optional<std::string>& beforeEdit);
    // The first change since the last evaluation: remembers the text before it.
    void noteEditStart();
    // The value holder was written: by the entry for the operator's key, by the keyboard popup's
    // keys, entry, Esc or OK, or else by the program, which ends the edit under way (with the
    // popup open, its Esc then gives back the program's value).
    void valueWritten();
    // Runs the popup key command `command` as the operator's edit.
    void popupKey(const std::string& command);
    // The window a box about this field stands over.
    std::string boxParent() const;
    std::string valueText() const;
    void closePopup();
    void evalAndClosePopup();
    void bindValueWidget(const std::string& w, bool keyRelease, bool focusOut);
    int shownLabelWidth() const;

    tk::Command decCmd_, incCmd_, keyboardCmd_, enterCmd_, evalCmd_, currCmd_;
    tk::Command escCmd_, okCmd_, shiftCmd_, editCmd_, writtenCmd_, popupKeyCmd_;
    // The text the field held before the operator's edit under way; none when no edit began since
    // the last evaluation or the program set a value since. A refused text or secret gives it back.
    std::optional<std::string> editStart_;
    // The entry has let an operator's change through and is about to write it to the holder.
    bool operatorWrite_ = false;
    // The keyboard popup's keys, Esc or OK are writing the holder for the operator.
    bool popupWrite_ = false;
    tk::SavedGrab prevGrab_;
};

// For a page's handler bound to an arrow's <ButtonRelease-1>: true when the release will really
// run the arrow's command (the press began on it, the pointer is still over it and it is not
// disabled). The handler runs before the button's own release handling, so it can ask.
bool bgui_arrowStepWillRun(const std::string& button);
