// The stores and a whole staged configuration without Tk: this binary links neither the toolkit
// nor Tcl/Tk, so every conversion and the commit below run without an interpreter.
#include "app/staging/axion_staged_config.hpp"

#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "programs/progs_store.hpp"
#include "sequences/seqs_rules.hpp"
#include "settings/opts.hpp"
#include "settings/opts_fields.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using axion::Value;

namespace {

const std::vector<std::string> kTransitions{"Time", "Ok", "Auto"};
constexpr int kTorqueTarg = 0, kSpeed = 7, kDownshiftMode = 11, kRamp = 25, kBarCode = 43, kDesc = 46;

// Puts every global store back to its defaults and clears any commit hooks a test installed; it
// runs both before and after each test, so a failed test cannot leave a unit, program or hook
// behind for the next one.
void resetStores() {
    axion_SetStagedCommitGui({});
    progs_ResetPrograms();
    opts_Options.ResetToDefault();
    // The torque unit is reset separately from the settings; the commit test shows that the
    // settings' Unit and this index are one value.
    progs_TorqueLimitInd = 0;
    // Every sequence, not just the ones a test touches, goes back to default step values.
    for (auto& s : seqs_Sequences) s.assign(seqs_SequenceValues{});
}

class Staged : public ::testing::Test {
protected:
    void SetUp() override { resetStores(); }
    void TearDown() override { resetStores(); }
};

// A configuration as a download could bring it: other values in every store, the unit lbf.in.
axion_StagedConfig downloaded() {
    // Starts from a capture of the stores, so every list already has the right length, and then
    // overrides the values.
    axion_StagedConfig c = axion_CaptureStagedConfig();
    // Programs are numbered from 1 to 64 and stored at index n - 1.
    for (int n = 1; n <= 64; ++n) {
        auto& p = c.programs[static_cast<std::size_t>(n - 1)];
        p[kTorqueTarg] = Value(70000);   // a register's integer: 7 cN.m
        // Gives each program its own speed: program 64 gets 164, which the worker test reads back.
        p[kSpeed] = Value(100 + n);
        p[kDownshiftMode] = Value(1);
        // The four trailing NULs must survive a commit and a capture, because sameConfig compares
        // the staged and captured values exactly.
        p[kBarCode] = Value(std::string("BC") + std::to_string(n) + std::string(4, '\0'));
    }
    c.settings[opts_ElementOf(3)] = Value(1);          // Passcode Enable: On
    c.settings[opts_ElementOf(14)] = Value("LINE 9");  // Station Name
    // Sets the torque unit so that it and the settings' Unit agree; the "Settings, Unit" case
    // shows that a mismatch between them is refused.
    axion_SetStagedUnit(c, 2);
    // Sequence index 1 is the one that errors call "Sequence B"; index 0 is A and index 7 is H.
    auto& b = c.sequences[1];
    b.seqBarCode = "SEQ-B";
    // Step programs may be 0 to 64; 65 and -1 are refused in the bad-field cases.
    b.prgSeqs = {5, 64, 0, 7};
    b.enable = {true, true, true, true};
    b.prgSeqsLinks = {2, 1, 0, 2};
    // Link times range from 3 to 100, since 2 and 101 are refused; a time is shown in tenths, so
    // 100 reads "10.0".
    b.prgSeqsLinkTime = {3, 100, 25, 10, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    return c;
}

// Compares the four parts one by one; the test never compares the whole configuration with ==.
bool sameConfig(const axion_StagedConfig& a, const axion_StagedConfig& b) {
    return a.programs == b.programs && a.settings == b.settings && a.sequences == b.sequences &&
           a.torqueUnitInd == b.torqueUnitInd;
}

// --- conversions both ways --------------------------------------------------------------------

TEST_F(Staged, AProgramGoesToItsTextsAndBackInEveryUnit) {
    progs_ProgData& p = progs_Program(9);
    // A copy of the stored values: edits take effect only through setValuesArray.
    auto values = p.valuesArray();
    values[kTorqueTarg] = Value(12345.0);   // 1.2345 cN.m
    values[kRamp] = Value(0.5);
    values[kBarCode] = Value("AB12");
    p.setValuesArray(values);
    // Units 0 to 3 are the valid indices; setting the unit to 4 throws in the commit test.
    for (int unit = 0; unit < 4; ++unit) {
        SCOPED_TRACE(unit);
        // badRows lists the rows that could not be shown; it must be empty before the texts are
        // trusted.
        const progs_LoadTexts shown = p.LoadTexts(unit);
        ASSERT_TRUE(shown.badRows.empty());
        EXPECT_EQ(shown.texts[kBarCode], "AB12");
        // The default Downshift Mode, 0, is shown as "Off"; further down, "Torque" stores 1.
        EXPECT_EQ(shown.texts[kDownshiftMode], "Off");
        p.NoteShown(shown);
        // Unedited texts store what they show, and the torques stay exact in any unit.
        ASSERT_EQ(p.SaveTexts(shown.texts, unit), progs_SaveValueOk);
        // The torque comes back as exactly 12345.0 even in units whose texts round it to two
        // decimals.
        EXPECT_EQ(p.valuesArray(), values);
    }
    // A text typed in kgf.cm is read in kgf.cm: 1 kgf.cm is about 9.807 cN.m.
    auto texts = p.LoadTexts(1).texts;
    texts[kTorqueTarg] = "1.0";
    texts[kDownshiftMode] = "Torque";
    ASSERT_EQ(p.SaveTexts(texts, 1), progs_SaveValueOk);
    // Values are stored in ten-thousandths of a cN.m: 1 kgf.cm is 9.80665 cN.m, which is 98066.5,
    // and the tolerance of 5 absorbs rounding.
    EXPECT_NEAR(p.value(kTorqueTarg).as_double(), 98066.5, 5.0);
    EXPECT_EQ(p.value(kDownshiftMode), Value(1));
}

TEST_F(Staged, TheSettingsGoToTheirTextsAndBack) {
    // The list is indexed from 1: dictionary k reads and writes list element k + 1, and
    // opts_ElementOf gives the position of a setting.
    opts_OptsData::List l = opts_OptsData::defaultList(8);
    l[opts_ElementOf(0)] = Value(3);                                   // Language: Spanish
    l[opts_ElementOf(2)] = Value(4711);                                // Passcode
    l[opts_ElementOf(14)] = Value(std::string("LINE 4\0\0", 8));       // controller padding
    l[opts_ElementOf(16)] = Value(12);                                 // Nr Program
    opts_OptsData::List back = l;
    for (std::size_t k = 0; k < optsdict_Dictionaries.size(); ++k) {
        const guiElementDict& d = *optsdict_Dictionaries[k];
        // A field with no option list converts with an empty one.
        const std::vector<std::string> opts = d.opts ? *d.opts : std::vector<std::string>{};
        const std::string text = opts_LoadText(d.r_wdgContent(), opts, l[k + 1]);
        // When a text does not convert back, back keeps the value copied from l, so the comparison
        // below shows only real differences.
        if (auto v = opts_SaveValue(d.r_wdgContent(), opts, text)) back[k + 1] = *v;
    }
    EXPECT_EQ(back[opts_ElementOf(0)], Value(3));
    EXPECT_EQ(back[opts_ElementOf(2)], Value(4711));
    EXPECT_EQ(back[opts_ElementOf(14)], Value("LINE 4"));
    // Puts the padded form back, so that comparing the whole list checks every other setting.
    back[opts_ElementOf(14)] = l[opts_ElementOf(14)];
    // "Time Mode" has two equal options: its second position comes back as the first.
    EXPECT_EQ(back, l);
}

TEST_F(Staged, ASequenceGoesToItsTextsAndBack) {
    seqs_SequenceValues v;
    v.enable = {true, true, true};
    v.prgSeqs = {64, 0, 12};
    v.prgSeqsLinks = {2, 1, 0};
    v.prgSeqsLinkTime = {3, 100, 25, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3};
    const seqs_StepsTexts texts = seqs_showSteps(v, kTransitions);
    EXPECT_EQ(texts[1].time, "10.0");
    // Link value 2 is shown as kTransitions[2], "Auto".
    EXPECT_EQ(texts[0].transition, "Auto");
    seqs_SequenceValues back;
    // readSteps returns false when every step reads back.
    ASSERT_FALSE(seqs_readSteps(texts, kTransitions, 10, back));
    // The barcode is not part of the step texts, so it is copied over before the comparison.
    back.seqBarCode = v.seqBarCode;
    EXPECT_EQ(back, v);
}

// --- the staged configuration -------------------------------------------------------------------

TEST_F(Staged, CaptureHoldsTheStoresAndACommitRoundTrips) {
    const axion_StagedConfig before = axion_CaptureStagedConfig();
    EXPECT_EQ(before.programs[6][kDesc], Value("Program 7"));
    EXPECT_EQ(before.settings.size(), opts_ELEMENT_COUNT);
    EXPECT_EQ(before.torqueUnitInd, 0);
    // Validation returns an error only for a bad field; the default stores pass.
    EXPECT_FALSE(axion_ValidateStagedConfig(before));

    const axion_StagedConfig c = downloaded();
    // A commit that succeeds returns no error.
    ASSERT_FALSE(axion_CommitStagedConfig(c));
    EXPECT_TRUE(sameConfig(axion_CaptureStagedConfig(), c));
    EXPECT_EQ(progs_Program(5).value(kTorqueTarg), Value(70000));
    EXPECT_EQ(seqs_Sequences[1].values(), c.sequences[1]);
    // The unit has one place: the settings' Unit reads the torque unit, and writes it.
    EXPECT_EQ(progs_TorqueLimitInd.load(), 2);
    EXPECT_EQ(opts_Options.get(opts_ELEM_UNITSEL), Value(2));
    // Writing the settings' Unit changes the torque unit, and writing the torque unit shows up in
    // the settings' snapshot.
    opts_Options.set(opts_ELEM_UNITSEL, Value(3));
    EXPECT_EQ(progs_TorqueLimitInd.load(), 3);
    progs_TorqueLimitInd = 1;
    EXPECT_EQ(opts_Options.snapshot()[opts_ELEM_UNITSEL], Value(1));
    // Unit 4 is out of range: set throws and leaves the torque unit at 1.
    EXPECT_THROW(opts_Options.set(opts_ELEM_UNITSEL, Value(4)), std::invalid_argument);
    EXPECT_EQ(progs_TorqueLimitInd.load(), 1);

    // And back to what was there before.
    ASSERT_FALSE(axion_CommitStagedConfig(before));
    EXPECT_TRUE(sameConfig(axion_CaptureStagedConfig(), before));
}

TEST_F(Staged, OneBadFieldIsNamedAndCommitsNothing) {
    struct Case {
        const char* field;
        std::function<void(axion_StagedConfig&)> spoil;
    };
    // Each case breaks a single field of an otherwise valid download. Texts are accepted up to 16,
    // 30 and 25 characters and refused one longer. A program whose list is one value short is
    // named only by its number. A shortened settings list is named "Settings".
    const Case cases[] = {
        {"Torque unit", [](auto& c) { c.torqueUnitInd = 4; }},
        {"Program 64, Downshift Mode", [](auto& c) { c.programs[63][kDownshiftMode] = Value(3); }},
        {"Program 2, Torque Target", [](auto& c) { c.programs[1][kTorqueTarg] = Value("x"); }},
        {"Program 3, Final Speed", [](auto& c) { c.programs[2][kSpeed] = Value(1.5); }},
        {"Program 4, Bar Code", [](auto& c) { c.programs[3][kBarCode] = Value(std::string(17, 'A')); }},
        {"Program 5, Description", [](auto& c) { c.programs[4][kDesc] = Value(std::string(31, 'd')); }},
        {"Program 6", [](auto& c) { c.programs[5].pop_back(); }},
        {"Settings", [](auto& c) { c.settings.pop_back(); }},
        {"Settings, Language", [](auto& c) { c.settings[opts_ElementOf(0)] = Value(6); }},
        {"Settings, Passcode", [](auto& c) { c.settings[opts_ElementOf(2)] = Value(65536); }},
        {"Settings, Station Name", [](auto& c) { c.settings[opts_ElementOf(14)] = Value(std::string(26, 's')); }},
        {"Settings, Unit", [](auto& c) { c.settings[opts_ELEM_UNITSEL] = Value(1); }},
        {"Sequence B, barcode", [](auto& c) { c.sequences[1].seqBarCode = std::string(17, 'b'); }},
        {"Sequence B, step 2 program", [](auto& c) { c.sequences[1].prgSeqs[1] = 65; }},
        {"Sequence H, step 16 program", [](auto& c) { c.sequences[7].prgSeqs[15] = -1; }},
        {"Sequence B, step 3 transition", [](auto& c) { c.sequences[1].prgSeqsLinks[2] = 3; }},
        {"Sequence A, step 1 time", [](auto& c) { c.sequences[0].prgSeqsLinkTime[0] = 2; }},
        {"Sequence C, step 9 time", [](auto& c) { c.sequences[2].prgSeqsLinkTime[8] = 101; }},
    };
    // Taken once: every refused commit must leave the stores exactly like this, with no partial
    // writes.
    const axion_StagedConfig before = axion_CaptureStagedConfig();
    int refreshed = 0;
    // The first hook runs the commit step at once on this thread; the second counts refreshes.
    axion_SetStagedCommitGui({[](const std::function<void()>& fn) { fn(); }, [&refreshed] { ++refreshed; }});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        axion_StagedConfig cfg = downloaded();
        // The unspoiled download is valid, so any error found afterwards comes from the spoil
        // alone.
        ASSERT_FALSE(axion_ValidateStagedConfig(cfg));
        c.spoil(cfg);
        const auto checked = axion_ValidateStagedConfig(cfg);
        ASSERT_TRUE(checked);
        EXPECT_EQ(checked->field, c.field) << checked->message();
        const auto refused = axion_CommitStagedConfig(cfg);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->field, c.field);
        EXPECT_TRUE(sameConfig(axion_CaptureStagedConfig(), before));
    }
    // A refused commit never triggers the GUI's refresh.
    EXPECT_EQ(refreshed, 0);
    // A sound one goes through the GUI's hooks, the refresh after the stores took it.
    std::vector<int> unitAtRefresh;
    axion_SetStagedCommitGui({[](const std::function<void()>& fn) { fn(); },
                              [&unitAtRefresh] { unitAtRefresh.push_back(progs_TorqueLimitInd.load()); }});
    ASSERT_FALSE(axion_CommitStagedConfig(downloaded()));
    // The refresh saw unit 2, so it ran after the stores had taken the new configuration.
    EXPECT_EQ(unitAtRefresh, std::vector<int>{2});
}

// A text exactly as long as its field is the longest the field holds: accepted, stored as it is.
TEST_F(Staged, TextsAsLongAsTheirFieldCommitAndReadBack) {
    axion_StagedConfig c = downloaded();
    c.programs[3][kBarCode] = Value(std::string(16, 'B'));
    c.programs[4][kDesc] = Value(std::string(30, 'd'));
    c.settings[opts_ElementOf(14)] = Value(std::string(25, 's'));   // Station Name
    c.sequences[1].seqBarCode = std::string(16, 'q');
    const auto refused = axion_CommitStagedConfig(c);
    ASSERT_FALSE(refused) << refused->message();
    const axion_StagedConfig back = axion_CaptureStagedConfig();
    EXPECT_TRUE(sameConfig(back, c));
    EXPECT_EQ(progs_Program(4).value(kBarCode), Value(std::string(16, 'B')));
    EXPECT_EQ(progs_Program(5).value(kDesc), Value(std::string(30, 'd')));
    EXPECT_EQ(seqs_Sequences[1].values().seqBarCode, std::string(16, 'q'));
}

TEST_F(Staged, AWorkersCommitRunsWhereTheGuiRunsIt) {
    // The GUI hook here runs the step on this thread, as gui::call does for a worker.
    std::thread::id ranOn;
    // Records the thread the step ran on and then runs it there, which here is the worker's own
    // thread.
    axion_SetStagedCommitGui({[&ranOn](const std::function<void()>& fn) {
                                  ranOn = std::this_thread::get_id();
                                  fn();
                              },
                              nullptr});
    std::optional<axion_StagedConfigError> result;
    std::thread worker([&] { result = axion_CommitStagedConfig(downloaded()); });
    worker.join();
    EXPECT_FALSE(result);
    // A non-default id shows that the commit went through the hook.
    EXPECT_NE(ranOn, std::thread::id{});
    // 164 is 100 + 64, the speed downloaded() gives program 64.
    EXPECT_EQ(progs_Program(64).value(kSpeed), Value(164));
}

} // namespace
