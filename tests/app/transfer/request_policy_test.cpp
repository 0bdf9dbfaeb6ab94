// The request policy against the test controller: bad-reply retries, the stop on send failure and
// the reconnection on send failure, with exact send counts, boxes and pauses (the sleeps are
// recorded, not slept).
#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_request.hpp"
#include "support/deadline_watch.hpp"
#include "support/pacing.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Fault = testsupport::TestController::Fault;
using Box = axion_RecordingReporter::Box;
using Kind = axion_Reporter::Kind;

namespace {

enum class Side { Rtu, Tcp };

class Policy {
public:
    explicit Policy(Side side) : side_(side) {
        testsupport::MakeRegisterImage(testsupport::DefaultStagedConfig()).loadInto(ctl);
        ctl.start();
        interface_LinkOptions o;
        o.listPorts = [this] { return std::vector<platform::SerialPortInfo>{{ctl.ptyPath(), std::string("FTDI")}}; };
        o.serialReadTimeout = 300ms;
        o.tcpTimeout = 300ms;
        o.sleep = [](std::chrono::milliseconds) {};
        o.transports.connectTcp = testsupport::DeadlineWatch::watchedTcp(expired);
        link = std::make_unique<interface_Link>(o);
        if (side == Side::Rtu) {
            link->activateInterface(interface_USB_SERIAL);
            EXPECT_TRUE(link->scanUsbSerial().opened);
        } else {
            link->activateInterface(interface_ETHERNET);
            link->setEthAddress("127.0.0.1", ctl.tcpPort());
            EXPECT_TRUE(link->scanEthSocket());
        }
    }
    ~Policy() { ctl.stop(); }

    axion_RequestContext ctx() {
        return {*link, mb, boxes, stop.get_token(), clock.pacing(), {}};
    }
    std::chrono::milliseconds pause() const { return side_ == Side::Rtu ? 12ms : 10ms; }
    // Frames of function `fc` the controller received: a request's tries, without the reads that
    // bring an RTU line back in step after a bad reply.
    int framesOf(int fc) const {
        int n = 0;
        for (const auto& f : ctl.requests()) n += f[side_ == Side::Rtu ? 1 : 7] == fc;
        return n;
    }

    testsupport::TestController ctl;
    std::atomic<int> expired{0};   // TCP receives that ran out their deadline
    std::unique_ptr<interface_Link> link;
    mb_MbClass mb;
    axion_RecordingReporter boxes;
    std::stop_source stop;
    testsupport::FakePacing clock;   // the pauses are recorded, not slept

private:
    Side side_;
};

const Box kReconnectWarning{Kind::Warning, "Warning", "Connection interrupted, press Ok to attempt reconnecting."};

struct RetryCase {
    const char* name;
    std::vector<Fault> faults;
    axion_RequestEnd end;
    int requests;    // frames the controller received
    int badReplies;
};

class BadReplies : public ::testing::TestWithParam<Side> {};

// Each try pauses after its exchange, whatever its reply; a bad reply of any kind counts; the
// fourth bad reply ends the request and no fifth frame goes out.
TEST_P(BadReplies, AreTriedAgainUpToFourTimes) {
    const std::vector<RetryCase> cases = {
        {"good at once", {}, axion_RequestEnd::Ok, 1, 0},
        {"three refusals then good", {Fault::Exception, Fault::Exception, Fault::Exception}, axion_RequestEnd::Ok, 4, 3},
        {"short then good", {Fault::Short}, axion_RequestEnd::Ok, 2, 1},
        {"doubled-up faults", {Fault::Exception, Fault::Short, Fault::Exception, Fault::Exception},
         axion_RequestEnd::Exhausted, 4, 4},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        Policy p(GetParam());
        for (Fault f : c.faults) p.ctl.pushFault(f);
        const axion_RequestOutcome r =
            axion_MakeRequest(p.ctx(), axion_PasscodeRead(), axion_OnSendFailure::Reconnect);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(r.badReplies, c.badReplies);
        EXPECT_EQ(p.framesOf(mb_RD_HD), c.requests);
        EXPECT_EQ(p.clock.asked(), std::vector<std::chrono::milliseconds>(static_cast<std::size_t>(c.requests), p.pause()));
        EXPECT_TRUE(p.boxes.boxes().empty());
        if (c.end == axion_RequestEnd::Ok) {
            EXPECT_EQ(r.data.size(), 4u);
        }
        // The link is open for whatever comes next, also after bad replies on Ethernet.
        EXPECT_TRUE(p.link->serialPortOpen() || (p.link->hasSocket() && !p.link->socketClosed()));
    }
}

// Whole replies that are wrong exhaust a request on Ethernet as soon as the fourth has arrived:
// no try waits out the receive time-out (3 s each on the controller's link).
TEST(BadRepliesOnEthernet, AreCountedWithoutWaitingOutTheTimeOut) {
    Policy p(Side::Tcp);
    p.ctl.pushFault(Fault::Exception);
    p.ctl.pushFault(Fault::WrongUnit);
    p.ctl.pushFault(Fault::WrongFunction);
    p.ctl.pushFault(Fault::WrongProtocol);
    const axion_RequestOutcome r = axion_MakeRequest(p.ctx(), axion_PasscodeRead(), axion_OnSendFailure::Reconnect);
    EXPECT_EQ(r.end, axion_RequestEnd::Exhausted);
    EXPECT_EQ(r.badReplies, 4);
    EXPECT_EQ(p.ctl.requestCount(), 4u);
    EXPECT_EQ(p.expired.load(), 0);
    EXPECT_TRUE(p.boxes.boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(BothSides, BadReplies, ::testing::Values(Side::Rtu, Side::Tcp),
                         [](const auto& i) { return std::string(i.param == Side::Rtu ? "Rtu" : "Tcp"); });

struct SendCase {
    const char* name;
    axion_OnSendFailure rule;
    std::vector<Fault> faults;
    axion_RequestEnd end;
    int requests;
    int connections;                           // TCP connections the controller accepted
    std::vector<Box> boxes;
    std::vector<std::chrono::milliseconds> sleeps;
};

// A failed send (the controller closes the connection instead of replying) on Ethernet.
TEST(SendFailures, StopOrReconnectAsTheSiteAsks) {
    const std::vector<SendCase> cases = {
        {"stop: the first failure ends it", axion_OnSendFailure::Stop, {Fault::Close},
         axion_RequestEnd::ConnectionLost, 1, 1, {}, {}},
        {"reconnect once, then the reply of the second send", axion_OnSendFailure::Reconnect, {Fault::Close},
         axion_RequestEnd::Ok, 2, 2, {kReconnectWarning}, {20ms, 10ms}},
        {"four failed sends in one try", axion_OnSendFailure::Reconnect,
         {Fault::Close, Fault::Close, Fault::Close, Fault::Close}, axion_RequestEnd::ConnectionLost, 4, 4,
         {kReconnectWarning}, {20ms, 20ms, 20ms}},
        {"a later try warns again", axion_OnSendFailure::Reconnect,
         {Fault::Close, Fault::Exception, Fault::Close}, axion_RequestEnd::Ok, 4, 3,
         {kReconnectWarning, kReconnectWarning}, {20ms, 10ms, 20ms, 10ms}},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        Policy p(Side::Tcp);
        for (Fault f : c.faults) p.ctl.pushFault(f);
        const axion_RequestOutcome r = axion_MakeRequest(p.ctx(), axion_IdentityRead(), c.rule);
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(static_cast<int>(p.ctl.requestCount()), c.requests);
        EXPECT_EQ(p.ctl.tcpConnectionsAccepted(), c.connections);
        EXPECT_EQ(p.boxes.boxes(), c.boxes);
        EXPECT_EQ(p.clock.asked(), c.sleeps);
        if (c.end == axion_RequestEnd::ConnectionLost) {
            EXPECT_FALSE(r.error.empty());
        }
    }
}

// The warning box waits for the operator with no turn on the link held: another thread exchanges
// while it is open.
TEST(SendFailures, NoTurnIsHeldWhileTheWarningIsOpen) {
    Policy p(Side::Tcp);
    p.ctl.pushFault(Fault::Close);
    std::optional<bool> otherGotThrough;
    p.boxes.onShow = [&](const Box&) {
        std::thread other([&] {
            mb_MbClass mb;
            otherGotThrough = !p.link->exchange(mb, axion_LinkRequest(axion_FwVersionRead())).cancelled;
        });
        other.join();
    };
    EXPECT_EQ(axion_MakeRequest(p.ctx(), axion_IdentityRead(), axion_OnSendFailure::Reconnect).end,
              axion_RequestEnd::Ok);
    EXPECT_EQ(otherGotThrough, true);
}

TEST(SendFailures, AStopEndsTheRequestWithoutABox) {
    Policy p(Side::Tcp);
    p.ctl.pushFaults(Fault::Close, 4);
    p.boxes.onShow = [&](const Box&) { p.stop.request_stop(); };
    const axion_RequestOutcome r = axion_MakeRequest(p.ctx(), axion_IdentityRead(), axion_OnSendFailure::Reconnect);
    EXPECT_EQ(r.end, axion_RequestEnd::Cancelled);
    EXPECT_EQ(p.ctl.requestCount(), 1u);
    EXPECT_EQ(p.boxes.boxes(), std::vector<Box>{kReconnectWarning});
}

// The pauses run on a timeline: each lasts whole after its exchange however long that took (here
// 30 ms of the test's clock per link operation), and the pause before a reconnection whole after
// the warning box.
TEST(Pauses, FollowTheirExchangeWhole) {
    Policy p(Side::Tcp);
    p.ctl.pushFault(Fault::Exception);
    p.ctl.pushFault(Fault::Close);
    const axion::PauseTime start = p.clock.now();
    const axion_RequestContext ctx{*p.link, p.mb, p.boxes, p.stop.get_token(), p.clock.pacing(),
                                   [&](const std::function<void()>& fn) {
                                       fn();
                                       p.clock.advance(30ms);
                                   }};
    const axion_RequestOutcome r = axion_MakeRequest(ctx, axion_PasscodeRead(), axion_OnSendFailure::Reconnect);
    EXPECT_EQ(r.end, axion_RequestEnd::Ok);
    EXPECT_EQ(p.clock.asked(), (std::vector<std::chrono::milliseconds>{10ms, 20ms, 10ms}));
    std::vector<std::chrono::milliseconds> deadlines;
    for (axion::PauseTime t : p.clock.deadlines())
        deadlines.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t - start));
    // refused reply (30) + pause, on the connection it kept; failed send (30) + box + pause;
    // reconnection (30), reply (30) + pause
    EXPECT_EQ(deadlines, (std::vector<std::chrono::milliseconds>{40ms, 90ms, 160ms}));
}

TEST(ConnectionLostExit, BoxThenRecordEmptiedThenLinkClosed) {
    for (bool emptyRecord : {true, false}) {
        Policy p(Side::Tcp);
        axion_ConnectedSystemData.setGuestPwEnable(0);
        std::optional<bool> connectedDuringBox, openDuringBox;
        p.boxes.onShow = [&](const Box&) {
            connectedDuringBox = axion_ConnectedSystemData.connected();
            openDuringBox = p.link->checkInterfaceStatus();
        };
        axion_ConnectionLostExit(p.ctx(), "Comunication Error", emptyRecord);
        EXPECT_EQ(p.boxes.boxes(), (std::vector<Box>{{Kind::Error, "Comunication Error",
                                                      "Connection interrupted, please check your connection.\nExiting now."}}));
        EXPECT_EQ(connectedDuringBox, true);
        EXPECT_EQ(openDuringBox, true);
        EXPECT_EQ(axion_ConnectedSystemData.connected(), !emptyRecord);
        EXPECT_FALSE(p.link->checkInterfaceStatus());
        axion_ConnectedSystemData.reset();
    }
}

// The version read: one exchange, no pause, its bytes as they came; no value on a failed send.
TEST(FirmwareVersionOnTheLink, OneExchangeAndTheBytesAsData) {
    for (Side side : {Side::Rtu, Side::Tcp}) {
        Policy p(side);
        p.ctl.setInputRegisters(688, testsupport::RegistersOf({'[', 'e', 'x', 'i', 't', ']', 0, 0xE9, ' ', 0}));
        EXPECT_EQ(axion_getIOfwVersionFromController(p.ctx()), std::string("[exit]\0\xE9 \0", 10));
        p.ctl.pushFault(side == Side::Tcp ? Fault::Close : Fault::BadCrc);
        EXPECT_EQ(axion_getIOfwVersionFromController(p.ctx()), std::nullopt);
        EXPECT_EQ(p.ctl.requestCount(), 2u);
        EXPECT_TRUE(p.clock.asked().empty());
        EXPECT_TRUE(p.boxes.boxes().empty());
    }
}

} // namespace
