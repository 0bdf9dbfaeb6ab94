// Constants of the main module: link pauses and retry counts of the transfers, the configuration
// file's key code, the logging switch, the terminal and chart sizes, the version and the texts
// built from it. Nothing changes them while the tool runs.
//
// The polling phases and the lamp and remote-control table sizes live with the result monitor
// (app/monitor/poll_requests.hpp, app/monitor/io_tables.hpp).
#pragma once

#include <string_view>

// Seconds slept after each Modbus exchange: on the serial link, and on Ethernet.
inline constexpr double axion_RtuSleep = 0.012;
inline constexpr double axion_TcpSleep = 0.01;

// A request of a transfer is tried up to axion_ERRMAX times; a failed send leads to up to
// axion_TRYMAX reconnections, axion_TRYSLEEP seconds apart.
inline constexpr int axion_TRYMAX = 3;
inline constexpr double axion_TRYSLEEP = 0.02;
inline constexpr int axion_ERRMAX = 4;

// ZEM_1A_KEYCODE_v36, the key code at the head of a configuration file, belongs to the file's
// own module (app/configfile/axion_configfile.hpp).

// Switch handed to the console error printer by the handlers: off, so they print nothing.
inline constexpr bool AXION_LOG_ACTIVE = false;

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
// Compatible program and controller versions, inserted into the version-mismatch messages; the
// first line names this tool.
inline constexpr const char AXION_VERSIONS_STRING[] =
    "Axion QX V1.0 - ZEM-QX v. xx.00.xx\n"
    "Axion v1.7 - ZEM v36\n"
    "Axion v1.6 - ZEM v35\n"
    "Axion v1.5 - ZEM v34 and v34\n"
    "Axion v1.2 - ZEM v32 and prior";

// The title and the version text carry the version: they must change together.
static_assert(std::string_view(axion_Title).substr(10) == std::string_view(axion_VersionText));
static_assert(std::string_view(AXION_VERSIONS_STRING).starts_with(axion_Title));
