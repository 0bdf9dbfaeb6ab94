// Constants of the main module: the terminal and chart sizes,
// the version and the texts built from it; and, through app/transfer/axion_transfer_constants.hpp
// (they are read without Tk there), the link pauses, the retry counts, the logging switch and the
// compatible versions' text. Nothing changes them while the tool runs.
//
// The polling phases and the lamp and remote-control table sizes live with the result monitor
// (app/monitor/poll_requests.hpp, app/monitor/io_tables.hpp).
#pragma once

#include "app/transfer/axion_transfer_constants.hpp"

#include <string_view>

// ZEM_1A_KEYCODE_v36, the key code at the head of a configuration file, belongs to the file's
// own module (app/configfile/axion_configfile.hpp).

// The terminal window's geometry.
inline constexpr const char axion_terminal_window_size[] = "1200x850";
inline constexpr int axion_terminal_window_size_w = 1200;
inline constexpr int axion_terminal_window_size_h = 850;
// Height of the terminal's log in lines.
inline constexpr int axion_TerminalLines = 20;

// Size of each chart of the graphs window.
inline constexpr int AXION_PLOT_WIDTH = 1100;
inline constexpr int AXION_PLOT_HEIGHT = 500;

// The tool's version, as a number and as the text the titles show.
inline constexpr double axion_Version = 1.0;
inline constexpr const char axion_VersionText[] = "1.0";
// Title of the main window and of the settings and sequence windows.
inline constexpr const char axion_Title[] = "Axion QX V1.0";
// The title and the version text carry the version: they must change together.
static_assert(std::string_view(axion_Title).substr(10) == std::string_view(axion_VersionText));
static_assert(std::string_view(AXION_VERSIONS_STRING).starts_with(axion_Title));
