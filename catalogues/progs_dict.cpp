/*
 * Builds the program catalogue. rows() lists the 55 program fields, each made by one of the group
 * builders T, W, D, O, F or X, which fill in the keys shared by their group. load() runs once and
 * first builds the page-head captions and fields. It then turns each row into a shared record,
 * adds the common label styling, stamps its position as `index`, stores it in the row's own
 * variable and appends it to progsdict_Dictionaries. progsdict_IsValATorque compares a position
 * against the eight torque rows, so load() must have run before it is called.
 */
#include "catalogues/progs_dict.hpp"

#include "foundation/common_gui.hpp"
#include "toolkit/keyboard_codes.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

// Filled only by load(), in rows() order, so the entry at position i carries `index` i.
std::vector<guiElementDictPtr> progsdict_Dictionaries;

// Each variable is empty until load() runs; after that it holds the same pointer as its entry in
// progsdict_Dictionaries.
guiElementDictPtr progsdict_TorqueTargDict;
guiElementDictPtr progsdict_TorqueMaxDict;
guiElementDictPtr progsdict_TorqueMinDict;
guiElementDictPtr progsdict_AngleTargDict;
guiElementDictPtr progsdict_AngleMaxDict;
guiElementDictPtr progsdict_AngleMinDict;
guiElementDictPtr progsdict_StartAtValDict;
guiElementDictPtr progsdict_SpeedTargDict;
guiElementDictPtr progsdict_DownshiftSpeedDict;
guiElementDictPtr progsdict_DownshiftTorqueDict;
guiElementDictPtr progsdict_DownshiftAngleDict;
guiElementDictPtr progsdict_DownshiftModeDict;
guiElementDictPtr progsdict_TAControlDict;
guiElementDictPtr progsdict_AngleStartModeDict;
guiElementDictPtr progsdict_RampOnOffDict;
guiElementDictPtr progsdict_RunTimeOnOffDict;
guiElementDictPtr progsdict_MinTimeOnOffDict;
guiElementDictPtr progsdict_MaxTimeOnOffDict;
guiElementDictPtr progsdict_ZOCKOnOffDict;
guiElementDictPtr progsdict_SerialPrintOnOffDict;
guiElementDictPtr progsdict_PressOkDict;
guiElementDictPtr progsdict_PressEscDict;
guiElementDictPtr progsdict_ErrorLevDict;
guiElementDictPtr progsdict_DefixAllowDict;
guiElementDictPtr progsdict_RotationDict;
guiElementDictPtr progsdict_RampDict;
guiElementDictPtr progsdict_RunTimeDict;
guiElementDictPtr progsdict_MinTimeDict;
guiElementDictPtr progsdict_MaxTimeDict;
guiElementDictPtr progsdict_PrevalingModeDict;
guiElementDictPtr progsdict_PreValTimeDict;
guiElementDictPtr progsdict_PreValAngleDict;
guiElementDictPtr progsdict_RevSpeedDict;
guiElementDictPtr progsdict_RevTorqueDict;
guiElementDictPtr progsdict_PreTightModeDict;
guiElementDictPtr progsdict_PreTightTimeDict;
guiElementDictPtr progsdict_PreTightAngleDict;
guiElementDictPtr progsdict_PreTightDelayDict;
guiElementDictPtr progsdict_AutoRevModeDict;
guiElementDictPtr progsdict_AutoRevTimeDict;
guiElementDictPtr progsdict_AutoRevAngleDict;
guiElementDictPtr progsdict_AutoRevDelayDict;
guiElementDictPtr progsdict_SerialPrintValDict;
guiElementDictPtr progsdict_PrgBarCodeDict;
guiElementDictPtr progsdict_PrgSocketDict;
guiElementDictPtr progsdict_NrScrewsDict;
guiElementDictPtr progsdict_DescProgDict;
guiElementDictPtr progsdict_CompensationDict;
guiElementDictPtr progsdict_RunningTorqueModeDict;
guiElementDictPtr progsdict_RunningTorqueWindowMinTimeDict;
guiElementDictPtr progsdict_RunningTorqueWindowMaxTimeDict;
guiElementDictPtr progsdict_RunningTorqueWindowAngleMinDict;
guiElementDictPtr progsdict_RunningTorqueWindowAngleMaxDict;
guiElementDictPtr progsdict_RunningTorqueMinDict;
guiElementDictPtr progsdict_RunningTorqueMaxDict;

// Built by load() before the rows, with captions() and headField(); none of them gets an `index`
// and none is added to progsdict_Dictionaries.
guiElementDictPtr progsdict_chooseProgLbl;
guiElementDictPtr progsdict_selectProgDict;
guiElementDictPtr progsdict_ScrewdriverLbl;
guiElementDictPtr progsdict_ScrewdriverModelDict;
guiElementDictPtr progsdict_ScrewdriverSerialLbl;
guiElementDictPtr progsdict_ScrewdriverSerialDict;
guiElementDictPtr progsdict_ControllerVersionLbl;
guiElementDictPtr progsdict_ControllerVersionDict;

namespace {

using OptD = std::optional<double>;
using OptI = std::optional<int>;
using Opts = std::initializer_list<const char*>;
// Passed for an optional column that a row leaves unset, so the record keeps that key empty.
constexpr std::nullopt_t none = std::nullopt;

// One row of the table: the variable it is bound to and the keys it sets.
struct Row {
    // Points at the global variable that load() fills for this row.
    guiElementDictPtr* var;
    // Built by value in rows() and then moved into the shared record, so each row's keys are set
    // before any other code can see the record.
    guiElementDict d;
};

// Copies the texts, in order, into a new shared vector; a text's position in it is the option's
// code, so reordering a list changes the stored values. An empty list gives an empty vector.
bgui_OptionList options(Opts texts) {
    auto l = std::make_shared<std::vector<std::string>>();
    for (const char* t : texts) l->emplace_back(t);
    return l;
}

// Sets only the keys every row has; any key a builder does not touch keeps the guiElementDict
// default. The type of `def` is kept, so 0.5 stays a floating value and 300 an integer.
Row row(guiElementDictPtr& var, const char* name, const char* label, const char* type,
        const char* content, axion::Value def) {
    Row r{&var, {}};
    r.d.wdgName = name;
    r.d.labelTxt = label;
    r.d.wdgType = type;
    r.d.wdgContent = content;
    r.d.defaultVal = std::move(def);
    return r;
}

// The group builders take their columns in the order of the catalogue's group tables. A group's
// shared keys are set here once.

// Torques, in cN.m; the program page adds the live limits that depend on the screwdriver.
// Columns: default, minVal, maxVal, upperLimitStep, lowerLimitStep.
Row T(guiElementDictPtr& var, const char* name, const char* label, double def, OptD minV, OptD maxV,
      OptD upStep, OptD lowStep) {
    // Every torque row shares step 0.1, 2 decimals, multiplier 0.01, span 2 and eepByteSpan 4;
    // only the limits and limit steps differ per row (torqueMax passes 0 and 1, torqueMin passes
    // -1 and 0).
    Row r = row(var, name, label, "SelectH", "Float", def);
    r.d.minVal = minV;
    r.d.maxVal = maxV;
    r.d.upperLimitStep = upStep;
    r.d.lowerLimitStep = lowStep;
    r.d.step = 0.1;
    r.d.decVals = 2;
    r.d.multiplier = 0.01;
    r.d.span = 2;
    r.d.eepByteSpan = 4;
    return r;
}

// Whole numbers: angles, speeds, number of screws.
// Columns: default, minVal, maxVal, step, upperLimitStep, lowerLimitStep, span, eepByteSpan.
Row W(guiElementDictPtr& var, const char* name, const char* label, int def, OptD minV, OptD maxV,
      OptD step, OptD upStep, OptD lowStep, int span, int eep) {
    // Integer rows use content "Int" and multiplier 1.0 and leave `decVals` unset; span and
    // eepByteSpan vary, for example the running-torque angle window uses 1 and 2 while other
    // angles use 2 and 4.
    Row r = row(var, name, label, "SelectH", "Int", def);
    r.d.minVal = minV;
    r.d.maxVal = maxV;
    r.d.step = step;
    r.d.upperLimitStep = upStep;
    r.d.lowerLimitStep = lowStep;
    r.d.multiplier = 1.0;
    r.d.span = span;
    r.d.eepByteSpan = eep;
    return r;
}

// Decimals: times and the compensation factor. Columns: default, minVal, maxVal, step,
// upperLimitStep, lowerLimitStep, decVals, multiplier, span, eepByteSpan.
Row D(guiElementDictPtr& var, const char* name, const char* label, double def, OptD minV, OptD maxV,
      double step, OptD upStep, OptD lowStep, int decVals, double multiplier, int span, int eep) {
    // Every column is explicit. For example, compensation has a 0.5 to 1.5 range, step 0.001, 3
    // decimals and multiplier 0.001, while the ramp and time rows use 1 decimal and multiplier
    // 0.1.
    Row r = row(var, name, label, "SelectH", "Float", def);
    r.d.minVal = minV;
    r.d.maxVal = maxV;
    r.d.step = step;
    r.d.upperLimitStep = upStep;
    r.d.lowerLimitStep = lowStep;
    r.d.decVals = decVals;
    r.d.multiplier = multiplier;
    r.d.span = span;
    r.d.eepByteSpan = eep;
    return r;
}

// Option selectors: the holder shows the text, stores and the controller hold its position.
// Columns: default, opts, span, eepByteSpan, borderWidthWdg[, multiplier].
Row O(guiElementDictPtr& var, const char* name, const char* label, axion::Value def, Opts opts,
      int span, int eep, OptI border, OptD multiplier = none) {
    // `multiplier` defaults to none, so it is set only where a row passes it (serialPrintVal
    // passes 1.0). Passing none for `border` leaves borderWidthWdg unset.
    Row r = row(var, name, label, "SelectH", "Values", std::move(def));
    r.d.opts = options(opts);
    r.d.span = span;
    r.d.eepByteSpan = eep;
    r.d.borderWidthWdg = border;
    r.d.multiplier = multiplier;
    return r;
}

// On/Off switches: one bit each of the program's shared flag register. Columns: default, bit[, opts].
Row F(guiElementDictPtr& var, const char* name, const char* label, const char* def, int bit,
      Opts opts = {"Off", "On"}) {
    // The default options make "Off" code 0 and "On" code 1. Rotation passes its own list, so
    // "Counter-Clockwise" is 0 and "Clockwise" is 1. Span 2, eepByteSpan 1 and border 2 are the
    // same for every switch. Among the rows below, no switch uses bit 0 or bit 5.
    Row r = row(var, name, label, "SelectH", "Values", def);
    r.d.opts = options(opts);
    r.d.bit = bit;
    r.d.span = 2;
    r.d.eepByteSpan = 1;
    r.d.borderWidthWdg = 2;
    return r;
}

// Texts: `maxVal` is the number of characters, also their fixed width in the controller's block.
// Columns: default, minVal, maxVal, span, eepByteSpan.
Row X(guiElementDictPtr& var, const char* name, const char* label, const char* def, double minV,
      double maxV, OptI span, int eep) {
    // The type is "Entry" with content "Text". minVal and maxVal bound the length: prgBarCode
    // allows 0 to 16 characters and descProg 0 to 30. descProg passes none for span, so it has no
    // span.
    Row r = row(var, name, label, "Entry", "Text", def);
    r.d.minVal = minV;
    r.d.maxVal = maxV;
    r.d.span = span;
    r.d.eepByteSpan = eep;
    return r;
}

// The order of this list fixes every row's `index` and must match the positions listed in the
// header. Inserting or removing a row shifts every later position. Each call returns a new vector.
std::vector<Row> rows() {
    return {
        T(progsdict_TorqueTargDict,      "torqueTarg",      "Torque Target [cNm]",            0.5, none, none, none, none),
        T(progsdict_TorqueMaxDict,       "torqueMax",       "Torque Max [cNm]",               1.5, none, none, 0, 1),
        T(progsdict_TorqueMinDict,       "torqueMin",       "Torque Min [cNm]",               0.0, none, none, -1, 0),
        W(progsdict_AngleTargDict,       "angleTarg",       "Angle Target",                   0,     none, none,  none, 0,    0,    2, 4),
        W(progsdict_AngleMaxDict,        "angleMax",        "Angle Max",                      30000, none, 30100, 1,    0,    1,    2, 4),
        W(progsdict_AngleMinDict,        "angleMin",        "Angle Min",                      0,     0,    none,  1,    -1,   0,    2, 4),
        T(progsdict_StartAtValDict,      "startAtVal",      "   Starting At Value [cNm]",     0.0, 0.0, none, -1, 0),
        W(progsdict_SpeedTargDict,       "speedTarg",       "Final Speed",                    300,   none, none,  none, none, none, 2, 4),
        W(progsdict_DownshiftSpeedDict,  "downshiftSpeed",  "   Downshift Speed",             600,   none, none,  none, none, none, 2, 4),
        T(progsdict_DownshiftTorqueDict, "downshiftTorque", "   Downshift Torque [cNm]",      0.0, none, none, -0.1, 0),
        W(progsdict_DownshiftAngleDict,  "downshiftAngle",  "   Downshift Angle",             360,   none, none,  1,    -1,   1,    1, 4),
        O(progsdict_DownshiftModeDict,   "downshiftMode",   "Downshift Mode",                 "Off",            {"Angle", "Torque", "Off"},                   2, 1, 2),
        O(progsdict_TAControlDict,       "taControl",       "TA Control",                     "Torque Control", {"Torque Control", "Angle Control"},          1, 1, 2),
        O(progsdict_AngleStartModeDict,  "angleStartMode",  "Angle Count Starting At",        "Threshold",      {"Threshold", "Lever", "Ext Input (CN3)"},    1, 1, 2),
        F(progsdict_RampOnOffDict,        "rampOnOff",        "Ramp On/Off",                  "Off", 1),
        F(progsdict_RunTimeOnOffDict,     "runTimeOnOff",     "Run Time On/Off",              "Off", 2),
        F(progsdict_MinTimeOnOffDict,     "minTimeOnOff",     "Min Time On/Off",              "Off", 3),
        F(progsdict_MaxTimeOnOffDict,     "maxTimeOnOff",     "Max Time On/Off",              "Off", 4),
        F(progsdict_ZOCKOnOffDict,        "zockOnOff",        "ZOCK/RLX880 On/Off",           "Off", 6),
        F(progsdict_SerialPrintOnOffDict, "serialPrintOnOff", "Serial Print On/Off",          "Off", 7),
        F(progsdict_PressOkDict,          "pressOK",          "Press Ok",                     "Off", 8),
        F(progsdict_PressEscDict,         "pressEsc",         "Press Esc",                    "Off", 9),
        F(progsdict_ErrorLevDict,         "errorLev",         "Error Lever",                  "Off", 10),
        F(progsdict_DefixAllowDict,       "defixAllow",       "Defix Allow",                  "On",  11),
        F(progsdict_RotationDict,         "rotation",         "Rotation",                     "Clockwise", 12, {"Counter-Clockwise", "Clockwise"}),
        D(progsdict_RampDict,            "ramp",            "Ramp",                           0.3,  none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        D(progsdict_RunTimeDict,         "runTime",         "Run Time",                       0.0,  none, none, 1.0,   -0.1, 0.1,  1, 0.1, 2, 4),
        D(progsdict_MinTimeDict,         "minTime",         "Min Time",                       0.0,  none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        D(progsdict_MaxTimeDict,         "maxTime",         "Max Time",                       20.0, none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        O(progsdict_PrevalingModeDict,   "prevalingMode",   "Prevaling Torque (PVT)",         "Off", {"Time", "Angle", "Off"}, 1, 1, none),
        D(progsdict_PreValTimeDict,      "preValTime",      "   PVT Time",                    0.1,  none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        W(progsdict_PreValAngleDict,     "preValAngle",     "   PVT Angle",                   1,     none, none,  none, none, none, 2, 4),
        W(progsdict_RevSpeedDict,        "revSpeed",        "Reverse Speed",                  300,   none, none,  1,    none, none, 2, 4),
        T(progsdict_RevTorqueDict,       "revTorque",       "Reverse Torque [cNm]",           1.5, none, none, none, none),
        O(progsdict_PreTightModeDict,    "preTightMode",    "Pre-Tightening Reverse",         "Off", {"Time", "Angle", "Off"}, 1, 1, none),
        D(progsdict_PreTightTimeDict,    "preTightTime",    "   Pre-Tight Rev Time",          0.1,  none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        W(progsdict_PreTightAngleDict,   "preTightAngle",   "   Pre-Tight Rev Angle",         1,     none, none,  none, none, none, 2, 4),
        D(progsdict_PreTightDelayDict,   "preTightDelay",   "   Pre-Tight Rev Delay",         0.3,  none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        O(progsdict_AutoRevModeDict,     "autoRevMode",     "Auto-Reverse Post-Tightening",   "Off", {"Time", "Angle", "Off"}, 1, 1, none),
        D(progsdict_AutoRevTimeDict,     "autoRevTime",     "   Auto-Rev Time",               0.1,  none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        W(progsdict_AutoRevAngleDict,    "autoRevAngle",    "   Auto-Rev Angle",              1,     none, none,  none, none, none, 2, 4),
        D(progsdict_AutoRevDelayDict,    "autoRevDelay",    "   Auto-Rev Delay",              0.3,  none, none, 1.0,   none, none, 1, 0.1, 2, 4),
        // The serial-print default is the number 0, which a text holder shows as the option "0".
        O(progsdict_SerialPrintValDict,  "serialPrintVal",  "Serial Print",                   0,    {"0", "1", "2", "3", "4", "5"}, 2, 1, none, 1.0),
        X(progsdict_PrgBarCodeDict,      "prgBarCode",      "Bar Code",                       "",   0, 16, 2, 1),
        O(progsdict_PrgSocketDict,       "prgSocket",       "ZOCK88/RLX880",                  "0",  {"0", "1", "2", "3", "4", "5", "6", "7", "8"}, 2, 4, none),
        W(progsdict_NrScrewsDict,        "nrScrews",        "Number of Screws",               1,     0,    99,    none, none, none, 2, 4),
        X(progsdict_DescProgDict,        "descProg",        "Description",                    "Program 1", 0, 30, none, 1),
        D(progsdict_CompensationDict,    "compensation",    "Compensation",                   1.0,  0.5,  1.5,  0.001, none, none, 3, 0.001, 2, 4),
        O(progsdict_RunningTorqueModeDict, "runningTorqueMode", "Running Torque (RT)",        "Off",
          {"Off", "Time - Avg - Compensate", "Time - Peak - Compensate", "Angle - Avg - Compensate",
           "Angle - Peak - Compensate"}, 1, 1, 2),
        D(progsdict_RunningTorqueWindowMinTimeDict, "rtWindowMinTime", "   RT Window Start, Time", 0.0, 0, 19.8, 1.0, none, none, 3, 0.001, 1, 2),
        D(progsdict_RunningTorqueWindowMaxTimeDict, "rtWindowMaxTime", "   RT Window End, Time",   2.0, 0, 19.9, 1.0, none, none, 3, 0.001, 1, 2),
        W(progsdict_RunningTorqueWindowAngleMinDict, "rtWindowAngleMin", "   RT Window Start, Angle", 0,   0, 29999, 1, -1, 0, 1, 2),
        W(progsdict_RunningTorqueWindowAngleMaxDict, "rtWindowAngleMax", "   RT Window End, Angle",   900, 1, 30000, 1, 0,  1, 1, 2),
        T(progsdict_RunningTorqueMinDict, "runningTorqueMin", "   RT Torque Min [cNm]",       0.0, 0.0, 69.0, -2, 0),
        T(progsdict_RunningTorqueMaxDict, "runningTorqueMax", "   RT Torque Max [cNm]",       1.0, 0.0, 70.0, 0, 2),
    };
}

// A label-only record (onlyLabel) with the page's blue and white colours and no vertical label
// padding; `width` becomes its labelWidth.
guiElementDictPtr caption(const char* text, int width) {
    auto d = std::make_shared<guiElementDict>();
    d->bgLabel = brenloBlue;
    d->fgLabel = brenloWhite;
    d->withLabel = true;
    d->onlyLabel = true;
    d->padYLabel = 0;
    d->labelTxt = text;
    d->labelWidth = width;
    return d;
}

// A widget without a label. `width` sets widthWdg, and the button background matches the page's
// blue.
guiElementDictPtr headField(const char* type, const char* content, int width, axion::Value def) {
    auto d = std::make_shared<guiElementDict>();
    d->bgLabel = brenloBlue;
    d->fgLabel = brenloWhite;
    d->withLabel = false;
    d->labelTxt = "";
    d->btnsBg = brenloBlue;
    d->wdgType = type;
    d->wdgContent = content;
    d->widthWdg = width;
    d->defaultVal = std::move(def);
    return d;
}

// Set before any record is built, so a second call to load(), including one made while the first
// is still running, returns at once.
bool g_loaded = false;

} // namespace

void progsdict_detail::load() {
    if (g_loaded) return;
    g_loaded = true;

    // The head records are rebuilt here only on the first call, since the guard makes every later
    // call return first.
    progsdict_chooseProgLbl = caption("Choose Program", 12);
    // The program selector is an integer from 1 to 64 with default 1.
    progsdict_selectProgDict = headField("SelectH", "Int", 12, 1);
    progsdict_selectProgDict->minVal = 1;
    progsdict_selectProgDict->maxVal = 64;
    progsdict_ScrewdriverLbl = caption("Screwdriver", 20);
    // An entry showing one of two model texts; "None Connected" is both its default and option 0.
    progsdict_ScrewdriverModelDict = headField("Entry", "Values", 20, "None Connected");
    progsdict_ScrewdriverModelDict->opts = options({"None Connected", "VRD QX70"});
    progsdict_ScrewdriverSerialLbl = caption("Screwdriver SN", 20);
    progsdict_ScrewdriverSerialDict = headField("Entry", "Int", 20, 0);
    progsdict_ControllerVersionLbl = caption("Controller Firmware", 20);
    progsdict_ControllerVersionDict = headField("Entry", "Int", 20, 0);

    // Guarantees that the list starts empty, so the first row is detected correctly and positions
    // count from 0.
    progsdict_Dictionaries.clear();
    // rows() returns a temporary vector that lives for the whole loop, so binding each element by
    // non-const reference and moving from r.d is valid.
    for (Row& r : rows()) {
        // Only position 0 gets zero vertical padding; torqueTarg gets 0 and torqueMax and every
        // later row get 2.
        const bool first = progsdict_Dictionaries.empty();
        r.d.bgLabel = brenloBlue;
        r.d.fgLabel = brenloWhite;
        r.d.withLabel = true;
        r.d.padYWdg = first ? 0 : 2;
        r.d.padYLabel = first ? 0 : 2;
        // The position is known now: the stores and codecs find the torque rows without Tk.
        r.d.index = static_cast<int>(progsdict_Dictionaries.size());
        *r.var = std::make_shared<guiElementDict>(std::move(r.d));
        progsdict_Dictionaries.push_back(*r.var);
    }
}



// Relies on load() having run: each of the eight variables must hold a record whose `index` is
// set, which load() guarantees. For example, 9 (downshiftTorque) gives true and 3 (angleTarg)
// gives false.
bool progsdict_IsValATorque(int ind) {
    for (const auto& d : {progsdict_TorqueTargDict, progsdict_TorqueMaxDict, progsdict_TorqueMinDict,
                          progsdict_StartAtValDict, progsdict_RevTorqueDict, progsdict_DownshiftTorqueDict,
                          progsdict_RunningTorqueMinDict, progsdict_RunningTorqueMaxDict})
        if (d->index.value() == ind) return true;
    // Any other value gives false, including negative values and values of 55 or more.
    return false;
}
