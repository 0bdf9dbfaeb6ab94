/*
 * Holds the program page's rules as functions over row numbers, a row number being a record's
 * index in progsdict_Dictionaries. progs_PrgLimits lists the bounds each field gets for the shown
 * torque unit, control mode and Run Time state, with torque and speed limits from
 * VrdNull_LimitsObj; the clamp functions pull stored values and edited targets back inside bounds.
 * The rule functions read the page only through a progs_TextOf callback and return enable, disable
 * and write actions for the caller to apply. Arrow rules act on the option an arrow moves to; the
 * plain rules rebuild states from the shown text.
 */
#include "programs/progs_page_rules.hpp"

#include "catalogues/progs_dict.hpp"
#include "foundation/utility.hpp"
#include "programs/progs_limits.hpp"
#include "programs/progs_store.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

using axion::Value;

// ---------------------------------------------------------------------------------------------
// Names and numbers

int progs_RowOf(const guiElementDictPtr& row) {
    // Compares the record with each catalogue entry in turn, so every call is linear in the
    // catalogue size; a record outside the catalogue throws.
    for (std::size_t i = 0; i < progsdict_Dictionaries.size(); ++i)
        if (progsdict_Dictionaries[i] == row) return static_cast<int>(i);
    throw std::out_of_range("the record is not a row of the program catalogue");
}

// Only the text after the last dot counts, split at underscores after its first character:
// "torqueMax_btnDec_1" gives field "torqueMax" and btnType "btnDec", the rest dropped; "torqueMax"
// gives an empty btnType.
progs_WidgetName progs_NameOfWidget(std::string_view path) {
    const std::size_t dot = path.rfind('.');
    std::string_view last = dot == std::string_view::npos ? path : path.substr(dot + 1);
    progs_WidgetName out;
    if (last.size() > 1 && last.find('_', 1) != std::string_view::npos) {
        const std::size_t first = last.find('_');
        out.field = std::string(last.substr(0, first));
        std::string_view rest = last.substr(first + 1);
        out.btnType = std::string(rest.substr(0, rest.find('_')));
    } else {
        out.field = std::string(last);
    }
    return out;
}

// Only whole numbers from 1 to programsNum pass; "0", unparsable text or programsNum + 1 give
// nullopt.
std::optional<int> progs_ProgramNumberOf(std::string_view text, int programsNum) {
    auto n = axion::parse_int(text);
    if (!n || *n < 1 || *n > programsNum) return std::nullopt;
    return static_cast<int>(*n);
}

// Arrows move one place and stop at the ends: with options Off, Angle, Time and Off shown, btnDec
// gives Off and btnInc gives Angle. Another btnType returns the shown option; a text not in the
// list gives nullopt.
std::optional<std::string> progs_OptionAfterArrow(const std::vector<std::string>& opts, std::string_view shown,
                                                  std::string_view btnType) {
    auto it = std::find(opts.begin(), opts.end(), shown);
    if (it == opts.end()) return std::nullopt;
    const std::size_t pos = static_cast<std::size_t>(it - opts.begin());
    if (btnType == "btnDec" && pos > 0) return opts[pos - 1];
    if (btnType == "btnInc" && pos + 1 < opts.size()) return opts[pos + 1];
    return *it;
}

// ---------------------------------------------------------------------------------------------
// Field bounds

namespace {

int unitCodeAt(int unitInd) {
    if (unitInd < 0 || unitInd >= static_cast<int>(progs_UnitMeasures.size()))
        throw std::out_of_range("torque unit index " + std::to_string(unitInd) + " is not 0 to 3");
    return progs_UnitMeasures[static_cast<std::size_t>(unitInd)];
}

const Value& limitAt(const std::vector<Value>& list, int unitInd) {
    if (unitInd < 0 || static_cast<std::size_t>(unitInd) >= list.size())
        throw std::out_of_range("torque unit index " + std::to_string(unitInd) + " is not 0 to 3");
    return list[static_cast<std::size_t>(unitInd)];
}

// Collects assignments in call order, turning each record into its row number: set stores a value,
// ref another row's number to follow, clear an empty value. take moves the list out, so it belongs
// at the end.
class Assigns {
public:
    void set(const guiElementDictPtr& row, progs_LimitAttr attr, Value v) {
        out_.push_back({progs_RowOf(row), attr, std::move(v)});
    }
    void ref(const guiElementDictPtr& row, progs_LimitAttr attr, const guiElementDictPtr& to) {
        out_.push_back({progs_RowOf(row), attr, progs_RefRow{progs_RowOf(to)}});
    }
    void clear(const guiElementDictPtr& row, progs_LimitAttr attr) {
        out_.push_back({progs_RowOf(row), attr, std::monostate{}});
    }
    std::vector<progs_LimitAssign> take() { return std::move(out_); }

private:
    std::vector<progs_LimitAssign> out_;
};

} // namespace

// Keeps the converted offset no smaller than the shown steps it stands for: 0.01 cN.m is one step,
// so in a unit where it converts to 0.0009 the offset is still 0.01, while a larger conversion is
// kept. The sign of cNm is restored last.
double progs_TorqueOffset(double cNm, int unitInd) {
    const int unit = unitCodeAt(unitInd);
    const double converted = utility_conversion_FromTo(Value(cNm), UTILITY_UNIT_CNM, unit).as_double();
    // The whole shown steps of 0.01 the offset stands for in cN.m.
    const double steps = std::round(std::fabs(cNm) / 0.01);
    const double magnitude = std::max(std::fabs(converted), steps * 0.01);
    return cNm < 0 ? -magnitude : magnitude;
}

// A controlMode other than "Torque Control" or "Angle Control" counts as neither. Under Torque
// Control, Torque Min and Torque Max follow Torque Target with one-step offsets; otherwise they
// follow each other with two-step offsets. Upper references carry negative steps, lower ones
// positive.
std::vector<progs_LimitAssign> progs_PrgLimits(int unitInd, std::string_view controlMode,
                                               std::optional<bool> runTimeOn) {
    using A = progs_LimitAttr;
    const bool torqueControl = controlMode == "Torque Control";
    const bool angleControl = controlMode == "Angle Control";
    // An invalid unit index throws here, before any assignment is built.
    const Value modelMin = limitAt(VrdNull_LimitsObj.Torques_Min, unitInd);
    const Value modelMax = limitAt(VrdNull_LimitsObj.Torques_Max, unitInd);
    const Value speedMin = VrdNull_LimitsObj.SpeedMin_Rpm;
    const Value speedMax = VrdNull_LimitsObj.SpeedMax_Rpm;
    // Offsets are converted afresh from their cN.m constants on every call.
    const double off1 = progs_TorqueOffset(0.01, unitInd);
    const double off2 = progs_TorqueOffset(0.02, unitInd);

    Assigns a;

    // Torques and speeds.
    a.set(progsdict_TorqueMinDict, A::minVal, modelMin);
    // Torque Min has a fixed floor and no lower reference; Torque Max below mirrors it with a
    // fixed ceiling and no upper reference.
    a.clear(progsdict_TorqueMinDict, A::minUpdateVar);
    a.ref(progsdict_TorqueMinDict, A::maxUpdateVar, torqueControl ? progsdict_TorqueTargDict : progsdict_TorqueMaxDict);
    a.set(progsdict_TorqueMinDict, A::upperLimitStep, torqueControl ? -off1 : -off2);

    a.set(progsdict_TorqueMaxDict, A::maxVal, modelMax);
    a.clear(progsdict_TorqueMaxDict, A::maxUpdateVar);
    a.ref(progsdict_TorqueMaxDict, A::minUpdateVar, torqueControl ? progsdict_TorqueTargDict : progsdict_TorqueMinDict);
    a.set(progsdict_TorqueMaxDict, A::lowerLimitStep, torqueControl ? off1 : off2);

    // Torque Target follows Min and Max in every control mode, with a one-step offset on each
    // side.
    a.ref(progsdict_TorqueTargDict, A::minUpdateVar, progsdict_TorqueMinDict);
    a.set(progsdict_TorqueTargDict, A::lowerLimitStep, off1);
    a.ref(progsdict_TorqueTargDict, A::maxUpdateVar, progsdict_TorqueMaxDict);
    a.set(progsdict_TorqueTargDict, A::upperLimitStep, -off1);

    // Start At Value and the downshift torque follow Target under Torque Control, else Max, with a
    // negative one-step offset and no lower reference.
    a.clear(progsdict_StartAtValDict, A::minUpdateVar);
    a.ref(progsdict_StartAtValDict, A::maxUpdateVar, torqueControl ? progsdict_TorqueTargDict : progsdict_TorqueMaxDict);
    a.set(progsdict_StartAtValDict, A::upperLimitStep, -off1);

    for (const auto& speed : {progsdict_SpeedTargDict, progsdict_DownshiftSpeedDict}) {
        a.set(speed, A::minVal, speedMin);
        a.set(speed, A::maxVal, speedMax);
    }

    a.set(progsdict_DownshiftTorqueDict, A::minVal, modelMin);
    a.clear(progsdict_DownshiftTorqueDict, A::minUpdateVar);
    a.ref(progsdict_DownshiftTorqueDict, A::maxUpdateVar,
          torqueControl ? progsdict_TorqueTargDict : progsdict_TorqueMaxDict);
    a.set(progsdict_DownshiftTorqueDict, A::upperLimitStep, -off1);

    // The running torque window's ends follow only each other, with two-step offsets, in any
    // control mode.
    a.set(progsdict_RunningTorqueMinDict, A::minVal, modelMin);
    a.clear(progsdict_RunningTorqueMinDict, A::minUpdateVar);
    a.ref(progsdict_RunningTorqueMinDict, A::maxUpdateVar, progsdict_RunningTorqueMaxDict);
    a.set(progsdict_RunningTorqueMinDict, A::upperLimitStep, -off2);

    a.set(progsdict_RunningTorqueMaxDict, A::maxVal, modelMax);
    a.clear(progsdict_RunningTorqueMaxDict, A::maxUpdateVar);
    a.ref(progsdict_RunningTorqueMaxDict, A::minUpdateVar, progsdict_RunningTorqueMinDict);
    a.set(progsdict_RunningTorqueMaxDict, A::lowerLimitStep, off2);

    a.set(progsdict_RevSpeedDict, A::minVal, speedMin);
    a.set(progsdict_RevSpeedDict, A::maxVal, speedMax);

    // Reverse torque gets both fixed ends and no references, so it follows no other torque field.
    a.set(progsdict_RevTorqueDict, A::minVal, modelMin);
    a.set(progsdict_RevTorqueDict, A::maxVal, modelMax);
    a.clear(progsdict_RevTorqueDict, A::minUpdateVar);
    a.clear(progsdict_RevTorqueDict, A::maxUpdateVar);

    // Angles: references only; offsets and fixed bounds are the catalogue's.
    const auto& angleRef = angleControl ? progsdict_AngleTargDict : progsdict_AngleMaxDict;
    a.clear(progsdict_AngleMinDict, A::minUpdateVar);
    a.ref(progsdict_AngleMinDict, A::maxUpdateVar, angleRef);
    a.ref(progsdict_AngleMaxDict, A::minUpdateVar, angleControl ? progsdict_AngleTargDict : progsdict_AngleMinDict);
    a.clear(progsdict_AngleMaxDict, A::maxUpdateVar);
    a.ref(progsdict_AngleTargDict, A::minUpdateVar, progsdict_AngleMinDict);
    a.ref(progsdict_AngleTargDict, A::maxUpdateVar, progsdict_AngleMaxDict);
    a.clear(progsdict_DownshiftAngleDict, A::minUpdateVar);
    a.ref(progsdict_DownshiftAngleDict, A::maxUpdateVar, angleRef);
    a.clear(progsdict_RunningTorqueWindowAngleMinDict, A::minUpdateVar);
    a.ref(progsdict_RunningTorqueWindowAngleMinDict, A::maxUpdateVar, progsdict_RunningTorqueWindowAngleMaxDict);
    a.ref(progsdict_RunningTorqueWindowAngleMaxDict, A::minUpdateVar, progsdict_RunningTorqueWindowAngleMinDict);
    a.ref(progsdict_RunningTorqueWindowAngleMaxDict, A::maxUpdateVar, angleRef);

    // Fixed time bounds.
    a.set(progsdict_RampDict, A::minVal, progs_RAMP_MIN);
    // The casts store these bounds as whole numbers; the ramp minimum and the PVT time minimum go
    // in as declared.
    a.set(progsdict_RampDict, A::maxVal, static_cast<long long>(progs_RAMP_MAX));
    a.set(progsdict_MinTimeDict, A::minVal, static_cast<long long>(progs_MIN_TIME_MIN));
    a.set(progsdict_MaxTimeDict, A::maxVal, static_cast<long long>(progs_MAX_TIME_MAX));
    a.set(progsdict_PreValTimeDict, A::minVal, progs_PVT_TIME_MIN);

    // The Run Time group.
    if (runTimeOn) {
        if (*runTimeOn) {
            // On: Max Time's floor is raised to its fixed maximum, pinning it, and Min Time and
            // the PVT time follow Run Time instead of Max Time.
            a.set(progsdict_MaxTimeDict, A::minVal, static_cast<long long>(progs_MAX_TIME_MAX));
            a.set(progsdict_MaxTimeDict, A::text, "20");
            a.clear(progsdict_MaxTimeDict, A::minUpdateVar);
            a.set(progsdict_MaxTimeDict, A::lowerLimitStep, 0LL);
            a.ref(progsdict_MinTimeDict, A::maxUpdateVar, progsdict_RunTimeDict);
            a.set(progsdict_MinTimeDict, A::upperLimitStep, -0.1);
            a.ref(progsdict_PreValTimeDict, A::maxUpdateVar, progsdict_RunTimeDict);
            a.set(progsdict_PreValTimeDict, A::upperLimitStep, 0LL);
        } else {
            // Off: Max Time loses its floor and follows Min Time 0.2 s up, while Min Time and the
            // PVT time follow Max Time 0.2 s and 0.1 s down.
            a.clear(progsdict_MaxTimeDict, A::minVal);
            a.ref(progsdict_MaxTimeDict, A::minUpdateVar, progsdict_MinTimeDict);
            a.set(progsdict_MaxTimeDict, A::lowerLimitStep, 0.2);
            a.ref(progsdict_MinTimeDict, A::maxUpdateVar, progsdict_MaxTimeDict);
            a.set(progsdict_MinTimeDict, A::upperLimitStep, -0.2);
            a.ref(progsdict_PreValTimeDict, A::maxUpdateVar, progsdict_MaxTimeDict);
            a.set(progsdict_PreValTimeDict, A::upperLimitStep, -0.1);
            a.set(progsdict_RunTimeDict, A::text, "0.0");
        }
    }

    a.ref(progsdict_RunTimeDict, A::minUpdateVar, progsdict_MinTimeDict);
    a.ref(progsdict_RunTimeDict, A::maxUpdateVar, progsdict_MaxTimeDict);

    // PVT angle, then the reverse fields.
    a.set(progsdict_PreValAngleDict, A::minVal, progs_PVT_ANGLE_MIN);
    a.clear(progsdict_PreValAngleDict, A::minUpdateVar);
    a.ref(progsdict_PreValAngleDict, A::maxUpdateVar, angleRef);
    // PreTight and AutoRev fields share one fixed range per kind: times, angles and delays.
    for (const auto& time : {progsdict_PreTightTimeDict, progsdict_AutoRevTimeDict}) {
        a.set(time, A::minVal, 0.1);
        a.set(time, A::maxVal, 10LL);
    }
    for (const auto& angle : {progsdict_PreTightAngleDict, progsdict_AutoRevAngleDict}) {
        a.set(angle, A::minVal, 1LL);
        a.set(angle, A::maxVal, 30000LL);
    }
    for (const auto& delay : {progsdict_PreTightDelayDict, progsdict_AutoRevDelayDict}) {
        a.set(delay, A::minVal, 0.3);
        a.set(delay, A::maxVal, 10LL);
    }
    return a.take();
}

// ---------------------------------------------------------------------------------------------
// Clamping of stored programs

namespace {

// Throws a ValueError naming the field for text, NaN or infinity, so the comparisons below only
// ever see finite numbers.
double number(const Value& v, const char* what) {
    if (!v.is_number()) throw axion::ValueError(std::string(what) + " '" + v.str() + "' is not a number");
    const double d = v.as_double();
    if (!std::isfinite(d)) throw axion::ValueError(std::string(what) + " is not a finite number");
    return d;
}

// Times are compared in whole tenths, the unit the controller receives them in (the decimal
// value as written, cut after the first decimal as the upload does): the sums are then exact,
// and 0.1 + 0.2 is 0.3.
long long tenths(double seconds) { return axion::truncate_scaled(seconds, 1); }
double seconds(long long t) { return static_cast<double>(t) / 10.0; }

} // namespace

// Compares as doubles but writes the bound Value itself, so an integer bound stays an integer. An
// upper bound below the lower is raised to it: with lo 10 and hi 3, both 5 and 12 become 10, hence
// lo when high equals low. Returns whether v changed.
bool progs_ClampValue(Value& v, const Value& lo, const Value& hi) {
    const double x = number(v, "value");
    const double low = number(lo, "lower bound");
    const double high = std::max(number(hi, "upper bound"), low);
    if (x < low) {
        v = lo;
        return true;
    }
    if (x > high) {
        v = high == low ? lo : hi;
        return true;
    }
    return false;
}

// Clamps one stored program in place, values indexed by row number; values.at throws if a needed
// row is missing. Order matters: the time window, then Run Time inside it, then the PVT time
// against the window as it now stands, then the PVT angle.
void progs_ClampProgramValues(std::vector<Value>& values, const progs_ClampBounds& b) {
    auto at = [&values](const guiElementDictPtr& row) -> Value& {
        return values.at(static_cast<std::size_t>(progs_RowOf(row)));
    };

    // Ramp.
    {
        Value& ramp = at(progsdict_RampDict);
        // A ramp inside its bounds keeps its stored form. With rampMin 0.3, a stored 0.25
        // truncates to 2 tenths, is below 3 and becomes 0.3.
        const long long r = tenths(number(ramp, "ramp"));
        const long long lo = tenths(b.rampMin);
        const long long hi = std::max(tenths(b.rampMax), lo);
        if (r < lo) ramp = seconds(lo);
        else if (r > hi) ramp = seconds(hi);
    }

    // The time window, the run time and the PVT time.
    Value& minTime = at(progsdict_MinTimeDict);
    Value& maxTime = at(progsdict_MaxTimeDict);
    Value& preValTime = at(progsdict_PreValTimeDict);
    Value& runTime = at(progsdict_RunTimeDict);
    const Value& runTimeSwitch = at(progsdict_RunTimeOnOffDict);
    // Only a numeric 1 counts as on; any other number or a text value counts as off.
    const bool runTimeOn = runTimeSwitch.is_number() && runTimeSwitch.as_double() == 1.0;

    const long long minTimeMin = tenths(b.minTimeMin);
    const long long maxTimeMax = tenths(b.maxTimeMax);
    const long long preValTimeMin = tenths(b.preValTimeMin);
    long long mn = tenths(number(minTime, "Min Time"));
    long long mx = tenths(number(maxTime, "Max Time"));
    long long pv = tenths(number(preValTime, "PVT Time"));
    long long rt = tenths(number(runTime, "Run Time"));
    const long long mn0 = mn, mx0 = mx, pv0 = pv, rt0 = rt;

    // The offsets of the program's own Run Time state: On, Max Time is held at its upper bound
    // and Min Time stays 0.1 s below the run time; Off, the window is at least 0.2 s wide.
    long long maxTimeMin = runTimeOn ? maxTimeMax : mn + 2;
    long long minTimeMax = runTimeOn ? rt - 1 : mx - 2;
    // With rt 0 the limit would be -1; raising it to minTimeMin keeps the range from inverting.
    minTimeMax = std::max(minTimeMax, minTimeMin);
    // Max Time's fixed 20 s is the controller's limit: a window whose lower end lies above it is
    // reset, never widened past it.
    if (mn < minTimeMin || mn > minTimeMax || mx < maxTimeMin || mx > maxTimeMax) {
        mn = minTimeMin;
        mx = maxTimeMax;
    }

    // Run Time is pulled inside the window as it now stands: with mn 5 and mx 200, a run time of 2
    // becomes 5.
    if (rt < mn) rt = mn;
    else if (rt > mx) rt = mx;

    // The PVT bound of the window as it now stands.
    const long long preValTimeMax = std::max(runTimeOn ? rt : mx - 1, preValTimeMin);
    if (pv < preValTimeMin) pv = preValTimeMin;
    else if (pv > preValTimeMax) pv = preValTimeMax;

    // Unchanged values keep their stored form.
    if (mn != mn0) minTime = seconds(mn);
    if (mx != mx0) maxTime = seconds(mx);
    if (pv != pv0) preValTime = seconds(pv);
    if (rt != rt0) runTime = seconds(rt);

    // PVT angle: up to the angle target under Angle Control, else up to the angle maximum.
    const Value& control = at(progsdict_TAControlDict);
    // Only a numeric 1 counts as Angle Control. The upper bound comes from the stored angle target
    // or maximum, which this function leaves unclamped.
    const bool angleControl = control.is_number() && control.as_double() == 1.0;
    const Value upper = angleControl ? at(progsdict_AngleTargDict) : at(progsdict_AngleMaxDict);
    Value& preValAngle = at(progsdict_PreValAngleDict);
    const double angle = number(preValAngle, "PVT Angle");
    const double lo = b.preValAngleMin;
    const double hi = std::max(number(upper, "angle bound"), lo);
    // A clamped PVT angle is stored as a whole number, halves rounded away from zero by llround.
    auto whole = [](double d) { return Value(static_cast<long long>(std::llround(d))); };
    if (angle < lo) preValAngle = whole(lo);
    else if (angle > hi) preValAngle = whole(hi);
}

// ---------------------------------------------------------------------------------------------
// Targets

progs_TargetFix progs_ClampTarget(std::string_view field, std::string_view btnType, double target, double max,
                                  double min, double step, const Value& modelMax, const Value& modelMin) {
    progs_TargetFix fix;
    const bool entry = btnType.empty();
    auto two = [](double v) { return Value(utility_approx_float(v, 2, UTILITY_APPROX_ROUND)); };
    auto whole = [](double v) { return Value(static_cast<long long>(std::llround(v))); };
    if (field == "torqueMax") {
        if (btnType == "btnDec" && max == target) fix.target = two(max - step);
        else if (entry && max < target) {
            if (max > min) fix.target = two(max);
            else fix.field = modelMax;
        }
    } else if (field == "torqueMin") {
        if (btnType == "btnInc" && min == target) fix.target = two(min + step);
        else if (entry && min > target) {
            if (min < max) fix.target = two(min);
            else fix.field = modelMin;
        }
    } else if (field == "angleMax") {
        if (btnType == "btnDec" && max == target) fix.target = whole(max - step);
        else if (entry && max < target) {
            if (max > min) fix.target = whole(max);
            else fix.field = Value(30000LL);
        }
    } else if (field == "angleMin") {
        if (btnType == "btnInc" && min == target) fix.target = whole(min + step);
        else if ((entry || btnType == "btnDec") && min > target) {
            if (min < max) fix.target = whole(min);
            else fix.field = Value(0LL);
        }
    }
    return fix;
}

// ---------------------------------------------------------------------------------------------
// Rules

namespace {

progs_RuleAction enable(int row) { return {progs_RuleAction::Kind::Enable, row, {}}; }
progs_RuleAction disable(int row) { return {progs_RuleAction::Kind::Disable, row, {}}; }
progs_RuleAction write(int row, std::string text) { return {progs_RuleAction::Kind::Write, row, std::move(text)}; }

// Disables the governed row and writes its off text when the table has one: switching the ramp off
// shows "0.3".
void turnOff(progs_RuleActions& out, const progs_SwitchRow& r) {
    const int governed = progs_RowOf(r.governed);
    out.push_back(disable(governed));
    if (r.offText) out.push_back(write(governed, *r.offText));
}

// Angle and Time each enable their own group and the third group and disable the other; Off
// disables all three; None adds no actions.
void setGroups(progs_RuleActions& out, const progs_ModeEntry& e, progs_ModeKind kind) {
    auto group = [&out](const std::vector<int>& rows, bool on) {
        for (int r : rows) out.push_back(on ? enable(r) : disable(r));
    };
    switch (kind) {
    case progs_ModeKind::Off:
        group(e.timeGroup, false);
        group(e.angleGroup, false);
        group(e.thirdGroup, false);
        break;
    case progs_ModeKind::Angle:
        group(e.timeGroup, false);
        group(e.angleGroup, true);
        group(e.thirdGroup, true);
        break;
    case progs_ModeKind::Time:
        group(e.timeGroup, true);
        group(e.angleGroup, false);
        group(e.thirdGroup, true);
        break;
    case progs_ModeKind::None:
        break;
    }
}

// A selector without options yields an empty list, so progs_OptionAfterArrow returns nullopt and
// the arrow rules do nothing.
const std::vector<std::string>& optionsOf(const guiElementDictPtr& row) {
    static const std::vector<std::string> none;
    return row->opts ? *row->opts : none;
}

} // namespace

// Pairs each On/Off switch with the row it governs and the text written there when it turns off;
// ZOCK and SerialPrint write none. Built on first call.
const std::vector<progs_SwitchRow>& progs_SwitchTable() {
    static const std::vector<progs_SwitchRow> table{
        {progsdict_RampOnOffDict, progsdict_RampDict, "0.3"},
        {progsdict_RunTimeOnOffDict, progsdict_RunTimeDict, "0.0"},
        {progsdict_MinTimeOnOffDict, progsdict_MinTimeDict, "0.0"},
        {progsdict_MaxTimeOnOffDict, progsdict_MaxTimeDict, "20.0"},
        {progsdict_ZOCKOnOffDict, progsdict_PrgSocketDict, std::nullopt},
        {progsdict_SerialPrintOnOffDict, progsdict_SerialPrintValDict, std::nullopt},
    };
    return table;
}

// A switch matching the arrow's field records its table index even when btnType is neither arrow
// and no action follows. btnInc enables without checking what is shown; btnDec turns off.
progs_OnOffArrowResult progs_OnOffArrowRule(const progs_WidgetName& arrow) {
    progs_OnOffArrowResult out;
    const auto& table = progs_SwitchTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].onOff->r_wdgName() != arrow.field) continue;
        out.tableRow = static_cast<int>(i);
        if (arrow.btnType == "btnInc") out.actions.push_back(enable(progs_RowOf(table[i].governed)));
        else if (arrow.btnType == "btnDec") turnOff(out.actions, table[i]);
        break;
    }
    return out;
}

// Only exactly "On" enables; "Off", empty or any other text turns the row off and writes its off
// text.
progs_RuleActions progs_OnOffRule(const progs_TextOf& textOf) {
    progs_RuleActions out;
    for (const auto& r : progs_SwitchTable()) {
        if (textOf(progs_RowOf(r.onOff)) == "On") out.push_back(enable(progs_RowOf(r.governed)));
        else turnOff(out, r);
    }
    return out;
}

// Switches mode without checking the current one. Going to Angle Control writes "Off" to the
// running torque mode before disabling it, matching progs_ModeRule, which treats it as Off under
// Angle Control. Other btnTypes give no actions.
progs_RuleActions progs_TAControlArrowRule(std::string_view btnType) {
    const int targ = progs_RowOf(progsdict_TorqueTargDict);
    const int angle = progs_RowOf(progsdict_AngleTargDict);
    const int control = progs_RowOf(progsdict_TAControlDict);
    const int rt = progs_RowOf(progsdict_RunningTorqueModeDict);
    if (btnType == "btnDec") return {enable(targ), disable(angle), write(control, "Torque Control"), enable(rt)};
    if (btnType == "btnInc")
        return {disable(targ), enable(angle), write(control, "Angle Control"), write(rt, "Off"), disable(rt)};
    return {};
}

// Unlike the arrow rule this never rewrites the control text; a text naming neither mode gives no
// actions.
progs_RuleActions progs_TAControlRule(const progs_TextOf& textOf) {
    const int targ = progs_RowOf(progsdict_TorqueTargDict);
    const int angle = progs_RowOf(progsdict_AngleTargDict);
    const int rt = progs_RowOf(progsdict_RunningTorqueModeDict);
    const std::string mode = textOf(progs_RowOf(progsdict_TAControlDict));
    if (mode == "Torque Control") return {enable(targ), enable(rt), disable(angle)};
    if (mode == "Angle Control") return {disable(targ), disable(rt), enable(angle), write(rt, "Off")};
    return {};
}

std::vector<int> progs_TAControlReevalRows() {
    return {progs_RowOf(progsdict_TorqueMaxDict), progs_RowOf(progsdict_TorqueMinDict),
            progs_RowOf(progsdict_TorqueTargDict), progs_RowOf(progsdict_DownshiftTorqueDict),
            progs_RowOf(progsdict_StartAtValDict), progs_RowOf(progsdict_DownshiftAngleDict)};
}

// Tests run in order, so an option containing both "Angle" and "Time" counts as Angle; only
// exactly "Off" is Off; text naming none of Angle, Time or Torque is None.
progs_ModeKind progs_ModeKindOf(std::string_view option) {
    if (option == "Off") return progs_ModeKind::Off;
    if (option.find("Angle") != std::string_view::npos) return progs_ModeKind::Angle;
    if (option.find("Time") != std::string_view::npos || option.find("Torque") != std::string_view::npos)
        return progs_ModeKind::Time;
    return progs_ModeKind::None;
}

// One entry per mode selector with its widget name, row and three row groups; the first three
// selectors have no third group. Built once, on first call.
const std::vector<progs_ModeEntry>& progs_ModeTable() {
    static const std::vector<progs_ModeEntry> table = [] {
        auto rows = [](std::initializer_list<guiElementDictPtr> list) {
            std::vector<int> out;
            for (const auto& d : list) out.push_back(progs_RowOf(d));
            return out;
        };
        auto entry = [&](const guiElementDictPtr& sel, std::vector<int> time, std::vector<int> angle,
                         std::vector<int> third) {
            return progs_ModeEntry{sel->r_wdgName(), progs_RowOf(sel), std::move(time), std::move(angle),
                                   std::move(third)};
        };
        return std::vector<progs_ModeEntry>{
            entry(progsdict_PrevalingModeDict, rows({progsdict_PreValTimeDict}), rows({progsdict_PreValAngleDict}), {}),
            entry(progsdict_PreTightModeDict, rows({progsdict_PreTightTimeDict}), rows({progsdict_PreTightAngleDict}),
                  {}),
            entry(progsdict_AutoRevModeDict, rows({progsdict_AutoRevTimeDict}), rows({progsdict_AutoRevAngleDict}), {}),
            entry(progsdict_RunningTorqueModeDict,
                  rows({progsdict_RunningTorqueWindowMinTimeDict, progsdict_RunningTorqueWindowMaxTimeDict}),
                  rows({progsdict_RunningTorqueWindowAngleMinDict, progsdict_RunningTorqueWindowAngleMaxDict}),
                  rows({progsdict_RunningTorqueMinDict, progsdict_RunningTorqueMaxDict})),
            entry(progsdict_DownshiftModeDict, rows({progsdict_DownshiftTorqueDict}),
                  rows({progsdict_DownshiftAngleDict}), rows({progsdict_DownshiftSpeedDict})),
        };
    }();
    return table;
}

// Sets the groups for the option the arrow moves to; at an end of the options that is the shown
// option again. The running torque mode's arrows do nothing unless Torque Control is shown, and
// the selector's own text is not written.
progs_RuleActions progs_ModeArrowRule(const progs_WidgetName& arrow, const progs_TextOf& textOf) {
    progs_RuleActions out;
    const auto& table = progs_ModeTable();
    auto it = std::find_if(table.begin(), table.end(), [&](const progs_ModeEntry& e) { return e.wdgName == arrow.field; });
    if (it == table.end()) return out;
    if (it->wdgName == progsdict_RunningTorqueModeDict->r_wdgName() &&
        textOf(progs_RowOf(progsdict_TAControlDict)) != "Torque Control")
        return out;
    const auto& opts = optionsOf(progsdict_Dictionaries[static_cast<std::size_t>(it->selectorRow)]);
    auto next = progs_OptionAfterArrow(opts, textOf(it->selectorRow), arrow.btnType);
    if (!next) return out;
    setGroups(out, *it, progs_ModeKindOf(*next));
    return out;
}

// Under Angle Control the running torque mode counts as Off whatever it shows, so all its groups
// are disabled.
progs_RuleActions progs_ModeRule(const progs_TextOf& textOf) {
    progs_RuleActions out;
    const bool angleControl = textOf(progs_RowOf(progsdict_TAControlDict)) == "Angle Control";
    for (const auto& e : progs_ModeTable()) {
        progs_ModeKind kind = progs_ModeKindOf(textOf(e.selectorRow));
        if (angleControl && e.wdgName == progsdict_RunningTorqueModeDict->r_wdgName()) kind = progs_ModeKind::Off;
        setGroups(out, e, kind);
    }
    return out;
}

// Acts only on the angle start selector's arrows: Threshold as the next option enables Start At
// Value, Lever or Ext Input (CN3) disable it, and any other option adds nothing.
progs_RuleActions progs_AngleStartArrowRule(const progs_WidgetName& arrow, const progs_TextOf& textOf) {
    progs_RuleActions out;
    if (arrow.field != progsdict_AngleStartModeDict->r_wdgName()) return out;
    if (arrow.btnType != "btnDec" && arrow.btnType != "btnInc") return out;
    const int sel = progs_RowOf(progsdict_AngleStartModeDict);
    auto next = progs_OptionAfterArrow(optionsOf(progsdict_AngleStartModeDict), textOf(sel), arrow.btnType);
    if (!next) return out;
    const int field = progs_RowOf(progsdict_StartAtValDict);
    if (*next == "Threshold") out.push_back(enable(field));
    else if (*next == "Lever" || *next == "Ext Input (CN3)") out.push_back(disable(field));
    return out;
}

// Unlike the arrow rule, any other shown text, empty or unknown included, enables Start At Value.
progs_RuleActions progs_AngleStartRule(const progs_TextOf& textOf) {
    const std::string shown = textOf(progs_RowOf(progsdict_AngleStartModeDict));
    const int field = progs_RowOf(progsdict_StartAtValDict);
    if (shown == "Lever" || shown == "Ext Input (CN3)") return {disable(field)};
    return {enable(field)};
}
