// What the polling thread asks the controller, pass by pass: the phase cycle, the request of each
// phase and of the remote-control writes, their frames on the shared frame builder, the pause
// after a phase, the torque-unit table and the texts of a failed start.
//
// The thread itself sends through interface_Link::exchange, which frames the same request under
// the link mutex; axion_PollRequest has the field names of interface_Request so the engine copies
// one into the other field by field.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/transfer/axion_register_map.hpp"   // axion_UNIT_REGISTER
#include "link/mb.hpp"

// Phases of a polling pass, in the order they cycle.
inline constexpr int AXION_TERMINAL_CNT_READ_STR = 1;
inline constexpr int AXION_TERMINAL_CNT_READ_CHARTS = 2;
inline constexpr int AXION_TERMINAL_CNT_READ_INPUTS = 3;
inline constexpr int AXION_TERMINAL_CNT_READ_OUTPUTS = 4;

// The phase after `cnt`: result, curves, inputs, coils, then result again.
int axion_nextPhase(int cnt);

// Every request and every reply check of the polling thread names this slave.
inline constexpr int axion_MONITOR_SLAVE_ADDR = 55;

// Registers and bits the monitor reads and writes.
inline constexpr int axion_RESULT_RECORD_REGISTERS = 125;   // from input register 0
inline constexpr int axion_RESULT_RECORD_BYTES = 250;
inline constexpr int axion_CURVE_BLOCK_START = 172;
inline constexpr int axion_CURVE_BLOCK_REQUESTS = 8;
inline constexpr int axion_CURVE_REQUEST_REGISTERS = 64;
inline constexpr int axion_REMOTE_LEVER_COIL = 32;           // LEVER, REVERSE, STOP and the 3 after
inline constexpr int axion_REMOTE_LEVER_COILS = 6;
inline constexpr int axion_REMOTE_ESC_COIL = 35;             // ESC, OK, RESET
inline constexpr int axion_REMOTE_ESC_COILS = 3;

struct axion_PollRequest {
    int fc = 0;
    int startAddr = 0;
    int nElems = 0;
    mb_Bytes data;  // the data bytes of a write; empty for reads
};

axion_PollRequest axion_unitRequest();
axion_PollRequest axion_resultRecordRequest();
// Block i (0 to 7) of the curve registers. Other values throw std::out_of_range.
axion_PollRequest axion_curveBlockRequest(int i);
axion_PollRequest axion_inputsRequest();
axion_PollRequest axion_coilsRequest();
// The write of coils 32 to 37 with one data byte (LEVER bit 0, REVERSE bit 1, STOP bit 2; the
// write also clears ESC, OK and RESET).
axion_PollRequest axion_remoteLeverRequest(std::uint8_t bits);
// The write of coils 35 to 37 (ESC bit 0, OK bit 1, RESET bit 2).
axion_PollRequest axion_remoteEscRequest(std::uint8_t bits);

// A request framed for one link kind: the bytes sent and the length of a good reply.
struct axion_PollFrame {
    mb_Bytes adu;
    int expectedBytes = 0;
};

// Frames `request` on `mb` as the polling thread does (slave address 55); `mb` keeps it as its
// last request. The caller holds whatever guards a shared builder.
axion_PollFrame axion_buildPollFrame(mb_MbClass& mb, int mbType, const axion_PollRequest& request);

// The pause after each phase and after each curve block: 12 ms on the serial link, 10 ms on
// Ethernet.
std::chrono::milliseconds axion_pollPause(int mbType);

// The controller's torque unit. The code is the unit register's value; only codes 0 to 3 can be
// shown, the label names the torque axes of the graphs.
std::optional<int> axion_unitCodeFromPayload(std::span<const std::uint8_t> payload);
// "TORQUE [cNm]", "TORQUE [Kgfcm]", "TORQUE [Lbfin]", "TORQUE [Ozfin]"; none for other codes.
std::optional<std::string> axion_torqueAxisLabel(int unitCode);

// Texts of a polling start that fails. Both go in an error box titled axion_START_FAILED_TITLE,
// `versionsString` being the compatible-versions text of the main module.
inline constexpr const char axion_START_FAILED_TITLE[] = "Communication Error";
// None when `version` is present and compatible (it contains ".00."), else the message.
std::optional<std::string> axion_versionFailedText(const std::optional<std::string>& version,
                                                   std::string_view versionsString);
std::string axion_unitFailedText(std::string_view versionsString);
// Shown (title "ERROR") when the link panel has no link selected as polling starts.
inline constexpr const char axion_NO_INTERFACE_TITLE[] = "ERROR";
inline constexpr const char axion_NO_INTERFACE_TEXT[] = "No comunication interface selected.";
