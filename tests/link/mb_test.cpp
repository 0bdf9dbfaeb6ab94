/*
 * Tests the Modbus frame helper on its own: the CRC-16 routines and their table, building request
 * PDUs and their RTU and TCP frames, the reply sizes it predicts, and how it judges and unpacks
 * replies. The frame cases and reply cases are parameterised tables, and each row is named by its
 * own `name` through `PrintTo` and the name generator. Each `mb_MbClass` keeps only the last
 * request it built: `preparePdu` fills `pduBuf`, and `prepareAdu` wraps that PDU into `aduBuf`, so
 * the PDU must be built first. Reply checks are static, so they need no builder.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "link/mb.hpp"

namespace {

using B = mb_Bytes;

TEST(MbCrc, CheckValuesAndTable) {
    // With no bytes the CRC keeps its starting value 0xFFFF, and "123456789" gives the usual
    // CRC-16/Modbus check value. A string view and a byte vector must give the same result.
    EXPECT_EQ(mb_MbClass::Crc16(std::string_view(""), 0), 0xFFFFu);
    EXPECT_EQ(mb_MbClass::Crc16(std::string_view("123456789"), 9), 0x4B37u);
    const B digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(mb_MbClass::Crc16(digits, 9), 0x4B37u);
    // Only the leading items count.
    EXPECT_EQ(mb_MbClass::Crc16(std::string_view("123456789xyz"), 9), 0x4B37u);
    // The one-byte form takes either a one-character view or the byte itself ('A' is 65). Views of
    // any other length throw.
    EXPECT_EQ(mb_MbClass::calcByteCrc(std::string_view("A"), 0xFFFF), mb_MbClass::calcByteCrc(65, 0xFFFF));
    EXPECT_EQ(mb_RtuCrcTable[1], 0xC0C1);
    EXPECT_EQ(mb_RtuCrcTable[128], 0xA001);
    EXPECT_EQ(mb_RtuCrcTable[255], 0x4040);

    EXPECT_THROW(mb_MbClass::calcByteCrc(std::string_view("AB"), 0xFFFF), std::invalid_argument);
    EXPECT_THROW(mb_MbClass::calcByteCrc(std::string_view(""), 0xFFFF), std::invalid_argument);
    // Asking for more bytes than the view holds (3 of "12") throws instead of reading past its
    // end.
    EXPECT_THROW(mb_MbClass::Crc16(std::string_view("12"), 3), std::out_of_range);
}

// One frame row: the request's arguments, the bytes expected for its PDU and for its frames to
// slave 55, and the reply sizes `getResponseExpectedBytes` must predict.
struct FrameCase {
    const char* name;
    int fc, addr, n;
    std::optional<B> data;
    B pdu, rtu, tcp;  // rtu empty: not checked
    int rtuReply, tcpReply;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class MbFrames : public ::testing::TestWithParam<FrameCase> {};

// The RTU frame is built before the TCP one from the same PDU, so this row also checks that a
// second `prepareAdu` rebuilds from `pduBuf` instead of adding to the last frame.
TEST_P(MbFrames, BuildsByteForByte) {
    const FrameCase& c = GetParam();
    mb_MbClass mb;
    std::optional<std::span<const std::uint8_t>> data;
    if (c.data) data = std::span<const std::uint8_t>(*c.data);
    mb.preparePdu(c.fc, c.addr, c.n, data);
    EXPECT_EQ(mb.pduBuf, c.pdu);
    if (!c.rtu.empty()) {
        mb.prepareAdu(mb_MB_TYPE_RTU, 55);
        EXPECT_EQ(mb.aduBuf, c.rtu);
    }
    mb.prepareAdu(mb_MB_TYPE_TCP, 55);
    EXPECT_EQ(mb.aduBuf, c.tcp);
    EXPECT_EQ(mb_MbClass::getResponseExpectedBytes(mb_MB_TYPE_RTU, c.fc, c.n), c.rtuReply);
    EXPECT_EQ(mb_MbClass::getResponseExpectedBytes(mb_MB_TYPE_TCP, c.fc, c.n), c.tcpReply);
}

// In read5InputRegs, 688 is 0x02B0 and slave 55 is 0x37. The RTU reply is 1 address + 1 function +
// 1 count + 10 data + 2 CRC = 15 bytes. The TCP reply is 7 header + 1 + 1 + 10 = 19 bytes. The TCP
// header carries transaction 1, protocol 0, length 6 (the unit and the 5-byte PDU) and unit 0x07.
// Write replies echo the start address and quantity: 8 bytes on RTU, 12 on TCP. In
// addressAndQuantityKeepLow16Bits only the low 16 bits go on the wire, while the predicted sizes
// still use the full quantity.
INSTANTIATE_TEST_SUITE_P(
    Table, MbFrames,
    ::testing::Values(
        FrameCase{"read5InputRegs", mb_RD_IN, 688, 5, std::nullopt,
                  {0x04, 0x02, 0xB0, 0x00, 0x05},
                  {0x37, 0x04, 0x02, 0xB0, 0x00, 0x05, 0x35, 0xC0},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x02, 0xB0, 0x00, 0x05}, 15, 19},
        FrameCase{"readWithDataIgnored", mb_RD_IN, 688, 5, B{0xAA, 0xBB},
                  {0x04, 0x02, 0xB0, 0x00, 0x05},
                  {0x37, 0x04, 0x02, 0xB0, 0x00, 0x05, 0x35, 0xC0},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x02, 0xB0, 0x00, 0x05}, 15, 19},
        FrameCase{"write2Registers", mb_WR_MULTI, 0, 2, B{0x00, 0x0A, 0x01, 0x02},
                  {0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02},
                  {0x37, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x0A, 0x01, 0x02, 0xB2, 0x74},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x0B, 0x07, 0x10, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00,
                   0x0A, 0x01, 0x02},
                  8, 12},
        FrameCase{"write3Coils", mb_WR_MULTI_COILS, 32, 3, B{0x02},
                  {0x0F, 0x00, 0x20, 0x00, 0x03, 0x01, 0x02},
                  {0x37, 0x0F, 0x00, 0x20, 0x00, 0x03, 0x01, 0x02, 0x0C, 0x6F},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x07, 0x0F, 0x00, 0x20, 0x00, 0x03, 0x01, 0x02},
                  8, 12},
        FrameCase{"writeSingleRegister", mb_WR_SINGLE, 100, 99, B{0x01, 0x02},
                  {0x06, 0x00, 0x64, 0x01, 0x02},
                  {0x37, 0x06, 0x00, 0x64, 0x01, 0x02, 0x4D, 0xD2},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x06, 0x00, 0x64, 0x01, 0x02}, 8, 12},
        FrameCase{"unsupportedFunction5", 5, 100, 1, std::nullopt, {0x05, 0x00, 0x64}, {},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x07, 0x05, 0x00, 0x64}, 3, 7},
        FrameCase{"read8DiscreteInputs", mb_RD_DISC_IN, 0, 8, std::nullopt,
                  {0x02, 0x00, 0x00, 0x00, 0x08}, {},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x02, 0x00, 0x00, 0x00, 0x08}, 6, 10},
        FrameCase{"read10Coils", mb_RD_COILS, 0, 10, std::nullopt,
                  {0x01, 0x00, 0x00, 0x00, 0x0A}, {},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x01, 0x00, 0x00, 0x00, 0x0A}, 7, 11},
        FrameCase{"readResultRecord", mb_RD_IN, 0, 125, std::nullopt,
                  {0x04, 0x00, 0x00, 0x00, 0x7D}, {},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x00, 0x00, 0x00, 0x7D}, 255, 259},
        FrameCase{"addressAndQuantityKeepLow16Bits", mb_RD_HD, 0x11C3D, 0x10001, std::nullopt,
                  {0x03, 0x1C, 0x3D, 0x00, 0x01}, {},
                  {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x03, 0x1C, 0x3D, 0x00, 0x01},
                  5 + 2 * 0x10001, 9 + 2 * 0x10001}),
    [](const auto& info) { return std::string(info.param.name); });

// Coil writes pack 8 coils to a byte: 8 coils need 1 byte and 9 need 2. The PDU is then function,
// address, quantity, count and 2 data bytes, 8 in all.
TEST(MbFrames, CoilByteCount) {
    mb_MbClass mb;
    const B one{0xFF}, two{0xFF, 0x01};
    mb.preparePdu(mb_WR_MULTI_COILS, 0, 8, one);
    EXPECT_EQ(mb.pduBuf[5], 1);
    mb.preparePdu(mb_WR_MULTI_COILS, 0, 9, two);
    EXPECT_EQ(mb.pduBuf[5], 2);
    EXPECT_EQ(mb.pduBuf.size(), 8u);
}

// A new builder starts with both buffers empty. Each build replaces the last request, and 7245 is
// 0x1C4D.
TEST(MbFrames, EachBuildReplacesTheLastRequest) {
    mb_MbClass mb;
    EXPECT_TRUE(mb.pduBuf.empty());
    EXPECT_TRUE(mb.aduBuf.empty());
    const B data{0, 1, 0, 2};
    mb.preparePdu(mb_WR_MULTI, 7, 2, data);
    mb.prepareAdu(mb_MB_TYPE_RTU, 55);
    mb.preparePdu(mb_RD_HD, 7245, 1);
    EXPECT_EQ(mb.pduBuf, (B{0x03, 0x1C, 0x4D, 0x00, 0x01}));
    mb.prepareAdu(mb_MB_TYPE_TCP);
    EXPECT_EQ(mb.aduBuf.size(), 12u);
    // RTU without a slave address builds nothing.
    mb.prepareAdu(mb_MB_TYPE_RTU);
    EXPECT_TRUE(mb.aduBuf.empty());
}

// Writing 123 registers takes 246 data bytes, so the PDU is 1 + 2 + 2 + 1 + 246 = 252 bytes. 124
// registers would make it 254, and that is refused.
TEST(MbFrames, RequestsThatCannotBeFramedAreRefused) {
    mb_MbClass mb;
    const B regs123(246, 0x11), regs124(248, 0x11), regs128(256, 0x11);
    mb.preparePdu(mb_WR_MULTI, 0, 123, regs123);
    mb.prepareAdu(mb_MB_TYPE_TCP);
    // The TCP length counts the unit identifier and the PDU: 1 + 6 + 246.
    EXPECT_EQ(mb.aduBuf[4], 0x00);
    EXPECT_EQ(mb.aduBuf[5], 253);
    EXPECT_EQ(mb.aduBuf.size(), 6u + 253u);
    mb.prepareAdu(mb_MB_TYPE_RTU, 55);
    EXPECT_EQ(mb.aduBuf.size(), 1u + 252u + 2u);

    // A refused request throws before `pduBuf` is touched, so the last good request can still be
    // framed.
    const B before = mb.pduBuf;
    EXPECT_THROW(mb.preparePdu(mb_WR_MULTI, 0, 124, regs124), mb_FrameError);
    EXPECT_THROW(mb.preparePdu(mb_WR_MULTI, 0, 128, regs128), mb_FrameError);
    EXPECT_EQ(mb.pduBuf, before);  // a refused request leaves the last one in place

    // 1968 coils fill (1968 + 7) / 8 = 246 bytes, the same 252-byte PDU as 123 registers. One more
    // coil needs 247 bytes and is refused.
    const B coils1968(246, 0xFF), coils1969(247, 0xFF);
    mb.preparePdu(mb_WR_MULTI_COILS, 0, 1968, coils1968);
    EXPECT_EQ(mb.pduBuf[5], 246);
    mb.prepareAdu(mb_MB_TYPE_TCP);
    EXPECT_EQ(mb.aduBuf[5], 253);
    EXPECT_THROW(mb.preparePdu(mb_WR_MULTI_COILS, 0, 1969, coils1969), mb_FrameError);

    const B oneByte{0x01};
    // A single-register write needs exactly two data bytes. An RTU slave address must fit in one
    // byte, so 256 and -1 throw.
    EXPECT_THROW(mb.preparePdu(mb_WR_SINGLE, 0, 1, oneByte), mb_FrameError);
    mb.preparePdu(mb_RD_HD, 0, 1);
    EXPECT_THROW(mb.prepareAdu(mb_MB_TYPE_RTU, 256), mb_FrameError);
    EXPECT_THROW(mb.prepareAdu(mb_MB_TYPE_RTU, -1), mb_FrameError);
}

// The reply to reading 5 input registers from 688 on RTU, slave 55.
const B kRtuReply{0x37, 0x04, 0x0A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03,
                  0x00, 0x04, 0x00, 0x05, 0x72, 0xD9};
// The same reply on TCP: transaction 1, length 0x0D (13 = unit + function + count + 10 data), unit
// 7.
const B kTcpReply{0x00, 0x01, 0x00, 0x00, 0x00, 0x0D, 0x07, 0x04, 0x0A, 0x00,
                  0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05};

// `check` and `checkMb` are the results each row expects from the two judges.
struct ReplyCase {
    const char* name;
    int mbType;
    std::optional<B> reply;
    bool check;     // CheckResponse
    bool checkMb;   // checkMbResponse with byte count 10
};

// The three helpers below build broken replies. `edited` sets one byte, `swappedCrc` exchanges the
// two CRC bytes, and `stripped` drops them.
B edited(B b, std::size_t at, std::uint8_t v) {
    b[at] = v;
    return b;
}

B swappedCrc(B b) {
    std::swap(b[b.size() - 1], b[b.size() - 2]);
    return b;
}

B stripped(const B& b) { return B(b.begin(), b.end() - 2); }

// Recomputes the CRC after an edit, so a row fails on the changed field and not on a bad checksum.
B rtuWithCrc(B b) {
    const unsigned c = mb_MbClass::Crc16(b, b.size());
    b.push_back(static_cast<std::uint8_t>(c & 0xFF));
    b.push_back(static_cast<std::uint8_t>(c >> 8));
    return b;
}

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class MbReplies : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(MbReplies, AreJudged) {
    const ReplyCase& c = GetParam();
    // `expected` is 15 on RTU and 19 on TCP. Only `checkMbResponse` is given the byte count 10,
    // which is why the rows changing the count pass `CheckResponse` but fail it.
    const int expected = mb_MbClass::getResponseExpectedBytes(c.mbType, mb_RD_IN, 5);
    EXPECT_EQ(mb_MbClass::CheckResponse(c.mbType, mb_RD_IN, 5, expected, 55, c.reply), c.check);
    EXPECT_EQ(mb_MbClass::checkMbResponse(c.mbType, 55, mb_RD_IN, 10, expected, c.reply), c.checkMb);
}

// On TCP the unit identifier and the length field are not compared (tcpAnyUnitAndLengthField
// passes both judges). The transaction, protocol and function are compared. Exception replies fail
// both judges on both sides, and so do short, empty and missing replies.
INSTANTIATE_TEST_SUITE_P(
    Table, MbReplies,
    ::testing::Values(
        ReplyCase{"rtuGood", mb_MB_TYPE_RTU, kRtuReply, true, true},
        ReplyCase{"rtuCrcSwapped", mb_MB_TYPE_RTU, swappedCrc(kRtuReply), false, false},
        ReplyCase{"rtuOtherSlave", mb_MB_TYPE_RTU, rtuWithCrc(edited(stripped(kRtuReply), 0, 0x38)), false, false},
        ReplyCase{"rtuOtherFunction",
                  mb_MB_TYPE_RTU, rtuWithCrc(edited(stripped(kRtuReply), 1, 0x03)), false,
                  false},
        ReplyCase{"rtuOtherByteCount",
                  mb_MB_TYPE_RTU, rtuWithCrc(edited(stripped(kRtuReply), 2, 0x09)), true,
                  false},
        ReplyCase{"rtuShort", mb_MB_TYPE_RTU, B(kRtuReply.begin(), kRtuReply.end() - 1), false, false},
        ReplyCase{"rtuLong", mb_MB_TYPE_RTU,
                  rtuWithCrc(B{0x37, 0x04, 0x0B, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0}), false, false},
        ReplyCase{"rtuEmpty", mb_MB_TYPE_RTU, B{}, false, false},
        ReplyCase{"rtuNone", mb_MB_TYPE_RTU, std::nullopt, false, false},
        ReplyCase{"rtuException", mb_MB_TYPE_RTU, rtuWithCrc(B{0x37, 0x84, 0x02}), false, false},
        ReplyCase{"tcpGood", mb_MB_TYPE_TCP, kTcpReply, true, true},
        ReplyCase{"tcpAnyUnitAndLengthField", mb_MB_TYPE_TCP, edited(edited(kTcpReply, 6, 0x09), 5, 0x00), true,
                  true},
        ReplyCase{"tcpOtherTransaction", mb_MB_TYPE_TCP, edited(kTcpReply, 1, 0x02), false, false},
        ReplyCase{"tcpOtherTransactionHighByte", mb_MB_TYPE_TCP, edited(kTcpReply, 0, 0x01), false, false},
        ReplyCase{"tcpOtherProtocol", mb_MB_TYPE_TCP, edited(kTcpReply, 3, 0x01), false, false},
        ReplyCase{"tcpOtherFunction", mb_MB_TYPE_TCP, edited(kTcpReply, 7, 0x03), false, false},
        ReplyCase{"tcpOtherByteCount", mb_MB_TYPE_TCP, edited(kTcpReply, 8, 0x09), true, false},
        ReplyCase{"tcpException", mb_MB_TYPE_TCP, B{0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x07, 0x84, 0x02}, false,
                  false},
        ReplyCase{"tcpShort", mb_MB_TYPE_TCP, B(kTcpReply.begin(), kTcpReply.end() - 1), false, false},
        ReplyCase{"tcpEmpty", mb_MB_TYPE_TCP, B{}, false, false},
        ReplyCase{"tcpNone", mb_MB_TYPE_TCP, std::nullopt, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The builder stamps the transaction identifier it is given, and a TCP reply is judged against
// the identifier its request carried: the reply of another transaction is not taken.
TEST(MbReplies, ATcpReplyMustCarryItsRequestsTransaction) {
    // Here the builder is given the transaction 0xA1B2 instead of the 1 seen in the frame table.
    // The header starts with those two bytes, high byte first.
    mb_MbClass mb;
    mb.transactionId = 0xA1B2;
    mb.preparePdu(mb_RD_IN, 688, 5);
    mb.prepareAdu(mb_MB_TYPE_TCP);
    EXPECT_EQ(B(mb.aduBuf.begin(), mb.aduBuf.begin() + 2), (B{0xA1, 0xB2}));
    const B ours = edited(edited(kTcpReply, 0, 0xA1), 1, 0xB2);
    const int expected = mb_MbClass::getResponseExpectedBytes(mb_MB_TYPE_TCP, mb_RD_IN, 5);
    EXPECT_TRUE(mb_MbClass::CheckResponse(mb_MB_TYPE_TCP, mb_RD_IN, 5, expected, 55, ours, 0xA1B2));
    EXPECT_TRUE(mb_MbClass::checkMbResponse(mb_MB_TYPE_TCP, 55, mb_RD_IN, 10, expected, ours, 0xA1B2));
    EXPECT_FALSE(mb_MbClass::CheckResponse(mb_MB_TYPE_TCP, mb_RD_IN, 5, expected, 55, kTcpReply, 0xA1B2));
    EXPECT_FALSE(mb_MbClass::checkMbResponse(mb_MB_TYPE_TCP, 55, mb_RD_IN, 10, expected, kTcpReply, 0xA1B2));
    // Without the identifier argument, a reply carrying transaction 0xA1B2 is refused, while the
    // table's reply with transaction 1 passes.
    EXPECT_FALSE(mb_MbClass::CheckResponse(mb_MB_TYPE_TCP, mb_RD_IN, 5, expected, 55, ours));
}

// The data are the bytes after the byte count, with the RTU CRC left off: the same 10 bytes from
// both frames. A reply cut before its byte count, or an empty one, gives no data.
TEST(MbReplies, DataOfAGoodReply) {
    const B data{0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05};
    EXPECT_EQ(mb_MbClass::responseData(mb_MB_TYPE_RTU, kRtuReply), data);
    EXPECT_EQ(mb_MbClass::responseData(mb_MB_TYPE_TCP, kTcpReply), data);
    EXPECT_TRUE(mb_MbClass::responseData(mb_MB_TYPE_RTU, B{0x37, 0x04}).empty());
    EXPECT_TRUE(mb_MbClass::responseData(mb_MB_TYPE_TCP, B{}).empty());
}

// Without a slave address an RTU reply is refused, even the good 15-byte one.
TEST(MbReplies, RtuCheckNeedsTheSlaveAddress) {
    EXPECT_FALSE(mb_MbClass::CheckResponse(mb_MB_TYPE_RTU, mb_RD_IN, 5, 15, std::nullopt, kRtuReply));
}

} // namespace
