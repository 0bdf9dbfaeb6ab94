// The field descriptor: one record describing a value the tool shows or edits (its label, widget
// kind, content kind, value holder, limits, step, options, decimals, scaling and its place in the
// controller's register block and in the configuration file).
//
// A member left empty (std::nullopt, a null holder, null options, an empty callback) behaves as an
// absent key: readers take the default through the accessors below. Value holders and the option
// list are shared, never copied, by the field element built from the record.
#pragma once

#include "foundation/value.hpp"
#include "toolkit/tk/holder.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The event that made a field evaluate its value: the widget it came from and its Tk event type
// ("Return", "KP_Enter", "FocusOut", "KeyRelease", ...); empty fields for a call without an event.
struct bgui_Event {
    std::string widget;
    std::string type;
    std::string keysym;
    int x = 0;
    int y = 0;
};

using bgui_OptionList = std::shared_ptr<std::vector<std::string>>;
using bgui_AfterEvalCB = std::function<void(const bgui_Event&)>;

struct guiElementDict {
    // --- label ---
    std::optional<bool> withLabel;          // false
    std::optional<bool> onlyLabel;          // false
    std::optional<std::string> labelTxt;    // ""
    std::optional<int> labelWidth;          // 15
    std::optional<std::string> bgLabel;     // "white"
    std::optional<std::string> fgLabel;     // "black"
    std::optional<std::string> fontLabel;   // "Calibri 12"
    std::optional<std::string> labelRelief; // "solid"
    std::optional<std::string> labelAnchor; // "w"
    std::optional<int> borderWidthLabel;    // 1
    std::optional<int> padXLabel, padYLabel;       // 1, 1
    std::optional<int> colSpanLabel, rowSpanLabel; // 1, 1

    // --- value widget ---
    std::optional<std::string> wdgType;     // none: no value widget
    std::optional<std::string> wdgContent;  // required for "Entry" and "SelectH"
    std::optional<std::string> wdgName;     // ""
    std::optional<int> widthWdg;            // 15
    std::optional<int> heightWdg;           // 15
    std::optional<std::string> bgWdg, fgWdg;        // "white", "black"
    std::optional<std::string> fontWdg;     // "Calibri 12"
    std::optional<std::string> reliefWdg;   // "solid"
    std::optional<int> borderWidthWdg;      // 1
    std::optional<int> padXWdg, padYWdg;            // 1, 1
    std::optional<int> colSpanWdg, rowSpanWdg;      // 1, 1
    std::optional<std::string> disabledBg;  // "lightgray"
    std::optional<std::string> activeBgWdg; // "grey"
    std::optional<std::string> activeFgWdg; // "black"
    std::optional<std::string> imageWdg;    // Tk image name; none
    std::optional<std::string> txtWdg;      // ""

    // --- buttons and keyboard ---
    std::optional<std::string> btnsBg;      // the resolved bgLabel
    std::optional<std::string> btnsActBg;   // the resolved activeBgWdg
    std::optional<int> btnsWidths;          // 20
    std::optional<int> btnsHeight;          // 18
    std::optional<int> btnEnterWidth;       // 34
    std::optional<bool> withEnter;          // false
    std::optional<int> withKeyboard;        // none: no keyboard button (0 is a given layout)
    std::optional<int> NoDefaultCB;         // 0

    // --- value, limits and evaluation ---
    tk::HolderPtr updateVar;                // required unless onlyLabel
    std::optional<axion::Value> defaultVal; // the key "default": ""
    std::optional<double> maxVal;           // none: no fixed upper limit (Text: max characters)
    std::optional<double> minVal;           // none: no fixed lower limit
    tk::HolderPtr maxUpdateVar;             // live upper limit
    tk::HolderPtr minUpdateVar;             // live lower limit
    std::optional<double> upperLimitStep, lowerLimitStep;  // 0, 0
    std::optional<double> step;             // 1
    bgui_OptionList opts;                   // a new {"Option-1","Option-2","Option-3"} per element
    std::optional<int> decVals;             // 1
    std::optional<double> multiplier;       // 1
    bgui_AfterEvalCB afterEvalCB;           // none

    // --- placement in the controller's block and the configuration file ---
    std::optional<int> index;
    std::optional<int> span;                // 16-bit registers: 1 or 2
    std::optional<int> bit;                 // absent: registers of its own
    std::optional<int> eepByteSpan;         // bytes in the configuration file: 1, 2 or 4

    // Resolved keys (the missing-or-none rule).
    bool r_withLabel() const { return withLabel.value_or(false); }
    bool r_onlyLabel() const { return onlyLabel.value_or(false); }
    std::string r_labelTxt() const { return labelTxt.value_or(""); }
    std::string r_wdgType() const { return wdgType.value_or(""); }
    std::string r_wdgContent() const { return wdgContent.value_or(""); }
    std::string r_wdgName() const { return wdgName.value_or(""); }
    axion::Value r_default() const { return defaultVal.value_or(axion::Value(std::string())); }
    double r_step() const { return step.value_or(1.0); }
    int r_decVals() const { return decVals.value_or(1); }
    double r_multiplier() const { return multiplier.value_or(1.0); }
    double r_upperLimitStep() const { return upperLimitStep.value_or(0.0); }
    double r_lowerLimitStep() const { return lowerLimitStep.value_or(0.0); }
    std::string r_bgLabel() const { return bgLabel.value_or("white"); }
    std::string r_activeBgWdg() const { return activeBgWdg.value_or("grey"); }
    std::string r_btnsBg() const { return btnsBg.value_or(r_bgLabel()); }
    std::string r_btnsActBg() const { return btnsActBg.value_or(r_activeBgWdg()); }
};

using guiElementDictPtr = std::shared_ptr<guiElementDict>;
