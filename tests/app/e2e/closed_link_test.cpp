// After a transfer's exit has closed the link (a download or an upload that failed on the way),
// the next UPLOAD, DOWNLOAD or OPEN TERMINAL opens the link again and works when the controller
// is back, or tells the operator to scan when it is not: a closed link is never reported as a
// controller of an incompatible version. The tool as start-up builds it, over both links.
#include "tool_fixture.hpp"

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Fault = testsupport::TestController::Fault;

namespace {

struct Side {
    const char* name;
    bool rtu;
    friend void PrintTo(const Side& s, std::ostream* os) { *os << s.name; }
};

const std::string kNoController = "No controller connected.\nClick 'Scan Now' to connect.";

class ClosedLink : public ToolTest, public testing::WithParamInterface<Side> {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        startTool();
        scan();
    }
    // The adapter can be taken away (the port lister finds none), short time-outs, no pauses.
    interface_LinkOptions linkOptions() override {
        interface_LinkOptions l = ToolTest::linkOptions();
        l.listPorts = [this] {
            if (!adapterPresent) return std::vector<platform::SerialPortInfo>{};
            return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}};
        };
        l.serialReadTimeout = 300ms;
        l.tcpTimeout = 300ms;
        l.socketPause = 5ms;
        return l;
    }

    void scan() {
        if (GetParam().rtu)
            scanWith(w(), w().axion_InterfGui->btnUsbScan);
        else
            scanEthernet();
        ASSERT_TRUE(axion_ConnectedSystemData.connected());
    }
    interface_Link& link() { return w().axion_InterfGui->link(); }

    // A transfer, run to its end; its boxes are those shown from the press on.
    void transfer(const std::string& button) {
        boxes->clear();
        tk::call({button, "invoke"});
        gui::pump();
        waitForTransfer();
    }
    // The first `answered` requests are served, every later one meets `fault` until the
    // transfer has ended.
    void transferMeeting(const std::string& button, int answered, Fault fault) {
        for (int i = 0; i < answered; ++i) ctl.pushFault(Fault::Delay, 0ms);
        ctl.pushFaults(fault, 200);
        transfer(button);
        ctl.clearFaults();
    }

    // A download whose connection goes after the firmware check: on TCP the reconnections run
    // out, on RTU the settings read does; either way the link is closed and the record kept.
    void downloadLosesItsController() {
        transferMeeting(w().axion_BtnDnwl, 1, Fault::Drop);
        EXPECT_EQ(tool->transfers->lastEnd(),
                  GetParam().rtu ? axion_TransferEnd::SettingsFailed : axion_TransferEnd::ConnectionLost);
        EXPECT_FALSE(link().selectedSideOpen());
        EXPECT_TRUE(axion_ConnectedSystemData.connected());
    }
    // An upload whose first program write is refused until it gives up: link closed, record kept.
    void uploadFailsOnItsFirstProgram() {
        transferMeeting(w().axion_BtnUpl, 3, Fault::Exception);
        EXPECT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::ProgramFailed);
        EXPECT_FALSE(link().selectedSideOpen());
        EXPECT_TRUE(axion_ConnectedSystemData.connected());
    }

    void expectDone(const std::string& button, const std::string& okText) {
        transfer(button);
        EXPECT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::Done);
        ASSERT_TRUE(boxes->last());
        EXPECT_EQ(boxes->last()->text, okText);
        EXPECT_TRUE(link().selectedSideOpen());
    }

    // OPEN TERMINAL polls without a box, then closes.
    void terminalPolls() {
        boxes->clear();
        tk::call({w().axion_BtnOpen, "invoke"});
        gui::pump();
        EXPECT_EQ(boxes->shown().size(), 0u) << boxes->last()->text;
        ASSERT_NE(axion_terminal().window(), nullptr);
        ASSERT_TRUE(axion_terminal().polling());
        const std::size_t from = resultReads();
        EXPECT_TRUE(gui::pump_until([&] { return resultReads() >= from + 2; }, 10s));
        tk::call({tk::call({"wm", "protocol", axion_terminal().window()->terminalPopup, "WM_DELETE_WINDOW"})});
        ASSERT_TRUE(gui::pump_until([] { return axion_terminal().window() == nullptr && !axion_terminal().polling(); },
                                    10s));
    }
    // OPEN TERMINAL refused with one box, no window built.
    void terminalRefused(const std::string& title, const std::string& text) {
        boxes->clear();
        tk::call({w().axion_BtnOpen, "invoke"});
        gui::pump();
        ASSERT_EQ(boxes->shown().size(), 1u);
        EXPECT_EQ(boxes->last()->title, title);
        EXPECT_EQ(boxes->last()->text, text);
        EXPECT_EQ(axion_terminal().window(), nullptr);
    }

    // No box of the run so far named the controller's version.
    void expectNoVersionBox() {
        for (const auto& b : boxes->shown()) EXPECT_EQ(b.text.find("controller version"), std::string::npos) << b.text;
    }

    std::atomic<bool> adapterPresent{true};
};

TEST_P(ClosedLink, TheNextCommandReopensTheLinkAndWorksWithTheControllerBack) {
    downloadLosesItsController();
    expectDone(w().axion_BtnUpl, "Configuration uploaded correctly to controller.");
    expectNoVersionBox();
    // A link that is open is used as it is, never opened anew.
    const std::uint64_t opened = link().generation();
    expectDone(w().axion_BtnDnwl, "Configuration downloaded correctly from controller.");
    EXPECT_EQ(link().generation(), opened);

    uploadFailsOnItsFirstProgram();
    expectDone(w().axion_BtnDnwl, "Configuration downloaded correctly from controller.");
    expectNoVersionBox();

    downloadLosesItsController();
    terminalPolls();
    uploadFailsOnItsFirstProgram();
    terminalPolls();

    // An upload that loses the controller in its first re-read empties the record: the next
    // download and terminal say to scan at once, and send nothing.
    transferMeeting(w().axion_BtnUpl, 1, Fault::Drop);
    ASSERT_FALSE(axion_ConnectedSystemData.connected());
    const std::size_t sent = ctl.requestCount();
    transfer(w().axion_BtnDnwl);
    ASSERT_TRUE(boxes->last());
    EXPECT_EQ(boxes->last()->text, kNoController);
    terminalRefused("Comunication Error", kNoController);
    EXPECT_EQ(ctl.requestCount(), sent);
}

// The controller has gone for good (the adapter unplugged, the controller off): every command
// after the lost transfer tries the link once and tells the operator to scan.
TEST_P(ClosedLink, WithTheControllerGoneEveryCommandSaysToScan) {
    downloadLosesItsController();
    if (GetParam().rtu)
        adapterPresent = false;
    else
        ctl.stop();

    for (const std::string& button : {w().axion_BtnUpl, w().axion_BtnDnwl}) {
        SCOPED_TRACE(button);
        transfer(button);
        EXPECT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::NotConnected);
        ASSERT_TRUE(boxes->last());
        EXPECT_EQ(boxes->last()->title, "Comunication Error");
        EXPECT_EQ(boxes->last()->text, kNoController);
        EXPECT_FALSE(tk::exists(tool->transfers->popup));
        expectNoVersionBox();
    }
    if (GetParam().rtu)
        terminalRefused("Error", "Serial port not ready.\nPlease select Usb Serial Interface and press Scan Now.");
    else
        terminalRefused("Error", "Ethernet Comunication not ready.\nPlease select Ethernet Interface and press Scan Now.");

    // The controller back, the scan the boxes asked for connects, and the download works.
    if (GetParam().rtu)
        adapterPresent = true;
    else
        ctl.start();
    scan();
    expectDone(w().axion_BtnDnwl, "Configuration downloaded correctly from controller.");
}

INSTANTIATE_TEST_SUITE_P(Links, ClosedLink, testing::Values(Side{"Tcp", false}, Side{"Rtu", true}),
                         [](const testing::TestParamInfo<Side>& i) { return std::string(i.param.name); });

} // namespace
