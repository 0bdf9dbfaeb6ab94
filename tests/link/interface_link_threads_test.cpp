// The link shared by several threads against the test controller: late replies, stop requests,
// the order of turns, status queries during an exchange, and one reconnection per failure.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "link/interface_link.hpp"
#include "support/test_controller.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::TestController;
using Clock = std::chrono::steady_clock;
using F = TestController::Fault;

enum class Side { Rtu, Tcp };

std::string sideName(Side s) { return s == Side::Rtu ? "Rtu" : "Tcp"; }
void PrintTo(Side s, std::ostream* os) { *os << sideName(s); }

mb_Bytes regBytes(const std::vector<std::uint16_t>& regs) {
    mb_Bytes out;
    for (auto r : regs) {
        out.push_back(static_cast<std::uint8_t>(r >> 8));
        out.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return out;
}

interface_Request readIn(int addr, int n) { return {mb_RD_IN, addr, n, {}, std::nullopt, interface_RTU_ADDR}; }

class Shared {
public:
    explicit Shared(std::chrono::milliseconds timeout) : timeout(timeout) {
        ctl.start();
        ctl.setInputRegisters(100, {1, 2, 3, 4, 5});
        ctl.setInputRegisters(105, {6, 7, 8, 9, 10});
    }

    interface_LinkOptions options() const {
        interface_LinkOptions o;
        o.listPorts = [path = ctl.ptyPath()] {
            return std::vector<platform::SerialPortInfo>{{path, std::string("FTDI")}};
        };
        o.serialReadTimeout = timeout;
        o.tcpTimeout = timeout;
        o.sleep = [](std::chrono::milliseconds) {};
        return o;
    }

    void open(interface_Link& link, Side s) {
        if (s == Side::Rtu) {
            link.activateInterface(interface_USB_SERIAL);
            ASSERT_TRUE(link.scanUsbSerial().opened);
        } else {
            link.activateInterface(interface_ETHERNET);
            link.setEthAddress("127.0.0.1", ctl.tcpPort());
            ASSERT_TRUE(link.scanEthSocket());
        }
    }

    // The controller accepts on its own thread: a connect can return before it has counted it.
    bool acceptedReaches(int n) const {
        const auto end = Clock::now() + 1s;
        while (ctl.tcpConnectionsAccepted() < n && Clock::now() < end) std::this_thread::sleep_for(1ms);
        return ctl.tcpConnectionsAccepted() == n;
    }

    std::chrono::milliseconds timeout;
    TestController ctl;
};

// --- late replies ------------------------------------------------------------------------------

struct LateCase {
    Side side;
    std::chrono::milliseconds releasedAfter;  // after the next request reached the controller
};

void PrintTo(const LateCase& c, std::ostream* os) {
    *os << sideName(c.side) << ", released " << c.releasedAfter.count() << " ms into the next request";
}

class LateReply : public ::testing::TestWithParam<LateCase>, public Shared {
public:
    LateReply() : Shared(300ms) {}
};

// Block i's reply arrives after its exchange gave up, while block i+1 (same function, same
// length) waits for its own: block i+1 must never get block i's data. A caller retries and
// reconnects as the request policy does.
TEST_P(LateReply, IsNeverTakenForTheNextRequestOfTheSameShape) {
    interface_Link link(options());
    open(link, GetParam().side);
    mb_MbClass mb;

    ctl.pushFault(F::Hold, GetParam().releasedAfter);
    const auto first = link.exchange(mb, readIn(100, 5));
    EXPECT_FALSE(first.responseOk);

    int good = 0;
    auto gen = first.generation;
    bool lastFailed = first.sendFailed;
    for (int attempt = 0; attempt < 3 && good == 0; ++attempt) {
        if (lastFailed && attempt > 0) {
            ASSERT_TRUE(link.reconnect(gen));
        }
        const auto x = link.exchange(mb, readIn(105, 5));
        gen = x.generation;
        lastFailed = x.sendFailed;
        if (x.responseOk) {
            EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10})) << "attempt " << attempt;
            ++good;
        }
    }
    EXPECT_EQ(good, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Both, LateReply,
    ::testing::Values(LateCase{Side::Rtu, 0ms}, LateCase{Side::Rtu, 5ms}, LateCase{Side::Rtu, 15ms},
                      LateCase{Side::Tcp, 0ms}, LateCase{Side::Tcp, 5ms}),
    [](const auto& i) { return sideName(i.param.side) + "_" + std::to_string(i.param.releasedAfter.count()) + "ms"; });

// A serial controller that answers out of turn: the reply of a request that timed out comes on
// its own time while the later requests, of the same shape, are answered at once. Whichever
// request it lands in, none takes it, and those answered before and after it get their own data.
TEST(LateReplyOutOfTurn, IsNeverTakenByALaterRequestOfTheSameShape) {
    Shared shared(300ms);
    interface_Link link(shared.options());
    shared.open(link, Side::Rtu);
    mb_MbClass mb;
    shared.ctl.pushFault(F::Late, 300ms + 250ms);
    EXPECT_FALSE(link.exchange(mb, readIn(100, 5)).responseOk);
    int good = 0;
    for (const auto end = Clock::now() + 600ms; Clock::now() < end;) {
        const auto x = link.exchange(mb, readIn(105, 5));
        ASSERT_FALSE(x.sendFailed) << x.error;
        if (x.responseOk) {
            EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10}));
            ++good;
        }
    }
    EXPECT_GT(good, 0);
}

// A reply that comes long after its exchange gave up, while the line looks quiet: a serial
// controller that was busy answers 0.35 s after the time-out. The next request of the same
// shape is either lost on the line (sent into the late reply) or answered slowly; in neither case
// may the late reply be taken for it. Only the exchange after a failure pays for the wait.
struct LongLateCase {
    const char* name;
    TestController::Fault next;  // what becomes of the next request
    std::chrono::milliseconds nextDelay;
};

class LongLateReply : public ::testing::TestWithParam<LongLateCase>, public Shared {
public:
    LongLateReply() : Shared(1000ms) {}
};

TEST_P(LongLateReply, ReleasedWellAfterTheTimeOutIsNeverTakenForTheNextRequest) {
    interface_Link link(options());
    open(link, Side::Rtu);
    mb_MbClass mb;
    ASSERT_TRUE(link.exchange(mb, readIn(105, 5)).responseOk);

    ctl.pushFault(F::Delay, timeout + 350ms);
    ctl.pushFault(GetParam().next, GetParam().nextDelay);
    const auto first = link.exchange(mb, readIn(100, 5));
    ASSERT_FALSE(first.responseOk);
    ASSERT_FALSE(first.sendFailed);

    int good = 0;
    for (int attempt = 0; attempt < 3 && good == 0; ++attempt) {
        const auto x = link.exchange(mb, readIn(105, 5));
        ASSERT_FALSE(x.sendFailed) << x.error;
        if (x.responseOk) {
            EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10})) << "attempt " << attempt;
            ++good;
        }
    }
    EXPECT_EQ(good, 1);

    // Back to good replies: a request that follows one does not wait for anything.
    const auto t0 = Clock::now();
    ASSERT_TRUE(link.exchange(mb, readIn(100, 5)).responseOk);
    EXPECT_LT(Clock::now() - t0, 450ms);
}

INSTANTIATE_TEST_SUITE_P(
    Rtu, LongLateReply,
    ::testing::Values(LongLateCase{"nextLost", F::Drop, 0ms}, LongLateCase{"nextAnsweredSlowly", F::Delay, 150ms}),
    [](const auto& i) { return std::string(i.param.name); });

// --- stop requests, turns, status ----------------------------------------------------------------

class Threads : public ::testing::TestWithParam<Side>, public Shared {
public:
    Threads() : Shared(2000ms) {}
};

TEST_P(Threads, AStopRequestEndsAnExchangeAndAWaitForTheTurnAtOnce) {
    interface_Link link(options());
    open(link, GetParam());
    mb_MbClass mb;
    ctl.setSilent(true);

    std::stop_source stopA, stopB;
    auto a = std::async(std::launch::async, [&] {
        const auto x = link.exchange(mb, readIn(100, 5), stopA.get_token());
        return std::pair(x, Clock::now());
    });
    ASSERT_TRUE(ctl.waitForRequests(1, 1s));
    // B queues behind A's exchange and gives up waiting.
    auto b = std::async(std::launch::async, [&] {
        const auto x = link.exchange(mb, readIn(105, 5), stopB.get_token());
        return std::pair(x, Clock::now());
    });
    std::this_thread::sleep_for(50ms);
    auto t0 = Clock::now();
    stopB.request_stop();
    const auto [xb, endB] = b.get();
    EXPECT_TRUE(xb.cancelled);
    EXPECT_LT(endB - t0, 100ms);
    EXPECT_EQ(ctl.requestCount(), 1u);  // B sent nothing

    t0 = Clock::now();
    stopA.request_stop();
    const auto [xa, endA] = a.get();
    EXPECT_TRUE(xa.cancelled);
    EXPECT_FALSE(xa.sendFailed);
    EXPECT_FALSE(xa.responseOk);
    EXPECT_LT(endA - t0, 100ms);

    // The link serves the next request; on TCP the interrupted connection is gone first.
    ctl.setSilent(false);
    auto x = link.exchange(mb, readIn(105, 5));
    if (GetParam() == Side::Tcp) {
        EXPECT_TRUE(x.sendFailed);
        ASSERT_TRUE(link.reconnect(x.generation));
        x = link.exchange(mb, readIn(105, 5));
    }
    ASSERT_TRUE(x.responseOk) << x.error;
    EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10}));
}

// A stop that cuts an RTU exchange short leaves the line out of step, as a time-out does: the
// controller, busy with the request, answers it after the stop, while the next request of the same
// shape waits for its own reply.
TEST(LinkStop, AnRtuExchangeCutShortIsNeverAnsweredByItsLateReply) {
    Shared shared(2000ms);
    interface_Link link(shared.options());
    shared.open(link, Side::Rtu);
    mb_MbClass mb;
    shared.ctl.pushFault(F::Delay, 400ms);
    std::stop_source stop;
    auto first = std::async(std::launch::async, [&] { return link.exchange(mb, readIn(100, 5), stop.get_token()); });
    ASSERT_TRUE(shared.ctl.waitForRequests(1, 1s));
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
    ASSERT_TRUE(first.get().cancelled);

    const auto x = link.exchange(mb, readIn(105, 5));
    ASSERT_TRUE(x.responseOk) << x.error;
    EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10}));
}

// The pause before a new socket is connected is part of the link work a stop ends at once.
TEST(LinkStop, AStopRequestEndsThePauseBeforeANewSocket) {
    Shared shared(2000ms);
    interface_LinkOptions o = shared.options();
    o.sleep = {};
    o.socketPause = 10s;
    interface_Link link(o);
    link.activateInterface(interface_ETHERNET);
    link.setEthAddress("127.0.0.1", shared.ctl.tcpPort());
    std::stop_source stop;
    auto scan = std::async(std::launch::async, [&] { return link.scanEthSocket(stop.get_token()); });
    std::this_thread::sleep_for(50ms);
    const auto t0 = Clock::now();
    stop.request_stop();
    ASSERT_EQ(scan.wait_for(5s), std::future_status::ready);
    EXPECT_LT(Clock::now() - t0, 1s);
    EXPECT_FALSE(scan.get());
    EXPECT_EQ(shared.ctl.tcpConnectionsAccepted(), 0);
}

// A poller that exchanges back to back with a silent controller (reconnecting as it must) does
// not starve the GUI thread: its side switch waits at most for the exchange in progress, and the
// status queries do not wait at all.
TEST_P(Threads, TheGuiThreadWaitsForAtMostTheExchangeInProgress) {
    auto o = options();
    o.serialReadTimeout = o.tcpTimeout = 400ms;
    interface_Link link(o);
    open(link, GetParam());
    ctl.setSilent(true);

    std::atomic<bool> run{true};
    std::thread poller([&] {
        mb_MbClass mb;
        while (run) {
            const auto x = link.exchange(mb, readIn(100, 5));
            if (x.sendFailed && link.selected() == (GetParam() == Side::Rtu ? interface_USB_SERIAL : interface_ETHERNET))
                link.reconnect(x.generation);
        }
    });
    ASSERT_TRUE(ctl.waitForRequests(2, 2s));
    std::this_thread::sleep_for(100ms);

    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        link.hasSerialPort();
        link.serialPortOpen();
        link.hasSocket();
        link.socketClosed();
        link.checkInterfaceStatus();
        link.MbConnAlive();
        EXPECT_LT(Clock::now() - t0, 50ms) << "a status query waited for the exchange";
        std::this_thread::sleep_for(30ms);
    }

    const auto before = ctl.requestCount();
    const auto t0 = Clock::now();
    link.activateInterface(GetParam() == Side::Rtu ? interface_ETHERNET : interface_USB_SERIAL);
    const auto waited = Clock::now() - t0;
    EXPECT_LE(ctl.requestCount() - before, 1u) << "the poller went first again";
    EXPECT_LT(waited, 400ms + 100ms);
    run = false;
    poller.join();
}

INSTANTIATE_TEST_SUITE_P(Both, Threads, ::testing::Values(Side::Rtu, Side::Tcp),
                         [](const auto& i) { return sideName(i.param); });

// --- reconnection --------------------------------------------------------------------------------

TEST(LinkReconnect, TwoThreadsFailingOnOneDeadSocketReconnectOnce) {
    Shared s(500ms);
    interface_Link link(s.options());
    s.open(link, Side::Tcp);
    ASSERT_TRUE(s.acceptedReaches(1));
    s.ctl.dropTcpClients();

    // Both threads have seen the failure before either reconnects.
    std::atomic<int> ready{0}, failed{0};
    auto worker = [&] {
        mb_MbClass mb;  // each thread its own builder here; the link is what they share
        ++ready;
        while (ready < 2) std::this_thread::yield();
        const auto x = link.exchange(mb, readIn(100, 5));
        EXPECT_TRUE(x.sendFailed);
        ++failed;
        while (failed < 2) std::this_thread::yield();
        return std::pair(x.generation, link.reconnect(x.generation));
    };
    auto a = std::async(std::launch::async, worker);
    auto b = std::async(std::launch::async, worker);
    const auto ra = a.get(), rb = b.get();
    EXPECT_EQ(ra.first, rb.first);
    EXPECT_TRUE(ra.second);
    EXPECT_TRUE(rb.second);
    EXPECT_TRUE(s.acceptedReaches(2));

    mb_MbClass mb;
    const auto x = link.exchange(mb, readIn(100, 5));
    ASSERT_TRUE(x.responseOk) << x.error;
    EXPECT_GT(x.generation, ra.first);
    EXPECT_EQ(s.ctl.tcpConnectionsAccepted(), 2);
    // A later failure on the new connection reconnects again.
    s.ctl.dropTcpClients();
    const auto y = link.exchange(mb, readIn(100, 5));
    ASSERT_TRUE(y.sendFailed);
    EXPECT_TRUE(link.reconnect(y.generation));
    EXPECT_TRUE(s.acceptedReaches(3));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(s.ctl.tcpConnectionsAccepted(), 3);
}

} // namespace
