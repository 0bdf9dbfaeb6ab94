/*
 * Picks each lamp's on or off colour from a bit-packed reply, stopping at the shorter of the table
 * and the bits: 20 input lamps and 2 bytes give 16 colours.
 */
#include "app/monitor/io_tables.hpp"

#include <algorithm>

std::vector<const char*> axion_lampColours(std::span<const axion_LampRow> table,
                                           std::span<const std::uint8_t> payload) {
    const std::size_t n = std::min(table.size(), payload.size() * 8);
    std::vector<const char*> colours;
    colours.reserve(n);
    for (std::size_t k = 0; k < n; ++k) {
        const bool on = (payload[k / 8] >> (k % 8)) & 1u;
        colours.push_back(on ? table[k].colourOn : table[k].colourOff);
    }
    return colours;
}
