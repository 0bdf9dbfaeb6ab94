// The program block against the program catalogue and its defaults: the layout table, the default
// program 1 register by register, the switches, texts and running-torque tail, the refusals, and
// the decoding back; then a whole controller image built from a configuration and read back.
#include "app/transfer/axion_program_block.hpp"
#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_register_map.hpp"
#include "catalogues/progs_dict.hpp"
#include "support/register_image.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using axion::Value;
using B = std::vector<std::uint8_t>;
using Regs = std::vector<std::uint16_t>;
using namespace std::string_literals;

namespace {

// Positions in a program's 55-value list of the fields these tests change.
constexpr int kTorqueTarg = 0, kAngleTarg = 3, kSpeed = 7, kDownshiftAngle = 10, kDownshiftMode = 11,
              kRampOnOff = 14, kRotation = 24, kRamp = 25, kBarCode = 43, kDesc = 46, kCompensation = 47,
              kRtMode = 48, kRtTimeMin = 49, kRtTimeMax = 50, kRtAngleMin = 51, kRtAngleMax = 52;

// Built once and shared; tests copy programs out of it and never change it.
const axion_StagedConfig& defaults() {
    static const axion_StagedConfig cfg = testsupport::DefaultStagedConfig();
    return cfg;
}

// n is the one-based program number, and the list is zero-based.
std::vector<Value> program(int n) { return defaults().programs[n - 1]; }

Regs regsOf(const B& b) { return testsupport::RegistersOf(b); }

// High byte first, the order of the block, so 0x1800 becomes 0x18, 0x00.
B bytesOf(const Regs& r) {
    B b;
    for (std::uint16_t v : r) {
        b.push_back(v >> 8);
        b.push_back(v & 0xFF);
    }
    return b;
}

// Strips leading spaces and a trailing " [cNm]" unit from a catalogue label, so "  Torque Target
// [cNm]" compares as "Torque Target".
std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    const auto unit = s.find(" [cNm]");
    if (unit != std::string::npos) s.erase(unit);
    return s;
}

TEST(ProgramBlock, LayoutTableMatchesTheProgramCatalogue) {
    testsupport::DefaultStagedConfig();   // gives the rows their index
    const auto rows = axion_ProgramRows();
    // One layout row per catalogue entry, in the same order, so the row index is the catalogue
    // index.
    ASSERT_EQ(rows.size(), progsdict_Dictionaries.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const guiElementDict& d = *progsdict_Dictionaries[i];
        const axion_ProgramRow& r = rows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.name, trimmed(d.r_labelTxt()));
        const std::string content = d.r_wdgContent();
        switch (r.kind) {
        case axion_RowKind::Torque:
            EXPECT_TRUE(progsdict_IsValATorque(static_cast<int>(i)));
            EXPECT_EQ(r.regs, d.span);
            break;
        case axion_RowKind::Scaled:
            EXPECT_EQ(content, "Float");
            EXPECT_FALSE(progsdict_IsValATorque(static_cast<int>(i)));
            EXPECT_EQ(r.regs, d.span);
            EXPECT_EQ(r.decVals, d.r_decVals());
            // A scaled row's multiplier must be 10 to the minus decVals: decVals 1 needs 0.1. The
            // tolerance only absorbs floating error.
            EXPECT_NEAR(d.r_multiplier() * std::pow(10.0, r.decVals), 1.0, 1e-12);
            break;
        case axion_RowKind::Whole:
            EXPECT_EQ(content, "Int");
            EXPECT_EQ(r.regs, d.span);
            break;
        case axion_RowKind::Option:
            EXPECT_EQ(content, "Values");
            // An option row is a whole register position, never a bit, and its option count equals
            // the catalogue's.
            EXPECT_FALSE(d.bit.has_value());
            EXPECT_EQ(r.regs, d.span);
            EXPECT_EQ(static_cast<std::size_t>(r.options), d.opts->size());
            break;
        case axion_RowKind::Flag:
            EXPECT_EQ(content, "Values");
            // A flag row is one bit of the flag word and has exactly two options.
            EXPECT_EQ(r.bit, d.bit);
            EXPECT_EQ(d.opts->size(), 2u);
            break;
        case axion_RowKind::Text:
            EXPECT_EQ(content, "Text");
            EXPECT_EQ(r.chars, d.maxVal);
            break;
        }
    }
}

TEST(ProgramBlock, DefaultProgramOneRegisterByRegister) {
    // clang-format off
    const Regs want{
        0, 5000,  0, 15000,  0, 0,          // 0  torque target, max, min (cN.m x 10000)
        0, 0,  0, 30000,  0, 0,             // 6  angle target, max, min
        0, 0,                               // 12 starting at value
        0, 300,  0, 600,                    // 14 final speed, downshift speed
        0, 0,                               // 18 downshift torque
        360,                                // 20 downshift angle
        0, 2,                               // 21 downshift mode "Off"
        0, 0,                               // 23 torque control, angle count at threshold
        0x1800,                             // 25 flag word: Defix Allow, Clockwise
        0, 3,  0, 0,  0, 0,  0, 200,        // 26 ramp 0.3 s, run time, min time, max time 20.0 s
        2,  0, 1,  0, 1,                    // 34 PVT "Off", time 0.1 s, angle 1
        0, 300,  0, 15000,                  // 39 reverse speed, reverse torque
        2,  0, 1,  0, 1,  0, 3,             // 43 pre-tightening reverse "Off", time, angle, delay
        2,  0, 1,  0, 1,  0, 3,             // 50 auto-reverse "Off", time, angle, delay
        0, 0,                               // 57 serial print
        0, 0, 0, 0, 0, 0, 0, 0,             // 59 bar code: 16 zero bytes
        0, 0,  0, 1,                        // 67 socket, one screw
        0x5072, 0x6F67, 0x7261, 0x6D20, 0x3100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 71 "Program 1"
        0, 1000,                            // 86 compensation 1.000
        2, 0,  0, 900,  0, 2000,            // 88 running torque "Off", angle window, time window
        0, 0,  0, 10000,                    // 94 running-torque min, max
    };
    // clang-format on
    ASSERT_EQ(want.size(), 98u);
    // Program 1 encoded under the number 1: 98 registers, 196 bytes.
    const B block = axion_ProgramBlock(program(1), 1);
    ASSERT_EQ(block.size(), 196u);
    EXPECT_EQ(regsOf(block), want);
}

TEST(ProgramBlock, DecimalsGoOutAsWrittenAndSwitchesTextsAndTailAsLaidOut) {
    std::vector<Value> v = program(3);
    v[kTorqueTarg] = 0.57 * 10000.0;      // 5699.999999999999
    v[kCompensation] = 1.005;
    v[kRamp] = 1.15;
    for (int j = kRampOnOff; j <= kRotation; ++j) v[j] = 0;   // Counter-Clockwise, all off
    v[kRampOnOff] = 1;
    v[kBarCode] = "0123456789ABCDEF";
    v[kDesc] = std::string(40, 'd');      // longer than its 30 characters: cut to them
    v[kRtMode] = 4;                        // Angle - Peak - Compensate
    v[kRtAngleMin] = 10;
    v[kRtAngleMax] = 900;
    v[kRtTimeMin] = 0.5;
    v[kRtTimeMax] = 1.5;
    const B block = axion_ProgramBlock(v, 3);
    ASSERT_EQ(block.size(), 196u);
    const Regs r = regsOf(block);
    // The double just below 5700 goes out as 5700.
    EXPECT_EQ(r[1], 5700);
    // 1.005 has no exact double, yet the register holds 1005 thousandths, the decimal as written.
    EXPECT_EQ(r[87], 1005);
    // The ramp is held in tenths in registers 26 to 27, and 1.15 goes out as 11.
    EXPECT_EQ(r[27], 11);
    // With every flag row off but the ramp switch and the rotation counter-clockwise, only bit 1
    // is set. The default word 0x1800 also shows bit 12 for Clockwise.
    EXPECT_EQ(r[25], 0x0002);
    // Sixteen bar-code characters fill registers 59 to 66 exactly, one byte each, in order.
    EXPECT_EQ(std::string(block.begin() + 2 * 59, block.begin() + 2 * 67), "0123456789ABCDEF");
    // The 40-character description keeps its first 30 characters in registers 71 to 85.
    EXPECT_EQ(std::string(block.begin() + 2 * 71, block.begin() + 2 * 86), std::string(30, 'd'));
    // Mode 4 goes out as the pair 1, 1; the angle window as 10 and 900; the time window as
    // thousandths, 500 and 1500.
    EXPECT_EQ(Regs(r.begin() + 88, r.begin() + 94), (Regs{1, 1, 10, 900, 500, 1500}));

    // A text character is one byte whatever its code.
    v[kBarCode] = "\xE9\xFF"s;
    // 0xE9 takes one byte, not a multibyte encoding.
    EXPECT_EQ(axion_ProgramBlock(v, 3)[2 * 59], 0xE9);
}

TEST(ProgramBlock, AValueThatCannotBeSentIsRefusedNamingProgramAndField) {
    struct Case {
        int row;
        Value v;
        const char* field;
    };
    // Each case breaks one field in one way. It covers a value too big or negative for its
    // registers, the wrong kind of value, infinity, an empty value, a fractional or missing option
    // position, and text where a number belongs or the reverse. The last case, 65.536 s, is 65536
    // thousandths: one past a register.
    const Case cases[] = {
        {kDownshiftAngle, 70000, "Program 5, Downshift Angle"},          // one register
        {kAngleTarg, 4294967296LL, "Program 5, Angle Target"},           // two registers
        {kSpeed, -1, "Program 5, Final Speed"},
        {kTorqueTarg, -0.01 * 10000, "Program 5, Torque Target"},
        {kTorqueTarg, 5e9, "Program 5, Torque Target"},
        {kRamp, "fast", "Program 5, Ramp"},
        {kRamp, std::numeric_limits<double>::infinity(), "Program 5, Ramp"},
        {kSpeed, Value(), "Program 5, Final Speed"},
        {kDownshiftMode, 1.5, "Program 5, Downshift Mode"},
        {kRotation, "Clockwise", "Program 5, Rotation"},
        {kDesc, 12, "Program 5, Description"},
        {kRtMode, 5, "Program 5, Running Torque (RT)"},
        {kRtMode, -1, "Program 5, Running Torque (RT)"},
        {kRtTimeMax, 65.536, "Program 5, RT Window End, Time"},
    };
    for (const Case& c : cases) {
        std::vector<Value> v = program(5);
        v[c.row] = c.v;
        SCOPED_TRACE(c.field);
        try {
            axion_ProgramBlock(v, 5);
            ADD_FAILURE() << "not refused";
        } catch (const axion_BlockError& e) {
            EXPECT_EQ(e.field, c.field);
            // The message must begin with the field name and ": ".
            EXPECT_EQ(std::string(e.what()).rfind(std::string(c.field) + ": ", 0), 0u) << e.what();
        }
    }
    std::vector<Value> shortList = program(5);
    // A list one value short is refused as a whole.
    shortList.pop_back();
    EXPECT_THROW(axion_ProgramBlock(shortList, 5), axion_BlockError);
    // Just inside the registers: sent.
    std::vector<Value> v = program(5);
    // 65535 and 65.535 s (65535 thousandths) are the largest values one register takes.
    v[kDownshiftAngle] = 65535;
    v[kRtTimeMax] = 65.535;
    EXPECT_NO_THROW(axion_ProgramBlock(v, 5));
}

// ---------------------------------------------------------------------------------------------
// Reading a block back

TEST(ProgramBlock, DecodeGivesTheWrittenProgramBackWithFixedWidthTexts) {
    std::vector<Value> v = program(9);
    v[kBarCode] = "BC-9";
    v[kRamp] = 1.2;
    v[kCompensation] = 0.995;
    v[kRotation] = 0;
    v[kRampOnOff] = 1;
    // Encoded and decoded under the same program number 9.
    const std::vector<Value> back = axion_DecodeProgramBlock(axion_ProgramBlock(v, 9), 9);
    ASSERT_EQ(back.size(), 55u);
    std::vector<Value> want = v;
    // Texts come back at full width with NUL padding: 16 characters for the bar code, 30 for the
    // description.
    want[kBarCode] = "BC-9" + std::string(12, '\0');
    want[kDesc] = "Program 9" + std::string(21, '\0');
    EXPECT_EQ(back, want);
    // Decimals come back as the decimal the register stands for.
    EXPECT_EQ(back[kRamp].as_double(), 1.2);
    EXPECT_EQ(back[kCompensation].as_double(), 0.995);
    // A torque value comes back as an integer Value, not a double.
    EXPECT_TRUE(back[kTorqueTarg].is_int());
}

TEST(ProgramBlock, DecodeOfTheRunningTorqueModePairAndItsUnusedWindow) {
    struct Case {
        int a, b;
        Value mode, tMin, tMax, aMin, aMax;
    };
    // The pair (a, b) picks the mode: a = 1 gives 4 or 3 by b, a = 0 gives 1 or 2 by b, and a = 2
    // gives 0 whatever b holds, even 7. Only the window the mode uses is read from registers 90 to
    // 93; the other decodes to its default, 0 to 900 degrees or 0.0 to 2.0 s.
    const Case cases[] = {
        {1, 1, 4, 0.0, 2.0, 100, 200},
        {1, 0, 3, 0.0, 2.0, 100, 200},
        {0, 0, 1, 0.25, 1.75, 0, 900},
        {0, 1, 2, 0.25, 1.75, 0, 900},
        {2, 0, 0, 0.25, 1.75, 0, 900},
        {2, 7, 0, 0.25, 1.75, 0, 900},
    };
    Regs r = regsOf(axion_ProgramBlock(program(2), 2));
    for (const Case& c : cases) {
        r[88] = c.a;
        r[89] = c.b;
        r[90] = 100;
        r[91] = 200;
        r[92] = 250;
        r[93] = 1750;
        // Registers 94 to 95 hold a two-register value high word first: 1 * 65536 + 0x1170 (4464)
        // = 70000.
        r[94] = 0x0001;
        r[95] = 0x1170;   // 70000
        const auto v = axion_DecodeProgramBlock(bytesOf(r), 2);
        SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
        EXPECT_EQ(v[kRtMode], c.mode);
        EXPECT_EQ(v[kRtTimeMin], c.tMin);
        EXPECT_EQ(v[kRtTimeMax], c.tMax);
        EXPECT_EQ(v[kRtAngleMin], c.aMin);
        EXPECT_EQ(v[kRtAngleMax], c.aMax);
        EXPECT_EQ(v[53], Value(70000));
        // Registers 96 to 97 keep the encoded 0, 10000, which decode to 10000.
        EXPECT_EQ(v[54], Value(10000));
    }
}

TEST(ProgramBlock, DecodeRefusesPositionsOutsideTheirTables) {
    struct Case {
        int reg;
        std::uint16_t value;
        const char* field;
    };
    // Each case puts one register outside its table of positions while everything else stays
    // valid, and checks that the refusal names that field.
    const Case cases[] = {
        {22, 3, "Program 7, Downshift Mode"},          // low register of a two-register position
        {21, 1, "Program 7, Downshift Mode"},          // 65538
        {23, 2, "Program 7, TA Control"},
        {58, 6, "Program 7, Serial Print"},
        {68, 9, "Program 7, ZOCK88/RLX880"},
        {88, 3, "Program 7, Running Torque (RT)"},
    };
    for (const Case& c : cases) {
        Regs r = regsOf(axion_ProgramBlock(program(7), 7));
        r[c.reg] = c.value;
        // Clears b, so only a = 3 is out of range.
        if (c.reg == 88) r[89] = 0;
        try {
            axion_DecodeProgramBlock(bytesOf(r), 7);
            ADD_FAILURE() << c.field << " not refused";
        } catch (const axion_BlockError& e) {
            EXPECT_EQ(e.field, c.field);
        }
    }
    Regs r = regsOf(axion_ProgramBlock(program(7), 7));
    r[88] = 0;
    r[89] = 2;
    // With a = 0, b may only be 0 or 1; a b of 2 is refused, though b is not checked when a is 2.
    EXPECT_THROW(axion_DecodeProgramBlock(bytesOf(r), 7), axion_BlockError);
    // 194 bytes is one register short of a program block.
    EXPECT_THROW(axion_DecodeProgramBlock(B(194, 0), 7), axion_BlockError);

    // Flags are bits, not positions: any word decodes; bit 12 alone is Clockwise and nothing else.
    r = regsOf(axion_ProgramBlock(program(7), 7));
    r[25] = 0x1000;
    const auto v = axion_DecodeProgramBlock(bytesOf(r), 7);
    // Only the rotation row decodes to 1, and all ten other flag rows decode to 0.
    for (int j = kRampOnOff; j <= kRotation; ++j) EXPECT_EQ(v[j], Value(j == kRotation ? 1 : 0)) << j;
}

// ---------------------------------------------------------------------------------------------
// A whole controller image

std::string stripNuls(std::string s) {
    // Drops the NUL padding of a fixed-width text. An all-NUL text becomes empty, because npos + 1
    // wraps to 0.
    s.erase(s.find_last_not_of('\0') + 1);
    return s;
}

TEST(RegisterImage, HoldsEveryBlockAtItsAddressAndReadsBackAsTheConfiguration) {
    axion_StagedConfig cfg = defaults();
    cfg.settings[3] = 4321;    // passcode
    cfg.settings[4] = 1;
    cfg.settings[16] = 2;      // Nr Sequence "C"
    cfg.settings[18] = 1;      // kgf.cm
    cfg.programs[1][kBarCode] = "P2";
    cfg.sequences[3].seqBarCode = "SEQ-D";
    cfg.sequences[3].prgSeqs[1] = 12;
    cfg.sequences[3].enable[1] = true;
    testsupport::ControllerIdentity id;
    // Placed raw in the input registers and read back at 688 as five registers, the ten bytes of
    // this string.
    id.fwVersion = "[exit]00.0";
    const testsupport::RegisterImage img = testsupport::MakeRegisterImage(cfg, id);

    // Slices the image and turns the registers into bytes high byte first, the form a read reply's
    // data takes.
    auto holding = [&](int addr, int n) { return bytesOf(Regs(img.holding.begin() + addr, img.holding.begin() + addr + n)); };
    auto input = [&](int addr, int n) { return bytesOf(Regs(img.input.begin() + addr, img.input.begin() + addr + n)); };

    // The identity sits at input register 125, 15 registers, the same range the identity read asks
    // for.
    const auto ident = axion_DecodeIdentity(input(125, 15));
    EXPECT_EQ(ident.model, "QX-20");
    EXPECT_EQ(ident.serial, "SN123");
    const B ver = input(688, 5);
    EXPECT_EQ(std::string(ver.begin(), ver.end()), "[exit]00.0");
    const auto pw = axion_DecodePasscode(holding(7235, 2));
    EXPECT_EQ(pw.value, 4321);
    EXPECT_EQ(pw.enable, 1);
    // Nr Sequence element 2 is stored one-based as 3.
    EXPECT_EQ(img.holding[7243], 3);
    EXPECT_EQ(img.holding[7244], 1);

    // Elements 11 to 15 are copied from the configuration, because the settings block does not
    // fill them; the rest start at 0.
    axion_StagedConfig back;
    back.settings = std::vector<Value>(21, Value(0));
    back.settings[15] = cfg.settings[15];
    back.settings[11] = cfg.settings[11];
    back.settings[12] = cfg.settings[12];
    back.settings[13] = cfg.settings[13];
    back.settings[14] = cfg.settings[14];
    axion_DecodeSettingsBlock(holding(7232, 16), back);
    EXPECT_EQ(back.settings, cfg.settings);
    // The unit register also sets torqueUnitInd, here 1.
    EXPECT_EQ(back.torqueUnitInd, 1);
    for (int i = 0; i < 64; ++i) {
        // Program i sits at 113 * i, 98 registers, and decodes under the number i + 1.
        std::vector<Value> p = axion_DecodeProgramBlock(holding(113 * i, 98), i + 1);
        p[kBarCode] = stripNuls(p[kBarCode].as_text());
        p[kDesc] = stripNuls(p[kDesc].as_text());
        EXPECT_EQ(p, cfg.programs[i]) << "program " << i + 1;
    }
    for (int k = 0; k < 8; ++k) {
        seqs_SequenceValues s;
        // Sequence k sits at 7278 + 48 * k: 32 registers, the 64-byte block.
        seqs_DecodeSequenceBlock(holding(7278 + 48 * k, 32), s, k);
        s.seqBarCode = stripNuls(s.seqBarCode);
        EXPECT_EQ(s, cfg.sequences[k]) << "sequence " << k;
    }
}

} // namespace
