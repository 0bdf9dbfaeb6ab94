/*
 * Builds the model limits object from one limits row, converting its cN.m torque bounds into every
 * listed torque unit, and defines the row and the single object read by the program page.
 */
#include "programs/progs_limits.hpp"

#include "foundation/utility.hpp"

const std::array<int, 4> ModelLimits::UnitMeasures{UTILITY_UNIT_CNM, UTILITY_UNIT_KGFCM, UTILITY_UNIT_LBFIN,
                                                   UTILITY_UNIT_OZIN};

ModelLimits::ModelLimits(const progs_LimitsRow& row)
    : Model(row.at("Model")),
      TorqueMin_Nm(row.at("TorqueMinLimit")),
      TorqueMax_Nm(row.at("TorqueMaxLimit")),
      TorqueTarg_Nm(row.at("TorqueTargLimit")),
      SpeedMin_Rpm(row.at("SpeedMinLimit")),
      SpeedMax_Rpm(row.at("SpeedMaxLimit")) {
    // One entry per unit, in UnitMeasures order, so a unit's index there also selects its bound in
    // Torques_Max and Torques_Min.
    for (int unit : UnitMeasures) {
        Torques_Max.push_back(utility_conversion_FromTo(TorqueMax_Nm, UTILITY_UNIT_CNM, unit));
        Torques_Min.push_back(utility_conversion_FromTo(TorqueMin_Nm, UTILITY_UNIT_CNM, unit));
    }
}

// Defined in this order in one file: the object is built from the row.
const progs_LimitsRow VrdNull_Dict{{"Model", 0},           {"TorqueMinLimit", 0}, {"TorqueMaxLimit", 72},
                                   {"TorqueTargLimit", 70}, {"SpeedMinLimit", 20}, {"SpeedMaxLimit", 850}};
const ModelLimits VrdNull_LimitsObj(VrdNull_Dict);
