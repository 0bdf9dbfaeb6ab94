// The configuration-file image: its layout against the catalogues, the offsets and value rules of
// the writer, and the reader's round trip, checks and refusals.
#include "app/configfile/axion_configfile.hpp"
#include "app/configfile/configfile_layout.hpp"
#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "config_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <set>
#include <variant>

using axion::Value;
using cfgtest::defaultConfig;
using cfgtest::firstDifference;
using Kind = axion_ConfigFileRefusal::Kind;

namespace {

constexpr std::size_t rec(int program) { return 736 + 224 * static_cast<std::size_t>(program - 1); }

std::vector<int> bytesAt(const utility_ByteList& img, std::size_t at, std::size_t n) {
    return std::vector<int>(img.begin() + static_cast<long>(at), img.begin() + static_cast<long>(at + n));
}

std::int64_t u32(const utility_ByteList& img, std::size_t at) {
    return utility_getValFrombytes(img, at, 4, UTILITY_BYTES_SOURCE_ZEMFILE);
}
std::int64_t u16(const utility_ByteList& img, std::size_t at) {
    return utility_getValFrombytes(img, at, 2, UTILITY_BYTES_SOURCE_ZEMFILE);
}

void put32(utility_ByteList& img, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) img[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A text takes one byte per character, up to its most characters; a number its byte span.
void expectWidth(const configfile::Field& f, const guiElementDict& d) {
    if (f.rule == configfile::Rule::Text) {
        EXPECT_EQ(d.r_wdgContent(), "Text");
        EXPECT_EQ(d.eepByteSpan, 1);
        EXPECT_EQ(f.width, static_cast<int>(d.maxVal.value()));
    } else {
        EXPECT_EQ(f.width, d.eepByteSpan.value());
    }
}

// The configuration read, or a test failure naming the refusal.
axion_StagedConfig accepted(std::span<const std::uint8_t> img, const axion_StagedConfig& base) {
    auto read = axion_ReadConfigFileImage(img, base);
    if (auto* r = std::get_if<axion_ConfigFileRefusal>(&read)) {
        ADD_FAILURE() << "refused: " << r->field.message();
        return base;
    }
    return std::get<axion_StagedConfig>(std::move(read));
}

int row(const guiElementDictPtr& d) {
    cfgtest::numberProgramRows();
    return *d->index;
}

} // namespace

// The file repeats the catalogues' widths, decimals, scales and option counts: a catalogue change
// that the file does not follow would silently shift or mis-scale every later field.
TEST(ConfigFileLayout, FollowsTheCatalogues) {
    cfgtest::numberProgramRows();
    using configfile::Rule;
    int next = 0;
    std::multiset<int> rows;
    for (const auto& f : configfile::programRecord()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.offset, next);
        next += f.width;
        if (f.row < 0) continue;
        rows.insert(f.row);
        const guiElementDict& d = *progsdict_Dictionaries.at(static_cast<std::size_t>(f.row));
        expectWidth(f, d);
        switch (f.rule) {
        case Rule::Torque:
            EXPECT_TRUE(progsdict_IsValATorque(f.row));
            break;
        case Rule::Int:
            EXPECT_EQ(d.r_wdgContent(), "Int");
            break;
        case Rule::Scaled:
            EXPECT_EQ(d.r_wdgContent(), "Float");
            EXPECT_FALSE(progsdict_IsValATorque(f.row));
            EXPECT_EQ(f.decVals, d.r_decVals());
            EXPECT_DOUBLE_EQ(f.multiplier, d.r_multiplier());
            break;
        case Rule::Option:
            EXPECT_EQ(d.r_wdgContent(), "Values");
            EXPECT_EQ(static_cast<std::size_t>(f.options), d.opts->size());
            break;
        default:
            break;
        }
    }
    EXPECT_EQ(next, 224);
    // Every row has its place, once; the downshift angle shares the torque's slot, the window rows
    // share two words, and the socket-tray switch has no byte.
    for (int r = 0; r < configfile::PROGRAM_ROWS; ++r) {
        const bool elsewhere = r == row(progsdict_DownshiftAngleDict) || r == row(progsdict_ZOCKOnOffDict) ||
                               (r >= row(progsdict_RunningTorqueWindowMinTimeDict) &&
                                r <= row(progsdict_RunningTorqueWindowAngleMaxDict));
        EXPECT_EQ(rows.count(r), elsewhere ? 0u : 1u) << "row " << r;
    }
    EXPECT_EQ(progsdict_DownshiftAngleDict->eepByteSpan, 4);
    EXPECT_EQ(progsdict_RunningTorqueWindowAngleMinDict->eepByteSpan, 2);
    EXPECT_EQ(progsdict_RunningTorqueWindowMinTimeDict->r_decVals(), configfile::WINDOW_TIME_DECVALS);
    EXPECT_DOUBLE_EQ(progsdict_RunningTorqueWindowMaxTimeDict->r_multiplier(), configfile::WINDOW_TIME_MULTIPLIER);

    next = 30;
    std::multiset<int> settings;
    for (const auto& f : configfile::settingsBlock()) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.offset, next);
        next += f.width;
        if (f.row < 0) continue;
        settings.insert(f.row);
        const guiElementDict& d = *optsdict_Dictionaries.at(static_cast<std::size_t>(f.row));
        expectWidth(f, d);
        if (f.rule == Rule::Option || f.rule == Rule::SequenceLetter) {
            EXPECT_EQ(static_cast<std::size_t>(f.options), d.opts->size());
        }
    }
    EXPECT_EQ(next, 224);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(settings.count(k), 1u) << "setting " << k;
}

TEST(ConfigFileImage, DefaultsGiveAStableImageWithTheKnownOffsets) {
    axion_StagedConfig cfg = defaultConfig();
    cfg.programs[0][row(progsdict_TorqueTargDict)] = 1.5 * 10000;
    cfg.programs[1][row(progsdict_TorqueTargDict)] = 1.5 * 10000;
    cfg.settings[opts_ElementOf(15)] = 2;   // sequence C

    const utility_ByteList img = axion_ConfigFileImage(cfg);
    ASSERT_EQ(img.size(), 15072u);
    EXPECT_EQ(axion_ConfigFileImage(cfg), img);
    EXPECT_EQ(axion_ConfigFileImage(defaultConfig()), axion_ConfigFileImage(defaultConfig()));

    EXPECT_EQ(bytesAt(img, 0, 2), (std::vector<int>{0x0A, 0x00}));
    EXPECT_EQ(bytesAt(img, 2, 28), std::vector<int>(28, 0));
    EXPECT_EQ(bytesAt(img, 736, 4), (std::vector<int>{0x98, 0x3A, 0x00, 0x00}));
    EXPECT_EQ(bytesAt(img, 960, 4), (std::vector<int>{0x98, 0x3A, 0x00, 0x00}));
    const std::string station = "VORTEL WORKSTATION";
    EXPECT_EQ(std::string(img.begin() + 114, img.begin() + 114 + 18), station);
    EXPECT_EQ(bytesAt(img, 114 + 18, 7), std::vector<int>(7, 0));
    EXPECT_EQ(img[200], 3);
    EXPECT_EQ(img[201], 1);   // current program
    for (int p = 1; p <= 64; ++p) {
        EXPECT_EQ(u32(img, rec(p) + 176), 1000) << "program " << p;   // compensation 1.0
        EXPECT_EQ(u32(img, rec(p) + 47), 3) << "program " << p;       // ramp 0.3 s
        EXPECT_EQ(u32(img, rec(p) + 59), 200) << "program " << p;     // max time 20.0 s
        EXPECT_EQ(img[rec(p) + 93] | img[rec(p) + 110] | img[rec(p) + 113], 0);
    }
    // Sequence A: step 1 runs program 1, every time 3 tenths.
    EXPECT_EQ(img[224 + 16], 1);
    EXPECT_EQ(bytesAt(img, 224 + 48, 16), std::vector<int>(16, 3));
    // The description of program 2 is its own.
    EXPECT_EQ(std::string(img.begin() + rec(2) + 146, img.begin() + rec(2) + 155), "Program 2");
}

TEST(ConfigFileImage, ValueRules) {
    const int dsTorque = row(progsdict_DownshiftTorqueDict), dsAngle = row(progsdict_DownshiftAngleDict),
              dsMode = row(progsdict_DownshiftModeDict), rtMode = row(progsdict_RunningTorqueModeDict);
    struct Case {
        const char* what;
        std::function<void(axion_StagedConfig&)> set;
        std::size_t at;
        int width;
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {"downshift Off carries the angle", [&](auto& c) { c.programs[4][dsMode] = 2; c.programs[4][dsAngle] = 45; c.programs[4][dsTorque] = 5000.0; }, rec(5) + 36, 4, 45},
        {"downshift Angle carries the torque", [&](auto& c) { c.programs[4][dsMode] = 0; c.programs[4][dsAngle] = 45; c.programs[4][dsTorque] = 5000.0; }, rec(5) + 36, 4, 5000},
        {"downshift Torque carries the torque", [&](auto& c) { c.programs[4][dsMode] = 1; c.programs[4][dsTorque] = 7000.0; }, rec(5) + 36, 4, 7000},
        {"torque keeps its whole part as written", [&](auto& c) { c.programs[0][0] = 0.57 * 10000; }, rec(1), 4, 5700},
        {"torque fraction dropped, not rounded", [&](auto& c) { c.programs[0][1] = 12345.9; }, rec(1) + 4, 4, 12345},
        {"compensation 1.005 truncated as written", [&](auto& c) { c.programs[2][row(progsdict_CompensationDict)] = 1.005; }, rec(3) + 176, 4, 1005},
        {"time 1.15 s truncated to tenths", [&](auto& c) { c.programs[0][row(progsdict_RampDict)] = 1.15; }, rec(1) + 47, 4, 11},
        {"RT Off: window start zero", [&](auto& c) { c.programs[6][rtMode] = 0; c.programs[6][51] = 7; c.programs[6][49] = 1.0; }, rec(7) + 181, 2, 0},
        {"RT Off: window end zero", [&](auto& c) { c.programs[6][rtMode] = 0; }, rec(7) + 183, 2, 0},
        {"RT time mode: start in ms", [&](auto& c) { c.programs[6][rtMode] = 1; c.programs[6][49] = 0.25; }, rec(7) + 181, 2, 250},
        {"RT time mode: end in ms", [&](auto& c) { c.programs[6][rtMode] = 2; }, rec(7) + 183, 2, 2000},
        {"RT mode 5 writes times", [&](auto& c) { c.programs[6][rtMode] = 5; }, rec(7) + 183, 2, 2000},
        {"RT angle mode: start angle", [&](auto& c) { c.programs[6][rtMode] = 3; c.programs[6][51] = 12; }, rec(7) + 181, 2, 12},
        {"RT angle mode: end angle", [&](auto& c) { c.programs[6][rtMode] = 4; }, rec(7) + 183, 2, 900},
        {"RT mode 9 writes angles", [&](auto& c) { c.programs[6][rtMode] = 9; }, rec(7) + 183, 2, 900},
        {"sequence H is 8", [&](auto& c) { c.settings[opts_ElementOf(15)] = 7; }, 200, 1, 8},
        {"sequence time truncated", [&](auto& c) { c.sequences[1].prgSeqsLinkTime[3] = 55.9; }, 224 + 64 + 48 + 3, 1, 55},
        {"sequence time a hair below 30 tenths is 30", [&](auto& c) { c.sequences[1].prgSeqsLinkTime[4] = 29.999999999999996; }, 224 + 64 + 48 + 4, 1, 30},
        {"disabled step keeps its program", [&](auto& c) { c.sequences[1].prgSeqs[2] = 9; c.sequences[1].enable[2] = false; }, 224 + 64 + 16 + 2, 1, 9},
        {"reverse mode between selections and reset", [&](auto& c) { c.settings[20] = 1; }, 41, 1, 1},
        {"passcode two bytes", [&](auto& c) { c.settings[opts_ElementOf(2)] = 65535; }, 33, 2, 65535},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        axion_StagedConfig cfg = defaultConfig();
        c.set(cfg);
        const utility_ByteList img = axion_ConfigFileImage(cfg);
        EXPECT_EQ(c.width == 4 ? u32(img, c.at) : c.width == 2 ? u16(img, c.at) : img[c.at], c.expected);
    }
}

TEST(ConfigFileImage, TextsFillTheirFields) {
    axion_StagedConfig cfg = defaultConfig();
    cfg.settings[opts_ElementOf(14)] = std::string("LINE 4 \xE9", 8);
    cfg.sequences[2].seqBarCode = "ABCDEFGHIJKLMNOPQRST";   // the editor admits more than the file holds
    cfg.programs[9][row(progsdict_PrgBarCodeDict)] = std::string("AB\0C", 4);
    const utility_ByteList img = axion_ConfigFileImage(cfg);
    EXPECT_EQ(bytesAt(img, 114, 8), (std::vector<int>{'L', 'I', 'N', 'E', ' ', '4', ' ', 0xE9}));
    EXPECT_EQ(bytesAt(img, 122, 17), std::vector<int>(17, 0));
    EXPECT_EQ(std::string(img.begin() + 224 + 128, img.begin() + 224 + 128 + 16), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(img[224 + 128 + 16], 1);   // the steps follow at once
    EXPECT_EQ(bytesAt(img, rec(10) + 117, 5), (std::vector<int>{'A', 'B', 0, 'C', 0}));
}

// A value that does not fit its field stops the image and names the field; nothing is wrapped
// or cut.
TEST(ConfigFileImage, RefusesValuesThatDoNotFit) {
    struct Case {
        std::function<void(axion_StagedConfig&)> set;
        std::string field;
    };
    const std::vector<Case> cases = {
        {[](auto& c) { c.settings[opts_ElementOf(14)] = std::string(26, 'x'); }, "Station Name"},
        {[](auto& c) { c.programs[3][row(progsdict_DescProgDict)] = std::string(31, 'x'); }, "Program 4, Description"},
        {[](auto& c) { c.programs[3][row(progsdict_TAControlDict)] = 256; }, "Program 4, TA Control"},
        {[](auto& c) { c.programs[3][row(progsdict_AngleMaxDict)] = std::string("12"); }, "Program 4, Angle Max"},
        {[](auto& c) { c.programs[63][row(progsdict_TorqueTargDict)] = Value(); }, "Program 64, Torque Target"},
        {[](auto& c) { c.settings[opts_ElementOf(15)] = 255; }, "Nr Sequence"},
        {[](auto& c) { c.sequences[7].prgSeqs[15] = -1; }, "Sequence H, step 16 program"},
        // 2- and 4-byte fields are read back unsigned: a value beyond them is refused, not cut.
        {[](auto& c) { c.programs[4][row(progsdict_DownshiftModeDict)] = 2; c.programs[4][row(progsdict_DownshiftAngleDict)] = -5; },
         "Program 5, Downshift Angle"},
        {[](auto& c) { c.programs[4][row(progsdict_DownshiftModeDict)] = 1; c.programs[4][row(progsdict_DownshiftTorqueDict)] = -1.0; },
         "Program 5, Downshift Torque"},
        {[](auto& c) { c.programs[0][row(progsdict_TorqueTargDict)] = 4294967296.0; }, "Program 1, Torque Target"},
        {[](auto& c) { c.programs[3][row(progsdict_AngleMaxDict)] = -1; }, "Program 4, Angle Max"},
        {[](auto& c) { c.programs[6][row(progsdict_RunningTorqueModeDict)] = 1; c.programs[6][49] = 65.536; }, "Program 7, RT Window Start"},
        {[](auto& c) { c.settings[opts_ElementOf(2)] = 65536; }, "Passcode"},
        {[](auto& c) { c.programs[1].pop_back(); }, "Program 2"},
        {[](auto& c) { c.settings.pop_back(); }, "Settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        axion_StagedConfig cfg = defaultConfig();
        c.set(cfg);
        try {
            axion_ConfigFileImage(cfg);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.field + ":", 0), 0u) << e.what();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

// A configuration unlike the defaults in every store, to write and read back.
axion_StagedConfig variedConfig() {
    axion_StagedConfig cfg = defaultConfig();
    cfg.settings[opts_ElementOf(0)] = 5;        // language
    cfg.settings[opts_ElementOf(2)] = 65535;    // passcode
    cfg.settings[opts_ElementOf(3)] = 1;
    cfg.settings[opts_ElementOf(5)] = 1;        // program selection CN5 (needs screw mode Program)
    cfg.settings[opts_ElementOf(12)] = 0;
    cfg.settings[opts_ElementOf(14)] = std::string("LINE 4");
    cfg.settings[opts_ElementOf(15)] = 7;       // sequence H
    cfg.settings[opts_ElementOf(16)] = 64;
    cfg.settings[opts_ElementOf(17)] = 2;       // lbf.in
    cfg.settings[opts_ElementOf(19)] = 1;
    cfg.torqueUnitInd = 2;
    auto& q = cfg.sequences[1];
    q.seqBarCode = "SEQ-B";
    q.prgSeqs = {5, 6, 0, 64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    q.enable = {true, true, false, true, false, false, false, false, false, false, false, false, false, false, false, true};
    q.prgSeqsLinks = {1, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2};
    q.prgSeqsLinkTime[0] = 100;
    q.prgSeqsLinkTime[15] = 255;
    for (int p = 0; p < 64; ++p) {
        auto& v = cfg.programs[static_cast<std::size_t>(p)];
        v[0] = 10000.0 * (p + 1);                      // torque target
        v[3] = 100 + p;                                // angle target
        v[row(progsdict_DownshiftModeDict)] = p % 3;   // Angle, Torque, Off in turn
        v[row(progsdict_DownshiftTorqueDict)] = 2500 + p;
        v[row(progsdict_DownshiftAngleDict)] = 30 + p;
        v[row(progsdict_RampDict)] = axion::round_to(0.1 * (p % 7), 1);
        v[row(progsdict_CompensationDict)] = axion::round_to(0.5 + 0.001 * p, 3);
        v[row(progsdict_RunningTorqueModeDict)] = p % 5;
        v[49] = 0.125;
        v[50] = 1.5;
        v[51] = 3 + p;
        v[52] = 700 + p;
        v[row(progsdict_SerialPrintValDict)] = p % 6;
        v[row(progsdict_PrgSocketDict)] = p % 9;
        v[row(progsdict_RotationDict)] = p % 2;
        v[row(progsdict_PrgBarCodeDict)] = "BC" + std::to_string(p);
        v[row(progsdict_DescProgDict)] = std::string(30, static_cast<char>('a' + p % 26));
    }
    return cfg;
}

std::string padded(const Value& v, std::size_t width) {
    std::string s = v.is_text() ? v.as_text() : std::string();
    s.resize(width, '\0');
    return s;
}

// What reading the image of `written` over `base` must give: the file keeps one downshift value,
// texts come back at their field widths with NULs, steps are in use exactly when they have a
// program, and whatever the file does not carry keeps the base's value.
axion_StagedConfig afterRoundTrip(axion_StagedConfig written, const axion_StagedConfig& base) {
    written.settings[0] = ZEM_1A_KEYCODE_v36;
    written.settings[opts_ElementOf(14)] = padded(written.settings[opts_ElementOf(14)], 25);
    for (auto& q : written.sequences) {
        q.seqBarCode = padded(Value(q.seqBarCode), 16);
        for (int i = 0; i < seqs_StepsNum; ++i) q.enable[i] = q.prgSeqs[i] != 0;
    }
    for (std::size_t p = 0; p < written.programs.size(); ++p) {
        auto& v = written.programs[p];
        const auto& b = base.programs[p];
        v[row(progsdict_PrgBarCodeDict)] = padded(v[row(progsdict_PrgBarCodeDict)], 16);
        v[row(progsdict_DescProgDict)] = padded(v[row(progsdict_DescProgDict)], 30);
        if (v[row(progsdict_DownshiftModeDict)] == Value(2))
            v[row(progsdict_DownshiftTorqueDict)] = 0;
        else
            v[row(progsdict_DownshiftAngleDict)] = 0;
        v[row(progsdict_ZOCKOnOffDict)] = b[row(progsdict_ZOCKOnOffDict)];
        const auto mode = v[row(progsdict_RunningTorqueModeDict)].as_int();
        if (mode != 1 && mode != 2) v[49] = b[49], v[50] = b[50];
        if (mode != 3 && mode != 4) v[51] = b[51], v[52] = b[52];
    }
    return written;
}

// A base whose every store differs from what the files bring.
axion_StagedConfig otherBase() {
    axion_StagedConfig base = defaultConfig();
    for (auto& v : base.programs) {
        v[row(progsdict_ZOCKOnOffDict)] = 1;
        v[49] = 9.5, v[50] = 9.75, v[51] = 111, v[52] = 222;
    }
    for (auto& q : base.sequences) q.enable.fill(true);
    return base;
}

} // namespace

TEST(ConfigFileReader, RestoresWhatWasWrittenExceptWhatTheFileCannotHold) {
    for (const axion_StagedConfig& written : {defaultConfig(), variedConfig()}) {
        const axion_StagedConfig base = otherBase();
        const axion_StagedConfig cfg = accepted(axion_ConfigFileImage(written), base);
        EXPECT_EQ(firstDifference(cfg, afterRoundTrip(written, base)), "");
        // What came back writes the same file again.
        EXPECT_EQ(axion_ConfigFileImage(cfg), axion_ConfigFileImage(written));
    }
}

TEST(ConfigFileReader, ReadsTheFileFormsIntoStoreForms) {
    utility_ByteList img = axion_ConfigFileImage(defaultConfig());
    img[0] = 0x04, img[1] = 0x01;            // key code 260
    img[200] = 0;                            // sequence letter 0 reads as A
    img[202] = 2;                            // lbf.in
    img[224 + 48 + 1] = 255;                 // sequence A, step 2 (no program) time: the default
    img[224 + 48 + 2] = 0;                   // sequence A, step 3 (no program) time: the default
    img[224 + 48 + 3] = 50;                  // sequence A, step 4 (no program) time: kept
    img[224 + 64 + 48 + 4] = 255;            // sequence B, step 5 (in use) time: as read
    img[224 + 16 + 0] = 0;                   // sequence A, step 1 without program: out of use
    img[224 + 64 + 16 + 4] = 12;             // sequence B, step 5 runs program 12: in use
    std::fill(img.begin() + rec(2) + 117, img.begin() + rec(2) + 133, 0);
    img[rec(3) + 41] = 2, put32(img, rec(3) + 36, 45);     // downshift Off: angle 45
    img[rec(4) + 41] = 1, put32(img, rec(4) + 36, 5000);   // downshift Torque: 0.5 cN.m
    put32(img, rec(5) + 176, 1005);
    put32(img, rec(5) + 47, 3);
    img[rec(6) + 180] = 1, img[rec(6) + 181] = 0xF4, img[rec(6) + 182] = 0x01;   // 500 ms
    img[rec(6) + 183] = 0xD0, img[rec(6) + 184] = 0x07;                           // 2000 ms
    img[rec(7) + 180] = 4, img[rec(7) + 183] = 0x10, img[rec(7) + 184] = 0x27;   // 10000 degrees
    put32(img, rec(8) + 12, 0xFFFFFFFFu);   // angle target: never sign-extended

    const axion_StagedConfig cfg = accepted(img, otherBase());
    EXPECT_EQ(cfg.settings[0], Value(260));
    EXPECT_EQ(cfg.settings[opts_ElementOf(15)], Value(0));
    EXPECT_EQ(cfg.settings[opts_ElementOf(17)], Value(2));
    EXPECT_EQ(cfg.torqueUnitInd, 2);
    EXPECT_EQ(cfg.settings[opts_ElementOf(14)].as_text(), std::string("VORTEL WORKSTATION") + std::string(7, '\0'));
    EXPECT_EQ(cfg.sequences[0].prgSeqsLinkTime[1], 3.0);
    EXPECT_EQ(cfg.sequences[0].prgSeqsLinkTime[2], 3.0);
    EXPECT_EQ(cfg.sequences[0].prgSeqsLinkTime[3], 50.0);
    EXPECT_EQ(cfg.sequences[1].prgSeqsLinkTime[4], 255.0);
    EXPECT_FALSE(cfg.sequences[0].enable[0]);
    EXPECT_TRUE(cfg.sequences[1].enable[4]);
    EXPECT_FALSE(cfg.sequences[1].enable[5]);
    EXPECT_EQ(cfg.sequences[0].seqBarCode, std::string(16, '\0'));
    EXPECT_EQ(cfg.programs[1][row(progsdict_PrgBarCodeDict)].as_text(), std::string(16, '\0'));
    EXPECT_EQ(cfg.programs[2][row(progsdict_DownshiftAngleDict)], Value(45));
    EXPECT_EQ(cfg.programs[2][row(progsdict_DownshiftTorqueDict)], Value(0));
    EXPECT_EQ(cfg.programs[3][row(progsdict_DownshiftTorqueDict)], Value(5000));
    EXPECT_EQ(cfg.programs[3][row(progsdict_DownshiftAngleDict)], Value(0));
    EXPECT_TRUE(cfg.programs[4][row(progsdict_CompensationDict)].is_double());
    EXPECT_EQ(cfg.programs[4][row(progsdict_CompensationDict)], Value(1.005));
    EXPECT_EQ(cfg.programs[4][row(progsdict_RampDict)], Value(0.3));
    EXPECT_EQ(cfg.programs[5][49], Value(0.5));
    EXPECT_EQ(cfg.programs[5][50], Value(2.0));
    EXPECT_EQ(cfg.programs[5][51], Value(111));   // the angle rows keep theirs
    EXPECT_EQ(cfg.programs[6][51], Value(0));
    EXPECT_EQ(cfg.programs[6][52], Value(10000));
    EXPECT_EQ(cfg.programs[6][49], Value(9.5));   // the time rows keep theirs
    EXPECT_EQ(cfg.programs[7][3], Value(4294967295LL));
    EXPECT_EQ(cfg.programs[0][row(progsdict_ZOCKOnOffDict)], Value(1));
}

TEST(ConfigFileReader, RefusesNamingTheReason) {
    const utility_ByteList good = axion_ConfigFileImage(defaultConfig());
    auto with = [&](std::function<void(utility_ByteList&)> f) {
        utility_ByteList img = good;
        f(img);
        return img;
    };
    struct Case {
        const char* what;
        utility_ByteList img;
        Kind kind;
        std::string field = "";
    };
    const std::vector<Case> cases = {
        {"one byte short", with([](auto& i) { i.pop_back(); }), Kind::Format},
        {"one byte long", with([](auto& i) { i.push_back(0); }), Kind::Format},
        {"empty", {}, Kind::Format},
        {"one byte", {10}, Kind::Format},
        {"key code 4", with([](auto& i) { i[0] = 4; }), Kind::Conversion},
        {"key code 0", with([](auto& i) { i[0] = 0; }), Kind::Conversion},
        {"older record layout", utility_ByteList(good.begin(), good.begin() + 13024), Kind::Conversion},
        {"language", with([](auto& i) { i[30] = 6; }), Kind::Field, "Language"},
        {"language high byte", with([](auto& i) { i[31] = 1; }), Kind::Field, "Language"},
        {"sequence letter 9", with([](auto& i) { i[200] = 9; }), Kind::Field, "Nr Sequence"},
        {"unit 4", with([](auto& i) { i[202] = 4; }), Kind::Field, "Unit"},
        {"screw mode", with([](auto& i) { i[210] = 2; }), Kind::Field, "Screw Mode"},
        {"reverse mode", with([](auto& i) { i[41] = 255; }), Kind::Field, "Reverse Mode"},
        {"step program 65", with([](auto& i) { i[224 + 64 * 2 + 16 + 6] = 65; }), Kind::Field, "Sequence C, step 7 program"},
        {"transition 3", with([](auto& i) { i[224 + 64 * 7 + 32 + 15] = 3; }), Kind::Field, "Sequence H, step 16 transition"},
        {"downshift mode 3", with([](auto& i) { i[rec(5) + 41] = 3; }), Kind::Field, "Program 5, Downshift Mode"},
        {"running-torque mode 5", with([](auto& i) { i[rec(64) + 180] = 5; }), Kind::Field, "Program 64, Running Torque (RT)"},
        {"socket 9", with([](auto& i) { i[rec(1) + 133] = 9; }), Kind::Field, "Program 1, ZOCK88/RLX880"},
        {"socket high byte", with([](auto& i) { i[rec(1) + 136] = 1; }), Kind::Field, "Program 1, ZOCK88/RLX880"},
        {"serial print 6", with([](auto& i) { i[rec(2) + 112] = 6; }), Kind::Field, "Program 2, Serial Print"},
        {"rotation 2", with([](auto& i) { i[rec(2) + 141] = 2; }), Kind::Field, "Program 2, Rotation"},
    };
    const axion_StagedConfig base = otherBase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto read = axion_ReadConfigFileImage(c.img, base);
        const auto* refusal = std::get_if<axion_ConfigFileRefusal>(&read);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->kind, c.kind);
        EXPECT_EQ(refusal->field.field, c.field);
        if (c.kind == Kind::Field) {
            EXPECT_FALSE(refusal->field.reason.empty());
        }
    }
    EXPECT_EQ(std::get<axion_ConfigFileRefusal>(axion_ReadConfigFileImage(with([](auto& i) { i[0] = 4; }), base)).keyCode, 4);
    for (int key : {5, 9, 10, 0xFFFF}) {
        utility_ByteList img = good;
        img[0] = static_cast<std::uint8_t>(key), img[1] = static_cast<std::uint8_t>(key >> 8);
        EXPECT_EQ(accepted(img, base).settings[0], Value(key));
    }
}

// ---------------------------------------------------------------------------------------------
// Mutated files: no crash, no read past the end, and whatever is accepted is a configuration the
// stores can hold and the writer can write again.

namespace {

// What a catalogue row admits: how many options, how many characters, or any number.
struct Admits {
    std::string label, content;
    long options = 0;
    std::size_t chars = 0;
};

std::vector<Admits> admitsOf(const std::vector<guiElementDictPtr>& rows) {
    std::vector<Admits> out;
    for (const auto& d : rows)
        out.push_back({d->r_labelTxt(), d->r_wdgContent(), d->opts ? static_cast<long>(d->opts->size()) : 0,
                       d->maxVal ? static_cast<std::size_t>(*d->maxVal) : 0});
    return out;
}

// "" when `v` is a value the row admits.
std::string fault(const Admits& a, const Value& v) {
    if (a.content == "Values" && !(v.is_int() && v.as_int() >= 0 && v.as_int() < a.options)) return a.label;
    if (a.content == "Text" && !(v.is_text() && v.as_text().size() <= a.chars)) return a.label;
    if ((a.content == "Int" || a.content == "Float") && !v.is_number()) return a.label;
    return "";
}

// Checked against the catalogues, independently of the reader's own checks.
std::string invalidity(const axion_StagedConfig& cfg) {
    static const std::vector<Admits> settings = admitsOf(optsdict_Dictionaries);
    static const std::vector<Admits> rows = admitsOf(progsdict_Dictionaries);
    if (cfg.settings.size() != 21) return "settings length";
    for (std::size_t k = 0; k < settings.size(); ++k)
        if (auto f = fault(settings[k], cfg.settings[k + 1]); !f.empty()) return "setting " + f;
    if (cfg.torqueUnitInd < 0 || cfg.torqueUnitInd > 3 || !(cfg.settings[18] == Value(cfg.torqueUnitInd)))
        return "unit";
    for (const auto& q : cfg.sequences) {
        if (q.seqBarCode.size() != 16) return "sequence barcode";
        for (int i = 0; i < 16; ++i) {
            if (q.prgSeqs[i] < 0 || q.prgSeqs[i] > 64) return "step program";
            if (q.prgSeqsLinks[i] < 0 || q.prgSeqsLinks[i] > 2) return "step transition";
            if (q.enable[i] != (q.prgSeqs[i] != 0)) return "step in use";
        }
    }
    for (const auto& v : cfg.programs) {
        if (v.size() != rows.size()) return "program length";
        for (std::size_t r = 0; r < v.size(); ++r)
            if (auto f = fault(rows[r], v[r]); !f.empty()) return "program row " + f;
    }
    return "";
}

} // namespace

TEST(ConfigFileReader, MutatedFilesNeverCrashNorLoadAnInvalidConfiguration) {
    cfgtest::numberProgramRows();
    const std::vector<utility_ByteList> seeds = {axion_ConfigFileImage(defaultConfig()),
                                                 axion_ConfigFileImage(variedConfig())};
    // Every byte that indexes a table.
    std::vector<std::size_t> tableBytes;
    for (const auto& f : configfile::settingsBlock())
        if (f.rule == configfile::Rule::Option || f.rule == configfile::Rule::SequenceLetter)
            for (int b = 0; b < f.width; ++b) tableBytes.push_back(static_cast<std::size_t>(f.offset + b));
    for (int s = 0; s < 8; ++s)
        for (int b = 16; b < 48; ++b) tableBytes.push_back(224 + 64 * static_cast<std::size_t>(s) + b);
    for (int p = 1; p <= 64; ++p)
        for (const auto& f : configfile::programRecord())
            if (f.rule == configfile::Rule::Option)
                for (int b = 0; b < f.width; ++b) tableBytes.push_back(rec(p) + static_cast<std::size_t>(f.offset + b));

    const std::vector<std::size_t> sizes = {0, 1, 2, 29, 30, 224, 736, 13023, 13024, 13025, 15071, 15073, 30144};
    const axion_StagedConfig base = otherBase();
    std::mt19937 rng(20261214);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    auto anyByte = [&] {
        static const int nearLimits[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 65, 255};
        return static_cast<std::uint8_t>(pick(2) ? nearLimits[pick(std::size(nearLimits))] : pick(256));
    };
    std::map<std::string, int> outcomes;
    for (int round = 0; round < 10000; ++round) {
        utility_ByteList img = seeds[pick(seeds.size())];
        for (int m = 0, n = 1 + static_cast<int>(pick(3)); m < n; ++m) {
            switch (pick(5)) {
            case 0:
                img.resize(pick(4) ? sizes[pick(sizes.size())] : pick(20000), 0xA5);
                break;
            case 1:
                if (img.size() >= 2) img[0] = static_cast<std::uint8_t>(pick(12)), img[1] = pick(4) ? 0 : anyByte();
                break;
            case 4:
                for (int k = 0; k < 8 && !img.empty(); ++k) img[pick(img.size())] = static_cast<std::uint8_t>(pick(256));
                break;
            default:
                for (int k = 0, n2 = 1 + static_cast<int>(pick(3)); k < n2; ++k) {
                    const std::size_t at = tableBytes[pick(tableBytes.size())];
                    if (at < img.size()) img[at] = anyByte();
                }
            }
        }
        // An exact-size copy: a read past the end leaves the buffer (the sanitizers see it).
        const utility_ByteList file(img.begin(), img.end());
        const auto read = axion_ReadConfigFileImage(file, base);
        if (const auto* refusal = std::get_if<axion_ConfigFileRefusal>(&read)) {
            ++outcomes[refusal->kind == Kind::Format ? "format" : refusal->kind == Kind::Conversion ? "conversion" : "field"];
            continue;
        }
        const auto& cfg = std::get<axion_StagedConfig>(read);
        ++outcomes["accepted"];
        ASSERT_EQ(file.size(), 15072u);
        ASSERT_EQ(invalidity(cfg), "") << "round " << round;
        if (outcomes["accepted"] % 4 == 1) {
            ASSERT_NO_THROW(axion_ConfigFileImage(cfg)) << "round " << round;
        }
    }
    // Each way out was taken often enough to mean something.
    for (const char* k : {"format", "conversion", "field", "accepted"}) EXPECT_GT(outcomes[k], 500) << k;
}
