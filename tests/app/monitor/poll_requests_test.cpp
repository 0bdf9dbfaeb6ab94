/*
 * Pins the exact request bytes and expected reply length of every poll phase on both serial and
 * TCP framing. It also checks the phase cycle, the pause per link, unit-code decoding, the torque
 * axis labels and the startup failure texts. Each FrameCase pairs one request builder with its
 * expected RTU and TCP frames. The same mb_MbClass builds both frames in turn, and the builder
 * keeps the last frame it built.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/monitor/poll_requests.hpp"

namespace {

using B = mb_Bytes;

// One request with its expected RTU and TCP bytes and the reply length awaited on each link.
struct FrameCase {
    const char* name;
    axion_PollRequest request;
    B rtu, tcp;
    int rtuReply, tcpReply;
};

// Lets gtest show the case name instead of a byte dump.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class PollFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PollFrames, AreByteExactOnBothLinks) {
    const FrameCase& c = GetParam();
    mb_MbClass mb;
    const axion_PollFrame rtu = axion_buildPollFrame(mb, mb_MB_TYPE_RTU, c.request);
    EXPECT_EQ(rtu.adu, c.rtu);
    EXPECT_EQ(rtu.expectedBytes, c.rtuReply);
    // The builder also leaves its last request in aduBuf.
    EXPECT_EQ(mb.aduBuf, c.rtu);  // the builder keeps the request it built last
    const axion_PollFrame tcp = axion_buildPollFrame(mb, mb_MB_TYPE_TCP, c.request);
    EXPECT_EQ(tcp.adu, c.tcp);
    EXPECT_EQ(tcp.expectedBytes, c.tcpReply);
}

// Each case is named by its name field, so a failing frame is reported as, for example, "curve7".
INSTANTIATE_TEST_SUITE_P(
    EveryPhase, PollFrames,
    ::testing::Values(
        FrameCase{"unit", axion_unitRequest(),
                  {0x37, 0x03, 0x1C, 0x4D, 0x00, 0x01, 0x16, 0x1B},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x03, 0x1C, 0x4D, 0x00, 0x01}, 7, 11},
        FrameCase{"result", axion_resultRecordRequest(),
                  {0x37, 0x04, 0x00, 0x00, 0x00, 0x7D, 0x35, 0xBD},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x00, 0x00, 0x00, 0x7D}, 255, 259},
        FrameCase{"curve0", axion_curveBlockRequest(0),
                  {0x37, 0x04, 0x00, 0xAC, 0x00, 0x40, 0x34, 0x4D},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x00, 0xAC, 0x00, 0x40}, 133, 137},
        FrameCase{"curve7", axion_curveBlockRequest(7),
                  {0x37, 0x04, 0x02, 0x6C, 0x00, 0x40, 0x35, 0xC9},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x02, 0x6C, 0x00, 0x40}, 133, 137},
        FrameCase{"inputs", axion_inputsRequest(),
                  {0x37, 0x02, 0x00, 0x00, 0x00, 0x14, 0x7D, 0x93},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x02, 0x00, 0x00, 0x00, 0x14}, 8, 12},
        FrameCase{"coils", axion_coilsRequest(),
                  {0x37, 0x01, 0x00, 0x00, 0x00, 0x15, 0xF8, 0x53},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x01, 0x00, 0x00, 0x00, 0x15}, 8, 12},
        FrameCase{"lever", axion_remoteLeverRequest(1),
                  {0x37, 0x0F, 0x00, 0x20, 0x00, 0x06, 0x01, 0x01, 0x5C, 0x6F},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x07, 0x0F, 0x00, 0x20, 0x00, 0x06, 0x01, 0x01}, 8, 12},
        FrameCase{"reset", axion_remoteEscRequest(4),
                  {0x37, 0x0F, 0x00, 0x23, 0x00, 0x03, 0x01, 0x04, 0xC8, 0x6D},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x07, 0x0F, 0x00, 0x23, 0x00, 0x03, 0x01, 0x04}, 8, 12}),
    [](const ::testing::TestParamInfo<FrameCase>& i) { return std::string(i.param.name); });

// Starting at the read-string phase, axion_nextPhase cycles 1, 2, 3, 4 and back to 1, so nine
// steps give "123412341". The RTU pause count is 12 and the TCP pause count is 10. Block index 8
// throws, so valid indexes stop at 7.
TEST(PollPhases, CycleResultCurvesInputsCoilsAndPausePerLink) {
    int cnt = AXION_TERMINAL_CNT_READ_STR;
    std::string seen;
    for (int k = 0; k < 9; ++k) {
        seen += std::to_string(cnt);
        cnt = axion_nextPhase(cnt);
    }
    EXPECT_EQ(seen, "123412341");
    EXPECT_EQ(axion_pollPause(mb_MB_TYPE_RTU).count(), 12);
    EXPECT_EQ(axion_pollPause(mb_MB_TYPE_TCP).count(), 10);
    EXPECT_THROW(axion_curveBlockRequest(8), std::out_of_range);
}

TEST(PollStart, UnitTableAndFailureTexts) {
    // The two payload bytes are read most significant first, so {0x01, 0x00} gives 256. A one-byte
    // payload gives no unit.
    const mb_Bytes kgf{0x00, 0x01};
    EXPECT_EQ(axion_unitCodeFromPayload(kgf), 1);
    EXPECT_EQ(axion_unitCodeFromPayload(mb_Bytes{0x01, 0x00}), 256);  // first byte high
    EXPECT_FALSE(axion_unitCodeFromPayload(mb_Bytes{0x01}));
    // Codes 0 to 3 have labels, while code 4 and negative codes get none.
    EXPECT_EQ(axion_torqueAxisLabel(0), "TORQUE [cNm]");
    EXPECT_EQ(axion_torqueAxisLabel(1), "TORQUE [Kgfcm]");
    EXPECT_EQ(axion_torqueAxisLabel(2), "TORQUE [Lbfin]");
    EXPECT_EQ(axion_torqueAxisLabel(3), "TORQUE [Ozfin]");
    EXPECT_FALSE(axion_torqueAxisLabel(4));  // N.m cannot be shown
    EXPECT_FALSE(axion_torqueAxisLabel(-1));

    // A version the check accepts gives no text.
    EXPECT_FALSE(axion_versionFailedText(std::string("V01.00.05 "), "V"));
    EXPECT_EQ(axion_versionFailedText(std::nullopt, "VERSIONS"),
              "Failed to get ZEM-QX controller version.\nYou may have a controller version incompatible with this "
              "Axion version:\nVERSIONS");
    EXPECT_EQ(axion_versionFailedText(std::string("V02.01.00"), "VERSIONS"),
              "ZEM-QX controller version (V02.01.00) is incompatible with this Axion-QX version:\nVERSIONS");
    // Trailing NUL bytes are dropped from the version shown, so the 10-character string with two
    // NULs shows as 02.01.07.
    EXPECT_EQ(axion_versionFailedText(std::string("02.01.07\0\0", 10), "VERSIONS"),
              "ZEM-QX controller version (02.01.07) is incompatible with this Axion-QX version:\nVERSIONS");
    EXPECT_EQ(axion_unitFailedText("VERSIONS"),
              "Failed to get Measurement Units Data from controller.\nYou may have a controller version "
              "incompatible with this Axion version:\nVERSIONS");
}

} // namespace
