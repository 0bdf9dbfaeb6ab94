// What the operator sees is what reaches the controller: the tool against the test controller over
// TCP, checked register for register. A unit the controller brings in redraws the page before the
// operator types in it, and looking at programs changes nothing that is uploaded.
#include "tool_fixture.hpp"

#include "catalogues/progs_dict.hpp"
#include "programs/progs_checks.hpp"

#include <chrono>
#include <string>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

class ShownValues : public ToolTest {
protected:
    // UPLOAD TO UNIT with the operator's yes; the passcode is off.
    void upload() {
        boxes->clear();
        boxes->push_answer("yes");
        click(w().axion_BtnUpl);
        ASSERT_TRUE(tool->transfers->running()) << (boxes->last() ? boxes->last()->text : "");
        waitForTransfer();
        ASSERT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::Done);
    }
    // The unit position whose suffix the label carries.
    static int unitOfLabel(const std::string& label) {
        for (int u = 0; u < 4; ++u) {
            const std::string suffix = progs_TorqueUnitSuffix(u);
            if (label.size() >= suffix.size() && label.compare(label.size() - suffix.size(), suffix.size(), suffix) == 0)
                return u;
        }
        ADD_FAILURE() << "no unit in " << label;
        return -1;
    }
};

TEST_F(ShownValues, ATerminalOpenedOnAControllerInAnotherUnitRedrawsThePageBeforeTheOperatorTypes) {
    axion_SetStagedUnit(onUnit, 2);   // the controller works in lbf.in
    startTool();
    bgui_GuiElement& target = pageField(progsdict_TorqueTargDict);
    const int targetRow = progsdict_TorqueTargDict->index.value();
    scanEthernet();
    ASSERT_TRUE(axion_ConnectedSystemData.connected());
    ASSERT_EQ(target.labelTxtVar->get(), "Torque Target [cNm]");
    // Typed in cN.m and left on the page, not yet stored (the maximum first, so the target may
    // rise).
    type(pageField(progsdict_TorqueMaxDict).widget, "60");
    type(target.widget, "50");
    ASSERT_EQ(target.updateVar->get(), "50.0");

    boxes->clear();
    click(w().axion_BtnOpen);
    ASSERT_TRUE(axion_terminal().polling()) << (boxes->last() ? boxes->last()->text : "");
    // The polling start reads the controller's unit: the page follows it.
    EXPECT_TRUE(gui::pump_until([&] { return target.labelTxtVar->get() == "Torque Target [lbf.in]"; }, 5s))
        << target.labelTxtVar->get();
    EXPECT_EQ(progs_TorqueLimitInd.load(), 2);
    // The 50 cN.m typed before were stored in cN.m, and the field shows them in lbf.in.
    EXPECT_DOUBLE_EQ(progs_Program(1).value(targetRow).as_double(), 500000.0);
    EXPECT_EQ(target.updateVar->get(), progs_StoredToText(*progsdict_TorqueTargDict, axion::Value(500000.0), 2));
    closeTerminalForTest();

    type(target.widget, "1.0");
    ASSERT_EQ(target.updateVar->get(), "1.0") << "the field took it as typed";
    const int labelUnit = unitOfLabel(target.labelTxtVar->get());
    upload();

    // The controller gets 1.0 in the unit the label named, and that unit.
    axion_StagedConfig expected = onUnit;
    expected.programs[0][1] = axion::Value(600000.0);   // the maximum, 60 cN.m
    expected.programs[0][static_cast<std::size_t>(targetRow)] =
        *progs_TextToStored(*progsdict_TorqueTargDict, "1.0", labelUnit);
    axion_SetStagedUnit(expected, labelUnit);
    const auto want = testsupport::MakeRegisterImage(expected).holding;
    const int p1 = axion_ProgramBlockStart(0);
    EXPECT_EQ(holding(p1, axion_PROGRAM_BLOCK_REGS), area(want, p1, axion_PROGRAM_BLOCK_REGS));
    EXPECT_EQ(holding(axion_SETTINGS_AREA.start + 1, axion_SETTINGS_AREA.count - 1),
              area(want, axion_SETTINGS_AREA.start + 1, axion_SETTINGS_AREA.count - 1));
    EXPECT_EQ(labelUnit, 2);
}

TEST_F(ShownValues, EveryDownloadedProgramShownOnceUploadsBackTheImageThatWasDownloaded) {
    const std::size_t barcode = static_cast<std::size_t>(progsdict_PrgBarCodeDict->index.value());
    const std::size_t desc = static_cast<std::size_t>(progsdict_DescProgDict->index.value());
    // Texts with trailing blanks and tabs, and torques that no unit shows exactly.
    onUnit.programs[1][barcode] = axion::Value("BC2 "s);
    onUnit.programs[1][desc] = axion::Value("  two  \t"s);
    onUnit.programs[63][barcode] = axion::Value("BC64  "s);
    for (int p = 1; p < axion_STAGED_PROGRAMS; ++p) onUnit.programs[static_cast<std::size_t>(p)][0] = axion::Value(123457.0);
    // The program shown at the download loses its trailing blanks in the store.
    onUnit.programs[0][barcode] = axion::Value("BC1 "s);
    axion_SetStagedUnit(onUnit, 3);
    startTool();
    scanEthernet();
    ASSERT_TRUE(axion_ConnectedSystemData.connected());

    boxes->clear();
    boxes->push_answer("ok");
    click(w().axion_BtnDnwl);
    waitForTransfer();
    ASSERT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::Done);
    ASSERT_EQ(pageField(progsdict_PrgBarCodeDict).updateVar->get(), "BC1");

    auto& page = *w().axion_ProgGui;
    for (int n = 2; n <= axion_STAGED_PROGRAMS; ++n) {
        click(page.progSelNum->btnInc);
        ASSERT_EQ(page.shownProgram(), n);
    }
    EXPECT_EQ(pageField(progsdict_PrgBarCodeDict).updateVar->get(), "BC64");
    upload();

    axion_StagedConfig expected = onUnit;
    expected.programs[0][barcode] = axion::Value("BC1"s);
    const auto want = testsupport::MakeRegisterImage(expected).holding;
    for (int i = 0; i < axion_STAGED_PROGRAMS; ++i) {
        const int s = axion_ProgramBlockStart(i);
        EXPECT_EQ(holding(s, axion_PROGRAM_BLOCK_REGS), area(want, s, axion_PROGRAM_BLOCK_REGS)) << "program " << i + 1;
    }
    EXPECT_EQ(holding(axion_SETTINGS_AREA.start + 1, axion_SETTINGS_AREA.count - 1),
              area(want, axion_SETTINGS_AREA.start + 1, axion_SETTINGS_AREA.count - 1));
    EXPECT_EQ(caught(), std::vector<std::string>{});
}

} // namespace
