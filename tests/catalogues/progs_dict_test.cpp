/*
 * Checks the program catalogue of 55 rows after progsdict_InitModule. Each row is matched by
 * position against kRows for its widget name, label and default holder text. Rules derived from
 * the row's content kind cover its keyboard, width, register span and file byte width. kTorques
 * names the eight rows whose labels end in "[cNm]"; progsdict_IsValATorque must accept exactly
 * these and reject indices outside 0..54. Further tests check that the on/off rows each own a
 * distinct bit, that every default parses and lies within its row's limits, and that page-head
 * fields and labels get empty holders or none. Re-initialising swaps in new holders at their
 * defaults, while the old holders keep their edited text.
 */
#include "catalogues/progs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "toolkit/keyboard_codes.hpp"
#include "support/gui_fixture.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// var lets the test compare the list entry with the named variable. holder is the expected text
// right after initialisation.
struct Expected {
    const guiElementDictPtr* var;
    const char* wdgName;
    const char* label;
    const char* holder;  // the holder's text after initialisation
};

// The rows as the program page, the transfer and the configuration file address them.
const Expected kRows[] = {
    {&progsdict_TorqueTargDict, "torqueTarg", "Torque Target [cNm]", "0.5"},
    {&progsdict_TorqueMaxDict, "torqueMax", "Torque Max [cNm]", "1.5"},
    {&progsdict_TorqueMinDict, "torqueMin", "Torque Min [cNm]", "0.0"},
    {&progsdict_AngleTargDict, "angleTarg", "Angle Target", "0"},
    {&progsdict_AngleMaxDict, "angleMax", "Angle Max", "30000"},
    {&progsdict_AngleMinDict, "angleMin", "Angle Min", "0"},
    {&progsdict_StartAtValDict, "startAtVal", "   Starting At Value [cNm]", "0.0"},
    {&progsdict_SpeedTargDict, "speedTarg", "Final Speed", "300"},
    {&progsdict_DownshiftSpeedDict, "downshiftSpeed", "   Downshift Speed", "600"},
    {&progsdict_DownshiftTorqueDict, "downshiftTorque", "   Downshift Torque [cNm]", "0.0"},
    {&progsdict_DownshiftAngleDict, "downshiftAngle", "   Downshift Angle", "360"},
    {&progsdict_DownshiftModeDict, "downshiftMode", "Downshift Mode", "Off"},
    {&progsdict_TAControlDict, "taControl", "TA Control", "Torque Control"},
    {&progsdict_AngleStartModeDict, "angleStartMode", "Angle Count Starting At", "Threshold"},
    {&progsdict_RampOnOffDict, "rampOnOff", "Ramp On/Off", "Off"},
    {&progsdict_RunTimeOnOffDict, "runTimeOnOff", "Run Time On/Off", "Off"},
    {&progsdict_MinTimeOnOffDict, "minTimeOnOff", "Min Time On/Off", "Off"},
    {&progsdict_MaxTimeOnOffDict, "maxTimeOnOff", "Max Time On/Off", "Off"},
    {&progsdict_ZOCKOnOffDict, "zockOnOff", "ZOCK/RLX880 On/Off", "Off"},
    {&progsdict_SerialPrintOnOffDict, "serialPrintOnOff", "Serial Print On/Off", "Off"},
    {&progsdict_PressOkDict, "pressOK", "Press Ok", "Off"},
    {&progsdict_PressEscDict, "pressEsc", "Press Esc", "Off"},
    {&progsdict_ErrorLevDict, "errorLev", "Error Lever", "Off"},
    {&progsdict_DefixAllowDict, "defixAllow", "Defix Allow", "On"},
    {&progsdict_RotationDict, "rotation", "Rotation", "Clockwise"},
    {&progsdict_RampDict, "ramp", "Ramp", "0.3"},
    {&progsdict_RunTimeDict, "runTime", "Run Time", "0.0"},
    {&progsdict_MinTimeDict, "minTime", "Min Time", "0.0"},
    {&progsdict_MaxTimeDict, "maxTime", "Max Time", "20.0"},
    {&progsdict_PrevalingModeDict, "prevalingMode", "Prevaling Torque (PVT)", "Off"},
    {&progsdict_PreValTimeDict, "preValTime", "   PVT Time", "0.1"},
    {&progsdict_PreValAngleDict, "preValAngle", "   PVT Angle", "1"},
    {&progsdict_RevSpeedDict, "revSpeed", "Reverse Speed", "300"},
    {&progsdict_RevTorqueDict, "revTorque", "Reverse Torque [cNm]", "1.5"},
    {&progsdict_PreTightModeDict, "preTightMode", "Pre-Tightening Reverse", "Off"},
    {&progsdict_PreTightTimeDict, "preTightTime", "   Pre-Tight Rev Time", "0.1"},
    {&progsdict_PreTightAngleDict, "preTightAngle", "   Pre-Tight Rev Angle", "1"},
    {&progsdict_PreTightDelayDict, "preTightDelay", "   Pre-Tight Rev Delay", "0.3"},
    {&progsdict_AutoRevModeDict, "autoRevMode", "Auto-Reverse Post-Tightening", "Off"},
    {&progsdict_AutoRevTimeDict, "autoRevTime", "   Auto-Rev Time", "0.1"},
    {&progsdict_AutoRevAngleDict, "autoRevAngle", "   Auto-Rev Angle", "1"},
    {&progsdict_AutoRevDelayDict, "autoRevDelay", "   Auto-Rev Delay", "0.3"},
    {&progsdict_SerialPrintValDict, "serialPrintVal", "Serial Print", "0"},
    {&progsdict_PrgBarCodeDict, "prgBarCode", "Bar Code", ""},
    {&progsdict_PrgSocketDict, "prgSocket", "ZOCK88/RLX880", "0"},
    {&progsdict_NrScrewsDict, "nrScrews", "Number of Screws", "1"},
    {&progsdict_DescProgDict, "descProg", "Description", "Program 1"},
    {&progsdict_CompensationDict, "compensation", "Compensation", "1.0"},
    {&progsdict_RunningTorqueModeDict, "runningTorqueMode", "Running Torque (RT)", "Off"},
    {&progsdict_RunningTorqueWindowMinTimeDict, "rtWindowMinTime", "   RT Window Start, Time", "0.0"},
    {&progsdict_RunningTorqueWindowMaxTimeDict, "rtWindowMaxTime", "   RT Window End, Time", "2.0"},
    {&progsdict_RunningTorqueWindowAngleMinDict, "rtWindowAngleMin", "   RT Window Start, Angle", "0"},
    {&progsdict_RunningTorqueWindowAngleMaxDict, "rtWindowAngleMax", "   RT Window End, Angle", "900"},
    {&progsdict_RunningTorqueMinDict, "runningTorqueMin", "   RT Torque Min [cNm]", "0.0"},
    {&progsdict_RunningTorqueMaxDict, "runningTorqueMax", "   RT Torque Max [cNm]", "1.0"},
};

// The torque rows: exactly the rows whose labels end in "[cNm]", and the set
// progsdict_IsValATorque must accept. Rows 53 and 54 are the running-torque minimum and maximum.
const std::set<int> kTorques = {0, 1, 2, 6, 9, 33, 53, 54};

bool in(const std::set<int>& s, int v) { return s.count(v) != 0; }

// The program page initialises the catalogue once; every test here starts from that state.
class ProgsDict : public GuiTest {
protected:
    // Every test starts just after progsdict_InitModule, so the kRows defaults hold unless the
    // test changes a holder itself.
    void SetUp() override {
        GuiTest::SetUp();
        progsdict_InitModule();
    }
};

TEST_F(ProgsDict, RowsAreInCatalogueOrderAndShareOneRecordWithTheirVariable) {
    ASSERT_EQ(progsdict_Dictionaries.size(), std::size(kRows));
    for (int i = 0; i < static_cast<int>(std::size(kRows)); ++i) {
        SCOPED_TRACE(i);
        const auto& d = progsdict_Dictionaries[static_cast<std::size_t>(i)];
        // Equal raw pointers show that the list entry and the named variable are one shared
        // record.
        EXPECT_EQ(d.get(), kRows[i].var->get());
        EXPECT_EQ(d->index, i);
        EXPECT_EQ(d->wdgName, kRows[i].wdgName);
        EXPECT_EQ(d->labelTxt, kRows[i].label);
        ASSERT_TRUE(d->updateVar);
        EXPECT_EQ(d->updateVar->get(), kRows[i].holder);
        EXPECT_EQ(d->withLabel, true);
        EXPECT_EQ(d->bgLabel, brenloBlue);
        EXPECT_EQ(d->fgLabel, brenloWhite);
        // The first row gets no vertical padding, and every later row gets 2.
        EXPECT_EQ(d->padYLabel, i == 0 ? 0 : 2);
        EXPECT_EQ(d->padYWdg, i == 0 ? 0 : 2);
        EXPECT_EQ(d->labelWidth, 25);
    }
    // A change through the variable is seen through the list.
    progsdict_NrScrewsDict->updateVar->set("7");
    EXPECT_EQ(progsdict_Dictionaries[45]->updateVar->get(), "7");
}

TEST_F(ProgsDict, ExactlyTheEightCnmRowsAreTorques) {
    // The loop runs from -1 to 56, so -1, 55 and 56 confirm that out-of-range indices return
    // false. Rows are only read for 0..54.
    for (int i = -1; i <= 56; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(progsdict_IsValATorque(i), in(kTorques, i));
        if (i < 0 || i >= 55) continue;
        const auto& d = *progsdict_Dictionaries[static_cast<std::size_t>(i)];
        // Deriving torque status from the label text cross-checks kTorques. A new "[cNm]" row that
        // progsdict_IsValATorque does not know would fail here.
        const bool cnm = d.r_labelTxt().ends_with("[cNm]");
        EXPECT_EQ(cnm, in(kTorques, i));
        if (in(kTorques, i)) {
            // In every scaled row checked here, multiplier is ten to the power of minus decVals: 2
            // decimals give 0.01, 1 gives 0.1 and 3 gives 0.001. Each torque takes two registers
            // and four file bytes.
            EXPECT_EQ(d.step, 0.1);
            EXPECT_EQ(d.decVals, 2);
            EXPECT_EQ(d.multiplier, 0.01);
            EXPECT_EQ(d.span, 2);
            EXPECT_EQ(d.eepByteSpan, 4);
        }
    }
}

TEST_F(ProgsDict, KeyboardsAndWidthsFollowTheContentKind) {
    int numpad = 0, disabled = 0, qwerty = 0;
    for (const auto& d : progsdict_Dictionaries) {
        SCOPED_TRACE(d->r_wdgName());
        const std::string c = d->r_wdgContent();
        ASSERT_TRUE(d->withKeyboard.has_value());
        numpad += *d->withKeyboard == keyboard_NUMPAD;
        disabled += *d->withKeyboard == keyboard_DISABLED;
        qwerty += *d->withKeyboard == keyboard_QWERTY;
        // The keyboard follows the content kind. "Values" rows get none, "Text" rows get QWERTY,
        // and every other kind gets the numpad.
        EXPECT_EQ(*d->withKeyboard, c == "Values" ? keyboard_DISABLED
                                    : c == "Text" ? keyboard_QWERTY
                                                  : keyboard_NUMPAD);
        // Text rows use a 26-wide Entry. All other rows use a 22-wide SelectH.
        EXPECT_EQ(d->widthWdg, c == "Text" ? 26 : 22);
        EXPECT_EQ(d->wdgType, c == "Text" ? "Entry" : "SelectH");
    }
    // 33 + 20 + 2 = 55, so every row lands in exactly one keyboard kind, and only the description
    // and bar code rows are typed freely.
    EXPECT_EQ(numpad, 33);
    EXPECT_EQ(disabled, 20);
    EXPECT_EQ(qwerty, 2);
    EXPECT_EQ(progsdict_DescProgDict->withKeyboard, keyboard_QWERTY);
    EXPECT_EQ(progsdict_PrgBarCodeDict->withKeyboard, keyboard_QWERTY);
}

// The widths the transfer and the configuration file pack each value with.
TEST_F(ProgsDict, RegisterAndFileWidths) {
    // The span1 rows take one register. Every other row takes two, except row 46, which has none.
    const std::set<int> span1 = {10, 12, 13, 29, 34, 38, 48, 49, 50, 51, 52};
    const std::set<int> eep2 = {49, 50, 51, 52};
    // eep4 rows take four file bytes, eep2 rows (49 to 52) take two, and any other row takes one.
    // Row 10, for example, has one register but four bytes, while row 48 has one register and one
    // byte.
    const std::set<int> eep4 = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 25, 26, 27, 28, 30, 31, 32, 33,
                                35, 36, 37, 39, 40, 41, 44, 45, 47, 53, 54};
    for (int i = 0; i < 55; ++i) {
        SCOPED_TRACE(i);
        const auto& d = *progsdict_Dictionaries[static_cast<std::size_t>(i)];
        if (i == 46)
            EXPECT_FALSE(d.span.has_value());  // the description travels only in the file
        else
            EXPECT_EQ(d.span, in(span1, i) ? 1 : 2);
        EXPECT_EQ(d.eepByteSpan, in(eep4, i) ? 4 : in(eep2, i) ? 2 : 1);
        // Integer rows carry no scaling, so their multiplier is 1.0.
        if (d.r_wdgContent() == "Int") {
            EXPECT_EQ(d.multiplier, 1.0);
        }
    }
    // One decimal and tenths for the times, three decimals and thousandths for the compensation
    // and the running-torque window.
    for (int i : {25, 26, 27, 28, 30, 35, 37, 39, 41}) {
        EXPECT_EQ(progsdict_Dictionaries[i]->decVals, 1) << i;
        EXPECT_EQ(progsdict_Dictionaries[i]->multiplier, 0.1) << i;
    }
    // Index 47 is the compensation, and 49 and 50 are the running-torque window start and end
    // times, all three kept in thousandths.
    for (int i : {47, 49, 50}) {
        EXPECT_EQ(progsdict_Dictionaries[i]->decVals, 3) << i;
        EXPECT_EQ(progsdict_Dictionaries[i]->multiplier, 0.001) << i;
    }
    // For text rows maxVal is a length limit: 16 characters for the bar code and 30 for the
    // description. The default check compares text.size() against it.
    EXPECT_EQ(progsdict_PrgBarCodeDict->maxVal, 16);
    EXPECT_EQ(progsdict_DescProgDict->maxVal, 30);
}

TEST_F(ProgsDict, OnOffRowsOwnOneBitEachOfTheFlagWord) {
    std::set<int> bits;
    for (int i = 0; i < 55; ++i) {
        const auto& d = *progsdict_Dictionaries[static_cast<std::size_t>(i)];
        // Only rows 14 through 24 (rampOnOff to rotation) are on/off rows. Every row outside that
        // range must carry no bit.
        if (i < 14 || i > 24) {
            EXPECT_FALSE(d.bit.has_value()) << i;
            continue;
        }
        ASSERT_TRUE(d.bit.has_value()) << i;
        // insert reports false in .second for a repeated bit, which flags two rows sharing one bit
        // of the word.
        EXPECT_TRUE(bits.insert(*d.bit).second) << "bit shared: " << *d.bit;
        EXPECT_EQ(d.span, 2);
        EXPECT_EQ(d.eepByteSpan, 1);
        // Row 24 (rotation) lists "Counter-Clockwise" first, so it sits at index 0 as "Off" does
        // in the other rows, and "Clockwise" sits at 1.
        const std::vector<std::string> offOn =
            i == 24 ? std::vector<std::string>{"Counter-Clockwise", "Clockwise"}
                    : std::vector<std::string>{"Off", "On"};
        EXPECT_EQ(*d.opts, offOn) << i;
    }
    // The eleven rows use bits 1 to 12 without bit 5. Bit 0 is used by none of them.
    EXPECT_EQ(bits, (std::set<int>{1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(ProgsDict, EveryDefaultIsAValidValueOfItsRow) {
    for (const auto& d : progsdict_Dictionaries) {
        SCOPED_TRACE(d->r_wdgName());
        const std::string text = d->updateVar->get();
        const std::string c = d->r_wdgContent();
        // Validation branches on the content kind. A "Values" default must be one of the options,
        // a "Text" default must fit maxVal as a length, and any other default must parse as a
        // number within its optional limits.
        if (c == "Values") {
            ASSERT_TRUE(d->opts);
            EXPECT_NE(std::find(d->opts->begin(), d->opts->end(), text), d->opts->end());
        } else if (c == "Text") {
            EXPECT_LE(static_cast<double>(text.size()), d->maxVal.value());
        } else {
            std::optional<double> v = axion::parse_double(text);
            // Int rows must also parse as whole numbers. That whole value then replaces the parsed
            // double for the bounds checks.
            if (c == "Int") {
                auto whole = axion::parse_int(text);
                ASSERT_TRUE(whole.has_value()) << text;
                v = static_cast<double>(*whole);
            }
            ASSERT_TRUE(v.has_value()) << text;
            // A missing limit is skipped, so a row with no minVal accepts any low value.
            if (d->minVal) {
                EXPECT_GE(*v, *d->minVal);
            }
            if (d->maxVal) {
                EXPECT_LE(*v, *d->maxVal);
            }
        }
    }
    // The running-torque option positions are the mode codes.
    const auto& rt = *progsdict_RunningTorqueModeDict->opts;
    EXPECT_EQ(rt[PROGSDICT_RTMODE_OFF_INTVAL], "Off");
    EXPECT_EQ(rt[PROGSDICT_RTMODE_TIME_AVG_INTVAL], "Time - Avg - Compensate");
    EXPECT_EQ(rt[PROGSDICT_RTMODE_TIME_PEAK_INTVAL], "Time - Peak - Compensate");
    EXPECT_EQ(rt[PROGSDICT_RTMODE_ANGLE_AVG_INTVAL], "Angle - Avg - Compensate");
    EXPECT_EQ(rt[PROGSDICT_RTMODE_ANGLE_PEAK_INTVAL], "Angle - Peak - Compensate");
    EXPECT_EQ(rt.size(), 5u);
}

TEST_F(ProgsDict, PageHeadFieldsGetEmptyHoldersAndTheSelectorNone) {
    for (const auto& d : {progsdict_ScrewdriverModelDict, progsdict_ScrewdriverSerialDict,
                          progsdict_ControllerVersionDict}) {
        ASSERT_TRUE(d->updateVar);
        EXPECT_EQ(d->updateVar->get(), "");
        // The page-head fields have no index, so they stand outside the numbering of
        // progsdict_Dictionaries.
        EXPECT_FALSE(d->index.has_value());
        EXPECT_EQ(d->withLabel, false);
        EXPECT_EQ(d->btnsBg, brenloBlue);
    }
    // The program selector gets no holder at initialisation, but its limits of 1 to 64 are already
    // set.
    EXPECT_FALSE(progsdict_selectProgDict->updateVar);
    EXPECT_EQ(progsdict_selectProgDict->minVal, 1);
    EXPECT_EQ(progsdict_selectProgDict->maxVal, 64);
    EXPECT_EQ(*progsdict_ScrewdriverModelDict->opts, (std::vector<std::string>{"None Connected", "VRD QX70"}));
    // r_default gives the text each page-head holder starts from; for the model this is the first
    // option.
    EXPECT_EQ(progsdict_ScrewdriverModelDict->r_default().str(), "None Connected");
    EXPECT_EQ(progsdict_ScrewdriverSerialDict->r_default().str(), "0");
    EXPECT_EQ(progsdict_ControllerVersionDict->r_default().str(), "0");
    // These rows are labels only: fixed text and no holder.
    for (const auto& [d, text] : {std::pair{progsdict_chooseProgLbl, "Choose Program"},
                                  std::pair{progsdict_ScrewdriverLbl, "Screwdriver"},
                                  std::pair{progsdict_ScrewdriverSerialLbl, "Screwdriver SN"},
                                  std::pair{progsdict_ControllerVersionLbl, "Controller Firmware"}}) {
        EXPECT_EQ(d->labelTxt, text);
        EXPECT_EQ(d->onlyLabel, true);
        EXPECT_FALSE(d->updateVar);
    }
}

TEST_F(ProgsDict, ASecondInitialisationGivesNewHoldersAtTheirDefaults) {
    std::vector<tk::HolderPtr> first;
    for (const auto& d : progsdict_Dictionaries) {
        first.push_back(d->updateVar);
        d->updateVar->set("edited");
    }
    progsdict_InitModule();
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& d = progsdict_Dictionaries[i];
        EXPECT_NE(d->updateVar, first[i]);
        EXPECT_EQ(d->updateVar->get(), kRows[i].holder);
        // The old holders still read "edited", so re-initialising creates new objects instead of
        // resetting the old ones. Code that still keeps an old pointer sees stale text.
        EXPECT_EQ(first[i]->get(), "edited");
        EXPECT_EQ(d->index, static_cast<int>(i));
    }
}

} // namespace
