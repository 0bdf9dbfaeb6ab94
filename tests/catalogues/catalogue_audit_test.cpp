// Row-by-row audit of the catalogues: every key that decides a value the controller receives (or
// that the operator may type) is written out here once more, one table per catalogue and one row per
// descriptor, and compared with the initialised catalogue. A key a row leaves out must be unset:
// an extra limit, step or scale on a row is as wrong as a missing one.
#include "catalogues/axion_dict.hpp"
#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "catalogues/seqs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "support/gui_fixture.hpp"

#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Opts = std::vector<std::string>;

// A default as the tables write it: its kind and its text ("0.0" stays a decimal, 0 a whole number).
struct Def {
    // The kind decides which check the default must pass: Int needs a whole-number value, Dbl a
    // decimal one and Txt a text one. The enum order (Int 0, Dbl 1, Txt 2) is also the index into
    // the `kinds` names that the failure message uses, so the two must stay in step.
    enum Kind { Int, Dbl, Txt } kind;
    std::string text;
};
// Builds a whole-number default from its value, so I(30000) is written as "30000". A catalogue
// value whose text is "30000" but whose kind is decimal still fails the check.
Def I(long long v) { return {Def::Int, std::to_string(v)}; }
// Takes the text exactly as the catalogue's value prints it. "0.0" and "20.0" must keep their
// trailing digit, because the comparison is on text as well as on kind.
Def D(const char* t) { return {Def::Dbl, t}; }
// A text default, compared character for character. T("") asks for an empty text value, which is
// not the same as a row that leaves `def` unset.
Def T(const char* t) { return {Def::Txt, t}; }

// Short aliases for the keyboard modes, so the long row initialisers stay on one line.
// `withKeyboard` is compared as a plain int, so any two modes with the same code could not be told
// apart.
constexpr int NUM = keyboard_NUMPAD;
constexpr int DIS = keyboard_DISABLED;
constexpr int QW = keyboard_QWERTY;

// Every key the audit compares; std::nullopt means "not set". Rows use designated initialisers, so
// the members keep this order in every table.
struct Keys {
    // The row's label in failure messages only; audit() never compares it with the catalogue.
    // progs_row() and opts_row() put the position in front of it.
    std::string name{};
    // Points at the catalogue's global holder, not at the record itself. It is dereferenced only
    // after the module's initialisation has run, so a table built at static-init time can name
    // records that do not exist yet.
    const guiElementDictPtr* var = nullptr;
    std::optional<bool> withLabel{};
    std::optional<bool> onlyLabel{};
    std::optional<std::string> labelTxt{};
    std::optional<int> labelWidth{};
    std::optional<std::string> bgLabel{};
    std::optional<std::string> fgLabel{};
    std::optional<int> padYLabel{};
    std::optional<std::string> wdgType{};
    std::optional<std::string> wdgContent{};
    std::optional<std::string> wdgName{};
    std::optional<int> widthWdg{};
    std::optional<int> heightWdg{};
    std::optional<int> borderWidthWdg{};
    std::optional<int> padYWdg{};
    std::optional<int> colSpanWdg{};
    std::optional<std::string> btnsBg{};
    std::optional<std::string> txtWdg{};
    std::optional<int> withKeyboard{};
    std::optional<int> NoDefaultCB{};
    // The default gets its own check in audit() rather than key(), because it is compared by kind
    // and by text, not as a plain optional.
    std::optional<Def> def{};
    // The limits, steps and multiplier are compared as doubles with operator==. A table value such
    // as 0.1 therefore has to be spelled so it gives exactly the same double as the catalogue's
    // literal, not just a close one.
    std::optional<double> minVal{};
    std::optional<double> maxVal{};
    std::optional<double> upperLimitStep{};
    std::optional<double> lowerLimitStep{};
    std::optional<double> step{};
    // Compared by content. Which list object holds the options is checked separately, and only for
    // the sequence transition selectors.
    std::optional<Opts> opts{};
    std::optional<int> decVals{};
    std::optional<double> multiplier{};
    // Left empty in the program and settings tables and filled in by the row helpers, which use
    // the position in the table. Each row's position must therefore match its index in the
    // catalogue list.
    std::optional<int> index{};
    std::optional<int> span{};
    // Only the flag-word options set this key; every other row must have no bit, which the nullopt
    // default enforces.
    std::optional<int> bit{};
    std::optional<int> eepByteSpan{};
    // The passcode's default is left to the build: any whole number its 16-bit register holds.
    bool defaultIsAny16BitWhole = false;
};

// Formats one side of a mismatch for the failure message. An empty optional always prints "<not
// set>" so that a missing key cannot be confused with an empty string.
template <class T>
std::string show(const std::optional<T>& v) {
    if (!v) return "<not set>";
    std::ostringstream o;
    // Strings are quoted so that leading blanks, as in "   Downshift Speed", can be seen in the
    // message.
    if constexpr (std::is_same_v<T, std::string>) {
        o << '"' << *v << '"';
    } else if constexpr (std::is_same_v<T, bool>) {
        o << (*v ? "true" : "false");
    } else if constexpr (std::is_same_v<T, double>) {
        // Seventeen significant digits are enough to show two doubles that differ only in their
        // last bit as different texts. Without this, a mismatch on a value like 0.1 could print
        // the same number on both sides.
        o.precision(17);
        o << *v;
    } else {
        o << *v;
    }
    return o.str();
}

// Prints an option list as {"Off", "On"}. The elements are quoted one by one, so an empty option
// or one with blanks can still be seen.
std::string show_opts(const std::optional<Opts>& v) {
    if (!v) return "<not set>";
    std::string s = "{";
    // The first element gets no leading comma. Every later element is preceded by ", " before its
    // opening quote.
    for (size_t i = 0; i < v->size(); ++i) s += (i ? ", \"" : "\"") + (*v)[i] + "\"";
    return s + "}";
}

// One key's comparison. Both sides unset counts as equal, and one set with the other unset counts
// as a difference, which is how an extra key in the catalogue is caught. A mismatch is recorded
// with ADD_FAILURE so the audit goes on and reports every wrong key of the row, not just the
// first.
template <class T>
void key(const std::string& where, const char* k, const std::optional<T>& want, const std::optional<T>& got) {
    // The message names the row, the key and both values, for example `program row 7 SpeedTarg
    // `maxVal`: table <not set>, catalogue 400`.
    if (want != got) ADD_FAILURE() << where << " `" << k << "`: table " << show(want) << ", catalogue " << show(got);
}

// Compares one descriptor with its row; every difference is reported by row and key.
void audit(const Keys& e, const guiElementDict& d) {
    // Goes through every key of Keys except name, var, def and the passcode flag. Options, the
    // default and the keys no table uses are then checked by hand below.
    const std::string& w = e.name;
    key(w, "withLabel", e.withLabel, d.withLabel);
    key(w, "onlyLabel", e.onlyLabel, d.onlyLabel);
    key(w, "labelTxt", e.labelTxt, d.labelTxt);
    key(w, "labelWidth", e.labelWidth, d.labelWidth);
    key(w, "bgLabel", e.bgLabel, d.bgLabel);
    key(w, "fgLabel", e.fgLabel, d.fgLabel);
    key(w, "padYLabel", e.padYLabel, d.padYLabel);
    key(w, "wdgType", e.wdgType, d.wdgType);
    key(w, "wdgContent", e.wdgContent, d.wdgContent);
    key(w, "wdgName", e.wdgName, d.wdgName);
    key(w, "widthWdg", e.widthWdg, d.widthWdg);
    key(w, "heightWdg", e.heightWdg, d.heightWdg);
    key(w, "borderWidthWdg", e.borderWidthWdg, d.borderWidthWdg);
    key(w, "padYWdg", e.padYWdg, d.padYWdg);
    key(w, "colSpanWdg", e.colSpanWdg, d.colSpanWdg);
    key(w, "btnsBg", e.btnsBg, d.btnsBg);
    key(w, "txtWdg", e.txtWdg, d.txtWdg);
    key(w, "withKeyboard", e.withKeyboard, d.withKeyboard);
    key(w, "NoDefaultCB", e.NoDefaultCB, d.NoDefaultCB);
    key(w, "minVal", e.minVal, d.minVal);
    key(w, "maxVal", e.maxVal, d.maxVal);
    key(w, "upperLimitStep", e.upperLimitStep, d.upperLimitStep);
    key(w, "lowerLimitStep", e.lowerLimitStep, d.lowerLimitStep);
    key(w, "step", e.step, d.step);
    key(w, "decVals", e.decVals, d.decVals);
    key(w, "multiplier", e.multiplier, d.multiplier);
    key(w, "index", e.index, d.index);
    key(w, "span", e.span, d.span);
    key(w, "bit", e.bit, d.bit);
    key(w, "eepByteSpan", e.eepByteSpan, d.eepByteSpan);

    // The catalogue keeps its options behind a pointer. They are copied into an optional so that
    // an empty pointer and an unset row compare equal, and so that a set pointer is compared by
    // content.
    std::optional<Opts> got_opts;
    if (d.opts) got_opts = *d.opts;
    if (e.opts != got_opts)
        ADD_FAILURE() << w << " `opts`: table " << show_opts(e.opts) << ", catalogue " << show_opts(got_opts);

    // Passcode rule: the default must exist, be a whole number and lie in 0..65535. A decimal or
    // text default fails even if its digits are in range.
    if (e.defaultIsAny16BitWhole) {
        // The && chain stops at the first failed test, so as_int() is called only on a value
        // already known to be a whole number.
        bool ok = d.defaultVal && d.defaultVal->is_int() && d.defaultVal->as_int() >= 0 &&
                  d.defaultVal->as_int() <= 65535;
        if (!ok) ADD_FAILURE() << w << " `default`: table a whole number 0..65535, catalogue "
                               << (d.defaultVal ? '"' + d.defaultVal->str() + '"' : std::string("<not set>"));
    } else if (!e.def) {
        // The row leaves the default unset, so any default in the catalogue is an extra key and a
        // failure.
        if (d.defaultVal) ADD_FAILURE() << w << " `default`: table <not set>, catalogue \"" << d.defaultVal->str() << '"';
    } else {
        // Names for the message, indexed by Def::Kind.
        const char* kinds[] = {"whole", "decimal", "text"};
        // kind_ok is false when the catalogue has no default at all, as well as when the kinds
        // differ.
        bool kind_ok = d.defaultVal && ((e.def->kind == Def::Int && d.defaultVal->is_int()) ||
                                        (e.def->kind == Def::Dbl && d.defaultVal->is_double()) ||
                                        (e.def->kind == Def::Txt && d.defaultVal->is_text()));
        // If kind_ok is false the || stops there, so defaultVal is never dereferenced when it is
        // empty. A value of the right kind must also print to exactly the table's text, so
        // D("1.5") fails against a catalogue that prints "1.50".
        if (!kind_ok || d.defaultVal->str() != e.def->text)
            ADD_FAILURE() << w << " `default`: table " << kinds[e.def->kind] << " \"" << e.def->text
                          << "\", catalogue " << (d.defaultVal ? '"' + d.defaultVal->str() + '"' : std::string("<not set>"));
    }

    // Keys that no table names for any row: the field element's own defaults must apply.
    std::vector<std::string> extra;
    // Gathers the names of keys that no row in any table may set. A descriptor that sets one would
    // override the field element's own value.
    auto none = [&](const char* k, bool set) { if (set) extra.push_back(k); };
    // Optional keys count as set when they have a value.
    none("fontLabel", d.fontLabel.has_value());
    none("labelRelief", d.labelRelief.has_value());
    none("labelAnchor", d.labelAnchor.has_value());
    none("borderWidthLabel", d.borderWidthLabel.has_value());
    none("padXLabel", d.padXLabel.has_value());
    none("colSpanLabel", d.colSpanLabel.has_value());
    none("rowSpanLabel", d.rowSpanLabel.has_value());
    none("bgWdg", d.bgWdg.has_value());
    none("fgWdg", d.fgWdg.has_value());
    none("fontWdg", d.fontWdg.has_value());
    none("reliefWdg", d.reliefWdg.has_value());
    none("padXWdg", d.padXWdg.has_value());
    none("rowSpanWdg", d.rowSpanWdg.has_value());
    none("disabledBg", d.disabledBg.has_value());
    none("activeBgWdg", d.activeBgWdg.has_value());
    none("activeFgWdg", d.activeFgWdg.has_value());
    none("imageWdg", d.imageWdg.has_value());
    none("btnsActBg", d.btnsActBg.has_value());
    none("btnsWidths", d.btnsWidths.has_value());
    none("btnsHeight", d.btnsHeight.has_value());
    none("btnEnterWidth", d.btnEnterWidth.has_value());
    none("withEnter", d.withEnter.has_value());
    // The callback counts as set when it holds a target.
    none("afterEvalCB", static_cast<bool>(d.afterEvalCB));
    // The two limit-holder keys count as set when their pointer is not null.
    none("maxUpdateVar", d.maxUpdateVar != nullptr);
    none("minUpdateVar", d.minUpdateVar != nullptr);
    // One failure per extra key, so a descriptor with several of them lists each one.
    for (const auto& k : extra) ADD_FAILURE() << w << " `" << k << "`: table <not set>, catalogue set";
}

// ---------------------------------------------------------------------------------------------
// Program parameters, positions 0 to 54. Keys every row shares (withLabel, the label colours,
// labelWidth 25, the vertical paddings, index) are added by progs_row() below.

const Opts kOffOn = {"Off", "On"};
// Shared by the three mode selectors at positions 29, 34 and 38. Because it is compared by
// content, sharing the list in the table says nothing about whether the catalogue shares one.
const Opts kTimeAngleOff = {"Time", "Angle", "Off"};

// Rows in catalogue order: the i-th row is audited against progsdict_Dictionaries[i] and gets
// index i. Inserting or moving a row shifts every row after it.
const std::vector<Keys> kProgRows = {
    // 0..2 torques
    {.name = "TorqueTarg", .var = &progsdict_TorqueTargDict, .labelTxt = "Torque Target [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "torqueTarg", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.5"), .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
    {.name = "TorqueMax", .var = &progsdict_TorqueMaxDict, .labelTxt = "Torque Max [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "torqueMax", .widthWdg = 22, .withKeyboard = NUM, .def = D("1.5"), .upperLimitStep = 0, .lowerLimitStep = 1, .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
    {.name = "TorqueMin", .var = &progsdict_TorqueMinDict, .labelTxt = "Torque Min [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "torqueMin", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.0"), .upperLimitStep = -1, .lowerLimitStep = 0, .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
    // 3..5 angles
    {.name = "AngleTarg", .var = &progsdict_AngleTargDict, .labelTxt = "Angle Target", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "angleTarg", .widthWdg = 22, .withKeyboard = NUM, .def = I(0), .upperLimitStep = 0, .lowerLimitStep = 0, .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "AngleMax", .var = &progsdict_AngleMaxDict, .labelTxt = "Angle Max", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "angleMax", .widthWdg = 22, .withKeyboard = NUM, .def = I(30000), .maxVal = 30100, .upperLimitStep = 0, .lowerLimitStep = 1, .step = 1, .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "AngleMin", .var = &progsdict_AngleMinDict, .labelTxt = "Angle Min", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "angleMin", .widthWdg = 22, .withKeyboard = NUM, .def = I(0), .minVal = 0, .upperLimitStep = -1, .lowerLimitStep = 0, .step = 1, .multiplier = 1, .span = 2, .eepByteSpan = 4},
    // 6
    {.name = "StartAtVal", .var = &progsdict_StartAtValDict, .labelTxt = "   Starting At Value [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "startAtVal", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.0"), .minVal = 0.0, .upperLimitStep = -1, .lowerLimitStep = 0, .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
    // 7..10 speeds and downshift
    {.name = "SpeedTarg", .var = &progsdict_SpeedTargDict, .labelTxt = "Final Speed", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "speedTarg", .widthWdg = 22, .withKeyboard = NUM, .def = I(300), .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "DownshiftSpeed", .var = &progsdict_DownshiftSpeedDict, .labelTxt = "   Downshift Speed", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "downshiftSpeed", .widthWdg = 22, .withKeyboard = NUM, .def = I(600), .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "DownshiftTorque", .var = &progsdict_DownshiftTorqueDict, .labelTxt = "   Downshift Torque [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "downshiftTorque", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.0"), .upperLimitStep = -0.1, .lowerLimitStep = 0, .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
    {.name = "DownshiftAngle", .var = &progsdict_DownshiftAngleDict, .labelTxt = "   Downshift Angle", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "downshiftAngle", .widthWdg = 22, .withKeyboard = NUM, .def = I(360), .upperLimitStep = -1, .lowerLimitStep = 1, .step = 1, .multiplier = 1, .span = 1, .eepByteSpan = 4},
    // 11..13 options
    {.name = "DownshiftMode", .var = &progsdict_DownshiftModeDict, .labelTxt = "Downshift Mode", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "downshiftMode", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = Opts{"Angle", "Torque", "Off"}, .span = 2, .eepByteSpan = 1},
    {.name = "TAControl", .var = &progsdict_TAControlDict, .labelTxt = "TA Control", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "taControl", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Torque Control"), .opts = Opts{"Torque Control", "Angle Control"}, .span = 1, .eepByteSpan = 1},
    {.name = "AngleStartMode", .var = &progsdict_AngleStartModeDict, .labelTxt = "Angle Count Starting At", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "angleStartMode", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Threshold"), .opts = Opts{"Threshold", "Lever", "Ext Input (CN3)"}, .span = 1, .eepByteSpan = 1},
    // 14..24 bits of the flag word
    {.name = "RampOnOff", .var = &progsdict_RampOnOffDict, .labelTxt = "Ramp On/Off", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "rampOnOff", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 1, .eepByteSpan = 1},
    {.name = "RunTimeOnOff", .var = &progsdict_RunTimeOnOffDict, .labelTxt = "Run Time On/Off", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "runTimeOnOff", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 2, .eepByteSpan = 1},
    {.name = "MinTimeOnOff", .var = &progsdict_MinTimeOnOffDict, .labelTxt = "Min Time On/Off", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "minTimeOnOff", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 3, .eepByteSpan = 1},
    {.name = "MaxTimeOnOff", .var = &progsdict_MaxTimeOnOffDict, .labelTxt = "Max Time On/Off", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "maxTimeOnOff", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 4, .eepByteSpan = 1},
    {.name = "ZOCKOnOff", .var = &progsdict_ZOCKOnOffDict, .labelTxt = "ZOCK/RLX880 On/Off", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "zockOnOff", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 6, .eepByteSpan = 1},
    {.name = "SerialPrintOnOff", .var = &progsdict_SerialPrintOnOffDict, .labelTxt = "Serial Print On/Off", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "serialPrintOnOff", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 7, .eepByteSpan = 1},
    {.name = "PressOk", .var = &progsdict_PressOkDict, .labelTxt = "Press Ok", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "pressOK", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 8, .eepByteSpan = 1},
    {.name = "PressEsc", .var = &progsdict_PressEscDict, .labelTxt = "Press Esc", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "pressEsc", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 9, .eepByteSpan = 1},
    {.name = "ErrorLev", .var = &progsdict_ErrorLevDict, .labelTxt = "Error Lever", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "errorLev", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 2, .bit = 10, .eepByteSpan = 1},
    {.name = "DefixAllow", .var = &progsdict_DefixAllowDict, .labelTxt = "Defix Allow", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "defixAllow", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("On"), .opts = kOffOn, .span = 2, .bit = 11, .eepByteSpan = 1},
    {.name = "Rotation", .var = &progsdict_RotationDict, .labelTxt = "Rotation", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "rotation", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Clockwise"), .opts = Opts{"Counter-Clockwise", "Clockwise"}, .span = 2, .bit = 12, .eepByteSpan = 1},
    // 25..28 times
    {.name = "Ramp", .var = &progsdict_RampDict, .labelTxt = "Ramp", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "ramp", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.3"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    {.name = "RunTime", .var = &progsdict_RunTimeDict, .labelTxt = "Run Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "runTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.0"), .upperLimitStep = -0.1, .lowerLimitStep = 0.1, .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    {.name = "MinTime", .var = &progsdict_MinTimeDict, .labelTxt = "Min Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "minTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.0"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    {.name = "MaxTime", .var = &progsdict_MaxTimeDict, .labelTxt = "Max Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "maxTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("20.0"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    // 29..31 prevailing torque
    {.name = "PrevalingMode", .var = &progsdict_PrevalingModeDict, .labelTxt = "Prevaling Torque (PVT)", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "prevalingMode", .widthWdg = 22, .withKeyboard = DIS, .def = T("Off"), .opts = kTimeAngleOff, .span = 1, .eepByteSpan = 1},
    {.name = "PreValTime", .var = &progsdict_PreValTimeDict, .labelTxt = "   PVT Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "preValTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.1"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    {.name = "PreValAngle", .var = &progsdict_PreValAngleDict, .labelTxt = "   PVT Angle", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "preValAngle", .widthWdg = 22, .withKeyboard = NUM, .def = I(1), .multiplier = 1, .span = 2, .eepByteSpan = 4},
    // 32..33 reverse
    {.name = "RevSpeed", .var = &progsdict_RevSpeedDict, .labelTxt = "Reverse Speed", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "revSpeed", .widthWdg = 22, .withKeyboard = NUM, .def = I(300), .step = 1, .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "RevTorque", .var = &progsdict_RevTorqueDict, .labelTxt = "Reverse Torque [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "revTorque", .widthWdg = 22, .withKeyboard = NUM, .def = D("1.5"), .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
    // 34..37 pre-tightening reverse
    {.name = "PreTightMode", .var = &progsdict_PreTightModeDict, .labelTxt = "Pre-Tightening Reverse", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "preTightMode", .widthWdg = 22, .withKeyboard = DIS, .def = T("Off"), .opts = kTimeAngleOff, .span = 1, .eepByteSpan = 1},
    {.name = "PreTightTime", .var = &progsdict_PreTightTimeDict, .labelTxt = "   Pre-Tight Rev Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "preTightTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.1"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    {.name = "PreTightAngle", .var = &progsdict_PreTightAngleDict, .labelTxt = "   Pre-Tight Rev Angle", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "preTightAngle", .widthWdg = 22, .withKeyboard = NUM, .def = I(1), .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "PreTightDelay", .var = &progsdict_PreTightDelayDict, .labelTxt = "   Pre-Tight Rev Delay", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "preTightDelay", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.3"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    // 38..41 auto-reverse
    {.name = "AutoRevMode", .var = &progsdict_AutoRevModeDict, .labelTxt = "Auto-Reverse Post-Tightening", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "autoRevMode", .widthWdg = 22, .withKeyboard = DIS, .def = T("Off"), .opts = kTimeAngleOff, .span = 1, .eepByteSpan = 1},
    {.name = "AutoRevTime", .var = &progsdict_AutoRevTimeDict, .labelTxt = "   Auto-Rev Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "autoRevTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.1"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    {.name = "AutoRevAngle", .var = &progsdict_AutoRevAngleDict, .labelTxt = "   Auto-Rev Angle", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "autoRevAngle", .widthWdg = 22, .withKeyboard = NUM, .def = I(1), .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "AutoRevDelay", .var = &progsdict_AutoRevDelayDict, .labelTxt = "   Auto-Rev Delay", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "autoRevDelay", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.3"), .step = 1.0, .decVals = 1, .multiplier = 0.1, .span = 2, .eepByteSpan = 4},
    // 42..48
    {.name = "SerialPrintVal", .var = &progsdict_SerialPrintValDict, .labelTxt = "Serial Print", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "serialPrintVal", .widthWdg = 22, .withKeyboard = DIS, .def = I(0), .opts = Opts{"0", "1", "2", "3", "4", "5"}, .multiplier = 1, .span = 2, .eepByteSpan = 1},
    {.name = "PrgBarCode", .var = &progsdict_PrgBarCodeDict, .labelTxt = "Bar Code", .wdgType = "Entry", .wdgContent = "Text", .wdgName = "prgBarCode", .widthWdg = 26, .withKeyboard = QW, .def = T(""), .minVal = 0, .maxVal = 16, .span = 2, .eepByteSpan = 1},
    {.name = "PrgSocket", .var = &progsdict_PrgSocketDict, .labelTxt = "ZOCK88/RLX880", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "prgSocket", .widthWdg = 22, .withKeyboard = DIS, .def = T("0"), .opts = Opts{"0", "1", "2", "3", "4", "5", "6", "7", "8"}, .span = 2, .eepByteSpan = 4},
    {.name = "NrScrews", .var = &progsdict_NrScrewsDict, .labelTxt = "Number of Screws", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "nrScrews", .widthWdg = 22, .withKeyboard = NUM, .def = I(1), .minVal = 0, .maxVal = 99, .multiplier = 1, .span = 2, .eepByteSpan = 4},
    {.name = "DescProg", .var = &progsdict_DescProgDict, .labelTxt = "Description", .wdgType = "Entry", .wdgContent = "Text", .wdgName = "descProg", .widthWdg = 26, .withKeyboard = QW, .def = T("Program 1"), .minVal = 0, .maxVal = 30, .eepByteSpan = 1},
    {.name = "Compensation", .var = &progsdict_CompensationDict, .labelTxt = "Compensation", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "compensation", .widthWdg = 22, .withKeyboard = NUM, .def = D("1.0"), .minVal = 0.5, .maxVal = 1.5, .step = 0.001, .decVals = 3, .multiplier = 0.001, .span = 2, .eepByteSpan = 4},
    {.name = "RunningTorqueMode", .var = &progsdict_RunningTorqueModeDict, .labelTxt = "Running Torque (RT)", .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "runningTorqueMode", .widthWdg = 22, .borderWidthWdg = 2, .withKeyboard = DIS, .def = T("Off"), .opts = Opts{"Off", "Time - Avg - Compensate", "Time - Peak - Compensate", "Angle - Avg - Compensate", "Angle - Peak - Compensate"}, .span = 1, .eepByteSpan = 1},
    // 49..54 running-torque window and limits
    {.name = "RunningTorqueWindowMinTime", .var = &progsdict_RunningTorqueWindowMinTimeDict, .labelTxt = "   RT Window Start, Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "rtWindowMinTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.0"), .minVal = 0, .maxVal = 19.8, .step = 1.0, .decVals = 3, .multiplier = 0.001, .span = 1, .eepByteSpan = 2},
    {.name = "RunningTorqueWindowMaxTime", .var = &progsdict_RunningTorqueWindowMaxTimeDict, .labelTxt = "   RT Window End, Time", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "rtWindowMaxTime", .widthWdg = 22, .withKeyboard = NUM, .def = D("2.0"), .minVal = 0, .maxVal = 19.9, .step = 1.0, .decVals = 3, .multiplier = 0.001, .span = 1, .eepByteSpan = 2},
    {.name = "RunningTorqueWindowAngleMin", .var = &progsdict_RunningTorqueWindowAngleMinDict, .labelTxt = "   RT Window Start, Angle", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "rtWindowAngleMin", .widthWdg = 22, .withKeyboard = NUM, .def = I(0), .minVal = 0, .maxVal = 29999, .upperLimitStep = -1, .lowerLimitStep = 0, .step = 1, .multiplier = 1, .span = 1, .eepByteSpan = 2},
    {.name = "RunningTorqueWindowAngleMax", .var = &progsdict_RunningTorqueWindowAngleMaxDict, .labelTxt = "   RT Window End, Angle", .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "rtWindowAngleMax", .widthWdg = 22, .withKeyboard = NUM, .def = I(900), .minVal = 1, .maxVal = 30000, .upperLimitStep = 0, .lowerLimitStep = 1, .step = 1, .multiplier = 1, .span = 1, .eepByteSpan = 2},
    {.name = "RunningTorqueMin", .var = &progsdict_RunningTorqueMinDict, .labelTxt = "   RT Torque Min [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "runningTorqueMin", .widthWdg = 22, .withKeyboard = NUM, .def = D("0.0"), .minVal = 0.0, .maxVal = 69.0, .upperLimitStep = -2, .lowerLimitStep = 0, .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
    {.name = "RunningTorqueMax", .var = &progsdict_RunningTorqueMaxDict, .labelTxt = "   RT Torque Max [cNm]", .wdgType = "SelectH", .wdgContent = "Float", .wdgName = "runningTorqueMax", .widthWdg = 22, .withKeyboard = NUM, .def = D("1.0"), .minVal = 0.0, .maxVal = 70.0, .upperLimitStep = 0, .lowerLimitStep = 2, .step = 0.1, .decVals = 2, .multiplier = 0.01, .span = 2, .eepByteSpan = 4},
};

// The keys every program row carries, the same for all 55.
Keys progs_row(Keys k, int pos) {
    // For example, position 7 gives "program row 7 SpeedTarg", with padY 2 and index 7.
    k.name = "program row " + std::to_string(pos) + " " + k.name;
    k.withLabel = true;
    k.labelWidth = 25;
    k.bgLabel = brenloBlue;
    k.fgLabel = brenloWhite;
    // Only the first row has no vertical padding on its label and its field; every later row has
    // 2.
    k.padYLabel = pos == 0 ? 0 : 2;
    k.padYWdg = pos == 0 ? 0 : 2;
    // The index is the list position. That ties each row's `index` key to where the record sits in
    // progsdict_Dictionaries.
    k.index = pos;
    return k;
}

// The eight records above the program page's tabs (no `index`; the selector gets its holder from
// the page, the three connection fields empty holders from the initialisation).
const std::vector<Keys> kProgHead = {
    {.name = "chooseProgLbl", .var = &progsdict_chooseProgLbl, .withLabel = true, .onlyLabel = true, .labelTxt = "Choose Program", .labelWidth = 12, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 0},
    {.name = "selectProgDict", .var = &progsdict_selectProgDict, .withLabel = false, .labelTxt = "", .bgLabel = brenloBlue, .fgLabel = brenloWhite, .wdgType = "SelectH", .wdgContent = "Int", .widthWdg = 12, .btnsBg = brenloBlue, .def = I(1), .minVal = 1, .maxVal = 64},
    {.name = "ScrewdriverLbl", .var = &progsdict_ScrewdriverLbl, .withLabel = true, .onlyLabel = true, .labelTxt = "Screwdriver", .labelWidth = 20, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 0},
    {.name = "ScrewdriverModelDict", .var = &progsdict_ScrewdriverModelDict, .withLabel = false, .labelTxt = "", .bgLabel = brenloBlue, .fgLabel = brenloWhite, .wdgType = "Entry", .wdgContent = "Values", .widthWdg = 20, .btnsBg = brenloBlue, .def = T("None Connected"), .opts = Opts{"None Connected", "VRD QX70"}},
    {.name = "ScrewdriverSerialLbl", .var = &progsdict_ScrewdriverSerialLbl, .withLabel = true, .onlyLabel = true, .labelTxt = "Screwdriver SN", .labelWidth = 20, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 0},
    {.name = "ScrewdriverSerialDict", .var = &progsdict_ScrewdriverSerialDict, .withLabel = false, .labelTxt = "", .bgLabel = brenloBlue, .fgLabel = brenloWhite, .wdgType = "Entry", .wdgContent = "Int", .widthWdg = 20, .btnsBg = brenloBlue, .def = I(0)},
    {.name = "ControllerVersionLbl", .var = &progsdict_ControllerVersionLbl, .withLabel = true, .onlyLabel = true, .labelTxt = "Controller Firmware", .labelWidth = 20, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 0},
    {.name = "ControllerVersionDict", .var = &progsdict_ControllerVersionDict, .withLabel = false, .labelTxt = "", .bgLabel = brenloBlue, .fgLabel = brenloWhite, .wdgType = "Entry", .wdgContent = "Int", .widthWdg = 20, .btnsBg = brenloBlue, .def = I(0)},
};

// ---------------------------------------------------------------------------------------------
// General settings, rows 0 to 19. Keys every row shares are added by opts_row() below.

const Opts kRemote = {"Manual", "CN5 TCP Protocol", "ZOCK88/RLX880", "Barcode"};

const std::vector<Keys> kSettingsRows = {
    {.name = "SelectLang", .var = &optsdict_SelectLangDict, .labelTxt = "Language", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "selectLang", .withKeyboard = DIS, .def = T("English"), .opts = Opts{"English", "Italian", "German", "Spanish", "French", "Portouguese"}, .span = 1, .eepByteSpan = 2},
    {.name = "TimerMode", .var = &optsdict_TimerModeDict, .labelTxt = "Time Mode", .bgLabel = brenloGrey, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "timerMode", .withKeyboard = DIS, .def = T("24 H"), .opts = Opts{"24 H", "24 H"}, .span = 1, .eepByteSpan = 1},
    {.name = "GuestPwSet", .var = &optsdict_GuestPwSetDict, .labelTxt = "Passcode", .bgLabel = brenloBlue, .wdgType = "Entry", .wdgContent = "Int", .wdgName = "guestPwSet", .withKeyboard = NUM, .minVal = 0, .maxVal = 65535, .span = 1, .eepByteSpan = 2, .defaultIsAny16BitWhole = true},
    {.name = "GuestPwEn", .var = &optsdict_GuestPwEnDict, .labelTxt = "Passcode Enable", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "guestPwEn", .withKeyboard = DIS, .NoDefaultCB = 1, .def = T("Off"), .opts = kOffOn, .span = 1, .eepByteSpan = 1},
    {.name = "CmdSelect", .var = &optsdict_CmdSelectDict, .labelTxt = "Cmd Ok-Esc-Reset", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "cmdSelect", .withKeyboard = DIS, .def = T("Ext+Int"), .opts = Opts{"Ext", "Int", "Ext+Int"}, .span = 1, .eepByteSpan = 1},
    {.name = "RemotePrg", .var = &optsdict_RemotePrgDict, .labelTxt = "Program Selection", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "remotePrg", .withKeyboard = DIS, .NoDefaultCB = 1, .def = T("Manual"), .opts = kRemote, .span = 1, .eepByteSpan = 1},
    {.name = "RemoteSeq", .var = &optsdict_RemoteSeqDict, .labelTxt = "Sequence Selection", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "remoteSeq", .withKeyboard = DIS, .NoDefaultCB = 1, .def = T("Manual"), .opts = kRemote, .span = 1, .eepByteSpan = 1},
    {.name = "RstMode", .var = &optsdict_RstModeDict, .labelTxt = "Reset Type", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "rstMode", .withKeyboard = DIS, .def = T("Off"), .opts = Opts{"Off", "Prg", "Screw", "Seq"}, .span = 1, .eepByteSpan = 1},
    {.name = "BarCodeMode", .var = &optsdict_BarCodeModeDict, .labelTxt = "Barcode Mode", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "barCodeMode", .withKeyboard = DIS, .NoDefaultCB = 1, .def = T("Off"), .opts = Opts{"Off", "On SN", "On PR", "On SEQ", "On SN PR", "On SN SEQ"}, .span = 1, .eepByteSpan = 1},
    {.name = "ZOCKBrenlo", .var = &optsdict_ZOCKBrenloDict, .labelTxt = "ZOCK88/RLX880", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "zockBrenlo", .withKeyboard = DIS, .NoDefaultCB = 1, .def = T("Off"), .opts = Opts{"Off", "On PR", "On SEQ"}, .span = 1, .eepByteSpan = 1},
    {.name = "LockWithoutConnection", .var = &optsdict_LockWithoutConnectionDict, .labelTxt = "Connection Error Msg", .bgLabel = brenloGrey, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "lockWithoutConnection", .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 1, .eepByteSpan = 1},
    {.name = "FastPivo05", .var = &optsdict_FastPivo05Dict, .labelTxt = "Fast Pivo 06", .bgLabel = brenloGrey, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "fastPivo05", .withKeyboard = DIS, .def = T("Off"), .opts = kOffOn, .span = 1, .eepByteSpan = 1},
    {.name = "BuzzerSound", .var = &optsdict_BuzzerSoundDict, .labelTxt = "Buzzer Sounds", .bgLabel = brenloGrey, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "buzzerSound", .withKeyboard = DIS, .def = T("On"), .opts = kOffOn, .span = 1, .eepByteSpan = 1},
    {.name = "PrintStringFormat", .var = &optsdict_PrintStringFormatDict, .labelTxt = "Results Format", .bgLabel = brenloGrey, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "printStringFormat", .withKeyboard = DIS, .def = T("CSV"), .opts = Opts{"TXT", "CSV"}, .span = 1, .eepByteSpan = 1},
    {.name = "StationName", .var = &optsdict_StationNameDict, .labelTxt = "Station Name", .bgLabel = brenloGrey, .wdgType = "Entry", .wdgContent = "Text", .wdgName = "stationName", .widthWdg = 20, .withKeyboard = QW, .def = T("TORQUE WORKSTATION"), .minVal = 0, .maxVal = 25, .eepByteSpan = 1},
    {.name = "NrSeq", .var = &optsdict_NrSeqDict, .labelTxt = "Nr Sequence", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "nrSeq", .withKeyboard = DIS, .def = T("A"), .opts = Opts{"A", "B", "C", "D", "E", "F", "G", "H"}, .span = 1, .eepByteSpan = 1},
    {.name = "NrPrg", .var = &optsdict_NrPrgDict, .labelTxt = "Nr Program", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Int", .wdgName = "nrPrg", .withKeyboard = NUM, .def = I(1), .minVal = 1, .maxVal = 64, .span = 1, .eepByteSpan = 1},
    {.name = "UnnitSel", .var = &optsdict_UnnitSelDict, .labelTxt = "Unit", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "unitSel", .withKeyboard = DIS, .def = T("cNm"), .opts = Opts{"cNm", "kgf.cm", "lbf.in", "in.oz"}, .span = 1, .eepByteSpan = 1},
    {.name = "ScrewMode", .var = &optsdict_ScrewModeDict, .labelTxt = "Screw Mode", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .wdgName = "screwMode", .withKeyboard = DIS, .NoDefaultCB = 1, .def = T("Program"), .opts = Opts{"Program", "Sequence"}, .span = 1, .eepByteSpan = 1},
    {.name = "ReverseMode", .var = &optsdict_ReverseModeDict, .labelTxt = "Reverse Mode", .bgLabel = brenloBlue, .wdgType = "SelectH", .wdgContent = "Values", .withKeyboard = DIS, .def = T("Button"), .opts = Opts{"Button", "Switch"}, .span = 1, .eepByteSpan = 1},
};

// Unlike progs_row(), this leaves bgLabel to each row, because the settings rows differ in it
// (brenloBlue or brenloGrey). Padding, border and label width are the same for all 20 rows,
// including row 0.
Keys opts_row(Keys k, int pos) {
    k.name = "settings row " + std::to_string(pos) + " " + k.name;
    k.withLabel = true;
    k.labelWidth = 20;
    k.fgLabel = brenloWhite;
    k.borderWidthWdg = 2;
    k.padYWdg = 2;
    k.padYLabel = 2;
    k.index = pos;
    return k;
}

// ---------------------------------------------------------------------------------------------
// Sequence editor: the four sequence-level records, then the three step kinds, which differ only
// in their step number.

const std::vector<Keys> kSeqHead = {
    {.name = "ChooseSeqDict", .var = &seqsdict_ChooseSeqDict, .withLabel = true, .onlyLabel = true, .labelTxt = "Choose Sequence", .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 0},
    {.name = "CurrentSeqsDict", .var = &seqsdict_CurrentSeqsDict, .withLabel = false, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .wdgType = "SelectH", .wdgContent = "Values", .widthWdg = 15, .btnsBg = brenloBlue, .def = T("A"), .opts = Opts{"A", "B", "C", "D", "E", "F", "G", "H"}},
    {.name = "BarcodeSeqDict", .var = &seqsdict_BarcodeSeqDict, .withLabel = true, .onlyLabel = true, .labelTxt = "Enter Barcode", .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 0},
    {.name = "BarcodeEntryDict", .var = &seqsdict_BarcodeEntryDict, .withLabel = false, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .wdgType = "Entry", .wdgContent = "Text", .widthWdg = 21, .btnsBg = brenloBlue, .def = T(""), .maxVal = 16},
};

// The n-th program entry of a sequence, n from 1 to 16. Only the name and the label text "Prog n"
// change with n; all other keys are the same for every step.
Keys seq_prog_entry(int n) {
    return {.name = "program entry " + std::to_string(n), .withLabel = true, .labelTxt = "Prog " + std::to_string(n), .labelWidth = 8, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 2, .wdgType = "Entry", .wdgContent = "Int", .widthWdg = 8, .borderWidthWdg = 2, .padYWdg = 2, .colSpanWdg = 2, .withKeyboard = NUM, .def = I(1), .minVal = 0, .maxVal = 64};
}
// The label is "Link", two blanks, then the step number. The blanks are compared as part of the
// text.
Keys seq_transition(int n) {
    return {.name = "transition selector " + std::to_string(n), .withLabel = true, .labelTxt = "Link  " + std::to_string(n), .labelWidth = 8, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 2, .wdgType = "SelectH", .wdgContent = "Values", .widthWdg = 8, .borderWidthWdg = 2, .padYWdg = 2, .def = T("Time"), .opts = Opts{"Time", "Ok", "Auto"}};
}
// The time field has no label and leaves labelTxt and labelWidth unset. Its multiplier of 10 and
// its limits 0.3..10.0 are the same for every step.
Keys seq_time(int n) {
    return {.name = "transition time " + std::to_string(n), .withLabel = false, .bgLabel = brenloBlue, .fgLabel = brenloWhite, .padYLabel = 2, .wdgType = "Entry", .wdgContent = "Float", .widthWdg = 4, .borderWidthWdg = 2, .padYWdg = 2, .withKeyboard = NUM, .def = D("0.3"), .minVal = 0.3, .maxVal = 10.0, .decVals = 1, .multiplier = 10};
}

// ---------------------------------------------------------------------------------------------
// The main window's four action buttons, after their initialisation.

Keys button(const char* name, const guiElementDictPtr* var, const char* caption) {
    // Only these keys may be set on an action button. Its caption is in txtWdg and its default,
    // limits and options stay unset.
    return {.name = name, .var = var, .withLabel = false, .wdgType = "Button", .widthWdg = 10, .heightWdg = 2, .txtWdg = caption};
}

// Gives an empty holder a text of its own, so a missing holder shows up as a failed comparison
// instead of a dereference of a null pointer.
std::string holder_text(const tk::HolderPtr& h) { return h ? h->get() : "<no holder>"; }

class CatalogueAudit : public GuiTest {};

TEST_F(CatalogueAudit, ProgramRowsMatchTheirTable) {
    // Fills the program catalogue before anything reads the globals that the row `var` pointers
    // point at.
    progsdict_InitModule();
    // Checks the table's length as well as the catalogue's, so that a row dropped from either one
    // stops the test before the loop indexes past the end.
    ASSERT_EQ(kProgRows.size(), 55u);
    ASSERT_EQ(progsdict_Dictionaries.size(), 55u);
    for (int i = 0; i < 55; ++i) {
        // The row helper adds the shared keys to a copy, so kProgRows itself is left unchanged.
        Keys e = progs_row(kProgRows[i], i);
        SCOPED_TRACE(e.name);
        const auto& d = progsdict_Dictionaries[i];
        ASSERT_TRUE(d);
        // Identity, not content: the list entry at position i and the named global must be one
        // object. This catches a list out of order even when two records look alike.
        EXPECT_EQ(d.get(), e.var->get()) << "list entry and row variable are different records";
        audit(e, *d);
        // The holder starts at the default as the Part writes it: "300", "0.5", "20.0", "Off".
        ASSERT_TRUE(d->updateVar) << e.name;
        // Every program row sets `def`, and this line relies on that. The holder's text must match
        // the table's text exactly, so a default of 0.5 shown as "0.50" would fail.
        EXPECT_EQ(holder_text(d->updateVar), e.def->text) << e.name;
    }
}

TEST_F(CatalogueAudit, ProgramPageHeadMatchesItsTable) {
    progsdict_InitModule();
    for (const auto& e : kProgHead) {
        SCOPED_TRACE(e.name);
        audit(e, **e.var);
    }
    // The selector arrives without a holder of its own; the program page supplies it.
    EXPECT_FALSE(progsdict_selectProgDict->updateVar) << "the program page supplies the selector's holder";
    // The model, serial number and firmware fields each get a holder, and it starts empty. Their
    // defaults are checked by audit() but are not put into the holder.
    for (const auto* v : {&progsdict_ScrewdriverModelDict, &progsdict_ScrewdriverSerialDict, &progsdict_ControllerVersionDict}) {
        ASSERT_TRUE((*v)->updateVar);
        EXPECT_EQ((*v)->updateVar->get(), "");
    }
    // Labels have no field, so none of them gets a holder.
    for (const auto* v : {&progsdict_chooseProgLbl, &progsdict_ScrewdriverLbl, &progsdict_ScrewdriverSerialLbl, &progsdict_ControllerVersionLbl})
        EXPECT_FALSE((*v)->updateVar);
}

TEST_F(CatalogueAudit, SettingsRowsMatchTheirTable) {
    optsdict_InitModule();
    ASSERT_EQ(kSettingsRows.size(), 20u);
    ASSERT_EQ(optsdict_Dictionaries.size(), 20u);
    // Positions 0..19, each row against the list entry at the same position, with index i coming
    // from opts_row().
    for (int i = 0; i < 20; ++i) {
        Keys e = opts_row(kSettingsRows[i], i);
        SCOPED_TRACE(e.name);
        const auto& d = optsdict_Dictionaries[i];
        ASSERT_TRUE(d);
        EXPECT_EQ(d.get(), e.var->get()) << "list entry and row variable are different records";
        audit(e, *d);
        ASSERT_TRUE(d->updateVar);
        // A row with a default must have a holder that shows that default. The passcode row has
        // none, so its holder is compared with whatever default the catalogue holds, or with ""
        // when there is none.
        if (e.def) EXPECT_EQ(holder_text(d->updateVar), e.def->text);
        else EXPECT_EQ(holder_text(d->updateVar), d->defaultVal ? d->defaultVal->str() : "");
    }
}

TEST_F(CatalogueAudit, SequenceDescriptorsMatchTheirTables) {
    // Builds the sequence catalogue: the head records and three lists of 16 records for each step
    // kind.
    seqsdict_InitModule();
    for (const auto& e : kSeqHead) {
        SCOPED_TRACE(e.name);
        audit(e, **e.var);
    }
    EXPECT_FALSE(seqsdict_ChooseSeqDict->updateVar);
    EXPECT_FALSE(seqsdict_BarcodeSeqDict->updateVar);
    // Unlike the two labels, the selector and the barcode entry come with a holder from the
    // initialisation.
    EXPECT_TRUE(seqsdict_CurrentSeqsDict->updateVar);
    EXPECT_TRUE(seqsdict_BarcodeEntryDict->updateVar);

    // Each step kind is reached through two lists. Both must have 16 entries before the loop
    // indexes them 0..15.
    ASSERT_EQ(seqsPrgsDict_Dictionaries.size(), 16u);
    ASSERT_EQ(seqsTrsDict_Dictionaries.size(), 16u);
    ASSERT_EQ(seqsTimeDict_Dictionaries.size(), 16u);
    ASSERT_EQ(seqsdict_PrgDictionaries.size(), 16u);
    ASSERT_EQ(seqsdict_TrDictionaries.size(), 16u);
    ASSERT_EQ(seqsdict_TimeDictionaries.size(), 16u);
    // Collects the address of each transition selector's option list, to check below whether any
    // two share one.
    std::set<const void*> option_lists;
    for (int i = 0; i < 16; ++i) {
        const int n = i + 1;
        // Pairs a row with its two lists, taken by reference so that no list is copied. The loop
        // then checks all three step kinds the same way.
        struct Kind {
            Keys keys;
            const std::vector<guiElementDictPtr>& own;
            const std::vector<guiElementDictPtr>& editor;
        } kinds[] = {
            {seq_prog_entry(n), seqsPrgsDict_Dictionaries, seqsdict_PrgDictionaries},
            {seq_transition(n), seqsTrsDict_Dictionaries, seqsdict_TrDictionaries},
            {seq_time(n), seqsTimeDict_Dictionaries, seqsdict_TimeDictionaries},
        };
        for (const auto& k : kinds) {
            SCOPED_TRACE(k.keys.name);
            ASSERT_TRUE(k.own[i]);
            // The kind's own list and the editor's list must hold the same record at each
            // position, not two equal ones.
            EXPECT_EQ(k.own[i].get(), k.editor[i].get());
            audit(k.keys, *k.own[i]);
            ASSERT_TRUE(k.own[i]->updateVar);
            // The holder starts empty. For step records the default is set when the field element
            // is built, not by the catalogue.
            EXPECT_EQ(k.own[i]->updateVar->get(), "") << "the field element sets the default";
        }
        // A pointer, not the content: two selectors with equal options but separate lists count as
        // two.
        option_lists.insert(seqsTrsDict_Dictionaries[i]->opts.get());
    }
    // Sixteen distinct addresses mean that no two transition selectors share a list object. This
    // check reads only the address, not the options.
    EXPECT_EQ(option_lists.size(), 16u) << "each transition selector keeps its own option list";
    // The ends of each list must be the named generic globals for steps 1 and 16, so a list that
    // is reversed or shifted fails even though its records are otherwise correct.
    EXPECT_EQ(seqsPrgsDict_Dictionaries[0].get(), seqsPrgsDict_GenericProg1EntryDict.get());
    EXPECT_EQ(seqsPrgsDict_Dictionaries[15].get(), seqsPrgsDict_GenericProg16EntryDict.get());
    EXPECT_EQ(seqsTrsDict_Dictionaries[0].get(), seqsTrsDict_GenericTr1SelectDict.get());
    EXPECT_EQ(seqsTrsDict_Dictionaries[15].get(), seqsTrsDict_GenericTr16SelectDict.get());
    EXPECT_EQ(seqsTimeDict_Dictionaries[0].get(), seqsTimeDict_GenericTrTime1Dict.get());
    EXPECT_EQ(seqsTimeDict_Dictionaries[15].get(), seqsTimeDict_GenericTrTime16Dict.get());
}

TEST_F(CatalogueAudit, ActionButtonsMatchTheirTable) {
    axiondict_InitModule();
    // Rows in the catalogue's list order: Download, Read, Save, Open. Entry i is compared with row
    // i.
    const Keys rows[] = {
        button("BtnDownloadDict", &axiondict_BtnDownloadDict, "Download"),
        button("BtnReadDict", &axiondict_BtnReadDict, "Read"),
        button("BtnSaveDict", &axiondict_BtnSaveDict, "Save"),
        button("BtnOpenTerminalDict", &axiondict_BtnOpenTerminalDict, "Open"),
    };
    // Exactly four buttons. A fifth entry in the catalogue would otherwise go unaudited.
    ASSERT_EQ(axiondict_Dictionaries.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].name);
        // The list entry and the named global must be the same object, which catches two buttons
        // listed in swapped order.
        EXPECT_EQ(axiondict_Dictionaries[i].get(), rows[i].var->get());
        audit(rows[i], *axiondict_Dictionaries[i]);
        ASSERT_TRUE(axiondict_Dictionaries[i]->updateVar);
        // A button's holder exists but starts empty; its caption comes from txtWdg, not from the
        // holder.
        EXPECT_EQ(axiondict_Dictionaries[i]->updateVar->get(), "");
    }
}

} // namespace
