// The torque curves of the newest tightening: the 512 curve registers (8 reads of 64) turned into
// a torque-angle and a torque-time curve with torques in the controller's unit.
//
// The register values form four series of 128 samples: angles (degrees), torques of the
// torque-angle curve (0.01 cN.m), times (ms), torques of the torque-time curve (0.01 cN.m). Sample
// s is position s of every series; each step below removes or inserts the same position in all
// four, so the curves stay sample-aligned.
//
// This is pure data work; the curve buffers that the graphs window and the graphs CSV read, and
// their lock, belong to the charts. The curves are built straight into the form those buffers
// store (charts_ResultCurves), so no other form of a result's curves exists.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "charts/result_files.hpp"
#include "link/mb.hpp"

inline constexpr int axion_CURVE_SAMPLES = 128;
inline constexpr int axion_CURVE_VALUES = 4 * axion_CURVE_SAMPLES;

// The 512 register values of one curve read, from the payloads of its 8 requests in order (a
// request that failed, by its send or its reply check, as none). None unless every request
// brought exactly 64 registers: a result with a block missing gets no curves rather than series
// shifted against each other.
std::optional<std::vector<std::uint16_t>> axion_curveValues(std::span<const std::optional<mb_Bytes>> blockPayloads);

// The curves of one result, or none when the values are not 512 or no sample has an angle other
// than 0 (a result without curves). In order:
//  - trailing samples with angle 0 are dropped; the torques of the rest are divided by 100 (cN.m),
//    a sample of angle 0 inside the curve included;
//  - samples held at the final angle after the first one that reached it are dropped, so the
//    curve ends with one sample at its final angle;
//  - when both the first angle and the first time differ from 0, a sample of zeros goes in front
//    so both curves start at the origin (wholeStartTorque set while the unit is cN.m);
//  - for a unit code other than cN.m, every torque is converted (unrounded) to that unit.
std::optional<charts_ResultCurves> axion_buildCurves(std::span<const std::uint16_t> values, int unitCode);
