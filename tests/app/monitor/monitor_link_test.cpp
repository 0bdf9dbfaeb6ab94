// The polling thread's requests against the stand-in controller: every phase's frame arrives as
// built, a real Modbus server answers it, and the answers decode into the lines, curves and lamps.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "app/monitor/curves.hpp"
#include "app/monitor/io_tables.hpp"
#include "app/monitor/poll_requests.hpp"
#include "app/monitor/result_lines.hpp"
#include "foundation/common_gui.hpp"
#include "foundation/utility.hpp"
#include "link/interface_link.hpp"
#include "support/test_controller.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::TestController;

// The comma-separated result record loaded into the controller's input registers.
// buildPrintStrings must also return it unchanged as the CSV string.
const std::string kRecord =
    "BC77,NOK,12,Desc,M1,SN9,120,cNm,0.80,400,2,3,B,1,4,97.3,99,0,0,0,30,0,0,0,0,0,0,cNm,deg,rpm,s,"
    "05/03/2024 14:02:07,over torque";
// The fixed-width text line expected from kRecord. Its padding and spacing are part of what is
// compared.
const std::string kLine =
    "BC: BC77 NOK PR:12 SEQ:B 01/4  M1       s/n: SN9      Target:  120cNm    ST: 0.80  S: 400rpm "
    "Screw: 2/3  T: 97.3cNm    A:    30deg 05/03/2024 14:02:07 over torque\n";

// Carries the poll request's function code, address, count and data onto the link with the
// monitor's slave address, leaving the fifth field empty.
interface_Request toLink(const axion_PollRequest& r) {
    return {r.fc, r.startAddr, r.nElems, r.data, std::nullopt, axion_MONITOR_SLAVE_ADDR};
}

enum class Transport { Rtu, Tcp };
// Lets gtest print the parameter as RTU or TCP in failure messages.
void PrintTo(Transport t, std::ostream* os) { *os << (t == Transport::Rtu ? "RTU" : "TCP"); }

class MonitorOverLink : public ::testing::TestWithParam<Transport> {
protected:
    void SetUp() override {
        ctl.start();
        ctl.setInputRegisters(0, testsupport::TextRegisters(kRecord, axion_RESULT_RECORD_REGISTERS));
        // Curve layout: angles at offset 0, the first torque series at 128, times at 256 filling
        // all 128 samples, and the second torque series at 384. Only five angles are set, so the
        // curve builder stops after the fifth.
        std::vector<std::uint16_t> curve(axion_CURVE_VALUES, 0);
        const std::uint16_t angles[] = {0, 5, 10, 0, 15}, torques[] = {0, 10000, 20000, 25000, 30000};
        for (int s = 0; s < 5; ++s) {
            curve[s] = angles[s];
            curve[128 + s] = torques[s];
            curve[384 + s] = torques[s];
        }
        for (int s = 0; s < 128; ++s) curve[256 + s] = static_cast<std::uint16_t>(3 * s);
        ctl.setInputRegisters(axion_CURVE_BLOCK_START, curve);
        // With the unit set to kgf·cm, the unit phase must report it and the curve torques are
        // scaled by 0.10197.
        ctl.setHoldingRegisters(axion_UNIT_REGISTER, {UTILITY_UNIT_KGFCM});
        std::vector<std::uint8_t> inputs(axion_NDiscreteInputs, 0), coils(axion_NCoils, 0);
        // Discrete inputs 0, 2 and 19 and coils 3 and 20 are on, which are the lamps checked
        // below.
        inputs[0] = inputs[2] = inputs[19] = 1;
        coils[3] = coils[20] = 1;
        ctl.setDiscreteInputs(0, inputs);
        ctl.setCoils(0, coils);

        interface_LinkOptions o;
        // The serial scan lists only the controller's pty. Short timeouts and a no-op sleep keep
        // scans and retries from waiting.
        o.listPorts = [this] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}}; };
        o.serialReadTimeout = 500ms;
        o.tcpTimeout = 500ms;
        o.sleep = [](std::chrono::milliseconds) {};
        link = std::make_unique<interface_Link>(o);
        // Each parameter opens its own transport. An ASSERT failure in SetUp stops the test before
        // any exchange runs.
        if (GetParam() == Transport::Rtu) {
            link->activateInterface(interface_USB_SERIAL);
            ASSERT_TRUE(link->scanUsbSerial().opened);
        } else {
            link->activateInterface(interface_ETHERNET);
            link->setEthAddress("127.0.0.1", ctl.tcpPort());
            ASSERT_TRUE(link->scanEthSocket());
        }
    }

    // One exchange; the controller must have received exactly the frame the builder makes.
    mb_Bytes exchange(const axion_PollRequest& r) {
        // Cleared so that only this exchange's frame is compared.
        ctl.clearRequests();
        const interface_Exchange x = link->exchange(mb, toLink(r));
        EXPECT_TRUE(x.responseOk) << x.error;
        // The frame is rebuilt with the transaction id the link used, so equality proves the link
        // sent exactly what axion_buildPollFrame makes for that link type.
        mb_MbClass own;
        own.transactionId = x.transactionId;
        const axion_PollFrame frame = axion_buildPollFrame(own, link->mbType(), r);
        EXPECT_EQ(ctl.requests(), std::vector<mb_Bytes>{frame.adu});
        EXPECT_EQ(x.expectedBytes, frame.expectedBytes);
        return x.payload;
    }

    TestController ctl;
    std::unique_ptr<interface_Link> link;
    mb_MbClass mb;
};

TEST_P(MonitorOverLink, EveryPhaseDecodesWhatTheControllerHolds) {
    // The phases run in poll order: unit, result record, curve blocks, inputs, then coils.
    const mb_Bytes unit = exchange(axion_unitRequest());
    EXPECT_EQ(axion_unitCodeFromPayload(unit), UTILITY_UNIT_KGFCM);

    const mb_Bytes record = exchange(axion_resultRecordRequest());
    ASSERT_EQ(record.size(), static_cast<std::size_t>(axion_RESULT_RECORD_BYTES));
    const axion_PrintStringPair pair = buildPrintStrings(record);
    EXPECT_EQ(pair.resultStringTXT, kLine);
    EXPECT_EQ(pair.resultStringCSV, kRecord);
    EXPECT_EQ(axion_resultTag(pair.resultStringTXT), "nok");

    std::vector<std::optional<mb_Bytes>> blocks;
    // Every curve block is fetched. A missing or short block would make axion_curveValues fail.
    for (int i = 0; i < axion_CURVE_BLOCK_REQUESTS; ++i) blocks.push_back(exchange(axion_curveBlockRequest(i)));
    const auto values = axion_curveValues(blocks);
    ASSERT_TRUE(values);
    const auto curves = axion_buildCurves(*values, UTILITY_UNIT_KGFCM);
    ASSERT_TRUE(curves);
    EXPECT_EQ(curves->angles, (std::vector<double>{0, 5, 10, 0, 15}));
    EXPECT_EQ(curves->times, (std::vector<double>{0, 3, 6, 9, 12}));
    // Raw 30000 is 300 cN·m, which becomes 300 * 0.10197 in kgf·cm.
    EXPECT_DOUBLE_EQ(curves->taTorques[4], 300.0 * 0.10197);

    const auto in = axion_lampColours(axion_InputsGraphic, exchange(axion_inputsRequest()));
    ASSERT_EQ(in.size(), 20u);
    EXPECT_STREQ(in[0], brenloGreen);
    EXPECT_STREQ(in[1], brenloGrey);
    EXPECT_STREQ(in[19], brenloGreen);
    const auto out = axion_lampColours(axion_CoilsGraphic, exchange(axion_coilsRequest()));
    ASSERT_EQ(out.size(), 21u);
    EXPECT_STREQ(out[3], brenloRed);
    EXPECT_STREQ(out[20], brenloGreen);
    EXPECT_STREQ(out[19], brenloGrey);
}

TEST_P(MonitorOverLink, RemoteWritesSetTheirCoils) {
    // Coils 35 to 37 start set so the test can see what each write clears.
    ctl.setCoils(32, {0, 0, 0, 1, 1, 1});
    // Byte 1 sets coil 32 and clears the other five coils written from 32.
    exchange(axion_remoteLeverRequest(1));  // also clears ESC, OK and RESET
    EXPECT_EQ(ctl.coils(32, 6), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0}));
    // Byte 4 sets coil 34 and clears coil 32.
    exchange(axion_remoteLeverRequest(4));
    EXPECT_EQ(ctl.coils(32, 6), (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0}));
    // Sets coil 36 and leaves coil 34 from the lever write as it was.
    exchange(axion_remoteEscRequest(2));
    EXPECT_EQ(ctl.coils(32, 6), (std::vector<std::uint8_t>{0, 0, 1, 0, 1, 0}));
}

// Runs every MonitorOverLink test once per transport, with Rtu or Tcp as the name suffix.
INSTANTIATE_TEST_SUITE_P(BothLinks, MonitorOverLink, ::testing::Values(Transport::Rtu, Transport::Tcp),
                         [](const ::testing::TestParamInfo<Transport>& i) {
                             return std::string(i.param == Transport::Rtu ? "Rtu" : "Tcp");
                         });

} // namespace
