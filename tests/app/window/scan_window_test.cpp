// "Scan Now" in the main window against the test controller: over RTU on a pseudo-terminal listed
// as an FTDI port and over TCP on 127.0.0.1, the page and the panel show what was read; while the
// scan's worker waits, the event loop turns and the controls that start link work are disabled.
#include "app/transfer/axion_connection.hpp"
#include "link/interface_dict.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"
#include "window_fixture.hpp"

#include <chrono>
#include <ostream>
#include <thread>

using namespace std::chrono_literals;
using namespace std::string_literals;

namespace {

class ScanWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        axion_ConnectedSystemData.reset();
        auto cfg = testsupport::DefaultStagedConfig();
        cfg.settings[3] = 4321;
        cfg.settings[4] = 1;
        testsupport::MakeRegisterImage(cfg).loadInto(ctl);
        ctl.start();
        ports = {{ctl.ptyPath(), "FTDI"s}};
        axion_MainWindowOptions o;
        o.linkOptions.listPorts = [this] { return ports; };
        o.linkOptions.serialReadTimeout = 300ms;
        o.linkOptions.tcpTimeout = 1s;
        o.linkOptions.sleep = [](std::chrono::milliseconds) {};
        o.scanSleep = [](std::chrono::milliseconds) {};
        win = axion_BuildMainWindow(std::move(o));
        // Mouse events reach mapped windows only.
        tk::call({"wm", "deiconify", "."});
        tk::update();
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        ctl.stop();
        axion_ConnectedSystemData.reset();
    }

    void chooseEthernet() {
        auto& panel = *win->axion_InterfGui;
        panel.selected->set(interface_ETHERNET);
        panel.activateInterface();
        panel.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set("127.0.0.1");
        panel.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->set(ctl.tcpPort());
        tk::update();
    }

    std::vector<std::string> pageIdentity() {
        const auto& page = *win->axion_ProgGui;
        return {page.ScrewdriverModel->updateVar->get(), page.ScrewdriverSN->updateVar->get(),
                page.ControllerVersion->updateVar->get()};
    }

    std::optional<dialogs::ScriptedService::Shown> lastBox() { return boxes->last(); }

    testsupport::TestController ctl;
    std::vector<platform::SerialPortInfo> ports;
    const std::vector<std::string> kDefaults{"None Connected", "0", "0"};
};

TEST_F(ScanWindow, ScansOverUsbAndEthernetFillThePageAndTheRecord) {
    auto& panel = *win->axion_InterfGui;
    EXPECT_EQ(pageIdentity(), kDefaults);

    scanWith(*win, panel.btnUsbScan);
    EXPECT_EQ(pageIdentity(), (std::vector<std::string>{"QX-20", "SN123", "01.00.25"}));
    ASSERT_TRUE(lastBox());
    EXPECT_EQ(lastBox()->kind, "info");
    EXPECT_EQ(lastBox()->title, "OK");
    EXPECT_EQ(lastBox()->text, "FTDI Serial Port Open");
    EXPECT_EQ(panel.usbWdgs[interfacedict_USB_PORT_IND]->updateVar->get(), ctl.ptyPath());
    EXPECT_EQ(panel.usbWdgs[interfacedict_USB_MODEL_IND]->updateVar->get(), "Vortel");
    EXPECT_TRUE(axion_ConnectedSystemData.snapshot().passcodeOn());
    // The page shows the version without its NUL padding; the record keeps it as read.
    EXPECT_EQ(axion_ConnectedSystemData.snapshot().controllerVersion, "01.00.25\0\0"s);
    EXPECT_EQ(boxes->shown().size(), 1u);

    // Emptied by another thread (a worker, the polling thread): the page follows on the GUI thread.
    std::thread([] { resetConnectedSystemData(); }).join();
    gui::pump();
    EXPECT_EQ(pageIdentity(), kDefaults);

    chooseEthernet();
    scanWith(*win, panel.btnEthScan);
    EXPECT_EQ(pageIdentity(), (std::vector<std::string>{"QX-20", "SN123", "01.00.25"}));
    ASSERT_TRUE(lastBox());
    EXPECT_EQ(lastBox()->title, "OK");
    EXPECT_EQ(lastBox()->text, "Connection Established");
    EXPECT_TRUE(axion_ConnectedSystemData.connected());
    EXPECT_EQ(ctl.tcpConnectionsAccepted(), 1);
}

TEST_F(ScanWindow, WithoutAnFtdiPortTheUsbScanSaysSoAndLeavesTheToolDisconnected) {
    ports.clear();
    scanWith(*win, win->axion_InterfGui->btnUsbScan);
    ASSERT_TRUE(lastBox());
    EXPECT_EQ(lastBox()->kind, "error");
    EXPECT_EQ(lastBox()->title, "Error");
    EXPECT_EQ(lastBox()->text, "No FTDI Serial Port Found");
    EXPECT_EQ(pageIdentity(), kDefaults);
    EXPECT_FALSE(axion_ConnectedSystemData.connected());
}

// The scan runs on a worker: while it waits for a controller that never answers, the GUI thread
// serves timers and clicks, a second press starts no second scan, and every control that starts
// link work is disabled: a click on the other side's switch changes nothing, the action buttons
// run nothing. Whatever the scan's end (the controller's answer, the silence, a stop as at a
// close), each control gets back the state it had.
struct ScanOutcome {
    const char* name;
    enum { Answers, Silent, Stopped } how;
    std::optional<axion_ScanEnd> end;
    friend void PrintTo(const ScanOutcome& o, std::ostream* os) { *os << o.name; }
};

class ScanControls : public ScanWindow, public testing::WithParamInterface<ScanOutcome> {};

TEST_P(ScanControls, AreDisabledWhileTheScanRunsAndGivenBackAfterIt) {
    const ScanOutcome outcome = GetParam();
    auto& panel = *win->axion_InterfGui;
    int actions = 0;
    for (auto a : {axion_MainAction::UploadToUnit, axion_MainAction::DownloadFromUnit, axion_MainAction::OpenTerminal})
        win->addActionButton(a, [&actions] { ++actions; });
    chooseEthernet();
    const std::vector<std::string> controls{panel.radioUsbRadio, panel.radioEthRadio, panel.btnUsbScan,
                                            panel.btnEthScan,    win->axion_BtnUpl,   win->axion_BtnDnwl,
                                            win->axion_BtnOpen};
    auto states = [&] {
        std::vector<std::string> v;
        for (const auto& c : controls) v.push_back(cget(c, "-state"));
        return v;
    };
    const std::vector<std::string> before = states();
    EXPECT_EQ(before, (std::vector<std::string>{"normal", "normal", "disabled", "normal", "normal", "normal", "normal"}));

    if (outcome.how == ScanOutcome::Answers) ctl.setReplyDelay(250ms);   // well within the time-out
    if (outcome.how != ScanOutcome::Answers) ctl.setSilent(true);
    int ticks = 0;
    tk::Command tick;
    tick = tk::make_void_command([&](const std::vector<std::string>&) {
        ++ticks;
        tk::call({"after", 5, tick.name()});
    });
    tk::call({"after", 5, tick.name()});

    click(panel.btnEthScan);
    ASSERT_TRUE(win->scanHandler->scanning());
    ASSERT_TRUE(gui::pump_until([&] { return ctl.requestCount() >= 1; }, 5s));
    // Waiting for the reply: the event loop turns, the controls stay disabled.
    const int ticksAtRequest = ticks;
    ASSERT_TRUE(gui::pump_until([&] { return ticks >= ticksAtRequest + 3; }, 5s));
    EXPECT_TRUE(win->scanHandler->scanning());
    EXPECT_EQ(states(), std::vector<std::string>(controls.size(), "disabled"));
    click(panel.radioUsbRadio);
    click(panel.btnEthScan);
    for (const auto& b : {win->axion_BtnUpl, win->axion_BtnDnwl, win->axion_BtnOpen}) tk::call({b, "invoke"});
    gui::pump();
    EXPECT_EQ(panel.selected->get_int(), interface_ETHERNET);
    EXPECT_EQ(panel.selectedInterface(), interface_ETHERNET);
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(boxes->shown().size(), 0u);

    if (outcome.how == ScanOutcome::Stopped) win->scanHandler->worker().request_stop();
    ASSERT_TRUE(gui::pump_until([&] { return !win->scanHandler->scanning(); }, 10s));
    tk::call({"after", "cancel", tick.name()});
    EXPECT_EQ(win->scanHandler->lastEnd(), outcome.end);
    EXPECT_EQ(states(), before);
    EXPECT_EQ(ctl.tcpConnectionsAccepted(), 1);   // one scan, the second press ignored
    switch (outcome.how) {
    case ScanOutcome::Answers:
        EXPECT_EQ(pageIdentity()[0], "QX-20");
        ASSERT_EQ(boxes->shown().size(), 1u);
        EXPECT_EQ(lastBox()->text, "Connection Established");
        break;
    case ScanOutcome::Silent:
        ASSERT_EQ(boxes->shown().size(), 1u);
        EXPECT_EQ(lastBox()->title, "Communication Error");
        EXPECT_EQ(lastBox()->text, "Connection interrupted, please check your connection.\nExiting now.");
        EXPECT_EQ(pageIdentity(), kDefaults);
        break;
    case ScanOutcome::Stopped:
        EXPECT_EQ(boxes->shown().size(), 0u);
        EXPECT_EQ(pageIdentity(), kDefaults);
        break;
    }
    EXPECT_EQ(axion_ConnectedSystemData.connected(), outcome.how == ScanOutcome::Answers);
    // Given back, they work again.
    tk::call({win->axion_BtnUpl, "invoke"});
    EXPECT_EQ(actions, 1);
}

INSTANTIATE_TEST_SUITE_P(Ends, ScanControls,
                         testing::Values(ScanOutcome{"Answers", ScanOutcome::Answers, axion_ScanEnd::Connected},
                                         ScanOutcome{"Silent", ScanOutcome::Silent, axion_ScanEnd::IdentityLost},
                                         ScanOutcome{"Stopped", ScanOutcome::Stopped, axion_ScanEnd::Cancelled}),
                         [](const testing::TestParamInfo<ScanOutcome>& i) { return std::string(i.param.name); });

// The handler going while its scan waits (the window being taken down) stops the scan: it ends
// as stopped, without the box a silent controller would have raised.
TEST_F(ScanWindow, DestroyingTheHandlerStopsItsScan) {
    chooseEthernet();
    ctl.setSilent(true);
    click(win->axion_InterfGui->btnEthScan);
    ASSERT_TRUE(gui::pump_until([&] { return ctl.requestCount() >= 1; }, 5s));
    win->scanHandler.reset();
    gui::pump();
    EXPECT_EQ(boxes->shown().size(), 0u);
}

} // namespace

namespace {

// The scan button of the side not chosen is greyed: a click on it scans nothing, and the
// controller connected on the chosen side stays connected. Both sides' fields point at the test
// controller, so a scan that did start could reach nothing else.
TEST_F(ScanWindow, AClickOnTheGreyedScanButtonDoesNothing) {
    auto& panel = *win->axion_InterfGui;
    panel.ethWdgs[interfacedict_ETH_IP_IND]->updateVar->set("127.0.0.1");
    panel.ethWdgs[interfacedict_ETH_PORT_IND]->updateVar->set(ctl.tcpPort());
    struct Side {
        const char* chosen;
        int interface;
        std::string scanButton, greyedButton;
    };
    // Ethernet first: a button that was never on the screen gets no events at all, and both
    // must have been shown once for the clicks to reach them.
    const Side sides[] = {{"Ethernet", interface_ETHERNET, panel.btnEthScan, panel.btnUsbScan},
                          {"USB", interface_USB_SERIAL, panel.btnUsbScan, panel.btnEthScan}};
    for (const auto& s : sides) {
        SCOPED_TRACE(s.chosen);
        panel.selected->set(s.interface);
        panel.activateInterface();
        tk::update();
        scanWith(*win, s.scanButton);
        ASSERT_TRUE(axion_ConnectedSystemData.connected());
        ASSERT_EQ(cget(s.greyedButton, "-state"), "disabled");
        const auto identity = pageIdentity();
        const int accepted = ctl.tcpConnectionsAccepted();
        boxes->clear();
        ctl.clearRequests();

        click(s.greyedButton);
        EXPECT_FALSE(win->scanHandler->scanning());
        gui::pump_until([] { return false; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(boxes->shown().empty());
        EXPECT_EQ(ctl.requestCount(), 0u);
        EXPECT_EQ(ctl.tcpConnectionsAccepted(), accepted);
        EXPECT_TRUE(axion_ConnectedSystemData.connected());
        EXPECT_EQ(pageIdentity(), identity);
        EXPECT_EQ(panel.link().selected(), s.interface);
        EXPECT_TRUE(panel.link().checkInterfaceStatus());
    }
}

} // namespace
