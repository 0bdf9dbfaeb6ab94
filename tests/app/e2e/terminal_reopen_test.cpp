// After the terminal window closes, however the close meets the polling (in the middle of an
// exchange, or while the controller is silent), the link is as a scan leaves it: the next OPEN
// TERMINAL opens and polls, and an upload goes through. The tool as start-up builds it, over TCP
// against the test controller on 127.0.0.1.
#include "tool_fixture.hpp"

#include <chrono>
#include <memory>
#include <string>

using namespace std::chrono_literals;

namespace {

class TerminalReopen : public ToolTest {
protected:
    void SetUp() override {
        ToolTest::SetUp();
        startTool();
        scanEthernet();
        ASSERT_TRUE(axion_ConnectedSystemData.connected());
    }
    // No serial port, the usual TCP time-out (the controller answers late on purpose) and a short
    // pause between dropping a socket and opening the next.
    interface_LinkOptions linkOptions() override {
        interface_LinkOptions l;
        l.listPorts = [] { return std::vector<platform::SerialPortInfo>{}; };
        l.tcpTimeout = 3s;
        l.socketPause = 5ms;
        return l;
    }

    // OPEN TERMINAL: the window stands and polls, and no box refused it.
    void openTerminal() {
        boxes->clear();
        tk::call({tool->win->axion_BtnOpen, "invoke"});
        gui::pump();
        EXPECT_EQ(boxes->shown().size(), 0u) << boxes->last()->text;
        ASSERT_NE(axion_terminal().window(), nullptr);
        ASSERT_TRUE(axion_terminal().polling());
    }
    // The window's close request; returns once the window and its polling have gone.
    void closeTerminal() {
        tk::call({tk::call({"wm", "protocol", axion_terminal().window()->terminalPopup, "WM_DELETE_WINDOW"})});
        ASSERT_TRUE(gui::pump_until([] { return axion_terminal().window() == nullptr && !axion_terminal().polling(); },
                                    10s));
    }
    // Reads of the result record answered since `from` requests.
    std::size_t resultReadsAfter(std::size_t from) const {
        const auto all = ctl.requests();
        std::size_t n = 0;
        for (std::size_t i = from; i < all.size(); ++i) {
            const auto& r = all[i];
            if (r.size() == 12 && r[7] == 4 && r[8] == 0 && r[9] == 0 && r[11] == axion_RESULT_AREA.count) ++n;
        }
        return n;
    }
    // A terminal that polls, closed after two result reads, then a whole upload.
    void terminalAndUploadWork() {
        openTerminal();
        if (HasFatalFailure()) return;
        const std::size_t from = ctl.requestCount();
        EXPECT_TRUE(gui::pump_until([&] { return resultReadsAfter(from) >= 2; }, 10s));
        // No outage seen on the status line.
        EXPECT_EQ(axion_terminal().window()->axion_connectionError_label_updVar->get(), "");
        closeTerminal();
        if (HasFatalFailure()) return;

        boxes->clear();
        tk::call({tool->win->axion_BtnUpl, "invoke"});
        ASSERT_TRUE(gui::pump_until([&] { return !tool->transfers->running(); }, 30s));
        gui::pump();
        EXPECT_EQ(tool->transfers->lastEnd(), axion_TransferEnd::Done);
        ASSERT_TRUE(boxes->last());
        EXPECT_EQ(boxes->last()->text, "Configuration uploaded correctly to controller.");
        EXPECT_TRUE(axion_ConnectedSystemData.connected());
    }
};

// Each close comes as the controller receives a request and 20 ms before it answers: in the
// middle of the unit read, of a result, curve or lamp read, or of a remote write.
TEST_F(TerminalReopen, ThirtyClosesInTheMiddleOfAnExchangeLeaveTheLinkWorking) {
    ctl.setReplyDelay(20ms);
    for (int cycle = 0; cycle < 30; ++cycle) {
        SCOPED_TRACE(cycle);
        openTerminal();
        if (HasFatalFailure()) return;
        const std::size_t from = ctl.requestCount();
        ASSERT_TRUE(gui::pump_until([&] { return ctl.requestCount() >= from + 1 + cycle % 5; }, 10s));
        closeTerminal();
        if (HasFatalFailure()) return;
    }
    ctl.setReplyDelay(0ms);
    terminalAndUploadWork();
}

TEST_F(TerminalReopen, ACloseWhileTheControllerIsSilentLeavesTheLinkWorking) {
    openTerminal();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(gui::pump_until([&] { return resultReadsAfter(0) >= 2; }, 10s));
    ctl.setSilent(true);
    const std::size_t unanswered = ctl.requestCount() + 1;
    ASSERT_TRUE(gui::pump_until([&] { return ctl.requestCount() >= unanswered; }, 10s));
    closeTerminal();
    if (HasFatalFailure()) return;
    ctl.setSilent(false);
    terminalAndUploadWork();
}

} // namespace
