// The program page's rules that need no window: which bounds each parameter field carries, how a
// stored program is pulled into them, and which fields the switches, the control mode and the mode
// selectors enable. The page (progs_gui.hpp) reads its fields, asks these functions and applies
// what they return; nothing here touches Tk, so any thread may call them.
//
// Fields are named by their catalogue position (the `index` of their row in
// progsdict_Dictionaries), which is also their place in the page's progsParamsWdg and in every
// program's valuesArray.
#pragma once

#include "foundation/value.hpp"
#include "toolkit/gui_element_dict.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Names and numbers

// The catalogue position of a row (its place in progsdict_Dictionaries); std::out_of_range for a
// record that is not a program row. Needs no value holders.
int progs_RowOf(const guiElementDictPtr& row);

// What a widget's path says about it: the last path component split at "_" when it holds one
// after its first character ("rampOnOff_btnDec" -> "rampOnOff", "btnDec"); otherwise the whole
// component and no button type.
struct progs_WidgetName {
    std::string field;
    std::string btnType;   // "btnDec", "btnInc", another piece, or empty for none
};
progs_WidgetName progs_NameOfWidget(std::string_view path);

// The program number a selector text stands for: a whole number (blanks around and a sign
// allowed) from 1 to `programsNum`. No value for "", "0", "65", "abc", "7.5".
std::optional<int> progs_ProgramNumberOf(std::string_view text, int programsNum = 64);

// The option an option field shows after its arrow `btnType` has stepped: the previous one for
// "btnDec", the next one for "btnInc", without wrapping; the shown one for any other button. No
// value when `shown` is none of the options.
std::optional<std::string> progs_OptionAfterArrow(const std::vector<std::string>& opts, std::string_view shown,
                                                  std::string_view btnType);

// ---------------------------------------------------------------------------------------------
// Field bounds

// The six bound attributes of a field element, and the text of its value holder.
enum class progs_LimitAttr { minVal, maxVal, minUpdateVar, maxUpdateVar, lowerLimitStep, upperLimitStep, text };

// A moving bound's reference: the value holder of the field at catalogue position `row`.
struct progs_RefRow {
    int row = -1;
    bool operator==(const progs_RefRow&) const = default;
};

// One assignment to one field: `value` is std::monostate to clear the attribute (no fixed bound,
// no reference), a number (a fixed bound or an offset), a text (for `text`) or a reference.
struct progs_LimitAssign {
    int row = -1;
    progs_LimitAttr attr = progs_LimitAttr::minVal;
    std::variant<std::monostate, axion::Value, progs_RefRow> value;
};

// Fixed bounds that do not depend on the program shown (the clamping of stored programs reads
// them back from the fields).
inline constexpr double progs_RAMP_MIN = 0.3;
inline constexpr double progs_RAMP_MAX = 3;
inline constexpr double progs_MIN_TIME_MIN = 0;
inline constexpr double progs_MAX_TIME_MAX = 20;
inline constexpr double progs_PVT_TIME_MIN = 0.1;
inline constexpr long long progs_PVT_ANGLE_MIN = 1;

// A torque offset given in cN.m (0.01 or 0.02, signed) as a field shown in torque unit `unitInd`
// (0 to 3) receives it: converted into that unit, but never less than the shown steps of 0.01 it
// stands for. In kgf.cm and lbf.in the plain conversion is smaller than half a shown step, so a
// torque minimum could reach its target; with whole steps Min < Target < Max holds in every unit.
// std::out_of_range for another unit index.
double progs_TorqueOffset(double cNm, int unitInd);

// Every bound of the program page for torque unit `unitInd` (0 to 3), the control mode's text and
// the Run Time state (none: leave the Run Time group and its two texts as they are), in the order
// they are to be applied. Torque and speed bounds come from VrdNull_LimitsObj. The Run Time group
// also writes a text: "20" into Max Time while Run Time is On, "0.0" into Run Time while it is Off.
std::vector<progs_LimitAssign> progs_PrgLimits(int unitInd, std::string_view controlMode,
                                               std::optional<bool> runTimeOn);

// ---------------------------------------------------------------------------------------------
// Clamping of stored programs

// The fixed bounds the page's fields carry, as the clamping reads them.
struct progs_ClampBounds {
    double rampMin = progs_RAMP_MIN;
    double rampMax = progs_RAMP_MAX;
    double minTimeMin = progs_MIN_TIME_MIN;
    double maxTimeMax = progs_MAX_TIME_MAX;
    double preValTimeMin = progs_PVT_TIME_MIN;
    double preValAngleMin = static_cast<double>(progs_PVT_ANGLE_MIN);
};

// `v` held within [lo, hi]; a value equal to a bound stays. When `hi` lies below `lo` the range is
// just `lo`. Returns whether `v` changed (a changed value takes the bound as given). Throws
// axion::ValueError when `v` is not a number.
bool progs_ClampValue(axion::Value& v, const axion::Value& lo, const axion::Value& hi);

// Pulls one stored program (one value per catalogue row) into the bounds: the ramp, the Run,
// Min, Max and PVT times and the PVT angle; nothing else changes. The Run Time offsets follow the
// program's own Run Time switch; times are compared in whole tenths of a second, so a window of
// exactly 0.2 s (0.1 to 0.3) counts as valid; a time window out of bounds is reset to the widest
// one before the Run Time and the PVT bound are worked out from it; an upper bound below its
// lower bound gives way to the lower one, except Max Time's fixed upper bound, which a window
// never passes (it is reset instead). Throws axion::ValueError when a value involved is not a
// number (nothing is changed then, as the caller works on a copy).
void progs_ClampProgramValues(std::vector<axion::Value>& values, const progs_ClampBounds& bounds);

// ---------------------------------------------------------------------------------------------
// Targets that follow their maximum or minimum (clampTargetsOnLmitsChange)

// What a change of a torque or angle maximum or minimum does to the target: a new target, or a
// new value for the field that was changed. Both empty: nothing.
struct progs_TargetFix {
    std::optional<axion::Value> target;
    std::optional<axion::Value> field;
};

// `field` is "torqueMax", "torqueMin", "angleMax" or "angleMin" (anything else gives nothing),
// `btnType` the arrow released ("btnDec", "btnInc") or empty for the field's entry. The values are
// those shown before the arrow's step: torques rounded to two decimals, angles whole. `step` is the
// field's step, `modelMax` / `modelMin` the torque model bounds in the shown unit.
progs_TargetFix progs_ClampTarget(std::string_view field, std::string_view btnType, double target, double max,
                                  double min, double step, const axion::Value& modelMax,
                                  const axion::Value& modelMin);

// ---------------------------------------------------------------------------------------------
// Switch, control-mode and mode rules

// What a rule does, in order: enable or disable a field, or write a text into its value holder.
struct progs_RuleAction {
    enum class Kind { Enable, Disable, Write };
    Kind kind = Kind::Enable;
    int row = -1;
    std::string text;   // for Write
    bool operator==(const progs_RuleAction&) const = default;
};
using progs_RuleActions = std::vector<progs_RuleAction>;

// The text a field shows, by catalogue position.
using progs_TextOf = std::function<std::string(int row)>;

// One row of the switch table: the On/Off switch, the field it governs and the text written into
// that field when the switch turns off (none: the value stays).
struct progs_SwitchRow {
    guiElementDictPtr onOff;
    guiElementDictPtr governed;
    std::optional<std::string> offText;
};
// Ramp, Run Time, Min Time, Max Time, ZOCK/RLX880 socket, Serial Print, in this order.
const std::vector<progs_SwitchRow>& progs_SwitchTable();

// The switch rule for a released arrow: which switch (its table row, -1 when the widget is no
// switch arrow; then nothing happens) and the actions: "btnInc" enables the governed field,
// "btnDec" disables it and writes its off text.
struct progs_OnOffArrowResult {
    int tableRow = -1;
    progs_RuleActions actions;
};
progs_OnOffArrowResult progs_OnOffArrowRule(const progs_WidgetName& arrow);
// The switch rule from the texts shown: a switch showing exactly "On" enables its field, any
// other text disables it and writes the off text.
progs_RuleActions progs_OnOffRule(const progs_TextOf& textOf);

// The control-mode rule for a released arrow of the control mode (`btnType`): "btnDec" leads to
// "Torque Control" (torque target and running-torque mode enabled, angle target disabled),
// "btnInc" to "Angle Control" (angle target enabled, torque target disabled, running-torque mode
// "Off" and disabled). The control mode's new text is among the writes.
progs_RuleActions progs_TAControlArrowRule(std::string_view btnType);
// The same from the control mode's text; a text that is neither option does nothing.
progs_RuleActions progs_TAControlRule(const progs_TextOf& textOf);
// The fields the control-mode arrow re-evaluates after the new limits, in order.
std::vector<int> progs_TAControlReevalRows();

// Kind of a mode option: "Off" exactly; else "Angle" anywhere in it; else "Time" or "Torque".
enum class progs_ModeKind { Off, Angle, Time, None };
progs_ModeKind progs_ModeKindOf(std::string_view option);

// One mode selector and its three groups of fields (positions; a group may be empty).
struct progs_ModeEntry {
    std::string wdgName;
    int selectorRow = -1;
    std::vector<int> timeGroup;
    std::vector<int> angleGroup;
    std::vector<int> thirdGroup;
};
// PVT, pre-tightening reverse, auto-reverse, running torque, downshift, in this order.
const std::vector<progs_ModeEntry>& progs_ModeTable();

// The mode rule for a released arrow of a mode selector: the fields of that selector take the
// state of the option the arrow leads to. Nothing when the widget is no selector arrow, the option
// shown is none of its options, or it is the running-torque selector while the control mode is
// not "Torque Control".
progs_RuleActions progs_ModeArrowRule(const progs_WidgetName& arrow, const progs_TextOf& textOf);
// The mode rule from the texts shown; the running-torque fields count as off under "Angle Control".
progs_RuleActions progs_ModeRule(const progs_TextOf& textOf);

// The angle-count start rule for a released arrow of its selector: "Threshold" enables the
// starting-at value, "Lever" and "Ext Input (CN3)" disable it.
progs_RuleActions progs_AngleStartArrowRule(const progs_WidgetName& arrow, const progs_TextOf& textOf);
// The same from the text shown: disabled for exactly "Lever" or "Ext Input (CN3)", else enabled.
progs_RuleActions progs_AngleStartRule(const progs_TextOf& textOf);
