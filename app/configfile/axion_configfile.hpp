// The configuration file (".zem"): a byte image of the controller's settings memory holding one
// whole configuration, built from a staged configuration and read back into one. No Tk here: the
// image, the reader and the file moves run headless; the commands with their dialogs live in
// app/configfile_commands.hpp.
//
// Layout (all numbers least significant byte first, every value at a fixed offset, no checksum):
//     0    30  header: the key code (2 bytes), then zeros
//    30   194  general settings
//   224   512  sequences A to H, 64 bytes each
//   736 14336  programs 1 to 64, 224 bytes each
#pragma once

#include "app/staging/axion_staged_config.hpp"
#include "foundation/sys_text.hpp"
#include "foundation/utility.hpp"
#include "platform/file_save.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The version tag the writer puts in the header; readers accept every key code from
// axion_CONFIG_FILE_MIN_KEYCODE on.
inline constexpr int ZEM_1A_KEYCODE_v36 = 10;
inline constexpr int axion_CONFIG_FILE_MIN_KEYCODE = 5;

inline constexpr std::size_t axion_CONFIG_FILE_SIZE = 15072;
// Files of an older, shorter program record (32 bytes less per program). Their layout is not
// known, so they are recognised and refused, never read.
inline constexpr std::size_t axion_CONFIG_FILE_OLD_SIZE = 13024;

inline constexpr std::size_t axion_CONFIG_FILE_SETTINGS_OFFSET = 30;
inline constexpr std::size_t axion_CONFIG_FILE_SEQUENCES_OFFSET = 224;
inline constexpr std::size_t axion_CONFIG_FILE_SEQUENCE_SIZE = 64;
inline constexpr std::size_t axion_CONFIG_FILE_PROGRAMS_OFFSET = 736;
inline constexpr std::size_t axion_CONFIG_FILE_PROGRAM_SIZE = 224;

// Three one-byte fields of a program record that the controller keeps and that no catalogue row
// describes, so the program store has no value for them. The tool writes 0 there and passes over
// whatever a file holds.
struct axion_FileOnlyByte {
    int recordOffset;
    int eepByteSpan;
    std::uint8_t writtenValue;
};
inline constexpr axion_FileOnlyByte progsdict_PreRevDelayOnOffDict{93, 1, 0};
inline constexpr axion_FileOnlyByte progsdict_AutoRevDelayOnOffDict{110, 1, 0};
inline constexpr axion_FileOnlyByte progsdict_Pivo05DriverDict{113, 1, 0};

// The 15072-byte image of `cfg`. The header carries ZEM_1A_KEYCODE_v36 whatever element 0 of
// `cfg.settings` holds. Scaled values are truncated as written (a compensation of 1.005 is 1005),
// torques keep their whole part. A value that does not fit its field (a 1-byte option beyond 255,
// a text longer than its field, a text where a number belongs, a list of the wrong length) throws
// std::runtime_error naming the field; no partial image is returned. A sequence barcode longer
// than 16 characters contributes its first 16.
utility_ByteList axion_ConfigFileImage(const axion_StagedConfig& cfg);

// Why a file was refused.
struct axion_ConfigFileRefusal {
    enum class Kind {
        Format,       // not a configuration file by its size
        Conversion,   // an older file: key code below 5, or the shorter record layout
        Field,        // a byte that must index a table lies outside it
    };
    Kind kind;
    int keyCode = -1;                 // the key code read, once the size was accepted
    axion_StagedConfigError field;    // Kind::Field: the field and what is wrong with it
};

// The configuration `image` holds, laid over `base`: the fields the file does not carry keep the
// values of `base` (the socket-tray switch of every program and, for a running-torque mode of 0,
// the four window rows). A sequence step is in use exactly when its program is not 0. Every byte
// that later indexes a table is checked before anything is read: option positions of settings and
// programs, the sequence letter, the unit, program numbers 0 to 64 and transition codes of the
// sequence steps. Either the configuration or the refusal; nothing beyond the end of `image` is
// ever read.
std::variant<axion_StagedConfig, axion_ConfigFileRefusal> axion_ReadConfigFileImage(std::span<const std::uint8_t> image,
                                                                                   const axion_StagedConfig& base);

// Writes `bytes` to `path` whole or not at all (platform::saveWholeFile): into a new file in the
// same folder, flushed to the disk, renamed over `path`, then the folder flushed. The file holds
// the controller's passcode, so a new one is readable by its owner only (0600) and a replaced one
// keeps its mode only when that is no wider. A folder, device, named pipe or socket at `path` is
// refused; a symbolic link is followed and its target replaced. Throws platform::FileSaveError
// naming the file and the reason on any failure, after removing the new file; `path` then keeps
// its old content.
void axion_WriteConfigFile(const axion::SysText& path, std::span<const std::uint8_t> bytes,
                           platform::FileOps& ops = platform::systemFileOps());

// The content of the file at `path`, at most axion_CONFIG_FILE_SIZE + 1 bytes: enough to tell a
// file of the right size from a longer one without reading a large file into memory. Throws
// axion::SysTextError naming the file and the reason when it cannot be read.
std::vector<std::uint8_t> axion_LoadConfigFile(const axion::SysText& path);
