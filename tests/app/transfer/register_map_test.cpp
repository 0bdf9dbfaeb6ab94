// The register map: request frames byte for byte, the settings block's three writes and its
// decoding, and the 64-byte sequence block both ways.
#include "app/transfer/axion_register_map.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using axion::Value;
using B = std::vector<std::uint8_t>;

namespace {

// CRC-16/MODBUS bit by bit, apart from the table the frame builder uses.
B withCrc(B frame) {
    // Initial value 0xFFFF with the reflected polynomial 0xA001, one bit per step. The low byte is
    // appended first, so the identity frame written out in full below ends 0x25, 0x80.
    unsigned crc = 0xFFFF;
    for (std::uint8_t b : frame) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    frame.push_back(crc & 0xFF);
    frame.push_back(crc >> 8);
    return frame;
}

B tcpFrame(const B& pdu) {
    // The MBAP length counts the unit id plus the PDU. A program write's 202-byte PDU gives 203,
    // which still fits the single byte.
    const auto len = static_cast<std::uint8_t>(pdu.size() + 1);
    B f;
    f.reserve(7 + pdu.size());   // grown before the insert: GCC 12 -O3 misreads it (-Warray-bounds) otherwise
    // Transaction id 1, protocol 0 and unit 0x07. The transaction id stays 1 even when one mb
    // builds several frames in a row, as the settings test does.
    f.assign({0x00, 0x01, 0x00, 0x00, 0x00, len, 0x07});
    f.insert(f.end(), pdu.begin(), pdu.end());
    return f;
}

B cat(B a, const B& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The settings record's list: header 8, everything at 0 but the program number 1.
std::vector<Value> settingsList() {
    std::vector<Value> s(21, Value(0));
    s[0] = 8;
    s[13] = 1;
    s[14] = 1;
    s[15] = "VORTEL WORKSTATION";
    s[17] = 1;
    return s;
}

// rtuReply and tcpReply are whole reply lengths. An identity read of 15 registers gives 1 + 1 + 1
// + 30 + 2 CRC = 35 bytes on RTU, and 7 MBAP + 1 + 1 + 30 = 39 on TCP.
struct ReadCase {
    const char* name;
    axion_Request req;
    B pdu;
    int rtuReply, tcpReply;
};

TEST(RegisterMap, ReadRequestsAreByteExactOnBothFramings) {
    // Each PDU is a function code (0x04 input, 0x03 holding), then the start address and the
    // quantity, both high byte first. Program 2 starts at 0x71 = 113, program 64 at 0x1BCF = 7119,
    // and every program read asks for 0x62 = 98 registers.
    const ReadCase cases[] = {
        {"identity", axion_IdentityRead(), {0x04, 0x00, 0x7D, 0x00, 0x0F}, 35, 39},
        {"firmware version", axion_FwVersionRead(), {0x04, 0x02, 0xB0, 0x00, 0x05}, 15, 19},
        {"passcode", axion_PasscodeRead(), {0x03, 0x1C, 0x43, 0x00, 0x02}, 9, 13},
        {"settings", axion_SettingsRead(), {0x03, 0x1C, 0x40, 0x00, 0x10}, 37, 41},
        {"program 1", axion_ProgramRead(0), {0x03, 0x00, 0x00, 0x00, 0x62}, 201, 205},
        {"program 2", axion_ProgramRead(1), {0x03, 0x00, 0x71, 0x00, 0x62}, 201, 205},
        {"program 64", axion_ProgramRead(63), {0x03, 0x1B, 0xCF, 0x00, 0x62}, 201, 205},
        {"sequence C", axion_SequenceRead(2), {0x03, 0x1C, 0xCE, 0x00, 0x20}, 69, 73},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        mb_MbClass mb;
        // RTU frames carry slave address 0x37 and a CRC; TCP frames carry the MBAP header and no
        // CRC.
        EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_RTU, c.req), withCrc(cat({0x37}, c.pdu)));
        EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_TCP, c.req), tcpFrame(c.pdu));
        EXPECT_EQ(axion_ExpectedReplyBytes(mb_MB_TYPE_RTU, c.req), c.rtuReply);
        EXPECT_EQ(axion_ExpectedReplyBytes(mb_MB_TYPE_TCP, c.req), c.tcpReply);
    }
    // The anchor, written out in full.
    mb_MbClass mb;
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_RTU, axion_IdentityRead()),
              (B{0x37, 0x04, 0x00, 0x7D, 0x00, 0x0F, 0x25, 0x80}));
}

TEST(RegisterMap, ProgramWritesCarryTheWholeBlockAt113i) {
    // Byte i holds i, so any shift or reordering of the block shows in the frame.
    B block(196);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
    const struct {
        int index;
        B head;
    } cases[] = {{0, {0x10, 0x00, 0x00, 0x00, 0x62, 0xC4}},
                 {1, {0x10, 0x00, 0x71, 0x00, 0x62, 0xC4}},
                 {63, {0x10, 0x1B, 0xCF, 0x00, 0x62, 0xC4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        const axion_Request w = axion_ProgramWrite(c.index, block);
        mb_MbClass mb;
        EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_RTU, w), withCrc(cat(cat({0x37}, c.head), block)));
        EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_TCP, w), tcpFrame(cat(c.head, block)));
        // A write reply echoes the address and quantity: 1 + 1 + 2 + 2 + 2 CRC = 8 bytes on RTU,
        // and 7 + 1 + 4 = 12 on TCP.
        EXPECT_EQ(axion_ExpectedReplyBytes(mb_MB_TYPE_RTU, w), 8);
        EXPECT_EQ(axion_ExpectedReplyBytes(mb_MB_TYPE_TCP, w), 12);
    }
}

TEST(RegisterMap, BlocksStartAtTheirStridesAndStayInsideTheirAreas) {
    // Programs start every 113 registers and sequences every 48: 63 * 113 = 7119 and 7278 + 2 * 48
    // = 7374.
    EXPECT_EQ(axion_ProgramBlockStart(0), 0);
    EXPECT_EQ(axion_ProgramBlockStart(1), 113);
    EXPECT_EQ(axion_ProgramBlockStart(63), 7119);
    EXPECT_LT(axion_ProgramBlockStart(63) + axion_PROGRAM_BLOCK_REGS, 7218);  // never reaches 7217
    EXPECT_EQ(axion_SequenceBlockStart(0), 7278);
    EXPECT_EQ(axion_SequenceBlockStart(2), 7374);
    EXPECT_EQ(axion_SequenceBlockStart(7), 7614);
    // Indices outside 0 to 63 for programs and 0 to 7 for sequences throw. A block of 194 bytes
    // instead of 196 is refused before any frame is built.
    EXPECT_THROW(axion_ProgramBlockStart(64), std::out_of_range);
    EXPECT_THROW(axion_ProgramBlockStart(-1), std::out_of_range);
    EXPECT_THROW(axion_SequenceBlockStart(8), std::out_of_range);
    EXPECT_THROW(axion_ProgramWrite(0, B(194, 0)), std::invalid_argument);
}

TEST(RegisterMap, ReplyCheckUsesTheByteCountOnlyWhereTheRequestAsksForIt) {
    const B goodIdentity = withCrc(cat({0x37, 0x04, 30}, B(30, 'A')));
    EXPECT_TRUE(axion_CheckReply(mb_MB_TYPE_RTU, axion_IdentityRead(), goodIdentity));
    // The same 30 data bytes with a valid CRC fail when the count byte says 29.
    B wrongCount = withCrc(cat({0x37, 0x04, 29}, B(30, 'A')));
    EXPECT_FALSE(axion_CheckReply(mb_MB_TYPE_RTU, axion_IdentityRead(), wrongCount));
    // A write is judged without a byte count: the echo of address and quantity is not one.
    const axion_Request w = axion_SequenceWrite(0, B(64, 0));
    // The echo of start 0x1C6E (7278) and quantity 32 passes. Slave 0x36 fails, and so does no
    // reply at all.
    EXPECT_TRUE(axion_CheckReply(mb_MB_TYPE_RTU, w, withCrc({0x37, 0x10, 0x1C, 0x6E, 0x00, 0x20})));
    EXPECT_FALSE(axion_CheckReply(mb_MB_TYPE_RTU, w, withCrc({0x36, 0x10, 0x1C, 0x6E, 0x00, 0x20})));
    EXPECT_FALSE(axion_CheckReply(mb_MB_TYPE_RTU, w, std::nullopt));
    // Only the 30 data bytes remain, without address, function code, count or CRC.
    EXPECT_EQ(axion_ReplyData(mb_MB_TYPE_RTU, goodIdentity), B(30, 'A'));
}

// ---------------------------------------------------------------------------------------------
// Settings block

TEST(SettingsBlock, ThreeWritesInOrderWithTheScrewModeChoosingTheSecond) {
    std::vector<Value> s = settingsList();
    s[1] = 2;      // German
    s[3] = 1234;   // passcode
    s[4] = 1;
    s[17] = 12;    // Nr Program
    s[18] = 2;     // lbf.in
    s[20] = 1;     // Switch
    auto w = axion_SettingsBlockWrites(s);
    mb_MbClass mb;
    // The first write puts unit 2, screw mode 0 and reverse 1 into the three registers from 0x1C4D
    // (7245).
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_TCP, w[0]),
              tcpFrame({0x10, 0x1C, 0x4D, 0x00, 0x03, 0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01}));
    // In screw mode Switch the second write puts Nr Program 12 into 0x1C4C (7244).
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_TCP, w[1]), tcpFrame({0x10, 0x1C, 0x4C, 0x00, 0x01, 0x02, 0x00, 0x0C}));
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_RTU, w[1]),
              withCrc({0x37, 0x10, 0x1C, 0x4C, 0x00, 0x01, 0x02, 0x00, 0x0C}));
    // Ten registers from 7233: language 2, the next register 0, passcode 1234 (0x04D2), enable 1,
    // then zeros through 7242.
    const B third{0x00, 0x02, 0x00, 0x00, 0x04, 0xD2, 0x00, 0x01, 0x00, 0x00,
                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_TCP, w[2]), tcpFrame(cat({0x10, 0x1C, 0x41, 0x00, 0x0A, 0x14}, third)));
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_RTU, w[2]), withCrc(cat({0x37, 0x10, 0x1C, 0x41, 0x00, 0x0A, 0x14}, third)));

    // Screw mode Sequence with Nr Sequence "B": register 7243 receives 2.
    s[19] = 1;
    s[16] = 1;
    w = axion_SettingsBlockWrites(s);
    // In Sequence mode the second write moves to Nr Sequence at 7243, and element 1 ("B") goes out
    // one-based.
    EXPECT_EQ(w[1].startAddr, 7243);
    EXPECT_EQ(w[1].data, (B{0x00, 0x02}));
    EXPECT_EQ(w[0].data, (B{0x00, 0x02, 0x00, 0x01, 0x00, 0x01}));
}

TEST(SettingsBlock, AValueThatDoesNotFitIsRefusedByNameAndThePasscodeNeverShows) {
    struct Case {
        int element;
        Value v;
        const char* field;
    };
    // A passcode must be a whole number from 0 to 65535. The other cases are a negative language,
    // text for Nr Program, and a unit that is fractional or one past a register.
    const Case cases[] = {
        {3, 70000, "Passcode"}, {3, -5, "Passcode"}, {3, "98765x", "Passcode"},
        {1, -1, "Language"},    {17, "abc", "Nr Program"}, {18, 1.5, "Unit"},
        {18, 65536, "Unit"},
    };
    for (const Case& c : cases) {
        std::vector<Value> s = settingsList();
        s[c.element] = c.v;
        SCOPED_TRACE(c.v.str());
        try {
            axion_SettingsBlockWrites(s);
            ADD_FAILURE() << "not refused";
        } catch (const axion_BlockError& e) {
            EXPECT_EQ(e.field, c.field);
            // A refused passcode's message must not contain the value, so "70000" is never shown.
            if (c.element == 3) {
                EXPECT_EQ(std::string(e.what()).find(c.v.str()), std::string::npos) << e.what();
            }
        }
    }
    // Nr Sequence 65535 + 1 does not fit either, but only when it is sent.
    std::vector<Value> s = settingsList();
    // Nr Sequence 65535 is only sent in Sequence mode, as 65536. In Switch mode the second write
    // carries Nr Program instead, and nothing is refused.
    s[16] = 65535;
    EXPECT_NO_THROW(axion_SettingsBlockWrites(s));
    s[19] = 1;
    EXPECT_THROW(axion_SettingsBlockWrites(s), axion_BlockError);
}

// Like a register-to-byte list, but from ints; the casts keep the low 16 bits of each.
B settingsBytes(const std::vector<int>& regs) {
    B b;
    for (int r : regs) {
        b.push_back(static_cast<std::uint8_t>(r >> 8));
        b.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return b;
}

TEST(SettingsBlock, DecodeFillsTheFifteenSettingsAndKeepsTheToolsOwn) {
    //                      hdr lang tm  pw    en cmd prg seq rst bc zock nrSeq nrPrg unit screw rev
    const B data = settingsBytes({9, 5, 7, 4660, 1, 2, 3, 3, 3, 5, 2, 8, 64, 3, 1, 1});
    axion_StagedConfig cfg;
    cfg.settings = settingsList();
    cfg.settings[11] = 1;
    cfg.settings[15] = "STATION 7";
    axion_DecodeSettingsBlock(data, cfg);
    // Element 2 keeps its 0 though its register holds 7, and elements 11 to 15 keep what they
    // held. Nr Sequence 8 becomes element 7, and Nr Program and the unit are taken as read.
    const std::vector<Value> want{9, 5, 0, 4660, 1, 2, 3, 3, 3, 5, 2, 1, 0, 1, 1, "STATION 7", 7, 64, 3, 1, 1};
    EXPECT_EQ(cfg.settings, want);
    EXPECT_EQ(cfg.torqueUnitInd, 3);

    // Nr Sequence: 0 and 1 are both "A".
    for (auto [reg, elem] : {std::pair{0, 0}, {1, 0}, {8, 7}}) {
        std::vector<Value> s = settingsList();
        // The decode into the list alone goes through the same mapping. Registers 0 and 1 both
        // give element 0, and 8 gives 7.
        axion_DecodeSettingsBlock(settingsBytes({8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, reg, 1, 0, 0, 0}), s);
        EXPECT_EQ(s[16], Value(elem)) << reg;
    }
}

TEST(SettingsBlock, DecodeRefusesAPositionOutsideItsOptionsAndChangesNothing) {
    struct Case {
        int reg;    // 0 = 7233
        int value;
        const char* field;
    };
    const Case cases[] = {{0, 6, "Language"},   {3, 2, "Passcode Enable"}, {8, 6, "Barcode Mode"},
                          {9, 3, "ZOCK88/RLX880"}, {10, 9, "Nr Sequence"}, {12, 4, "Unit"},
                          {13, 2, "Screw Mode"}, {14, 65535, "Reverse Mode"}};
    for (const Case& c : cases) {
        // regs[0] is the header at 7232, so case reg 0 lands on 7233. regs[12] keeps Nr Program at
        // 1, so the only bad position is the case's.
        std::vector<int> regs(16, 0);
        regs[12] = 1;
        regs[1 + c.reg] = c.value;
        std::vector<Value> s = settingsList();
        const std::vector<Value> before = s;
        try {
            axion_DecodeSettingsBlock(settingsBytes(regs), s);
            ADD_FAILURE() << c.field << " not refused";
        } catch (const axion_BlockError& e) {
            EXPECT_EQ(e.field, c.field);
        }
        // A refused block leaves the list exactly as it was, not half filled.
        EXPECT_EQ(s, before);
    }
    std::vector<Value> s = settingsList();
    // 30 bytes is one register short of 16.
    EXPECT_THROW(axion_DecodeSettingsBlock(B(30, 0), s), axion_BlockError);
}

// ---------------------------------------------------------------------------------------------
// Sequence block

TEST(SequenceBlock, DefaultSequenceAIsWrittenByteExact) {
    // A sequence block is 16 bar-code bytes, 16 step programs, 16 transitions and 16 times in
    // tenths. In the default sequence only step 1 is in use, with program 1.
    const seqs_SequenceValues a;
    B data(16, 0);                       // no barcode
    B programs(16, 0);
    programs[0] = 1;                     // step 1 in use with program 1
    data = cat(data, programs);
    data = cat(data, B(16, 0));          // every transition "Time"
    data = cat(data, B(16, 3));          // 0.3 s
    ASSERT_EQ(seqs_SequenceBlock(a, 0), data);
    mb_MbClass mb;
    const axion_Request w = axion_SequenceWrite(0, seqs_SequenceBlock(a, 0));
    // Written at 0x1C6E (7278): 0x20 registers, 0x40 bytes.
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_TCP, w), tcpFrame(cat({0x10, 0x1C, 0x6E, 0x00, 0x20, 0x40}, data)));
    EXPECT_EQ(axion_BuildFrame(mb, mb_MB_TYPE_RTU, w), withCrc(cat({0x37, 0x10, 0x1C, 0x6E, 0x00, 0x20, 0x40}, data)));
}

TEST(SequenceBlock, BarcodeStepsAndTimesFollowTheirRules) {
    seqs_SequenceValues s;
    s.seqBarCode = "ABCDEFGHIJKLMNOPQRST";       // 20 characters: the first 16 go
    s.prgSeqs[1] = 5;                             // step 2 holds program 5 but is not in use
    s.prgSeqs[2] = 64;
    s.enable[2] = true;
    s.prgSeqsLinks[2] = seqs_TR_AUTO;
    // 29.999999999999996 is the double just below 30: as written it is 30 tenths, not 29.
    const double times[] = {2, 101, 3, 100, 29.99, 2.9999999999999996, 0.0, -4, 29.999999999999996};
    // Times are in tenths of a second. Any value outside 3 to 100 (2, 101, 0, -4) goes out as 3,
    // 29.99 is cut to 29, and 100 is kept.
    const int sent[] = {3, 3, 3, 100, 29, 3, 3, 3, 30};
    for (int i = 0; i < 9; ++i) s.prgSeqsLinkTime[i] = times[i];
    const B b = seqs_SequenceBlock(s, 0);
    ASSERT_EQ(b.size(), 64u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 16), "ABCDEFGHIJKLMNOP");
    // Step 1 keeps its default program 1, and step 2 sends 0 because it is not in use.
    EXPECT_EQ(b[16], 1);
    EXPECT_EQ(b[17], 0);
    EXPECT_EQ(b[18], 64);
    // Step 3's automatic transition goes out as 2.
    EXPECT_EQ(b[34], 2);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(b[48 + i], sent[i]) << times[i];

    s.seqBarCode = "ab\xE9";                      // a Latin-1 character is one byte
    const B c = seqs_SequenceBlock(s, 0);
    EXPECT_EQ(B(c.begin(), c.begin() + 16), cat({'a', 'b', 0xE9}, B(13, 0)));
}

TEST(SequenceBlock, AValueThatDoesNotFitItsByteIsRefusedNamingSequenceAndStep) {
    seqs_SequenceValues s;
    // 300 does not fit a byte. The message numbers the sequence by letter and the step from one:
    // index 2 is "C", index 3 is step 4.
    s.prgSeqs[3] = 300;
    s.enable[3] = true;
    try {
        seqs_SequenceBlock(s, 2);
        ADD_FAILURE();
    } catch (const axion_BlockError& e) {
        EXPECT_EQ(e.field, "Sequence C, step 4 program");
    }
    s = {};
    s.prgSeqsLinks[0] = -1;
    EXPECT_THROW(seqs_SequenceBlock(s, 0), axion_BlockError);
    s = {};
    // A NaN time is refused, not replaced by 3 like an out-of-range time.
    s.prgSeqsLinkTime[15] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(seqs_SequenceBlock(s, 0), axion_BlockError);
}

TEST(SequenceBlock, DecodeReadsEveryFieldAndRefusesATransitionOutsideItsList) {
    // Bar code "X1", a NUL, then "Y", padded to 16 bytes, followed by 16 zero program bytes.
    B data = cat(cat(B{'X', '1', 0, 'Y'}, B(12, 0)), B(16, 0));
    data[16 + 0] = 7;
    data[16 + 4] = 0;     // step 5: program 0, its in-use mark stays
    data[16 + 5] = 200;   // kept as read; the staged check judges it
    data = cat(data, B(16, 1));
    data = cat(data, B(16, 255));
    seqs_SequenceValues s;
    // Set beforehand to show that a program of 0 leaves the in-use mark as it was. A nonzero
    // program, such as step 6's 200, marks its step in use.
    s.enable[4] = true;
    seqs_DecodeSequenceBlock(data, s, 0);
    EXPECT_EQ(s.seqBarCode, std::string("X1\0Y\0\0\0\0\0\0\0\0\0\0\0\0", 16));
    EXPECT_EQ(s.prgSeqs[0], 7);
    EXPECT_EQ(s.prgSeqs[4], 0);
    EXPECT_TRUE(s.enable[4]);
    EXPECT_FALSE(s.enable[6]);
    EXPECT_TRUE(s.enable[5]);
    EXPECT_EQ(s.prgSeqs[5], 200);
    EXPECT_EQ(s.prgSeqsLinks[9], 1);
    // Times as read for steps in use (the staged check judges them); a step out of use takes a
    // time outside 0.3 to 10.0 s as 0.3 s.
    EXPECT_EQ(s.prgSeqsLinkTime[0], 255.0);
    EXPECT_EQ(s.prgSeqsLinkTime[5], 255.0);
    // Step 16 is out of use, so its 255 becomes 3.0 tenths.
    EXPECT_EQ(s.prgSeqsLinkTime[15], 3.0);

    // Transition 3 for step 7 lies outside the list, and decoding as sequence index 7 names it
    // "H".
    data[32 + 6] = 3;
    const seqs_SequenceValues before = s;
    try {
        seqs_DecodeSequenceBlock(data, s, 7);
        ADD_FAILURE();
    } catch (const axion_BlockError& e) {
        EXPECT_EQ(e.field, "Sequence H, step 7 transition");
    }
    // The refused block leaves the values as they were.
    EXPECT_EQ(s, before);
    // 63 bytes is one short of a block.
    EXPECT_THROW(seqs_DecodeSequenceBlock(B(63, 0), s, 0), axion_BlockError);
}

TEST(SequenceBlock, WriteThenDecodeGivesTheSequenceBack) {
    seqs_SequenceValues s;
    s.seqBarCode = std::string("SEQ-0001\0\0\0\0\0\0\0\0", 16);
    // Every step in use, with transitions cycling 0, 1, 2 and times 3, 9, ... 93 tenths, all
    // inside 3 to 100, so nothing is replaced on the way out.
    for (int i = 0; i < seqs_StepsNum; ++i) {
        s.prgSeqs[i] = i + 1;
        s.enable[i] = true;
        s.prgSeqsLinks[i] = i % 3;
        s.prgSeqsLinkTime[i] = 3 + i * 6;
    }
    seqs_SequenceValues back;
    seqs_DecodeSequenceBlock(seqs_SequenceBlock(s, 4), back, 4);
    EXPECT_EQ(back, s);
}

} // namespace
