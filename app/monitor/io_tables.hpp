// The lamps of the controller's CN3 inputs and outputs and the six remote-control buttons: their
// tables, in the order the terminal window builds them, and the lamp colours of a reading.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/common_gui.hpp"

inline constexpr int axion_NDiscreteInputs = 20;
inline constexpr int axion_NCoils = 21;
inline constexpr int axion_NRemoteCtrls = 6;

inline constexpr int axion_RemoteLeverInd = 0;
inline constexpr int axion_RemoteRevInd = 1;
inline constexpr int axion_RemoteStopInd = 2;
inline constexpr int axion_RemoteEscInd = 3;
inline constexpr int axion_RemoteOkInd = 4;
inline constexpr int axion_RemoteResetInd = 5;

// One lamp: its text, its colour while the bit is 1 and while it is 0.
struct axion_LampRow {
    const char* label;
    const char* colourOn;
    const char* colourOff;
};

inline constexpr std::array<axion_LampRow, axion_NDiscreteInputs> axion_InputsGraphic{{
    {"UNUSED", brenloGreen, brenloGrey},   {"UNUSED", brenloGreen, brenloGrey},
    {"BIT1 SEQ", brenloGreen, brenloGrey}, {"BIT2 SEQ", brenloGreen, brenloGrey},
    {"BIT3 SEQ", brenloGreen, brenloGrey}, {"BIT1 PR", brenloGreen, brenloGrey},
    {"BIT2 PR", brenloGreen, brenloGrey},  {"BIT3 PR", brenloGreen, brenloGrey},
    {"BIT4 PR", brenloGreen, brenloGrey},  {"BIT5 PR", brenloGreen, brenloGrey},
    {"BIT6 PR", brenloGreen, brenloGrey},  {"UNUSED", brenloGreen, brenloGrey},
    {"STOP", brenloRed, brenloGrey},       {"START", brenloGreen, brenloGrey},
    {"REVERSE", brenloGreen, brenloGrey},  {"IN ANG", brenloGreen, brenloGrey},
    {"IN PIECE", brenloRed, brenloGrey},   {"IN RST", brenloOrange, brenloGrey},
    {"IN ESC", brenloOrange, brenloGrey},  {"IN OK", brenloGreen, brenloGrey},
}};

inline constexpr std::array<axion_LampRow, axion_NCoils> axion_CoilsGraphic{{
    {"LEVER", brenloGreen, brenloGrey},    {"MOT ON", brenloGreen, brenloGrey},
    {"OK", brenloGreen, brenloGrey},       {"NOK", brenloRed, brenloGrey},
    {"END PR", brenloGreen, brenloGrey},   {"END SEQ", brenloGreen, brenloGrey},
    {"STOP", brenloRed, brenloGrey},       {"READY", brenloGreen, brenloGrey},
    {"PIVO05", brenloGreen, brenloGrey},   {"UNUSED", brenloGreen, brenloGrey},
    {"BIT6 PR", brenloGreen, brenloGrey},  {"BIT5 PR", brenloGreen, brenloGrey},
    {"BIT4 PR", brenloGreen, brenloGrey},  {"BIT3 PR", brenloGreen, brenloGrey},
    {"BIT2 PR", brenloGreen, brenloGrey},  {"BIT1 PR", brenloGreen, brenloGrey},
    {"BIT3 SEQ", brenloGreen, brenloGrey}, {"BIT2 SEQ", brenloGreen, brenloGrey},
    {"BIT1 SEQ", brenloGreen, brenloGrey}, {"UNUSED", brenloGreen, brenloGrey},
    {"UNUSED", brenloGreen, brenloGrey},
}};

// One remote-control button: its text, its background while held, its idle background and its
// widget name. The STOP latch, the one state that changes, lives in axion_RemoteButtons
// (remote_ctrls.hpp), where the GUI thread writes it and the polling thread reads it.
struct axion_RemoteCtrlRow {
    const char* label;
    const char* pressedColour;
    const char* idleColour;
    const char* widgetName;
};

inline constexpr std::array<axion_RemoteCtrlRow, axion_NRemoteCtrls> axion_RemoteCtrlsGraphic{{
    {"LEVER", brenloGreen, brenloBlue, "lever"},
    {"REVERSE", brenloGreen, brenloBlue, "reverse"},
    {"STOP", brenloRed, brenloBlue, "stop"},
    {"ESC", brenloGreen, brenloBlue, "esc"},
    {"OK", brenloGreen, brenloBlue, "ok"},
    {"RESET", brenloOrange, brenloBlue, "reset"},
}};

// The lamp colours of one reading: lamp k takes bit k mod 8 of payload byte k div 8 (bit 0 the
// least significant). A payload too short for every lamp yields the colours of the lamps it
// covers only, from lamp 0; the lamps after those keep what they show.
std::vector<const char*> axion_lampColours(std::span<const axion_LampRow> table,
                                           std::span<const std::uint8_t> payload);
