// Constants of the main module that the connection and transfer code reads: the pauses after each
// exchange, the retry and reconnection counts, the logging switch of the workers and the texts of
// the compatible versions. They live here, without Tk, so the transfer library, its workers and the
// main window (app/window/axion_constants.hpp includes this header) share one definition.
#pragma once

#include <chrono>

// Seconds slept after each Modbus exchange: on the serial link, and on Ethernet.
inline constexpr double axion_RtuSleep = 0.012;
inline constexpr double axion_TcpSleep = 0.01;

// A request is tried up to axion_ERRMAX times while its replies are bad; a failed send of a
// reconnecting request leads to up to axion_TRYMAX reconnections, each after axion_TRYSLEEP seconds.
inline constexpr int axion_TRYMAX = 3;
inline constexpr double axion_TRYSLEEP = 0.02;
inline constexpr int axion_ERRMAX = 4;

// The same pauses as durations, for the sleeps of the request policy.
inline constexpr std::chrono::milliseconds axion_RtuPause{12};
inline constexpr std::chrono::milliseconds axion_TcpPause{10};
inline constexpr std::chrono::milliseconds axion_TryPause{20};
static_assert(axion_RtuPause.count() == static_cast<long long>(axion_RtuSleep * 1000 + 0.5));
static_assert(axion_TcpPause.count() == static_cast<long long>(axion_TcpSleep * 1000 + 0.5));
static_assert(axion_TryPause.count() == static_cast<long long>(axion_TRYSLEEP * 1000 + 0.5));

// Switch handed to the console error printer by the handlers and workers: off, so they print nothing.
inline constexpr bool AXION_LOG_ACTIVE = false;

// Compatible program and controller versions, inserted into the version-mismatch messages; the
// first line names this tool (its title, axion_Title of the main window).
inline constexpr const char AXION_VERSIONS_STRING[] =
    "Axion QX V1.0 - ZEM-QX v. xx.00.xx\n"
    "Axion v1.7 - ZEM v36\n"
    "Axion v1.6 - ZEM v35\n"
    "Axion v1.5 - ZEM v34 and v34\n"
    "Axion v1.2 - ZEM v32 and prior";

// The box of the actions that need a controller (upload, download, terminal) when none is connected.
inline constexpr const char axion_NO_CONTROLLER_TITLE[] = "Comunication Error";
inline constexpr const char axion_NO_CONTROLLER_TEXT[] = "No controller connected.\nClick 'Scan Now' to connect.";
