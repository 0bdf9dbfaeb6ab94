/*
 * Builds the monitor's Modbus requests as plain values and frames them on a builder the caller
 * supplies. It also provides the phase step, the pauses, the unit decoding and the start-failure
 * texts. Nothing here keeps state between calls apart from that builder.
 */
#include "app/monitor/poll_requests.hpp"

#include <stdexcept>

#include "app/monitor/io_tables.hpp"
#include "foundation/shown_text.hpp"

int axion_nextPhase(int cnt) {
    // Phase 4 or above wraps to 1, and anything below 4 steps up by one: 1→2→3→4→1. A zero or
    // negative count also just steps up by one.
    return cnt >= AXION_TERMINAL_CNT_READ_OUTPUTS ? AXION_TERMINAL_CNT_READ_STR : cnt + 1;
}

axion_PollRequest axion_unitRequest() { return {mb_RD_HD, axion_UNIT_REGISTER, 1, {}}; }

axion_PollRequest axion_resultRecordRequest() { return {mb_RD_IN, 0, axion_RESULT_RECORD_REGISTERS, {}}; }

axion_PollRequest axion_curveBlockRequest(int i) {
    if (i < 0 || i >= axion_CURVE_BLOCK_REQUESTS)
        throw std::out_of_range("curve block " + std::to_string(i) + " does not exist");
    // Block i starts at 172 + 64·i: block 0 at 172 and block 7 at 620, so the eight blocks cover
    // registers 172 to 683.
    return {mb_RD_IN, axion_CURVE_BLOCK_START + axion_CURVE_REQUEST_REGISTERS * i, axion_CURVE_REQUEST_REGISTERS, {}};
}

axion_PollRequest axion_inputsRequest() { return {mb_RD_DISC_IN, 0, axion_NDiscreteInputs, {}}; }

axion_PollRequest axion_coilsRequest() { return {mb_RD_COILS, 0, axion_NCoils, {}}; }

axion_PollRequest axion_remoteLeverRequest(std::uint8_t bits) {
    return {mb_WR_MULTI_COILS, axion_REMOTE_LEVER_COIL, axion_REMOTE_LEVER_COILS, {bits}};
}

axion_PollRequest axion_remoteEscRequest(std::uint8_t bits) {
    return {mb_WR_MULTI_COILS, axion_REMOTE_ESC_COIL, axion_REMOTE_ESC_COILS, {bits}};
}

axion_PollFrame axion_buildPollFrame(mb_MbClass& mb, int mbType, const axion_PollRequest& request) {
    // Reads carry no data, so the shorter preparePdu form is used; writes pass their single coil
    // byte.
    if (request.data.empty())
        mb.preparePdu(request.fc, request.startAddr, request.nElems);
    else
        mb.preparePdu(request.fc, request.startAddr, request.nElems, std::span<const std::uint8_t>(request.data));
    mb.prepareAdu(mbType, axion_MONITOR_SLAVE_ADDR);
    // The expected reply length comes from the link kind, the function code and the element count,
    // not from the frame just built.
    return {mb.aduBuf, mb_MbClass::getResponseExpectedBytes(mbType, request.fc, request.nElems)};
}

std::chrono::milliseconds axion_pollPause(int mbType) {
    return std::chrono::milliseconds(mbType == mb_MB_TYPE_RTU ? 12 : 10);
}

std::optional<int> axion_unitCodeFromPayload(std::span<const std::uint8_t> payload) {
    if (payload.size() < 2) return std::nullopt;
    // The unit is a big-endian 16-bit register, so bytes 0 and 2 give code 2. Any bytes after the
    // first two are ignored.
    return payload[0] << 8 | payload[1];
}

std::optional<std::string> axion_torqueAxisLabel(int unitCode) {
    switch (unitCode) {
    case 0: return "TORQUE [cNm]";
    case 1: return "TORQUE [Kgfcm]";
    case 2: return "TORQUE [Lbfin]";
    case 3: return "TORQUE [Ozfin]";
    default: return std::nullopt;
    }
}

std::optional<std::string> axion_versionFailedText(const std::optional<std::string>& version,
                                                   std::string_view versionsString) {
    if (!version)
        return "Failed to get ZEM-QX controller version.\nYou may have a controller version incompatible with "
               "this Axion version:\n" +
               std::string(versionsString);
    // Compatibility is only a substring test: any version text containing ".00." passes.
    if (version->find(".00.") != std::string::npos) return std::nullopt;
    return "ZEM-QX controller version (" + axion::shown_text(*version) +
           ") is incompatible with this Axion-QX version:\n" + std::string(versionsString);
}

std::string axion_unitFailedText(std::string_view versionsString) {
    return "Failed to get Measurement Units Data from controller.\nYou may have a controller version "
           "incompatible with this Axion version:\n" +
           std::string(versionsString);
}
