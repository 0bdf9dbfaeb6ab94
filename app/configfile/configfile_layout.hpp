// Where each value sits in the configuration file and how it is turned into bytes. The widths,
// decimals, scales and option counts repeat those of the program and settings catalogues: the file
// is a fixed image, and this library is built without the toolkit the catalogues belong to. A test
// holds the two together.
#pragma once

#include <span>

namespace configfile {

enum class Rule {
    Torque,      // cN.m x 10000: its whole part; read back as the number
    Int,         // the stored whole number
    Scaled,      // value x 10^decVals, truncated; read back x multiplier, rounded to decVals
    Option,      // the position among `options` options
    Text,        // one byte per character, zero filled to the width
    Zero,        // a run of zero bytes
    FileOnly,    // a byte the tool does not keep: written 0, passed over when read
    DownshiftSlot,   // downshift angle when the downshift mode is 2, else the downshift torque
    WindowStart,     // running-torque window, by the running-torque mode
    WindowEnd,
    SequenceLetter,  // settings: the option position plus 1
};

struct Field {
    int offset;        // in the record (programs) or in the file (settings)
    int width;         // bytes
    Rule rule;
    int row = -1;      // program catalogue row, or settings index
    const char* name = "";
    int options = 0;   // Option: how many options the row has
    int decVals = 0;   // Scaled
    double multiplier = 1.0;
};

// Program catalogue rows the writer and reader name.
inline constexpr int ROW_DOWNSHIFT_TORQUE = 9;
inline constexpr int ROW_DOWNSHIFT_ANGLE = 10;
inline constexpr int ROW_DOWNSHIFT_MODE = 11;
inline constexpr int ROW_ZOCK_ONOFF = 18;
inline constexpr int ROW_RT_MODE = 48;
inline constexpr int ROW_RT_WINDOW_MIN_TIME = 49;
inline constexpr int ROW_RT_WINDOW_MAX_TIME = 50;
inline constexpr int ROW_RT_WINDOW_ANGLE_MIN = 51;
inline constexpr int ROW_RT_WINDOW_ANGLE_MAX = 52;
inline constexpr int PROGRAM_ROWS = 55;

// Downshift mode whose slot carries the angle ("Off", the third option).
inline constexpr int DOWNSHIFT_MODE_ANGLE_IN_SLOT = 2;
// Decimals of the window times (seconds to milliseconds).
inline constexpr int WINDOW_TIME_DECVALS = 3;
inline constexpr double WINDOW_TIME_MULTIPLIER = 0.001;

// Settings index of the station name and the unit, and the settings list length.
inline constexpr int SETTING_UNIT = 17;
inline constexpr int SETTINGS_ELEMENTS = 21;
inline constexpr int UNIT_COUNT = 4;
inline constexpr int SEQUENCE_PROGRAM_MAX = 64;
inline constexpr int TRANSITION_CODES = 3;

// Fields of one program record in file order, offsets within the record; together 224 bytes.
std::span<const Field> programRecord();
// Fields of the settings block in file order, offsets within the file (30 to 223).
std::span<const Field> settingsBlock();

// What a running-torque mode puts in the window words.
enum class WindowKind { None, Times, Angles };
WindowKind windowKind(long long rtMode);

} // namespace configfile
