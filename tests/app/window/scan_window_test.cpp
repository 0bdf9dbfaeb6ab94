// "Scan Now" in the main window against the test controller: over RTU on a pseudo-terminal listed
// as an FTDI port and over TCP on 127.0.0.1, the page and the panel show what was read; a silent
// controller leaves the event loop turning while the scan waits for it.
#include "app/transfer/axion_connection.hpp"
#include "link/interface_dict.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"
#include "window_fixture.hpp"

#include <chrono>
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
        o.linkOptions.tcpTimeout = 300ms;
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

    click(panel.btnUsbScan);
    EXPECT_EQ(pageIdentity(), (std::vector<std::string>{"QX-20", "SN123", "01.00.25\0\0"s}));
    ASSERT_TRUE(lastBox());
    EXPECT_EQ(lastBox()->kind, "info");
    EXPECT_EQ(lastBox()->title, "OK");
    EXPECT_EQ(lastBox()->text, "FTDI Serial Port Open");
    EXPECT_EQ(panel.usbWdgs[interfacedict_USB_PORT_IND]->updateVar->get(), ctl.ptyPath());
    EXPECT_EQ(panel.usbWdgs[interfacedict_USB_MODEL_IND]->updateVar->get(), "Vortel");
    EXPECT_TRUE(axion_ConnectedSystemData.snapshot().passcodeOn());
    EXPECT_EQ(boxes->shown().size(), 1u);

    // Emptied by another thread (a worker, the polling thread): the page follows on the GUI thread.
    std::thread([] { resetConnectedSystemData(); }).join();
    gui::pump();
    EXPECT_EQ(pageIdentity(), kDefaults);

    chooseEthernet();
    click(panel.btnEthScan);
    EXPECT_EQ(pageIdentity(), (std::vector<std::string>{"QX-20", "SN123", "01.00.25\0\0"s}));
    ASSERT_TRUE(lastBox());
    EXPECT_EQ(lastBox()->title, "OK");
    EXPECT_EQ(lastBox()->text, "Connection Established");
    EXPECT_TRUE(axion_ConnectedSystemData.connected());
    EXPECT_EQ(ctl.tcpConnectionsAccepted(), 1);
}

TEST_F(ScanWindow, WithoutAnFtdiPortTheUsbScanSaysSoAndLeavesTheToolDisconnected) {
    ports.clear();
    click(win->axion_InterfGui->btnUsbScan);
    ASSERT_TRUE(lastBox());
    EXPECT_EQ(lastBox()->kind, "error");
    EXPECT_EQ(lastBox()->title, "Error");
    EXPECT_EQ(lastBox()->text, "No FTDI Serial Port Found");
    EXPECT_EQ(pageIdentity(), kDefaults);
    EXPECT_FALSE(axion_ConnectedSystemData.connected());
}

// While the scan waits for a controller that never answers, timers still fire: the event loop is
// not held by the exchange. A second press meanwhile starts no second scan. The failed scan leaves
// the tool disconnected, the page back at its defaults.
TEST_F(ScanWindow, ASilentControllerLeavesTheWindowResponsive) {
    chooseEthernet();
    click(win->axion_InterfGui->btnEthScan);
    ASSERT_EQ(pageIdentity()[0], "QX-20");
    boxes->clear();
    ctl.clearRequests();
    ctl.setSilent(true);

    bool sawScanWaiting = false;
    std::size_t boxesWhileWaiting = 99;
    int ticks = 0;
    tk::Command tick;
    tick = tk::make_void_command([&](const std::vector<std::string>&) {
        ++ticks;
        if (win->scanHandler->scanning() && ctl.requestCount() >= 1 && !sawScanWaiting) {
            sawScanWaiting = true;
            boxesWhileWaiting = boxes->shown().size();
            click(win->axion_InterfGui->btnEthScan);   // ignored: a scan is running
            return;
        }
        if (!sawScanWaiting && ticks < 5000) tk::call({"after", 2, tick.name()});
    });
    tk::call({"after", 1, tick.name()});
    click(win->axion_InterfGui->btnEthScan);

    EXPECT_TRUE(sawScanWaiting);
    EXPECT_EQ(boxesWhileWaiting, 0u);
    EXPECT_EQ(ctl.requestCount(), 1u);
    ASSERT_EQ(boxes->shown().size(), 1u);
    EXPECT_EQ(lastBox()->title, "Communication Error");
    EXPECT_EQ(lastBox()->text, "Connection interrupted, please check your connection.\nExiting now.");
    EXPECT_EQ(pageIdentity(), kDefaults);
    EXPECT_FALSE(axion_ConnectedSystemData.connected());
    tk::call({"after", "cancel", tick.name()});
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
        click(s.scanButton);
        ASSERT_TRUE(axion_ConnectedSystemData.connected());
        ASSERT_EQ(cget(s.greyedButton, "-state"), "disabled");
        const auto identity = pageIdentity();
        const int accepted = ctl.tcpConnectionsAccepted();
        boxes->clear();
        ctl.clearRequests();

        click(s.greyedButton);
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
