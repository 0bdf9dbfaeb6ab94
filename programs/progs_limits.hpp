// The torque and speed limits of a screwdriver model, with the torque limits ready in each torque
// unit the program page can show, so that a reader picks the bound for the shown unit with
// progs_TorqueLimitInd alone.
//
// One limits row exists (model 0) and one limits object built from it; the page's bounds and the
// clamping of targets use it whatever screwdriver is connected. Both are built when the program
// library loads and never change, so any thread may read them.
#pragma once

#include "foundation/value.hpp"

#include <array>
#include <map>
#include <string>
#include <vector>

// A limits row: "Model", "TorqueMinLimit", "TorqueMaxLimit", "TorqueTargLimit" (cN.m),
// "SpeedMinLimit", "SpeedMaxLimit" (rpm).
using progs_LimitsRow = std::map<std::string, axion::Value>;

class ModelLimits {
public:
    // The torque unit of each position of the per-unit lists: the order of progs_UnitMeasures.
    static const std::array<int, 4> UnitMeasures;

    // Copies the row's six values and converts the torque limits into every unit. A row without
    // one of the six keys throws std::out_of_range.
    explicit ModelLimits(const progs_LimitsRow& row);

    axion::Value Model;
    axion::Value TorqueMin_Nm, TorqueMax_Nm, TorqueTarg_Nm;   // cN.m, whatever the names say
    axion::Value SpeedMin_Rpm, SpeedMax_Rpm;
    // TorqueMax_Nm and TorqueMin_Nm in each unit of UnitMeasures, unrounded. The cN.m entries are
    // the row's own values (whole numbers stay whole).
    std::vector<axion::Value> Torques_Max;
    std::vector<axion::Value> Torques_Min;
};

extern const progs_LimitsRow VrdNull_Dict;
extern const ModelLimits VrdNull_LimitsObj;
