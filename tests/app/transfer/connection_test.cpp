// The connection record across threads, the identity and passcode registers, and the firmware
// version read with its ".00." rule and error texts.
#include "app/transfer/axion_connection.hpp"
#include "link/interface_link.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using B = std::vector<std::uint8_t>;
using namespace std::string_literals;

namespace {

// Appends the Modbus RTU CRC-16 to the frame: it starts at 0xFFFF, runs the reflected polynomial
// 0xA001 over every byte, and writes the low byte first. The tests use it to build the frames they
// expect and to re-seal replies after changing a byte.
B withCrc(B frame) {
    unsigned crc = 0xFFFF;
    for (std::uint8_t b : frame) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
    return frame;
}

B bytes(const std::string& s) { return B(s.begin(), s.end()); }

// Fills with NULs up to n, or cuts the string down to n. This gives the fixed-width fields the
// controller sends.
std::string pad(std::string s, std::size_t n) {
    s.resize(n, '\0');
    return s;
}

// Builds an RTU read-input-registers reply from slave 0x37 with a byte count of 10 (five
// registers). With the two CRC bytes the frame is 3 + 10 + 2 = 15 bytes, which is the reply length
// the request must announce.
B rtuVersionReply(const std::string& ten) {
    B r{0x37, 0x04, 0x0A};
    for (char c : ten) r.push_back(static_cast<std::uint8_t>(c));
    return withCrc(r);
}

// Builds a TCP reply with transaction 1, protocol 0 and length 0x0D. That length is 13 = unit 0x07
// + function + byte count + 10 data bytes, so the whole reply is 9 + 10 = 19 bytes. It has no CRC,
// because TCP framing carries none.
B tcpVersionReply(const std::string& ten) {
    B r{0x00, 0x01, 0x00, 0x00, 0x00, 0x0D, 0x07, 0x04, 0x0A};
    for (char c : ten) r.push_back(static_cast<std::uint8_t>(c));
    return r;
}

class ConnectionRecord : public ::testing::Test {
protected:
    void SetUp() override { axion_ConnectedSystemData.reset(); }
    // The hook is cleared before the reset. A hook installed by a test can capture that test's
    // locals by reference, and those locals are gone once the test ends.
    void TearDown() override {
        axion_SetIdentityResetHook({});
        axion_ConnectedSystemData.reset();
    }
};

TEST_F(ConnectionRecord, ConnectedOnlyWhilePasscodeEnableHoldsAValueAndResetEmptiesEveryKey) {
    EXPECT_EQ(axion_ConnectedSystemData.snapshot(), axion_ConnectionRecord{});
    axion_ConnectedSystemData.setScrewdriverModel("QX-20");
    axion_ConnectedSystemData.setScrewdriverSN("SN123");
    axion_ConnectedSystemData.setControllerVersion("01.00.25\0\0"s);
    EXPECT_FALSE(axion_ConnectedSystemData.connected());
    // The value alone does not make the record connected. Setting the enable, even to 0, does.
    axion_ConnectedSystemData.setGuestPwValue(4321);
    axion_ConnectedSystemData.setGuestPwEnable(0);
    EXPECT_TRUE(axion_ConnectedSystemData.connected());

    const axion_ConnectionRecord r = axion_ConnectedSystemData.snapshot();
    EXPECT_FALSE(r.passcodeOn());
    EXPECT_TRUE(r.passcodeMatches(4321));
    EXPECT_FALSE(r.passcodeMatches(4320));
    EXPECT_FALSE(r.fatC || r.controllerSN || r.stationName);

    // The hook sees the record already emptied; a copy taken before keeps its values.
    std::optional<bool> connectedInHook;
    // The hook reads the global record from inside the reset. It sees the record already emptied,
    // so the test gets false here and not true.
    axion_SetIdentityResetHook([&] { connectedInHook = axion_ConnectedSystemData.connected(); });
    resetConnectedSystemData();
    EXPECT_EQ(connectedInHook, false);
    EXPECT_EQ(axion_ConnectedSystemData.snapshot(), axion_ConnectionRecord{});
    EXPECT_EQ(r.screwdriverModel, "QX-20");
    // A default record has no value, so even 0 does not match.
    EXPECT_FALSE(axion_ConnectionRecord{}.passcodeMatches(0));   // no passcode read: nothing matches
}

TEST_F(ConnectionRecord, ReadersOnOtherThreadsNeverSeeATornKeyOrAHalfReset) {
    const std::string a(200, 'a'), b(300, 'b');
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    // The writer repeats a pattern of three steps: update, update, reset. On odd i it writes model
    // a, enable 1 and SN b. On even i it writes model b, enable 0 and SN a. The serial is set in a
    // separate call, so the reader never pairs it with the model.
    std::thread writer([&] {
        for (int i = 0; !stop; ++i) {
            if (i % 3 == 2) {
                resetConnectedSystemData();
                continue;
            }
            axion_ConnectedSystemData.update([&](axion_ConnectionRecord& r) {
                r.screwdriverModel = i % 2 ? a : b;
                r.guestPwEnable = i % 2;
            });
            axion_ConnectedSystemData.setScrewdriverSN(i % 2 ? b : a);
        }
    });
    for (int n = 0; n < 20000; ++n) {
        const axion_ConnectionRecord r = axion_ConnectedSystemData.snapshot();
        // Any model text other than a full a or a full b means the reader saw a string
        // half-written.
        if (r.screwdriverModel && *r.screwdriverModel != a && *r.screwdriverModel != b) ++bad;
        if (r.screwdriverSN && *r.screwdriverSN != a && *r.screwdriverSN != b) ++bad;
        // update() writes model and enable together.
        if (r.screwdriverModel.has_value() != r.guestPwEnable.has_value()) ++bad;
        // Enable is 1 exactly when the model is a, because both come from the same update call.
        if (r.guestPwEnable && (*r.guestPwEnable == 1) != (r.screwdriverModel == a)) ++bad;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(bad.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// Identity and passcode

TEST(Identity, TextsAreTrimmedAsTheControllerPadsThemAndOtherwiseKeptAsData) {
    struct Case {
        std::string model, serial;   // 8 and 22 bytes
        std::string wantModel, wantSerial;
    };
    // Each case holds an 8-byte model and a 22-byte serial, 30 bytes in all. Trailing spaces,
    // tabs, CR, LF and NULs are trimmed from both fields. Only the serial also loses its leading
    // ones.
    const Case cases[] = {
        {pad("QX-20", 8), pad("SN123", 22), "QX-20", "SN123"},
        {"QX 7   \t", pad("  \0 SN 9 \r\n"s, 22), "QX 7", "SN 9"},
        {pad("Q\0X"s, 8), pad("A\0B"s, 22), "Q\0X"s, "A\0B"s},                       // an inner NUL stays
        {pad("\xC3\xA9QX\xFF", 8), pad("\x80SN\x90", 22), "QX", "SN"},             // above 127 dropped
        {pad("[exit]", 8), pad("$x;{y}", 22), "[exit]", "$x;{y}"},
        {pad("  QX   ", 8), pad("", 22), "  QX", ""},                                  // the model keeps its start
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.model.size(), 8u);
        ASSERT_EQ(c.serial.size(), 22u);
        const axion_ScrewdriverIdentity id = axion_DecodeIdentity(bytes(c.model + c.serial));
        EXPECT_EQ(id.model, c.wantModel);
        EXPECT_EQ(id.serial, c.wantSerial);
    }
    // 29 bytes is one short of the 30-byte identity block, so decoding throws.
    EXPECT_THROW(axion_DecodeIdentity(B(29, 'A')), axion_BlockError);
    EXPECT_TRUE(axion_IsQxScrewdriver("VRD QX70"));
    // The "QX" test is case-sensitive.
    EXPECT_FALSE(axion_IsQxScrewdriver("VRD Qx70"));
    EXPECT_FALSE(axion_IsQxScrewdriver(""));
}

TEST(Identity, PasscodeRegistersAreTwoUnsignedNumbersHighByteFirst) {
    // Each register is read high byte first: 0xFF,0xFE gives 65534 and 0x00,0x01 gives 1.
    const axion_PasscodeSetting p = axion_DecodePasscode(B{0xFF, 0xFE, 0x00, 0x01});
    EXPECT_EQ(p.value, 65534);
    EXPECT_EQ(p.enable, 1);
    // The enable is kept as the raw number (0x0100 = 256), not reduced to 0 or 1. A 3-byte block
    // throws because it is not two whole registers.
    EXPECT_EQ(axion_DecodePasscode(B{0x01, 0x2C, 0x01, 0x00}).enable, 256);
    EXPECT_THROW(axion_DecodePasscode(B{1, 2, 3}), axion_BlockError);
}

// ---------------------------------------------------------------------------------------------
// Firmware version

TEST(FirmwareVersion, OneExchangeOfTheVersionRegistersOnTheSelectedFraming) {
    struct Sent {
        B frame;
        int expected;
    };
    std::vector<Sent> sent;
    // Returns a fake exchange that records each frame with its expected reply length and then
    // answers with the fixed reply. sent is captured by reference so the test can inspect it, and
    // reply is captured by value.
    auto answer = [&](B reply) {
        return [&sent, reply](const B& f, int n) -> std::optional<B> {
            sent.push_back({f, n});
            return reply;
        };
    };

    auto v = axion_getIOfwVersionFromController(interface_USB_SERIAL, answer(rtuVersionReply("01.00.25\0\0"s)));
    ASSERT_EQ(sent.size(), 1u);
    // The request reads 5 input registers starting at 0x02B0 from slave 0x37, which is 10 bytes of
    // version text.
    EXPECT_EQ(sent[0].frame, withCrc({0x37, 0x04, 0x02, 0xB0, 0x00, 0x05}));
    EXPECT_EQ(sent[0].expected, 15);
    EXPECT_EQ(v, "01.00.25\0\0"s);
    EXPECT_EQ(v->size(), 10u);
    EXPECT_TRUE(axion_IsFwVersionCompatible(v));

    sent.clear();
    v = axion_getIOfwVersionFromController(interface_ETHERNET, answer(tcpVersionReply("[exit]0.00")));
    ASSERT_EQ(sent.size(), 1u);
    // The TCP request carries the same PDU, addressed to unit 7, with an MBAP length of 6.
    EXPECT_EQ(sent[0].frame, (B{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x02, 0xB0, 0x00, 0x05}));
    EXPECT_EQ(sent[0].expected, 19);
    EXPECT_EQ(v, "[exit]0.00");

    // Neither interface selected: nothing is sent.
    sent.clear();
    // Interface 0 selects neither framing, so the exchange is never called.
    EXPECT_EQ(axion_getIOfwVersionFromController(0, answer({})), std::nullopt);
    EXPECT_TRUE(sent.empty());
}

TEST(FirmwareVersion, AFailedExchangeOrABadReplyGivesNoVersion) {
    const std::string ten = "01.00.25  ";
    const B good = rtuVersionReply(ten);
    B wrongCrc = good;
    // Index 5 lies inside the data bytes 3..12, so flipping its low bit only breaks the CRC.
    wrongCrc[5] ^= 1;   // a data byte changed: the CRC no longer matches
    B otherSlave = good;
    otherSlave[0] = 0x36;
    // The CRC is computed again so that the slave address is the only fault. The same is done for
    // the function code below.
    otherSlave = withCrc(B(otherSlave.begin(), otherSlave.end() - 2));
    B otherFunction = good;
    otherFunction[1] = 0x03;
    otherFunction = withCrc(B(otherFunction.begin(), otherFunction.end() - 2));
    // The failing replies are: no reply, an empty reply, a reply one byte short, a bad CRC, a
    // wrong slave and a wrong function.
    const std::optional<B> rtuCases[] = {std::nullopt, B{}, B(good.begin(), good.end() - 1), wrongCrc, otherSlave,
                                          otherFunction};
    for (const auto& reply : rtuCases) {
        EXPECT_EQ(axion_FwVersionFromReply(mb_MB_TYPE_RTU, reply), std::nullopt);
        EXPECT_EQ(axion_getIOfwVersionFromController(interface_USB_SERIAL,
                                                     [&](const B&, int) { return reply; }),
                  std::nullopt);
    }
    EXPECT_EQ(axion_FwVersionFromReply(mb_MB_TYPE_RTU, good), ten);
    const B tcp = tcpVersionReply(ten);
    EXPECT_EQ(axion_FwVersionFromReply(mb_MB_TYPE_TCP, tcp), ten);
    // One byte short of the 19-byte TCP reply.
    EXPECT_EQ(axion_FwVersionFromReply(mb_MB_TYPE_TCP, B(tcp.begin(), tcp.end() - 1)), std::nullopt);

    // A link error is not passed on: the caller only learns there is no version.
    EXPECT_EQ(axion_getIOfwVersionFromController(
                  interface_ETHERNET, [](const B&, int) -> std::optional<B> { throw std::runtime_error("timed out"); }),
              std::nullopt);
}

TEST(FirmwareVersion, CompatibleOnlyWithDotZeroZeroDotAndBothErrorTextsAsWritten) {
    EXPECT_FALSE(axion_IsFwVersionCompatible(std::nullopt));
    EXPECT_FALSE(axion_IsFwVersionCompatible("01.01.00  "));
    EXPECT_FALSE(axion_IsFwVersionCompatible("01.00,00.."));
    // ".00." is accepted at index 2, 1 or 0 in these cases, so its position is not fixed. A comma
    // in its place fails.
    EXPECT_TRUE(axion_IsFwVersionCompatible("x.00.     "));
    EXPECT_TRUE(axion_IsFwVersionCompatible(".00.\0\0\0\0\0\0"s));

    EXPECT_EQ(axion_FwVersionErrorText(std::nullopt, "QX 1.0 / FW 01.00.xx"),
              "Failed to get ZEM-QX controller version.\nYou may have a controller version incompatible with this "
              "Axion version:\nQX 1.0 / FW 01.00.xx");
    // The version goes in as data, without the NULs that pad it (an inner NUL is no padding).
    EXPECT_EQ(axion_FwVersionErrorText("[exit]{}\\\0\0"s, "V"),
              "ZEM-QX controller version ([exit]{}\\) is incompatible with this Axion-QX version:\nV"s);
    EXPECT_EQ(axion_FwVersionErrorText("0\0.01.07\0\0\0"s, "V"),
              "ZEM-QX controller version (0\0.01.07) is incompatible with this Axion-QX version:\nV"s);
}

} // namespace
