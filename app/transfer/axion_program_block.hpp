// The program block: one tightening program as 98 holding registers (196 bytes), written by the
// upload and read back by the download.
//
// The block follows the program catalogue's order, with three twists: the eleven on/off switches
// share one flag word, the texts take fixed widths (16 and 30 bytes, zero-filled), and the seven
// running-torque values close the block in an arrangement of their own:
//   88, 89  the mode pair of the running-torque mode (Off 2,0; Time-Avg 0,0; Time-Peak 0,1;
//           Angle-Avg 1,0; Angle-Peak 1,1)
//   90, 91  window angle start and end     92, 93  window time start and end, thousandths
//   94..97  running-torque minimum and maximum, stored torques
//
// A program's values are those of the staged configuration (one per catalogue row, in the
// store's form: torques as cN.m x 10000, other decimals in their own unit, option positions,
// whole numbers, texts). How each row travels (registers, bit, decimals, options, text width) is
// read from the program catalogue's rows (catalogues_data, no Tk).
#pragma once

#include "app/transfer/axion_block_error.hpp"
#include "foundation/utility.hpp"
#include "foundation/value.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How a row travels in the block.
enum class axion_RowKind {
    Torque,   // stored torque (cN.m x 10000), sent as the whole number it stands for
    Scaled,   // decimal number, sent in units of 10^-decVals (tenths, thousandths)
    Whole,    // whole number
    Option,   // option position
    Flag,     // one bit of the flag word
    Text,     // fixed-width text, one byte per character
};

struct axion_ProgramRow {
    std::string name;   // the catalogue label without leading blanks and unit
    axion_RowKind kind;
    int regs;           // registers of the value (Torque, Scaled, Whole, Option)
    int decVals;        // Scaled: decimals sent
    int bit;            // Flag: bit of the flag word
    int chars;          // Text: bytes of the field
    int options;        // Option: number of options
};

inline constexpr int axion_PROGRAM_ROWS = 55;
inline constexpr int axion_PROGRAM_FLAG_OFFSET = 25;        // register of the flag word
inline constexpr int axion_PROGRAM_RUNNING_TORQUE_FIRST = 48;  // rows 48..54 form the tail
inline constexpr int axion_PROGRAM_TAIL_OFFSET = 88;        // register of the mode pair

// The 55 rows in catalogue order, read from the catalogue at the first use.
std::span<const axion_ProgramRow> axion_ProgramRows();

// The 196 bytes of one program's block. `progNumber` (1 to 64) names the program in messages.
// Refused with axion_BlockError naming the program and the field ("Program 5, Ramp"), nothing
// built:
//   - a list that does not hold 55 values;
//   - a number that does not fit its register(s) (negative, or above 65535 / 4294967295 once
//     scaled), a text or an empty value where a number belongs, a fraction where a whole number
//     or an option position belongs;
//   - a running-torque mode outside its five options;
//   - a text row that holds no text.
// Decimals are scaled and truncated as written (0.57 cN.m stored as 5699.999999999999 goes out
// as 5700, a compensation of 1.005 as 1005). A text longer than its field is cut to the field;
// every stored character is one byte (0 to 255) already, so none is ever dropped or widened.
utility_ByteList axion_ProgramBlock(const std::vector<axion::Value>& values, int progNumber);

// The 55 values of the 196 data bytes of a program block, in the store's form: torques as the
// whole numbers read, decimals as register / 10^decVals, option positions and flags as whole
// numbers, texts of 16 and 30 characters with their NULs. The running-torque window not used by
// the mode takes its defaults (angles 0 and 900 for a time mode or Off, times 0.0 and 2.0 for an
// angle mode). Refused with axion_BlockError naming the program and the field: data that is not
// 196 bytes, an option position beyond its options, a mode pair that is none of the five.
std::vector<axion::Value> axion_DecodeProgramBlock(std::span<const std::uint8_t> data, int progNumber);
