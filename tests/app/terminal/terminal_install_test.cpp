// The terminal in the running tool, under Xvfb, against the test controller over TCP: the main
// window's OPEN TERMINAL opens it on a scanned controller, results arrive with their tags, lamps
// follow the inputs, the graphs window steps through the results, and closing with unsaved
// results asks first.
#include "app/terminal/terminal_install.hpp"
#include "app/terminal/terminal_popup.hpp"
#include "app/terminal/terminal_teardown.hpp"
#include "app/monitor/poll_requests.hpp"
#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_register_map.hpp"
#include "app/window/axion_main_window.hpp"
#include "app/window/axion_store_calls.hpp"
#include "charts/curve_buffers.hpp"
#include "charts/graphs_window.hpp"
#include "foundation/common_gui.hpp"
#include "link/interface_dict.hpp"
#include "programs/progs_store.hpp"
#include "settings/opts.hpp"
#include "settings/opts_gui.hpp"
#include "support/gui_fixture.hpp"
#include "support/real_click.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

std::string record(const std::string& torque, const std::string& verdict) {
    return "BC77," + verdict + ",12,Desc,M1,SN9,100,cNm,0.80,400,2,3,B,1,4," + torque +
           ",99,0,0,0,30,0,0,0,0,0,0,cNm,deg,rpm,s,05/03/2024 14:02:07,[exit]";
}

// The first widget under `w` whose path ends with `name`.
std::string find(const std::string& w, const std::string& name) {
    for (const auto& c : tk::eval({"winfo", "children", w}).list()) {
        if (c.size() >= name.size() && c.compare(c.size() - name.size(), name.size(), name) == 0) return c;
        if (auto f = find(c, name); !f.empty()) return f;
    }
    return {};
}

class InstalledTerminal : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        axion_ConnectedSystemData.reset();
        progs_ResetPrograms();
        opts_Options.replace(opts_OptsData::defaultList(opts_HEADER_DEFAULT));
        testsupport::MakeRegisterImage(testsupport::DefaultStagedConfig()).loadInto(ctl);
        ctl.setInputRegisters(0, testsupport::TextRegisters(record("98", "OK"), 125));
        std::vector<std::uint16_t> curve(512, 0);
        const std::uint16_t angles[] = {0, 5, 10, 0, 15}, torques[] = {0, 10000, 20000, 25000, 30000};
        for (int s = 0; s < 5; ++s) {
            curve[s] = angles[s];
            curve[128 + s] = torques[s];
            curve[384 + s] = torques[s];
        }
        for (int s = 0; s < 128; ++s) curve[256 + s] = static_cast<std::uint16_t>(3 * s);
        ctl.setInputRegisters(172, curve);
        ctl.start();

        axion_MainWindowOptions o;
        o.linkOptions.listPorts = [] { return std::vector<platform::SerialPortInfo>{}; };
        o.linkOptions.tcpTimeout = 2s;
        o.scanSleep = [](std::chrono::milliseconds) {};
        win = axion_BuildMainWindow(std::move(o));
        axion_InstallTerminal(*win);
        tk::call({"wm", "deiconify", "."});
        tk::update();
    }
    void TearDown() override {
        closeTerminalForTest();
        win.reset();
        tk::call({"wm", "withdraw", "."});
        GuiTest::TearDown();
        ctl.stop();
        axion_ConnectedSystemData.reset();
    }

    void scanEthernet() {
        auto& panel = *win->axion_InterfGui;
        panel.selected->set(interface_ETHERNET);
        panel.activateInterface();
        panel.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set("127.0.0.1");
        panel.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->set(ctl.tcpPort());
        tk::update();
        click(panel.btnEthScan);
        ASSERT_TRUE(gui::pump_until([&] { return !win->scanHandler->scanning(); }, 20s));
    }

    std::size_t resultReads() const {
        std::size_t n = 0;
        for (const auto& r : ctl.requests())
            if (r.size() == 12 && r[7] == 4 && r[8] == 0 && r[9] == 0 && r[11] == 125) ++n;
        return n;
    }
    void serve(const std::string& text) {
        ctl.setInputRegisters(0, testsupport::TextRegisters(text, 125));
        const std::size_t seen = resultReads();
        ASSERT_TRUE(gui::pump_until([&] { return resultReads() >= seen + 2; }, 3s));
    }

    testsupport::TestController ctl;
    std::unique_ptr<axion_MainWindow> win;
};

TEST_F(InstalledTerminal, OpenTerminalShowsResultsLampsAndGraphsAndAsksBeforeDroppingUnsavedResults) {
    scanEthernet();
    ASSERT_TRUE(axion_ConnectedSystemData.connected());
    ASSERT_FALSE(win->axion_BtnOpen.empty());
    boxes->clear();

    tk::call({win->axion_BtnOpen, "invoke"});
    gui::pump();
    auto* w = axion_terminal().window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->statistics.N->get(), "0");
    EXPECT_EQ(w->statistics.avg->get(), "N/A");
    EXPECT_EQ(w->statistics.Cmk->get(), "N/A");
    EXPECT_EQ(w->statistics.SL->get(), "5%");
    ASSERT_TRUE(axion_terminal().polling());
    ASSERT_TRUE(gui::pump_until([&] { return resultReads() >= 2; }, 3s));

    // Log autosave on, to a file chosen in the "Save As" dialog.
    const std::filesystem::path logFile = std::filesystem::temp_directory_path() /
                                          ("axion_terminal_log_" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(logFile);
    boxes->push_input(logFile.string());
    tk::call({w->axion_BtnToggleAutoSaveStringPrint, "invoke"});
    EXPECT_TRUE(axion_TerminalFiles().logAutosave().on);
    EXPECT_EQ(boxes->last()->title, "Save As");

    // The first result arms "Save Log" and "Save Graphs"; "Save Statistics" waits for the second.
    serve(record("97.3", "NOK"));
    ASSERT_TRUE(gui::pump_until([&] { return w->statistics.N->get() == "1"; }, 3s));
    EXPECT_EQ(tk::call({w->axion_BtnSavePrintString, "cget", "-bg"}), brenloBlue);
    EXPECT_EQ(tk::call({w->axion_BtnSaveStatistics, "cget", "-bg"}), brenloGrey);
    EXPECT_EQ(tk::call({w->axion_BtnSaveStatistics, "cget", "-command"}), "");
    serve(record("99.5", "OK"));
    ASSERT_TRUE(gui::pump_until([&] { return w->statistics.N->get() == "2" && axion_Curves.size() == 2; }, 3s));
    EXPECT_EQ(tk::call({w->axion_BtnSaveStatistics, "cget", "-bg"}), brenloBlue);
    EXPECT_NE(tk::call({w->axion_BtnSaveStatistics, "cget", "-command"}), "");
    EXPECT_EQ(w->statistics.min->get(), "97.30 cNm");
    EXPECT_EQ(w->statistics.max->get(), "99.50 cNm");
    const std::string log = tk::call({w->axion_TerminalText, "get", "1.0", "end"});
    EXPECT_EQ(log.rfind("1)   BC: BC77 NOK", 0), 0u) << log;
    EXPECT_NE(log.find("\n2)   BC: BC77 OK"), std::string::npos) << log;
    EXPECT_NE(log.find("[exit]"), std::string::npos);   // controller text shown as data
    EXPECT_EQ(tk::eval({w->axion_TerminalText, "tag", "ranges", "nok"}).list(),
              (std::vector<std::string>{"1.0", "2.0"}));
    EXPECT_EQ(tk::eval({w->axion_TerminalText, "tag", "ranges", "ok"}).list(),
              (std::vector<std::string>{"2.0", "3.0"}));
    EXPECT_EQ(tk::call({w->axion_BtnSavePrintString, "cget", "-bg"}), brenloBlue);

    // The polling thread appended both results to the autosave file, in CSV form under the header.
    {
        std::ifstream in(logFile);
        std::vector<std::string> rows;
        for (std::string row; std::getline(in, row);) rows.push_back(row);
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0], PRINTSTRING_FILE_HEADER);
        EXPECT_EQ(rows[1].rfind("BC77,NOK,12,", 0), 0u);
        EXPECT_EQ(rows[2].rfind("BC77,OK,12,", 0), 0u);
    }
    tk::call({w->axion_BtnToggleAutoSaveStringPrint, "invoke"});
    EXPECT_FALSE(axion_TerminalFiles().logAutosave().on);
    std::filesystem::remove(logFile);
    // A third result, which no file holds.
    serve(record("100.5", "OK"));
    ASSERT_TRUE(gui::pump_until([&] { return axion_Curves.size() == 3; }, 3s));
    EXPECT_TRUE(axion_TerminalFiles().hasUnsavedResult());
    // Filled-in statistics still fit the window: nothing is cut off at its right edge.
    tk::call({"update", "idletasks"});
    EXPECT_LE(tk::eval({"winfo", "reqwidth", w->innerFrame}).as_int(),
              tk::eval({"winfo", "width", w->canvas}).as_int())
        << "statistics " << w->statistics.avg->get() << " " << w->statistics.Cmk->get();

    // Lamps follow the inputs.
    std::vector<std::uint8_t> inputs(20, 0);
    inputs[2] = 1;
    ctl.setDiscreteInputs(0, inputs);
    EXPECT_TRUE(gui::pump_until(
        [&] { return tk::call({w->axion_DiscreteInArrayWdgs[2], "cget", "-bg"}) == brenloGreen; }, 3s));
    inputs[2] = 0;
    ctl.setDiscreteInputs(0, inputs);
    EXPECT_TRUE(gui::pump_until(
        [&] { return tk::call({w->axion_DiscreteInArrayWdgs[2], "cget", "-bg"}) == brenloGrey; }, 3s));

    // The graphs window opens on the newest result and steps with PREV and NEXT.
    tk::call({w->axion_BtnOpenCharts, "invoke"});
    gui::pump();
    ASSERT_TRUE(tk::exists(axion_ChartsPopup));
    EXPECT_EQ(axion_Curves.chartInd(), 2u);
    EXPECT_EQ(axion_PrintStringUpdVar()->get().rfind("3)BC: BC77 OK", 0), 0u);
    click(find(axion_ChartsPopup, ".btnPrevChart"));
    const std::string prev = find(axion_ChartsPopup, ".btnPrevChart"), next = find(axion_ChartsPopup, ".btnNextChart");
    ASSERT_FALSE(prev.empty());
    click(prev);
    EXPECT_EQ(axion_Curves.chartInd(), 0u);
    EXPECT_EQ(axion_PrintStringUpdVar()->get().rfind("1)BC: BC77 NOK", 0), 0u);
    click(next);
    EXPECT_EQ(axion_Curves.chartInd(), 1u);
    axion_CloseChartsPopup();
    gui::pump();

    // Closing with unsaved results asks; "no" keeps everything, "yes" closes.
    boxes->push_answer("no");
    closeTerminalPopup();
    gui::pump();
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Unsaved results");
    EXPECT_EQ(boxes->last()->parent, w->terminalPopup);
    EXPECT_NE(axion_terminal().window(), nullptr);
    EXPECT_TRUE(axion_terminal().polling());
    boxes->push_answer("yes");
    closeTerminalPopup();
    EXPECT_TRUE(gui::pump_until([] { return axion_terminal().window() == nullptr && !axion_terminal().polling(); }, 3s));
}

// A controller whose torque unit the tool does not know: the polling thread's box stands over
// the new terminal window (a click on it reaches it), the window goes, and a new scan and OPEN
// TERMINAL work.
TEST_F(InstalledTerminal, AStartThatFailsShowsItsBoxAboveTheTerminalAndTheToolGoesOn) {
    ctl.setHoldingRegisters(axion_UNIT_REGISTER, {4});
    scanEthernet();
    ASSERT_TRUE(axion_ConnectedSystemData.connected());
    dialogs::set_service(nullptr);   // the real boxes, answered by real clicks
    testsupport::BoxClicker clicker(axion_TERMINAL_PATH);
    std::string title, above;
    clicker.onShown = [&] {
        title = tk::call({"wm", "title", clicker.box()});
        above = tk::call({"wm", "stackorder", clicker.box(), "isabove", axion_TERMINAL_PATH});
    };

    tk::call({win->axion_BtnOpen, "invoke"});
    ASSERT_TRUE(gui::pump_until([] { return !axion_terminal().polling() && !axion_terminal().window(); }, 30s));
    EXPECT_FALSE(clicker.rescued) << "no click reached the box";
    EXPECT_GE(clicker.clicks, 1);
    EXPECT_EQ(title, axion_START_FAILED_TITLE);
    EXPECT_EQ(above, "1");

    // The tool goes on: scan again, and the terminal opens and polls.
    dialogs::set_service(boxes);
    ctl.setHoldingRegisters(axion_UNIT_REGISTER, {0});
    scanEthernet();
    ASSERT_TRUE(axion_ConnectedSystemData.connected());
    tk::call({win->axion_BtnOpen, "invoke"});
    gui::pump();
    ASSERT_NE(axion_terminal().window(), nullptr);
    EXPECT_TRUE(axion_terminal().polling());
    const std::size_t seen = resultReads();
    EXPECT_TRUE(gui::pump_until([&] { return resultReads() >= seen + 2; }, 5s));
}

// The controller's unit comes with the terminal's start through the unit's one path: the page,
// the record and a settings window that is open all name it, so a Save of that window keeps it.
TEST_F(InstalledTerminal, ATerminalBringingAnotherUnitShowsItInAnOpenSettingsWindow) {
    ctl.setHoldingRegisters(axion_UNIT_REGISTER, {2});
    scanEthernet();
    ASSERT_TRUE(axion_ConnectedSystemData.connected());
    win->popups->axion_OpenOptsPopup();
    gui::pump();
    ASSERT_NE(win->popups->axion_Opts, nullptr);
    bgui_GuiElement& unit = axion_UnitField(*win->popups->axion_Opts);
    ASSERT_TRUE(unit.opts && unit.opts->size() == 4);
    const std::string before = unit.updateVar->get();
    EXPECT_EQ(before, (*unit.opts)[0]);

    tk::call({win->axion_BtnOpen, "invoke"});
    ASSERT_TRUE(gui::pump_until([] { return progs_TorqueLimitInd.load() == 2; }, 5s));
    gui::pump();
    EXPECT_EQ(opts_Options.get(opts_ELEM_UNITSEL), axion::Value(2));
    EXPECT_EQ(unit.updateVar->get(), (*unit.opts)[2]) << "the settings window still shows " << before;

    // Saved as it shows, the window keeps the controller's unit in the record.
    ASSERT_TRUE(axion_SaveOptsPanel(*win->popups->axion_Opts));
    EXPECT_EQ(opts_Options.get(opts_ELEM_UNITSEL), axion::Value(2));
    EXPECT_EQ(progs_TorqueLimitInd.load(), 2);
    win->popups->closePopup();
}

// The warning before the motor can start comes at the first hold of LEVER in every terminal
// opened, not only in the first one, and that hold writes nothing.
TEST_F(InstalledTerminal, EveryTerminalOpenedWarnsAtItsFirstLeverHold) {
    auto coilWrites = [&] {
        std::size_t n = 0;
        for (const auto& r : ctl.requests())
            if (r.size() > 7 && r[7] == 0x0F) ++n;
        return n;
    };
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        // A close that cut an exchange short drops the socket: the operator scans again then.
        scanEthernet();
        ASSERT_TRUE(axion_ConnectedSystemData.connected());
        tk::call({win->axion_BtnOpen, "invoke"});
        gui::pump();
        auto* w = axion_terminal().window();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(gui::pump_until([&] { return resultReads() >= 2; }, 5s));
        boxes->clear();
        ctl.clearRequests();

        const std::string lever = w->axion_RemoteCtrlsWdgs[axion_RemoteLeverInd];
        tk::call({"event", "generate", lever, "<ButtonPress-1>", "-x", 2, "-y", 2});
        ASSERT_TRUE(gui::pump_until([&] { return !boxes->shown().empty(); }, 5s));
        EXPECT_EQ(boxes->last()->kind, "warning");
        EXPECT_EQ(boxes->last()->title, "WARNING");
        release(lever, 2, 2);
        // Some passes later the lever was never written.
        const std::size_t seen = resultReads();
        ASSERT_TRUE(gui::pump_until([&] { return resultReads() >= seen + 2; }, 5s));
        EXPECT_EQ(coilWrites(), 0u);
        EXPECT_EQ(boxes->shown().size(), 1u);

        closeTerminalPopup();
        ASSERT_TRUE(gui::pump_until([] { return axion_terminal().window() == nullptr && !axion_terminal().polling(); }, 5s));
    }
}

TEST_F(InstalledTerminal, OpenTerminalWithoutAControllerShowsTheGuardAndNoWindow) {
    tk::call({win->axion_BtnOpen, "invoke"});
    gui::pump();
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->title, "Comunication Error");
    EXPECT_EQ(axion_terminal().window(), nullptr);
    EXPECT_FALSE(axion_terminal().polling());
}

} // namespace
