// A controller's register image made from a staged configuration, for tests that load the test
// controller with it: identity, firmware version, the settings block (with the passcode), the 64
// program blocks and the 8 sequence blocks, each at its address of the register map.
#pragma once

#include "app/staging/axion_staged_config.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct ControllerIdentity {
    std::string model = "QX-20";                            // up to 8 bytes, NUL-filled
    std::string serial = "SN123";                           // up to 22 bytes, NUL-filled
    std::string fwVersion = std::string("01.00.25\0\0", 10); // 10 bytes, NUL-filled
};

struct RegisterImage {
    std::vector<std::uint16_t> holding;   // from holding register 0
    std::vector<std::uint16_t> input;     // from input register 0

    // Loads the image into a test controller (anything with setHoldingRegisters and
    // setInputRegisters taking a first address and a list of registers).
    template <class Controller>
    void loadInto(Controller& c) const {
        c.setHoldingRegisters(0, holding);
        c.setInputRegisters(0, input);
    }
};

// Bytes as registers, two per register, the first in the high half (an odd byte count gets a zero
// low half).
std::vector<std::uint16_t> RegistersOf(const std::vector<std::uint8_t>& bytes);

// The image of a controller holding `cfg`: the passcode and its enable come from the settings
// (elements 3 and 4); registers 7243 and 7244 both hold their settings (sequence letter + 1,
// program number). Throws what the block encoders throw for a configuration they refuse.
RegisterImage MakeRegisterImage(const axion_StagedConfig& cfg, const ControllerIdentity& id = {});

// The configuration a fresh tool holds: 64 programs with the catalogue defaults ("Program N",
// N screws), the settings record's defaults, 8 default sequences, unit cN.m. Gives the program
// catalogue rows their positions as `index` (as the catalogue's own start-up does), so it needs
// no Tk.
axion_StagedConfig DefaultStagedConfig();

} // namespace testsupport
