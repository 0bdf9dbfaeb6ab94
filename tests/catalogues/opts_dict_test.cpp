/*
 * Checks the settings catalogue after optsdict_InitModule has run on the GUI fixture. Each of the
 * twenty rows is compared, by position, with a table that gives its expected holder text, byte
 * span and keyboard. Two index sets choose the expected label colour and the NoDefaultCB value.
 * The position helper finds a text's index in a row's option list, so the tests can confirm that
 * each code constant equals the index of its text. The last test re-runs the initialisation after
 * editing every holder and checks that the rows come back with fresh holders at their defaults.
 */
#include "catalogues/opts_dict.hpp"
#include "foundation/common_gui.hpp"
#include "foundation/utility.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "support/gui_fixture.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// One expected settings row. var points at the named catalogue variable, so the test can check
// that the list entry is that same record. eep is the expected eepByteSpan and keyboard is the
// expected withKeyboard code.
struct Expected {
    const guiElementDictPtr* var;
    const char* holder;  // the holder's text after initialisation
    int eep;
    int keyboard;
};

// Short aliases keep kRows at one line per setting: N is the numpad, Q is QWERTY and X means no
// keyboard.
constexpr int N = keyboard_NUMPAD, Q = keyboard_QWERTY, X = keyboard_DISABLED;

// The order must match optsdict_Dictionaries, because the tests index both by k. Where a row has
// options, its holder text must be one of them (checked through position).
const Expected kRows[] = {
    {&optsdict_SelectLangDict, "English", 2, X},
    {&optsdict_TimerModeDict, "24 H", 1, X},
    {&optsdict_GuestPwSetDict, "0", 2, N},
    {&optsdict_GuestPwEnDict, "Off", 1, X},
    {&optsdict_CmdSelectDict, "Ext+Int", 1, X},
    {&optsdict_RemotePrgDict, "Manual", 1, X},
    {&optsdict_RemoteSeqDict, "Manual", 1, X},
    {&optsdict_RstModeDict, "Off", 1, X},
    {&optsdict_BarCodeModeDict, "Off", 1, X},
    {&optsdict_ZOCKBrenloDict, "Off", 1, X},
    {&optsdict_LockWithoutConnectionDict, "Off", 1, X},
    {&optsdict_FastPivo05Dict, "Off", 1, X},
    {&optsdict_BuzzerSoundDict, "On", 1, X},
    {&optsdict_PrintStringFormatDict, "CSV", 1, X},
    {&optsdict_StationNameDict, "TORQUE WORKSTATION", 1, Q},
    {&optsdict_NrSeqDict, "A", 1, X},
    {&optsdict_NrPrgDict, "1", 1, N},
    {&optsdict_UnnitSelDict, "cNm", 1, X},
    {&optsdict_ScrewModeDict, "Program", 1, X},
    {&optsdict_ReverseModeDict, "Button", 1, X},
};

// Indices into kRows. These six rows expect bgLabel brenloGrey, and every other row expects
// brenloBlue.
const std::set<int> kGrey = {1, 10, 11, 12, 13, 14};            // kept disabled and hidden
// Rows expected to have NoDefaultCB set to 1. For all other rows an unset value counts as 0.
const std::set<int> kOwnStepping = {3, 5, 6, 8, 9, 18};          // NoDefaultCB 1

// Returns the index of text in the row's opts, or -1 when it is absent. With duplicate texts the
// first match wins, so "24 H" in the time modes gives 0. d->opts must be non-null.
int position(const guiElementDictPtr& d, const std::string& text) {
    auto it = std::find(d->opts->begin(), d->opts->end(), text);
    return it == d->opts->end() ? -1 : static_cast<int>(it - d->opts->begin());
}

class OptsDict : public GuiTest {
protected:
    // The base set-up runs first, then the module is initialised. Every test therefore starts with
    // holders freshly at their defaults, whatever an earlier test edited.
    void SetUp() override {
        GuiTest::SetUp();
        optsdict_InitModule();
    }
};

TEST_F(OptsDict, TwentySettingsInRecordOrderWithTheirDefaults) {
    // ASSERT stops the test on a count mismatch, so kRows[k] below can never run past the table.
    ASSERT_EQ(optsdict_Dictionaries.size(), std::size(kRows));
    EXPECT_EQ(optsdict_DictionariesIndex, 20);
    for (int k = 0; k < 20; ++k) {
        SCOPED_TRACE(k);
        const auto& d = optsdict_Dictionaries[static_cast<std::size_t>(k)];
        // Comparing raw pointers shows that the list holds the very record the named variable
        // points to, not a copy of it.
        EXPECT_EQ(d.get(), kRows[k].var->get());
        EXPECT_EQ(d->index, k);
        ASSERT_TRUE(d->updateVar);
        EXPECT_EQ(d->updateVar->get(), kRows[k].holder);
        EXPECT_EQ(d->eepByteSpan, kRows[k].eep);
        EXPECT_EQ(d->withKeyboard, kRows[k].keyboard);
        EXPECT_EQ(d->labelWidth, 20);
        EXPECT_EQ(d->bgLabel, kGrey.count(k) ? brenloGrey : brenloBlue);
        EXPECT_EQ(d->fgLabel, brenloWhite);
        // A row has an option list exactly when its content kind is "Values".
        EXPECT_EQ(d->r_wdgContent() == "Values", bool(d->opts));
        if (d->opts) {
            EXPECT_GE(position(d, kRows[k].holder), 0);
        }
        // NoDefaultCB is optional. value_or(0) makes an unset value and 0 count the same.
        EXPECT_EQ(d->NoDefaultCB.value_or(0), kOwnStepping.count(k) ? 1 : 0);
        // Every setting but the station name is one register.
        if (k == 14)
            EXPECT_FALSE(d->span.has_value());
        else
            EXPECT_EQ(d->span, 1);
    }
    EXPECT_FALSE(optsdict_ReverseModeDict->wdgName.has_value());
    // The station name is limited through maxVal to 25 characters, while its widget is only 20
    // wide.
    EXPECT_EQ(optsdict_StationNameDict->maxVal, 25);
    EXPECT_EQ(optsdict_StationNameDict->widthWdg, 20);
    EXPECT_EQ(optsdict_NrPrgDict->minVal, 1);
    EXPECT_EQ(optsdict_NrPrgDict->maxVal, 64);
}

// The passcode is one 16-bit register: a larger number would wrap into another passcode.
TEST_F(OptsDict, PasscodeIsLimitedToOneRegister) {
    EXPECT_EQ(optsdict_GuestPwSetDict->wdgContent, "Int");
    EXPECT_EQ(optsdict_GuestPwSetDict->minVal, 0);
    EXPECT_EQ(optsdict_GuestPwSetDict->maxVal, 65535);
    EXPECT_EQ(optsdict_GuestPwSetDict->span, 1);
}

// Each *_INTVAL code must equal the index of its text in the row's opts. Code and text are then
// interchangeable through position, and a reordered option list fails here.
TEST_F(OptsDict, EveryCodeIsThePositionOfItsText) {
    struct Case {
        const guiElementDictPtr* row;
        const char* text;  // the text constant, or the option's text where the row has none
        int code;
    };
    // The print format rows have no text constants, so literal option texts stand in the table.
    const Case cases[] = {
        {&optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_OFF, OPTSDICT_REMOTEPRG_OFF_INTVAL},
        {&optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_CN5, OPTSDICT_REMOTEPRG_CN5_INTVAL},
        {&optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_ZOCK, OPTSDICT_REMOTEPRG_ZOCK_INTVAL},
        {&optsdict_RemotePrgDict, OPTSDICT_REMOTEPRG_BC, OPTSDICT_REMOTEPRG_BC_INTVAL},
        {&optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_OFF, OPTSDICT_REMOTESEQ_OFF_INTVAL},
        {&optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_CN5, OPTSDICT_REMOTESEQ_CN5_INTVAL},
        {&optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_ZOCK, OPTSDICT_REMOTESEQ_ZOCK_INTVAL},
        {&optsdict_RemoteSeqDict, OPTSDICT_REMOTESEQ_BC, OPTSDICT_REMOTESEQ_BC_INTVAL},
        {&optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_OFF, OPTSDICT_BARCODEMODE_OFF_INTVAL},
        {&optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONSN, OPTSDICT_BARCODEMODE_ONSN_INTVAL},
        {&optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONPR, OPTSDICT_BARCODEMODE_ONPR_INTVAL},
        {&optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ONSEQ, OPTSDICT_BARCODEMODE_ONSEQ_INTVAL},
        {&optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ON_SNPR, OPTSDICT_BARCODEMODE_ON_SNPR_INTVAL},
        {&optsdict_BarCodeModeDict, OPTSDICT_BARCODEMODE_ON_SNSEQ, OPTSDICT_BARCODEMODE_ON_SNSEQ_INTVAL},
        {&optsdict_ZOCKBrenloDict, OPTSDICT_ZOCKBRENLO_OFF, OPTSDICT_ZOCKBRENLO_OFF_INTVAL},
        {&optsdict_ZOCKBrenloDict, OPTSDICT_ZOCKBRENLO_ONPR, OPTSDICT_ZOCKBRENLO_ONPR_INTVAL},
        {&optsdict_ZOCKBrenloDict, OPTSDICT_ZOCKBRENLO_ONSEQ, OPTSDICT_ZOCKBRENLO_ONSEQ_INTVAL},
        {&optsdict_PrintStringFormatDict, "TXT", OPTSDICT_PRINTSTRINGFORMAT_TXT_INTVAL},
        {&optsdict_PrintStringFormatDict, "CSV", OPTSDICT_PRINTSTRINGFORMAT_CSV_INTVAL},
        {&optsdict_ScrewModeDict, OPTSDICT_SCREWMODE_PRG, OPTSDICT_SCREWMODE_PRG_INTVAL},
        {&optsdict_ScrewModeDict, OPTSDICT_SCREWMODE_SEQ, OPTSDICT_SCREWMODE_SEQ_INTVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A missing text gives -1, which fails against any code of 0 or more.
        EXPECT_EQ(position(*c.row, c.text), c.code);
    }
    // The unit positions are the torque-unit codes.
    EXPECT_EQ(position(optsdict_UnnitSelDict, "cNm"), UTILITY_UNIT_CNM);
    EXPECT_EQ(position(optsdict_UnnitSelDict, "kgf.cm"), UTILITY_UNIT_KGFCM);
    EXPECT_EQ(position(optsdict_UnnitSelDict, "lbf.in"), UTILITY_UNIT_LBFIN);
    EXPECT_EQ(position(optsdict_UnnitSelDict, "in.oz"), UTILITY_UNIT_OZIN);
    // Both time modes read "24 H": a look-up by text finds the first.
    EXPECT_EQ(position(optsdict_TimerModeDict, "24 H"), 0);
    // The second entry also reads "24 H", so the two time modes can only be told apart by index,
    // not by text.
    EXPECT_EQ((*optsdict_TimerModeDict->opts)[1], "24 H");
}

TEST_F(OptsDict, ASecondInitialisationGivesNewHoldersAtTheirDefaults) {
    std::vector<tk::HolderPtr> first;
    for (const auto& d : optsdict_Dictionaries) {
        first.push_back(d->updateVar);
        d->updateVar->set("edited");
    }
    // Re-initialising after every holder was set to "edited" must restore the defaults and keep
    // each row's index.
    optsdict_InitModule();
    for (std::size_t k = 0; k < first.size(); ++k) {
        SCOPED_TRACE(k);
        // Pointer inequality shows that a new holder object replaced the old one. The vector first
        // keeps the old holders alive for this comparison.
        EXPECT_NE(optsdict_Dictionaries[k]->updateVar, first[k]);
        EXPECT_EQ(optsdict_Dictionaries[k]->updateVar->get(), kRows[k].holder);
        EXPECT_EQ(optsdict_Dictionaries[k]->index, static_cast<int>(k));
    }
}

} // namespace
