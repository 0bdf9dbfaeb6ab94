// The scan against the test controller loaded with a configuration's register image: what each
// exit shows, leaves in the connection record and does to the link.
#include "app/transfer/axion_scan.hpp"
#include "support/pacing.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using namespace std::string_literals;
using Fault = testsupport::TestController::Fault;
using Box = axion_RecordingReporter::Box;
using Kind = axion_Reporter::Kind;

namespace {

// A reply without delay: a request that goes as it should among faulty ones.
constexpr Fault kNone = Fault::Delay;

// Records every call the scan makes on its view as one string, in call order, so a test can
// compare the whole sequence at once: version, identity, limits, then the opened port on USB only.
class RecordingView : public axion_ScanView {
public:
    // The version is appended as the bytes came, NUL padding included, which is why the expected
    // strings are built with the s suffix, as in "01.00.25\0\0"s.
    void showVersion(const std::string& v) override { calls.push_back("version " + v); }
    void showIdentity(const axion_ScrewdriverIdentity& id) override { calls.push_back("identity " + id.model + "|" + id.serial); }
    void fitProgramLimits() override { calls.push_back("limits"); }
    void showOpenedPort(const std::string& device) override { calls.push_back("port " + device); }
    std::vector<std::string> calls;
};

// The connection record is global, so it is reset both before and after each test; otherwise one
// test's connection would show through in the next one's checks.
class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        axion_ConnectedSystemData.reset();
        cfg = testsupport::DefaultStagedConfig();
        // Settings 3 and 4 hold the passcode and its switch; the first test checks them back
        // through passcodeMatches(4321) and guestPwEnable 1.
        cfg.settings[3] = 4321;   // passcode
        cfg.settings[4] = 1;      // passcode on
    }
    void TearDown() override {
        ctl.stop();
        axion_ConnectedSystemData.reset();
    }

    // Must run before scan(). The listPorts lambda reads `ports` when it is called, so filling it
    // after the link is built, or clearing it later in a test, still takes effect.
    void start(const testsupport::ControllerIdentity& id = {}) {
        testsupport::MakeRegisterImage(cfg, id).loadInto(ctl);
        ctl.start();
        interface_LinkOptions o;
        o.listPorts = [this] { return ports; };
        // Wide: on a loaded machine a reply can take a few hundred milliseconds, and one that
        // came too late would end a scan another way than the case means (only a short reply
        // waits the time-out out).
        o.serialReadTimeout = 2s;
        o.tcpTimeout = 2s;
        o.sleep = [](std::chrono::milliseconds) {};
        link = std::make_unique<interface_Link>(o);
        link->setEthAddress("127.0.0.1", ctl.tcpPort());
        ports = {{ctl.ptyPath(), "FTDI"s}};
    }

    axion_ScanEnd scan(axion_ScanSide side) {
        link->activateInterface(side == axion_ScanSide::Usb ? interface_USB_SERIAL : interface_ETHERNET);
        // An empty stop token and InstantPacing: no pause between tries takes real time.
        const axion_RequestContext ctx{*link, mb, boxes, {}, testsupport::InstantPacing(), {}};
        return axion_ScanController(ctx, side, view);
    }

    axion_StagedConfig cfg;
    testsupport::TestController ctl;
    std::vector<platform::SerialPortInfo> ports;
    std::unique_ptr<interface_Link> link;
    mb_MbClass mb;
    axion_RecordingReporter boxes;
    RecordingView view;
};

TEST_F(Scan, FillsTheRecordAndReportsTheOpenedLinkOnBothSides) {
    start();
    // Both sides talk to the same controller without a restart, so the request count keeps growing
    // across the loop.
    for (axion_ScanSide side : {axion_ScanSide::Usb, axion_ScanSide::Ethernet}) {
        SCOPED_TRACE(side == axion_ScanSide::Usb ? "USB" : "Ethernet");
        // The boxes and the view calls are cleared for each side, but the controller's requests
        // are not; the final count of 6 is three requests per scan.
        boxes.clear();
        view.calls.clear();
        EXPECT_EQ(scan(side), axion_ScanEnd::Connected);
        const axion_ConnectionRecord r = axion_ConnectedSystemData.snapshot();
        EXPECT_EQ(r.screwdriverModel, "QX-20");
        EXPECT_EQ(r.screwdriverSN, "SN123");
        EXPECT_EQ(r.controllerVersion, "01.00.25\0\0"s);
        EXPECT_EQ(r.guestPwEnable, 1);
        EXPECT_TRUE(r.passcodeMatches(4321));
        EXPECT_FALSE(r.fatC || r.controllerSN || r.stationName);
        std::vector<std::string> calls = {"version 01.00.25\0\0"s, "identity QX-20|SN123", "limits"};
        // Only the USB side reports its opened port, and it does so after the limits are fitted.
        if (side == axion_ScanSide::Usb) calls.push_back("port " + ctl.ptyPath());
        EXPECT_EQ(view.calls, calls);
        EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{Kind::Info, "OK",
                                                    side == axion_ScanSide::Usb ? "FTDI Serial Port Open"
                                                                                : "Connection Established"}}));
        EXPECT_TRUE(link->checkInterfaceStatus());
    }
    // Identity, version, passcode: one request each, in that order.
    EXPECT_EQ(ctl.requestCount(), 6u);
}

TEST_F(Scan, AVersionThatIsMissingOrIncompatibleIsReportedAndTheScanGoesOn) {
    testsupport::ControllerIdentity id;
    // An incompatible version padded to ten bytes with NULs, like the compatible "01.00.25\0\0".
    id.fwVersion = "[exit]\0\0\0\0"s;
    start(id);
    std::optional<bool> connectedDuringBox;
    // Only the error box is watched. At that moment the record must not yet be connected, which
    // the check of false below confirms.
    boxes.onShow = [&](const Box& b) {
        if (b.kind == Kind::Error) connectedDuringBox = axion_ConnectedSystemData.connected();
    };
    EXPECT_EQ(scan(axion_ScanSide::Ethernet), axion_ScanEnd::Connected);
    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Communication Error");
    // Shown without its NUL padding, which the record keeps.
    EXPECT_EQ(shown[0].text, "ZEM-QX controller version ([exit]) is incompatible with this Axion-QX version:\n"s +
                                 AXION_VERSIONS_STRING);
    EXPECT_EQ(shown[1].text, "Connection Established");
    EXPECT_EQ(connectedDuringBox, false);
    EXPECT_EQ(axion_ConnectedSystemData.snapshot().controllerVersion, "[exit]\0\0\0\0"s);
    EXPECT_EQ(view.calls, (std::vector<std::string>{"identity QX-20|SN123", "limits"}));

    // The version read's connection closed instead of a reply: the missing-version text, and the
    // passcode is still read on a connection made anew.
    boxes.clear();
    view.calls.clear();
    // The faults are consumed in request order: identity answered, the version read's connection
    // closed, and the passcode answered on a new connection.
    for (Fault f : {kNone, Fault::Close, kNone}) ctl.pushFault(f);
    EXPECT_EQ(scan(axion_ScanSide::Ethernet), axion_ScanEnd::Connected);
    EXPECT_EQ(boxes.boxes(),
              (std::vector<Box>{{Kind::Error, "Communication Error", axion_FwVersionErrorText(std::nullopt, AXION_VERSIONS_STRING)},
                                {Kind::Info, "OK", "Connection Established"}}));
    // The version is absent, not empty, yet the scan still ends connected.
    EXPECT_EQ(axion_ConnectedSystemData.snapshot().controllerVersion, std::nullopt);
    EXPECT_TRUE(axion_ConnectedSystemData.connected());
}

// A case for a scan that does not end connected. linkOpen states whether the Ethernet link is
// still open after that exit.
struct ExitCase {
    const char* name;
    std::vector<Fault> faults;   // identity read first, then version, then passcode
    axion_ScanEnd end;
    Box box;
    bool linkOpen;
};

TEST_F(Scan, ExitsLeaveTheRecordEmptyAndTheLinkAsEachSays) {
    const std::vector<ExitCase> cases = {
        {"identity: failed send", {Fault::Close}, axion_ScanEnd::IdentityLost,
         {Kind::Error, "Communication Error", "Connection interrupted, please check your connection.\nExiting now."}, false},
        {"identity: four bad replies", {Fault::Exception, Fault::Exception, Fault::Exception, Fault::Short},
         axion_ScanEnd::IdentityFailed,
         {Kind::Error, "Communication Error", "Failed to get Screwdriver Data.\nScan again or try a different interface."},
         true},
        {"passcode: failed send", {kNone, kNone, Fault::Close}, axion_ScanEnd::PasscodeLost,
         {Kind::Error, "Communication Error", "Connection interrupted, please check your connection.\nExiting now."}, false},
        {"passcode: four bad replies", {kNone, kNone, Fault::Exception, Fault::Exception, Fault::Exception, Fault::Exception},
         axion_ScanEnd::PasscodeFailed,
         {Kind::Error, "Communication Error", "Failed to get Controller Data.\nPlease check your connection."}, false},
    };
    // One controller serves every case. Faults are cleared per case so a fault left unused by one
    // case cannot hit the next.
    start();
    for (const ExitCase& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        ctl.clearFaults();
        for (Fault f : c.faults) ctl.pushFault(f);
        EXPECT_EQ(scan(axion_ScanSide::Ethernet), c.end);
        EXPECT_EQ(boxes.boxes(), std::vector<Box>{c.box});
        // Every exit leaves the record equal to a default-constructed one, whatever it held
        // before.
        EXPECT_EQ(axion_ConnectedSystemData.snapshot(), axion_ConnectionRecord{});
        // Only four bad identity replies leave the link open. A failed send, or any passcode
        // failure, ends with it closed.
        EXPECT_EQ(link->checkInterfaceStatus(), c.linkOpen);
    }
}

TEST_F(Scan, ALinkThatDoesNotOpenIsReportedAndNothingIsSent) {
    start();
    // After this call the record counts as connected, as the connection-lost test in the request
    // policy shows; a scan that cannot open its link must clear it.
    axion_ConnectedSystemData.setGuestPwEnable(0);   // a connection from before
    // With no serial port listed, the USB side cannot open.
    ports.clear();
    EXPECT_EQ(scan(axion_ScanSide::Usb), axion_ScanEnd::LinkNotOpened);
    // Nothing listens on port 1, so the Ethernet connect fails.
    link->setEthAddress("127.0.0.1", 1);   // nothing listens there
    EXPECT_EQ(scan(axion_ScanSide::Ethernet), axion_ScanEnd::LinkNotOpened);
    EXPECT_EQ(boxes.boxes(), (std::vector<Box>{{Kind::Error, "Error", "No FTDI Serial Port Found"},
                                               {Kind::Error, "Error", "Cant't Establish Connection"}}));
    EXPECT_FALSE(axion_ConnectedSystemData.connected());
    // Neither failed scan got a single frame to the controller.
    EXPECT_EQ(ctl.requestCount(), 0u);
}

} // namespace
