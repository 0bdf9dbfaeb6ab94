/*
 * Turns the eight curve-block payloads into 512 register values, then turns those values into
 * trimmed, scaled curves. The first function checks that every block is complete. The second
 * relies on that 512-value layout to cut four aligned series.
 */
#include "app/monitor/curves.hpp"

#include "app/monitor/poll_requests.hpp"
#include "foundation/utility.hpp"

std::optional<std::vector<std::uint16_t>> axion_curveValues(std::span<const std::optional<mb_Bytes>> blockPayloads) {
    if (blockPayloads.size() != axion_CURVE_BLOCK_REQUESTS) return std::nullopt;
    std::vector<std::uint16_t> values;
    values.reserve(axion_CURVE_VALUES);
    for (const auto& payload : blockPayloads) {
        if (!payload || payload->size() != 2 * axion_CURVE_REQUEST_REGISTERS) return std::nullopt;
        for (std::size_t i = 0; i < payload->size(); i += 2)
            values.push_back(static_cast<std::uint16_t>(utility_getValFrombytes(*payload, i, 2)));
    }
    return values;
}

std::optional<charts_ResultCurves> axion_buildCurves(std::span<const std::uint16_t> values, int unitCode) {
    if (values.size() != axion_CURVE_VALUES) return std::nullopt;
    const auto series = [&values](int k) { return values.subspan(k * axion_CURVE_SAMPLES, axion_CURVE_SAMPLES); };
    const auto angles = series(0), taTorques = series(1), times = series(2), ttTorques = series(3);

    // Trim example: angles 5, 9, 9, 9 followed by zeros leave n = 4 after the first loop, with
    // final angle 9. The second loop then steps back past the repeated 9s to n = 2, keeping
    // samples 5 and 9.
    std::size_t n = axion_CURVE_SAMPLES;
    while (n > 0 && angles[n - 1] == 0) --n;
    if (n == 0) return std::nullopt;
    const int finalAngle = angles[n - 1];
    while (n > 1 && angles[n - 2] == finalAngle) --n;

    charts_ResultCurves c;
    const bool startPoint = angles[0] != 0 && times[0] != 0;
    const std::size_t size = n + (startPoint ? 1 : 0);
    c.angles.reserve(size);
    c.taTorques.reserve(size);
    c.times.reserve(size);
    c.ttTorques.reserve(size);
    if (startPoint) {
        c.angles.push_back(0);
        c.taTorques.push_back(0.0);
        c.times.push_back(0);
        c.ttTorques.push_back(0.0);
        c.wholeStartTorque = unitCode == UTILITY_UNIT_CNM;
    }
    for (std::size_t s = 0; s < n; ++s) {
        c.angles.push_back(angles[s]);
        // A raw register value of 1234 becomes 12.34 cN.m.
        c.taTorques.push_back(taTorques[s] / 100.0);
        c.times.push_back(times[s]);
        c.ttTorques.push_back(ttTorques[s] / 100.0);
    }
    // Conversion runs after the division, so it always starts from cN.m values, including the
    // inserted zero sample.
    if (unitCode != UTILITY_UNIT_CNM) {
        for (double& t : c.taTorques) t = utility_conversion_FromNmToVal_HighPrecision(t, unitCode);
        for (double& t : c.ttTorques) t = utility_conversion_FromNmToVal_HighPrecision(t, unitCode);
    }
    return c;
}
