// The tool as start-up builds it (axion_Tool), driven by clicks and keys against the test
// controller, once over TCP on 127.0.0.1 and once over RTU on a pseudo-terminal listed as an FTDI
// port: Scan Now, DOWNLOAD FROM UNIT, a program changed on the page, settings and a sequence
// changed in their windows, UPLOAD TO UNIT, then OPEN TERMINAL with results the controller serves
// and OPEN GRAPHS. The controller's registers and the texts shown are checked at each stage.
//
// With AXION_E2E_SHOTS naming a folder, the tool's windows are also dumped
// there with xwd, for a look by eye; nothing is checked on them.
#include "tool_fixture.hpp"

#include "catalogues/opts_dict.hpp"
#include "catalogues/progs_dict.hpp"
#include "foundation/common_gui.hpp"
#include "charts/curve_buffers.hpp"
#include "charts/graphs_window.hpp"
#include "link/interface_dict.hpp"
#include "sequences/seqs_gui.hpp"
#include "settings/opts_gui.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

extern char** environ;

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

struct Side {
    const char* name;
    bool rtu;
    friend void PrintTo(const Side& s, std::ostream* os) { *os << s.name; }
};

// One result line as the controller sends it (comma-separated, a torque and a verdict in it).
std::string resultRecord(const std::string& barcode, const std::string& torque, const std::string& verdict) {
    return barcode + "," + verdict + ",1,E2E,M1,SN9,100,cNm,0.80,400,2,3,B,1,4," + torque +
           ",99,0,0,0,30,0,0,0,0,0,0,cNm,deg,rpm,s,05/03/2024 14:02:07";
}

std::vector<std::uint16_t> resultRegisters(const std::string& text) {
    auto regs = testsupport::RegistersOf(std::vector<std::uint8_t>(text.begin(), text.end()));
    regs.resize(axion_RESULT_AREA.count, 0);
    return regs;
}

class EndToEnd : public ToolTest, public testing::WithParamInterface<Side> {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        onUnit.settings[3] = 4321;   // passcode, on
        onUnit.settings[4] = 1;
        onUnit.programs[0][0] = axion::Value(123400.0);   // torque target 12.34 cN.m
        onUnit.programs[0][progsdict_DescProgDict->index.value()] = axion::Value("ON UNIT"s);
        axion_SetStagedUnit(onUnit, 2);   // lbf.in
        // A curve for the results: angle, torque, time and torque again, as the graphs read them.
        curve.emplace(512, 0);
        for (int s = 0; s < 5; ++s) {
            (*curve)[s] = static_cast<std::uint16_t>(5 * s);
            (*curve)[128 + s] = (*curve)[384 + s] = static_cast<std::uint16_t>(8000 * s);
            (*curve)[256 + s] = static_cast<std::uint16_t>(3 * s);
        }
        startTool();
    }

    static void shoot(const std::string& window, const std::string& name) {
        const char* dir = std::getenv("AXION_E2E_SHOTS");
        if (!dir) return;
        tk::update();
        std::string id = tk::call({"wm", "frame", window});
        std::string out = std::string(dir) + "/" + name + "-" + GetParam().name + ".xwd";
        std::string prog = "xwd", silent = "-silent", idOpt = "-id", outOpt = "-out";
        char* argv[] = {prog.data(), silent.data(), idOpt.data(), id.data(), outOpt.data(), out.data(), nullptr};
        pid_t pid = -1;
        int st = 0;
        if (posix_spawnp(&pid, "xwd", nullptr, nullptr, argv, environ) != 0 || waitpid(pid, &st, 0) != pid ||
            !WIFEXITED(st) || WEXITSTATUS(st) != 0)
            ADD_FAILURE() << "xwd could not dump " << window << " to " << out;
        std::cerr << name << ": " << tk::call({"wm", "geometry", window}) << " on a screen of "
                  << tk::call({"winfo", "screenwidth", window}) << "x" << tk::call({"winfo", "screenheight", window})
                  << "\n";
    }
};

TEST_P(EndToEnd, ScanDownloadEditUploadThenTerminalAndGraphs) {
    const Side side = GetParam();
    auto& panel = *w().axion_InterfGui;

    // --- Scan Now ---------------------------------------------------------------------------
    if (side.rtu) {
        scanWith(w(), panel.btnUsbScan);
        ASSERT_TRUE(boxes->last());
        EXPECT_EQ(boxes->last()->text, "FTDI Serial Port Open");
        EXPECT_EQ(panel.usbWdgs[interfacedict_USB_PORT_IND]->updateVar->get(), ctl.ptyPath());
    } else {
        scanEthernet();
        ASSERT_TRUE(boxes->last());
        EXPECT_EQ(boxes->last()->text, "Connection Established");
    }
    ASSERT_TRUE(axion_ConnectedSystemData.connected());
    EXPECT_EQ(pageIdentity(), (std::vector<std::string>{"QX-20", "SN123", "01.00.25"}));
    // Before the download the page still shows the tool's own program 1.
    EXPECT_EQ(pageField(progsdict_DescProgDict).updateVar->get(), "Program 1");

    // --- DOWNLOAD FROM UNIT -------------------------------------------------------------------
    boxes->clear();
    boxes->push_answer("ok");
    click(w().axion_BtnDnwl);
    EXPECT_EQ(tk::call({"wm", "title", tool->transfers->popup}), "Downloading");
    // The progress window stands on the main window's background.
    for (const std::string& part : {tool->transfers->popup, tool->transfers->popup + ".frame",
                                    tool->transfers->popup + ".frame.label"})
        EXPECT_EQ(tk::call({"winfo", "rgb", ".", tk::call({part, "cget", "-background"})}),
                  tk::call({"winfo", "rgb", ".", brenloCommonBg}))
            << part;
    waitForTransfer();
    ASSERT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::Done);
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(boxes->last()->text, "Configuration downloaded correctly from controller.");
    EXPECT_EQ(pageField(progsdict_DescProgDict).updateVar->get(), "ON UNIT");
    EXPECT_EQ(pageField(progsdict_TorqueTargDict).updateVar->get(), "1.09");   // 12.34 cN.m in lbf.in
    EXPECT_EQ(pageField(progsdict_TorqueTargDict).labelTxtVar->get(), "Torque Target [lbf.in]");
    // The download reads the version again: shown without its NUL padding here too.
    EXPECT_EQ(pageIdentity(), (std::vector<std::string>{"QX-20", "SN123", "01.00.25"}));
    shoot(".", "main");

    // --- a program changed on the page -------------------------------------------------------
    type(pageField(progsdict_DescProgDict).widget, "E2E PRG");
    type(pageField(progsdict_NrScrewsDict).widget, "5");
    EXPECT_EQ(pageField(progsdict_NrScrewsDict).updateVar->get(), "5");

    // --- GENERAL SETTINGS: passcode, then two settings stepped with their arrows, Save ----------
    boxes->clear();
    boxes->push_input("4321"s);
    click(w().axion_BtnOpts);
    auto& popups = *w().popups;
    ASSERT_TRUE(popups.axion_Opts) << (boxes->last() ? boxes->last()->text : "");
    EXPECT_EQ(boxes->shown().size(), 1u);   // the passcode dialog only
    EXPECT_EQ(operatorAnswers->maskedAnswers.back(), true);
    opts_OptsGui& opts = *popups.axion_Opts;
    shoot(popups.popup, "settings");
    auto optsField = [&opts](const guiElementDictPtr& d) -> bgui_GuiElement& {
        return *opts.optsWdgs.at(static_cast<std::size_t>(d->index.value()));
    };
    click(optsField(optsdict_RstModeDict).btnInc);
    EXPECT_EQ(optsField(optsdict_RstModeDict).updateVar->get(), "Prg");
    click(optsField(optsdict_NrPrgDict).btnInc);
    click(optsField(optsdict_NrPrgDict).btnInc);
    EXPECT_EQ(optsField(optsdict_NrPrgDict).updateVar->get(), "3");
    click(opts.btnSave);
    click(opts.btnClose);
    EXPECT_FALSE(popups.axion_Opts);

    // --- SEQUENCE SETTINGS: sequence A gets a second step, program 7, Save -----------------------
    click(w().axion_BtnSeqs);
    ASSERT_TRUE(popups.axion_Seqs);
    seqs_SeqsGui& seqs = *popups.axion_Seqs;
    shoot(popups.popup, "sequences");
    ASSERT_EQ(seqs.shownIndex(), 0);
    doubleClick(seqs.seqsGuiElements[1]->prgWdg->widget);
    ASSERT_TRUE(seqs.seqsGuiElements[1]->enable);
    type(seqs.seqsGuiElements[1]->prgWdg->widget, "7");
    click(seqs.btnSave);
    click(seqs.btnClose);
    EXPECT_FALSE(popups.axion_Seqs);
    EXPECT_EQ(caught(), std::vector<std::string>{});

    // --- UPLOAD TO UNIT -------------------------------------------------------------------------
    boxes->clear();
    operatorAnswers->maskedAnswers.clear();
    boxes->push_input("4321"s);
    boxes->push_answer("yes");
    click(w().axion_BtnUpl);
    ASSERT_TRUE(tool->transfers->running()) << (boxes->last() ? boxes->last()->text : "");
    EXPECT_EQ(tk::call({"wm", "title", tool->transfers->popup}), "Uploading");
    waitForTransfer();
    ASSERT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::Done);
    EXPECT_EQ(operatorAnswers->maskedAnswers, std::vector<bool>{true});
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->text, "Configuration uploaded correctly to controller.");

    // The controller now holds what the operator made: the changed program, settings and
    // sequence, and everything else as it was.
    axion_StagedConfig expected = onUnit;
    expected.programs[0][progsdict_DescProgDict->index.value()] = axion::Value("E2E PRG"s);
    expected.programs[0][progsdict_NrScrewsDict->index.value()] = axion::Value(5);
    expected.settings[8] = axion::Value(1);    // Reset Type "Prg"
    expected.settings[17] = axion::Value(3);   // Nr Program
    expected.sequences[0].prgSeqs[1] = 7;
    expected.sequences[0].enable[1] = true;
    const auto want = testsupport::MakeRegisterImage(expected).holding;
    const auto was = testsupport::MakeRegisterImage(onUnit).holding;
    const int p1 = axion_ProgramBlockStart(0), sA = axion_SequenceBlockStart(0);
    const int settingsStart = axion_SETTINGS_AREA.start + 1, settingsCount = axion_SETTINGS_AREA.count - 1;
    EXPECT_NE(area(want, p1, axion_PROGRAM_BLOCK_REGS), area(was, p1, axion_PROGRAM_BLOCK_REGS));
    EXPECT_NE(area(want, settingsStart, settingsCount), area(was, settingsStart, settingsCount));
    EXPECT_NE(area(want, sA, axion_SEQUENCE_BLOCK_REGS), area(was, sA, axion_SEQUENCE_BLOCK_REGS));
    for (int i = 0; i < axion_STAGED_PROGRAMS; ++i) {
        const int s = axion_ProgramBlockStart(i);
        EXPECT_EQ(holding(s, axion_PROGRAM_BLOCK_REGS), area(want, s, axion_PROGRAM_BLOCK_REGS)) << "program " << i + 1;
    }
    EXPECT_EQ(holding(settingsStart, settingsCount), area(want, settingsStart, settingsCount));
    for (int i = 0; i < seqs_SeqsNum; ++i) {
        const int s = axion_SequenceBlockStart(i);
        EXPECT_EQ(holding(s, axion_SEQUENCE_BLOCK_REGS), area(want, s, axion_SEQUENCE_BLOCK_REGS)) << "sequence " << i;
    }

    // --- OPEN TERMINAL with results the controller serves --------------------------------------
    boxes->clear();
    // The terminal puts the version it reads on the page again, without its NUL padding.
    w().axion_ProgGui->ControllerVersion->updateVar->set("");
    click(w().axion_BtnOpen);
    auto* term = axion_terminal().window();
    ASSERT_NE(term, nullptr) << (boxes->last() ? boxes->last()->text : "");
    ASSERT_TRUE(axion_terminal().polling());
    auto terminalText = [&] { return tk::call({term->axion_TerminalText, "get", "1.0", "end"}); };
    const std::vector<std::pair<std::string, std::string>> results = {{"97.3", "NOK"}, {"99.5", "OK"}};
    // What the controller holds when the terminal opens is an old result: the new ones are
    // served after the polling has taken that one: a request the controller has seen may still
    // wait for its reply, the second comes after the first reply was taken.
    ASSERT_TRUE(gui::pump_until([&] { return resultReads() >= 2; }, 5s));
    EXPECT_EQ(pageIdentity()[2], "01.00.25");
    for (std::size_t i = 0; i < results.size(); ++i) {
        ctl.setInputRegisters(0, resultRegisters(resultRecord("BC" + std::to_string(i + 1), results[i].first,
                                                               results[i].second)));
        const std::string line = std::to_string(i + 1) + ")   BC: BC" + std::to_string(i + 1) + " " + results[i].second;
        ASSERT_TRUE(gui::pump_until([&] { return terminalText().find(line) != std::string::npos; }, 10s))
            << terminalText() << " polling " << axion_terminal().polling() << " requests " << ctl.requestCount()
            << " boxes " << boxes->shown().size() << " " << (boxes->last() ? boxes->last()->text : "");
    }
    ASSERT_TRUE(gui::pump_until([&] { return term->statistics.N->get() == "2" && axion_Curves.size() == 2; }, 5s));
    shoot(term->terminalPopup, "terminal");

    // --- OPEN GRAPHS: on the newest result -------------------------------------------------------
    click(term->axion_BtnOpenCharts);
    ASSERT_TRUE(tk::exists(axion_ChartsPopup));
    EXPECT_EQ(axion_Curves.chartInd(), 1u);
    EXPECT_EQ(axion_PrintStringUpdVar()->get().rfind("2)BC: BC2 OK", 0), 0u) << axion_PrintStringUpdVar()->get();
    shoot(axion_ChartsPopup, "graphs");
    axion_CloseChartsPopup();

    boxes->push_answer("yes");   // the results are unsaved
    closeTerminalPopup();
    EXPECT_TRUE(gui::pump_until([] { return axion_terminal().window() == nullptr && !axion_terminal().polling(); }, 5s));
}

INSTANTIATE_TEST_SUITE_P(Links, EndToEnd, testing::Values(Side{"Tcp", false}, Side{"Rtu", true}),
                         [](const testing::TestParamInfo<Side>& i) { return std::string(i.param.name); });

} // namespace
