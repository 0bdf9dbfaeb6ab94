#include "link/interface_gui.hpp"

#include "support/gui_fixture.hpp"
#include "support/test_controller.hpp"

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::TestController;

// Where a widget sits in its grid; empty when it is not placed.
struct Place {
    int column, row, rowspan, padx, pady;
    std::string sticky;
};

class LinkPanel : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ctl.start();
        ctl.setHoldingRegisters(7245, {2, 0x1234});
        top = tk::child_path(".", "mainwin");
        tk::call({"toplevel", top});
        tk::call({"wm", "geometry", top, "+40+40"});
        left = top + ".left";
        tk::call({"frame", left});
        tk::call({"grid", left, "-column", 0, "-row", 0});
        build();
    }
    void TearDown() override {
        gui.reset();
        GuiTest::TearDown();
    }

    void build() {
        interface_LinkOptions o;
        o.listPorts = [this] { return ports; };
        o.serialReadTimeout = 300ms;
        o.tcpTimeout = 300ms;
        o.sleep = [](std::chrono::milliseconds) {};
        gui = std::make_unique<interface_InterfaceGui>(left, top, o);
        tk::update();
    }

    std::map<std::string, std::string> gridInfo(const std::string& w) {
        std::map<std::string, std::string> out;
        auto items = tk::eval({"grid", "info", w}).list();
        for (std::size_t i = 0; i + 1 < items.size(); i += 2) out[items[i]] = items[i + 1];
        return out;
    }
    void expectPlaced(const std::string& what, const std::string& w, const Place& p) {
        auto g = gridInfo(w);
        ASSERT_FALSE(g.empty()) << what << " is not placed";
        EXPECT_EQ(g["-in"], gui->interfaceSelectedFrame) << what;
        EXPECT_EQ(g["-column"], std::to_string(p.column)) << what;
        EXPECT_EQ(g["-row"], std::to_string(p.row)) << what;
        EXPECT_EQ(g["-rowspan"], std::to_string(p.rowspan)) << what;
        EXPECT_EQ(g["-columnspan"], "1") << what;
        EXPECT_EQ(g["-padx"], std::to_string(p.padx)) << what;
        EXPECT_EQ(g["-pady"], std::to_string(p.pady)) << what;
        EXPECT_EQ(g["-sticky"], p.sticky) << what;
    }
    bool placed(const std::string& w) { return !tk::call({"winfo", "manager", w}).empty(); }
    std::string cget(const std::string& w, const char* opt) { return tk::call({w, "cget", opt}); }

    bgui_GuiElement& usb(int k) { return *gui->usbWdgs.at(static_cast<std::size_t>(k)); }
    bgui_GuiElement& eth(int k) { return *gui->ethWdgs.at(static_cast<std::size_t>(k)); }
    std::string address() { return eth(interfacedict_ETH_IP_IND).updateVar->get(); }

    void choose(const std::string& radio) {
        click(radio);
        tk::update();
    }

    // What each side shows when it is the chosen one (Part of the panel's table of rows).
    void expectUsbShown() {
        EXPECT_EQ(gui->selected->get_int(), interface_USB_SERIAL);
        for (int k = 0; k < 2; ++k) {
            const std::string n = "USB field " + std::to_string(k);
            expectPlaced(n + " label", usb(k).Label, {0, k, 1, 1, 1, "nesw"});
            expectPlaced(n + " value", usb(k).widget, {1, k, 1, 2, 1, "nesw"});
            EXPECT_EQ(cget(usb(k).widget, "-state"), "normal") << n;
            EXPECT_EQ(cget(usb(k).widget, "-bg"), "white") << n;
        }
        expectPlaced("USB Scan Now", gui->btnUsbScan, {2, 0, 3, 0, 1, "nesw"});
        EXPECT_EQ(cget(gui->btnUsbScan, "-state"), "normal");
        for (int k = 0; k < 2; ++k) {
            EXPECT_FALSE(placed(eth(k).Label)) << k;
            EXPECT_FALSE(placed(eth(k).widget)) << k;
            EXPECT_EQ(cget(eth(k).widget, "-state"), "disabled") << k;
            EXPECT_EQ(cget(eth(k).widget, "-bg"), "grey90") << k;
        }
        EXPECT_FALSE(placed(eth(interfacedict_ETH_IP_IND).btnKeyboard));
        EXPECT_FALSE(placed(gui->fakeKeyBoardtn));
        EXPECT_FALSE(placed(gui->btnEthScan));
        EXPECT_EQ(cget(gui->btnEthScan, "-state"), "disabled");
    }

    void expectEthernetShown(int selected = interface_ETHERNET) {
        EXPECT_EQ(gui->selected->get_int(), selected);
        for (int k = 0; k < 2; ++k) {
            const std::string n = "Ethernet field " + std::to_string(k);
            expectPlaced(n + " label", eth(k).Label, {0, k, 1, 1, 1, "nesw"});
            expectPlaced(n + " value", eth(k).widget, {1, k, 1, 1, 1, "nesw"});
            EXPECT_EQ(cget(eth(k).widget, "-state"), "normal") << n;
            EXPECT_EQ(cget(eth(k).widget, "-bg"), "white") << n;
        }
        expectPlaced("keypad button", eth(interfacedict_ETH_IP_IND).btnKeyboard, {2, 0, 1, 1, 1, "nesw"});
        expectPlaced("filler button", gui->fakeKeyBoardtn, {2, 1, 1, 1, 0, ""});
        EXPECT_EQ(cget(gui->fakeKeyBoardtn, "-state"), "disabled");
        expectPlaced("Ethernet Scan Now", gui->btnEthScan, {3, 0, 2, 0, 1, "nesw"});
        EXPECT_EQ(cget(gui->btnEthScan, "-state"), "normal");
        for (int k = 0; k < 2; ++k) {
            EXPECT_FALSE(placed(usb(k).Label)) << k;
            EXPECT_FALSE(placed(usb(k).widget)) << k;
            EXPECT_EQ(cget(usb(k).widget, "-state"), "disabled") << k;
            EXPECT_EQ(cget(usb(k).widget, "-bg"), "grey90") << k;
        }
        EXPECT_FALSE(placed(gui->btnUsbScan));
        EXPECT_EQ(cget(gui->btnUsbScan, "-state"), "disabled");
    }

    static interface_Request readHd(int addr, int n) {
        return {mb_RD_HD, addr, n, {}, std::nullopt, interface_RTU_ADDR};
    }

    TestController ctl;
    std::vector<platform::SerialPortInfo> ports;
    std::string top, left;
    std::unique_ptr<interface_InterfaceGui> gui;
};

TEST_F(LinkPanel, StartsOnUsbAndSwitchesSidesKeepingWhatTheFieldsShow) {
    // The frame, the choice and the names the scan handler tells the buttons apart by.
    EXPECT_EQ(gridInfo(gui->interfaceSelectionFrame)["-in"], left);
    EXPECT_EQ(cget(gui->interfaceSelectionFrame, "-text"), "INTERFACE SELECTION");
    EXPECT_EQ(cget(gui->radioUsbRadio, "-text"), "Usb Serial Interface");
    EXPECT_EQ(cget(gui->radioEthRadio, "-text"), "Ethernet Interface");
    EXPECT_EQ(tk::call({"winfo", "name", gui->btnUsbScan}), "btnUsbScan");
    EXPECT_EQ(tk::call({"winfo", "name", gui->btnEthScan}), "btnEthScan");
    for (const auto& b : {gui->btnUsbScan, gui->btnEthScan}) {
        EXPECT_EQ(cget(b, "-text"), "Scan Now");
        EXPECT_EQ(cget(b, "-command"), "");
    }
    EXPECT_EQ(usb(interfacedict_USB_PORT_IND).labelTxt, "Port");
    EXPECT_EQ(usb(interfacedict_USB_MODEL_IND).labelTxt, "Model");
    EXPECT_EQ(eth(interfacedict_ETH_IP_IND).labelTxt, "Ip Address");
    EXPECT_EQ(eth(interfacedict_ETH_PORT_IND).labelTxt, "Port");
    EXPECT_EQ(cget(usb(0).widget, "-width"), "25");
    EXPECT_EQ(cget(eth(0).widget, "-width"), "20");

    // Right after construction: USB, empty texts, nothing open.
    expectUsbShown();
    EXPECT_EQ(gui->selectedInterface(), interface_USB_SERIAL);
    EXPECT_EQ(usb(interfacedict_USB_PORT_IND).updateVar->get(), "");
    EXPECT_EQ(usb(interfacedict_USB_MODEL_IND).updateVar->get(), "");
    EXPECT_FALSE(gui->hasSerialPort());
    EXPECT_FALSE(gui->hasSocket());
    EXPECT_FALSE(gui->MbConnAlive());

    // Ethernet: the factory address with its keypad, and the port 502 as an integer.
    choose(gui->radioEthRadio);
    expectEthernetShown();
    EXPECT_EQ(gui->selectedInterface(), interface_ETHERNET);
    EXPECT_EQ(gui->mbType(), mb_MB_TYPE_TCP);
    EXPECT_EQ(address(), interface_factoryAddress());
    auto& port = *eth(interfacedict_ETH_PORT_IND).updateVar;
    EXPECT_EQ(port.kind(), tk::Holder::Kind::Int);
    EXPECT_EQ(port.get_int(), 502);
    EXPECT_EQ(cget(eth(interfacedict_ETH_PORT_IND).widget, "-state"), "normal");
    EXPECT_EQ(tk::call({"winfo", "class", eth(interfacedict_ETH_PORT_IND).widget}), "Label");  // not editable
    EXPECT_EQ(gui->link().ethSettings().ipAddress, interface_factoryAddress());
    EXPECT_EQ(gui->link().ethSettings().port, 502);

    // The side already shown: nothing changes.
    choose(gui->radioEthRadio);
    expectEthernetShown();

    // An address typed in, then USB and back: still there, and the link knows it.
    const std::string& entry = eth(interfacedict_ETH_IP_IND).widget;
    tk::call({entry, "delete", 0, "end"});
    tk::call({entry, "insert", 0, "127.0.0.9"});
    tk::call({"event", "generate", entry, "<Return>"});
    usb(interfacedict_USB_PORT_IND).updateVar->set("/dev/ttyUSB0");
    choose(gui->radioUsbRadio);
    expectUsbShown();
    EXPECT_EQ(gui->mbType(), mb_MB_TYPE_RTU);
    EXPECT_EQ(usb(interfacedict_USB_PORT_IND).updateVar->get(), "/dev/ttyUSB0");
    choose(gui->radioEthRadio);
    expectEthernetShown();
    EXPECT_EQ(address(), "127.0.0.9");
    EXPECT_EQ(gui->link().ethSettings().ipAddress, "127.0.0.9");
    choose(gui->radioUsbRadio);
    EXPECT_EQ(usb(interfacedict_USB_PORT_IND).updateVar->get(), "/dev/ttyUSB0");

    // A value of neither side shows the Ethernet side and opens nothing.
    gui->selected->set(7);
    gui->activateInterface();
    expectEthernetShown(7);
    EXPECT_FALSE(gui->rescanInterface());
    EXPECT_FALSE(gui->checkInterfaceStatus());
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_TRUE(caught().empty());
}

TEST_F(LinkPanel, TheKeypadEditsTheAddressWithAnyNumberOfPoints) {
    choose(gui->radioEthRadio);
    auto& ip = eth(interfacedict_ETH_IP_IND);
    click(ip.btnKeyboard);
    tk::update();
    ASSERT_TRUE(ip.keyboard);
    click(ip.keyboard->entry);
    const auto& keys = ip.keyboard->numpadKeys;
    // 7 8 9 / 4 5 6 / 1 2 3 / 0 . Del
    const std::pair<int, int> typed[] = {{2, 0}, {2, 1}, {0, 0}, {3, 1}, {3, 0}, {3, 1}, {3, 0}, {3, 1}, {2, 0}};
    for (auto [r, c] : typed) click(keys[r][c]->key);
    click(ip.keyboard->specialNumpadKeys[keyboard_OK_NUMPAD_IND]->key);
    tk::update();
    EXPECT_FALSE(tk::exists(ip.popup));
    EXPECT_EQ(address(), "127.0.0.1");
    EXPECT_EQ(gui->link().ethSettings().ipAddress, "127.0.0.1");

    // Any text is accepted: an address that is no address fails only when the scan connects.
    tk::call({ip.widget, "delete", 0, "end"});
    tk::call({ip.widget, "insert", 0, "controller"});
    tk::call({"event", "generate", ip.widget, "<Return>"});
    EXPECT_EQ(address(), "controller");
    EXPECT_FALSE(gui->scanEthSocket());
    EXPECT_TRUE(boxes->shown().empty());
}

TEST_F(LinkPanel, ScansFindThePseudoTerminalAndTheTcpController) {
    ports = {{"/nonexistent/ttyS0", std::nullopt},
             {"/nonexistent/ttyACM0", std::string("Prolific")},
             {ctl.ptyPath(), std::string("FTDI")},
             {"/nonexistent/ttyUSB9", std::string("FTDI")}};
    mb_MbClass mb;

    const interface_UsbScan usbScan = gui->scanUsbSerial();
    ASSERT_TRUE(usbScan.opened) << usbScan.text();
    ASSERT_EQ(gui->ftdiPorts().size(), 1u);
    EXPECT_EQ(gui->ftdiPorts()[0].device, ctl.ptyPath());
    EXPECT_TRUE(gui->MbConnAlive());
    auto x = gui->exchange(mb, readHd(7245, 2));
    ASSERT_TRUE(x.responseOk) << x.error;
    EXPECT_EQ(x.payload, (mb_Bytes{0x00, 0x02, 0x12, 0x34}));
    EXPECT_TRUE(gui->checkInterfaceStatus());

    // Leaving USB closes the port but keeps its object; the flag is left alone.
    choose(gui->radioEthRadio);
    EXPECT_TRUE(gui->hasSerialPort());
    EXPECT_FALSE(gui->serialPortOpen());
    EXPECT_TRUE(gui->MbConnAlive());
    EXPECT_FALSE(gui->checkInterfaceStatus());  // no socket yet
    EXPECT_FALSE(gui->MbConnAlive());

    // The test controller listens on a free port of 127.0.0.1; the panel itself only ever puts
    // 502 into its port field.
    tk::call({eth(interfacedict_ETH_IP_IND).widget, "delete", 0, "end"});
    tk::call({eth(interfacedict_ETH_IP_IND).widget, "insert", 0, "127.0.0.1"});
    eth(interfacedict_ETH_PORT_IND).updateVar->set(ctl.tcpPort());
    ASSERT_TRUE(gui->scanEthSocket());
    EXPECT_TRUE(gui->checkInterfaceStatus());
    x = gui->exchange(mb, readHd(7245, 1));
    ASSERT_TRUE(x.responseOk) << x.error;
    EXPECT_EQ(ctl.requests().back(), (mb_Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x03, 0x1C, 0x4D, 0x00, 0x01}));

    // A worker reconnects and exchanges without the GUI thread: it is blocked here, not pumping
    // events, so a worker that needed Tcl would never finish.
    auto worker = std::async(std::launch::async, [this] {
        mb_MbClass own;
        const bool again = gui->rescanInterface();
        return again && gui->exchange(own, readHd(7245, 2)).responseOk && gui->checkInterfaceStatus();
    });
    const bool finished = worker.wait_for(5s) == std::future_status::ready;
    if (!finished) gui::pump_until([&] { return worker.wait_for(0s) == std::future_status::ready; });
    ASSERT_TRUE(finished) << "the worker needed the GUI thread";
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(ctl.tcpConnectionsAccepted(), 2);

    // An address typed now is the one the next worker reconnects to.
    tk::call({eth(interfacedict_ETH_IP_IND).widget, "delete", 0, "end"});
    tk::call({eth(interfacedict_ETH_IP_IND).widget, "insert", 0, "127.0.0.1:502"});
    auto refused = std::async(std::launch::async, [this] { return gui->rescanInterface(); });
    ASSERT_EQ(refused.wait_for(5s), std::future_status::ready);
    EXPECT_FALSE(refused.get());
    EXPECT_FALSE(gui->checkInterfaceStatus());

    // Back on USB: the socket is closed, the port stays as the switch left it.
    tk::call({eth(interfacedict_ETH_IP_IND).widget, "delete", 0, "end"});
    tk::call({eth(interfacedict_ETH_IP_IND).widget, "insert", 0, "127.0.0.1"});
    ASSERT_TRUE(gui->scanEthSocket());
    choose(gui->radioUsbRadio);
    EXPECT_TRUE(gui->hasSocket());
    EXPECT_TRUE(gui->socketClosed());
    EXPECT_FALSE(gui->serialPortOpen());
    EXPECT_FALSE(gui->exchange(mb, readHd(7245, 1)).recvBuf.has_value());  // USB chosen, port closed
    ASSERT_TRUE(gui->rescanInterface());
    EXPECT_TRUE(gui->exchange(mb, readHd(7245, 1)).responseOk);
    EXPECT_TRUE(boxes->shown().empty());
    EXPECT_TRUE(caught().empty());
}

// The terminal's poller exchanges back to back with a controller that has gone silent: the
// operator's switch to Ethernet waits for the exchange in progress only, not behind the poller.
TEST_F(LinkPanel, ASwitchWaitsForAtMostTheExchangeInProgressOfABusyPoller) {
    ports = {{ctl.ptyPath(), std::string("FTDI")}};
    ASSERT_TRUE(gui->scanUsbSerial().opened);
    ctl.setSilent(true);
    std::stop_source stop;
    std::thread poller([this, token = stop.get_token()] {
        mb_MbClass mb;
        while (!token.stop_requested()) gui->exchange(mb, readHd(7245, 2), token);
    });
    ASSERT_TRUE(ctl.waitForRequests(2, 2s));
    std::this_thread::sleep_for(100ms);  // somewhere inside the next exchange

    const auto before = ctl.requestCount();
    const auto t0 = std::chrono::steady_clock::now();
    choose(gui->radioEthRadio);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(waited, 300ms + 100ms);
    EXPECT_LE(ctl.requestCount() - before, 1u) << "the poller went first again";
    EXPECT_FALSE(gui->serialPortOpen());

    const auto t1 = std::chrono::steady_clock::now();
    stop.request_stop();
    poller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t1, 100ms);
}

TEST_F(LinkPanel, WithoutAnFtdiPortTheScanAnswersWithTheText) {
    // Ports of other makers, the maker's name spelt otherwise, and no USB port at all.
    ports = {{ctl.ptyPath(), std::string("Prolific")},
             {"/nonexistent/ttyUSB1", std::string("ftdi")},
             {"/nonexistent/ttyS0", std::nullopt}};
    mb_MbClass mb;

    // No port object yet: an exchange gives no value instead of failing.
    EXPECT_FALSE(gui->exchange(mb, readHd(7245, 1)).recvBuf.has_value());

    const interface_UsbScan r = gui->scanUsbSerial();
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.text(), "No FTDI Serial Port Found");
    EXPECT_TRUE(gui->ftdiPorts().empty());
    EXPECT_FALSE(gui->MbConnAlive());
    EXPECT_FALSE(gui->hasSerialPort());
    EXPECT_FALSE(gui->rescanInterface());  // false, not the text
    EXPECT_FALSE(gui->exchange(mb, readHd(7245, 1)).recvBuf.has_value());
    EXPECT_FALSE(gui->checkInterfaceStatus());
    EXPECT_EQ(ctl.requestCount(), 0u);
    // The panel reports nothing itself: the scan handler shows the text.
    EXPECT_TRUE(boxes->shown().empty());

    // A port opened by an earlier scan stays open when the adapter is no longer listed.
    ports = {{ctl.ptyPath(), std::string("FTDI")}};
    ASSERT_TRUE(gui->scanUsbSerial().opened);
    ports.clear();
    EXPECT_EQ(gui->scanUsbSerial().text(), "No FTDI Serial Port Found");
    EXPECT_TRUE(gui->serialPortOpen());
    EXPECT_FALSE(gui->MbConnAlive());
}

TEST_F(LinkPanel, TheFieldsOutliveAPanelThatIsGone) {
    auto ipHolder = eth(interfacedict_ETH_IP_IND).updateVar;
    const std::string frame = gui->interfaceSelectionFrame;
    gui.reset();
    EXPECT_FALSE(tk::exists(frame));
    // The address holder is still written by whoever kept it, without error.
    EXPECT_NO_THROW(ipHolder->set("127.0.0.2"));
    EXPECT_EQ(ipHolder->get(), "127.0.0.2");

    // A new panel gets new holders with their start values.
    build();
    EXPECT_NE(eth(interfacedict_ETH_IP_IND).updateVar, ipHolder);
    EXPECT_EQ(address(), interface_factoryAddress());
    EXPECT_EQ(eth(interfacedict_ETH_PORT_IND).updateVar->get_int(), 502);
    EXPECT_EQ(interfacedict_Eth_IpDict->updateVar, eth(interfacedict_ETH_IP_IND).updateVar);
    EXPECT_TRUE(caught().empty());
}

} // namespace
