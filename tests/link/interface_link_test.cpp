#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <stop_token>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "link/interface_link.hpp"
#include "support/deadline_watch.hpp"
#include "support/test_controller.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::TestController;
using Clock = std::chrono::steady_clock;
using B = mb_Bytes;

constexpr auto kTimeout = 300ms;

B regBytes(const std::vector<std::uint16_t>& regs) {
    B out;
    for (auto r : regs) {
        out.push_back(static_cast<std::uint8_t>(r >> 8));
        out.push_back(static_cast<std::uint8_t>(r & 0xFF));
    }
    return out;
}

interface_Request read(int fc, int addr, int n) { return {fc, addr, n, {}, std::nullopt, interface_RTU_ADDR}; }

enum class Transport { Rtu, Tcp };

void PrintTo(Transport t, std::ostream* os) { *os << (t == Transport::Rtu ? "RTU" : "TCP"); }

std::string transportName(const ::testing::TestParamInfo<Transport>& i) {
    return i.param == Transport::Rtu ? "Rtu" : "Tcp";
}

// Opens `side` of a link whose transports the test gives (the address is never dialled); true
// when it is open.
bool openScripted(interface_Link& link, Transport side) {
    if (side == Transport::Rtu) return link.scanUsbSerial().opened;
    link.activateInterface(interface_ETHERNET);
    link.setEthAddress("127.0.0.1", 502);
    return link.scanEthSocket();
}

// A started controller with a small image, and a link whose port list and pauses the test owns.
class LinkFixture {
public:
    LinkFixture() {
        ctl.start();
        ctl.setInputRegisters(688, {0x5A45, 0x4D31, 0x2E30, 0x302E, 0x3035});
        ctl.setInputRegisters(125, std::vector<std::uint16_t>(15, 0x4142));
        ctl.setHoldingRegisters(7235, {1234, 1, 0, 0, 0});
        ctl.setHoldingRegisters(7245, {2});
        ctl.setCoils(0, {1, 0, 1, 1, 0, 0, 0, 0, 1});
        ctl.setDiscreteInputs(0, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
        ports = {{"/nonexistent/ttyS0", std::nullopt},
                 {"/nonexistent/ttyACM0", std::string("Prolific")},
                 {ctl.ptyPath(), std::string("FTDI")},
                 {"/nonexistent/ttyUSB9", std::string("FTDI")}};
    }

    interface_LinkOptions options() {
        interface_LinkOptions o;
        o.listPorts = [this] { return ports; };
        o.serialReadTimeout = kTimeout;
        o.tcpTimeout = kTimeout;
        o.sleep = [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
        return o;
    }

    void open(interface_Link& link, Transport t) {
        if (t == Transport::Rtu) {
            link.activateInterface(interface_USB_SERIAL);
            ASSERT_TRUE(link.scanUsbSerial().opened);
        } else {
            link.activateInterface(interface_ETHERNET);
            link.setEthAddress("127.0.0.1", ctl.tcpPort());
            ASSERT_TRUE(link.scanEthSocket());
        }
    }

    TestController ctl;
    std::vector<platform::SerialPortInfo> ports;
    std::vector<std::chrono::milliseconds> sleeps;
};

class LinkExchange : public ::testing::TestWithParam<Transport>, public LinkFixture {};

TEST_P(LinkExchange, ReadsAndWritesTheControllerImage) {
    interface_Link link(options());
    open(link, GetParam());
    mb_MbClass mb;
    const bool rtu = GetParam() == Transport::Rtu;

    auto x = link.exchange(mb, read(mb_RD_IN, 688, 5));
    ASSERT_TRUE(x.responseOk) << x.error;
    EXPECT_EQ(x.mbType, rtu ? mb_MB_TYPE_RTU : mb_MB_TYPE_TCP);
    EXPECT_EQ(x.payload, regBytes({0x5A45, 0x4D31, 0x2E30, 0x302E, 0x3035}));
    ASSERT_EQ(ctl.requestCount(), 1u);
    const B rtuFrame{0x37, 0x04, 0x02, 0xB0, 0x00, 0x05, 0x35, 0xC0};
    const B tcpFrame{0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x07, 0x04, 0x02, 0xB0, 0x00, 0x05};
    EXPECT_EQ(ctl.requests()[0], rtu ? rtuFrame : tcpFrame);
    EXPECT_TRUE(link.MbConnAlive());
    EXPECT_TRUE(link.checkInterfaceStatus());

    interface_Request write{mb_WR_MULTI, 7235, 3, regBytes({4321, 0, 7}), std::nullopt, 55};
    ASSERT_TRUE(link.exchange(mb, write).responseOk);
    EXPECT_EQ(ctl.holdingRegisters(7235, 3), (std::vector<std::uint16_t>{4321, 0, 7}));

    interface_Request readHd = read(mb_RD_HD, 7235, 2);
    readHd.byteCnt = 4;
    x = link.exchange(mb, readHd);
    ASSERT_TRUE(x.responseOk);
    EXPECT_EQ(x.payload, regBytes({4321, 0}));

    interface_Request coils{mb_WR_MULTI_COILS, 32, 6, {0x2D}, std::nullopt, 55};
    ASSERT_TRUE(link.exchange(mb, coils).responseOk);
    EXPECT_EQ(ctl.coils(32, 6), (std::vector<std::uint8_t>{1, 0, 1, 1, 0, 1}));

    x = link.exchange(mb, read(mb_RD_COILS, 0, 21));
    ASSERT_TRUE(x.responseOk);
    EXPECT_EQ(x.payload, (B{0x0D, 0x01, 0x00}));
    x = link.exchange(mb, read(mb_RD_DISC_IN, 0, 20));
    ASSERT_TRUE(x.responseOk);
    EXPECT_EQ(x.payload, (B{0x02, 0x00, 0x08}));

    // The exchange keeps the whole reply beside its data.
    x = link.exchange(mb, read(mb_RD_HD, 7245, 1));
    ASSERT_TRUE(x.responseOk);
    ASSERT_TRUE(x.recvBuf.has_value());
    EXPECT_EQ(static_cast<int>(x.recvBuf->size()), x.expectedBytes);
    EXPECT_EQ(mb_MbClass::responseData(link.mbType(), *x.recvBuf), regBytes({2}));
}

TEST_P(LinkExchange, ARequestThatCannotBeFramedLeavesTheLinkUsable) {
    interface_Link link(options());
    open(link, GetParam());
    mb_MbClass mb;
    // Above the Modbus limits, or data that do not fill the quantity exactly (the controller would
    // take the frame's own byte count and write what follows it).
    const interface_Request refused[] = {
        {mb_WR_MULTI, 0, 124, B(248, 0), std::nullopt, 55},
        {mb_WR_MULTI, 0, 3, B(5, 0), std::nullopt, 55},
        {mb_WR_MULTI, 0, 3, B(7, 0), std::nullopt, 55},
        {mb_WR_MULTI, 0, 1, {}, std::nullopt, 55},
        {mb_WR_MULTI_COILS, 0, 9, B(1, 0), std::nullopt, 55},
        {mb_WR_MULTI_COILS, 0, 8, B(2, 0), std::nullopt, 55},
    };
    for (const auto& r : refused) EXPECT_THROW(link.exchange(mb, r), mb_FrameError) << r.fc << " " << r.nElems;
    EXPECT_EQ(ctl.requestCount(), 0u);
    EXPECT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);
}

enum class Outcome { Ok, Bad, SendFailed };

struct FaultCase {
    const char* name;
    TestController::Fault fault;
    std::chrono::milliseconds delay;
    std::optional<Outcome> rtu, tcp;  // no value: the fault means nothing on that transport
    bool tcpKeeps = false;            // TCP: a whole frame of the request's transaction came back
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

using F = TestController::Fault;

class LinkBadReplies : public ::testing::TestWithParam<std::tuple<Transport, FaultCase>>, public LinkFixture {};

// The faulty reply gives a false check or a failed send within the time-out; the requests after it
// get their own data, never a reply that belongs to another request.
TEST_P(LinkBadReplies, NeverLeakIntoLaterRequests) {
    const auto [transport, fc] = GetParam();
    const auto expected = transport == Transport::Rtu ? fc.rtu : fc.tcp;

    interface_Link link(options());
    open(link, transport);
    mb_MbClass mb;
    const interface_Request a = read(mb_RD_IN, 688, 5);
    const interface_Request b = read(mb_RD_HD, 7235, 5);
    ASSERT_TRUE(link.exchange(mb, b).responseOk);  // the reply a Previous fault repeats

    ctl.pushFault(fc.fault, fc.delay);
    const auto t0 = Clock::now();
    const auto x = link.exchange(mb, a);
    const auto took = Clock::now() - t0;
    EXPECT_LT(took, 2s);
    if (transport == Transport::Tcp && (fc.fault == F::Cut || fc.fault == F::Close)) {
        EXPECT_LT(took, kTimeout) << "a closed connection must fail the exchange at once";
    }
    const Outcome got = x.sendFailed ? Outcome::SendFailed : x.responseOk ? Outcome::Ok : Outcome::Bad;
    EXPECT_EQ(static_cast<int>(got), static_cast<int>(*expected)) << x.error;
    if (transport == Transport::Rtu) {
        // Alive only when a reply of the expected length came back, good or not.
        EXPECT_EQ(link.MbConnAlive(), x.recvBuf && static_cast<int>(x.recvBuf->size()) == x.expectedBytes);
    } else {
        // A whole frame of the request's own transaction shows the stream in step: the socket
        // stays. Anything else drops it: nothing later on it can be trusted.
        const bool kept = x.responseOk || fc.tcpKeeps;
        EXPECT_EQ(link.MbConnAlive(), kept);
        EXPECT_EQ(link.socketClosed(), !kept);
    }
    if (got == Outcome::Bad && (fc.fault == F::Drop || fc.fault == F::Short || fc.fault == F::Cut)) {
        EXPECT_FALSE(link.MbConnAlive());
    }
    if (got == Outcome::Ok) {
        EXPECT_EQ(x.payload, regBytes({0x5A45, 0x4D31, 0x2E30, 0x302E, 0x3035}));
    }

    // New data behind the same registers: a stale copy of the first reply would show the old data.
    ctl.setInputRegisters(688, {1, 2, 3, 4, 5});
    ctl.setHoldingRegisters(7235, {9, 8, 7, 6, 5});
    const interface_Request c = read(mb_RD_COILS, 0, 21);
    const std::vector<std::pair<interface_Request, B>> rounds{
        {b, regBytes({9, 8, 7, 6, 5})}, {c, B{0x0D, 0x01, 0x00}}, {a, regBytes({1, 2, 3, 4, 5})}};
    int okInLastRound = 0;
    for (int round = 0; round < 3; ++round) {
        okInLastRound = 0;
        for (const auto& [req, data] : rounds) {
            const auto y = link.exchange(mb, req);
            std::this_thread::sleep_for(transport == Transport::Rtu ? 12ms : 10ms);  // as the callers pause
            if (y.sendFailed) {
                link.rescanInterface();
                continue;
            }
            if (y.responseOk) {
                EXPECT_EQ(y.payload, data) << "round " << round << ", function " << req.fc;
                ++okInLastRound;
            }
        }
    }
    EXPECT_EQ(okInLastRound, 3);
}

constexpr auto kLate = kTimeout + 150ms;

const FaultCase kFaults[] = {
    {"neverAnswers", F::Drop, 0ms, Outcome::Bad, Outcome::SendFailed},
    {"answersLate", F::Delay, kLate, Outcome::Bad, Outcome::SendFailed},
    {"answersSlowlyInTime", F::Delay, 100ms, Outcome::Ok, Outcome::Ok},
    {"short", F::Short, 0ms, Outcome::Bad, Outcome::Bad},
    {"cut", F::Cut, 0ms, Outcome::Bad, Outcome::SendFailed},
    {"twice", F::Twice, 0ms, Outcome::Ok, Outcome::Ok},
    {"split", F::Split, 50ms, Outcome::Ok, Outcome::Ok},
    {"forAnotherRequest", F::Previous, 0ms, Outcome::Bad, Outcome::Bad},
    {"wrongFunction", F::WrongFunction, 0ms, Outcome::Bad, Outcome::Bad, true},
    {"exception", F::Exception, 0ms, Outcome::Bad, Outcome::Bad, true},
    {"badCrc", F::BadCrc, 0ms, Outcome::Bad, std::nullopt},  // TCP carries no CRC
    {"wrongTransaction", F::WrongTransaction, 0ms, std::nullopt, Outcome::Bad},
    {"wrongProtocol", F::WrongProtocol, 0ms, std::nullopt, Outcome::Bad},
    {"wrongUnit", F::WrongUnit, 0ms, std::nullopt, Outcome::Bad},
    {"closesTheSocket", F::Close, 0ms, std::nullopt, Outcome::SendFailed},
};

std::vector<std::tuple<Transport, FaultCase>> applicableFaults() {
    std::vector<std::tuple<Transport, FaultCase>> out;
    for (Transport t : {Transport::Rtu, Transport::Tcp})
        for (const auto& c : kFaults)
            if (t == Transport::Rtu ? c.rtu.has_value() : c.tcp.has_value()) out.emplace_back(t, c);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LinkBadReplies, ::testing::ValuesIn(applicableFaults()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Transport::Rtu ? "Rtu_" : "Tcp_") +
               std::get<1>(info.param).name;
    });

// The result record (125 registers) answered twice, the second copy arriving while the next
// request, a curve block of the same function, waits for its reply: on TCP the copy is skipped by
// its length, on RTU it fails the CRC; neither is taken for the curve block.
TEST_P(LinkExchange, ALongerStaleReplyOfTheSameFunctionIsNotTaken) {
    interface_Link link(options());
    open(link, GetParam());
    mb_MbClass mb;
    std::vector<std::uint16_t> record(125), curve(64);
    for (int i = 0; i < 125; ++i) record[i] = static_cast<std::uint16_t>(0x1000 + i);
    for (int i = 0; i < 64; ++i) curve[i] = static_cast<std::uint16_t>(0x2000 + i);
    ctl.setInputRegisters(0, record);
    ctl.setInputRegisters(172, curve);

    ctl.pushFault(F::Twice, 60ms);
    const auto first = link.exchange(mb, read(mb_RD_IN, 0, 125));
    ASSERT_TRUE(first.responseOk);
    EXPECT_EQ(first.payload, regBytes(record));
    const auto x = link.exchange(mb, read(mb_RD_IN, 172, 64));
    if (x.responseOk) {
        EXPECT_EQ(x.payload, regBytes(curve));
    }
    if (GetParam() == Transport::Tcp) {
        EXPECT_TRUE(x.responseOk);
    }
    std::this_thread::sleep_for(20ms);
    const auto y = link.exchange(mb, read(mb_RD_IN, 172, 64));
    ASSERT_TRUE(y.responseOk);
    EXPECT_EQ(y.payload, regBytes(curve));
}

// A transfer worker and the polling thread on one link and one frame builder.
TEST_P(LinkExchange, TwoThreadsShareOneLinkAndOneBuilder) {
    interface_Link link(options());
    open(link, GetParam());
    mb_MbClass mb;
    constexpr int kRounds = 30;
    std::atomic<int> writesOk{0}, readsOk{0};
    std::thread transfer([&] {
        for (int k = 0; k < kRounds; ++k) {
            std::vector<std::uint16_t> regs;
            for (int i = 0; i < 10; ++i) regs.push_back(static_cast<std::uint16_t>(k * 100 + i));
            interface_Request w{mb_WR_MULTI, 1000 + 10 * k, 10, regBytes(regs), std::nullopt, 55};
            if (link.exchange(mb, w).responseOk) ++writesOk;
        }
    });
    std::thread polling([&] {
        for (int k = 0; k < kRounds; ++k) {
            const auto x = link.exchange(mb, read(mb_RD_IN, 688, 5));
            if (x.responseOk && x.payload == regBytes({0x5A45, 0x4D31, 0x2E30, 0x302E, 0x3035})) ++readsOk;
        }
    });
    transfer.join();
    polling.join();
    EXPECT_EQ(writesOk.load(), kRounds);
    EXPECT_EQ(readsOk.load(), kRounds);
    for (int k = 0; k < kRounds; ++k)
        EXPECT_EQ(ctl.holdingRegisters(1000 + 10 * k, 10)[9], k * 100 + 9);
}

TEST_P(LinkExchange, AControllerThatGoesAwayFailsTheSendAndTheLinkRecovers) {
    interface_Link link(options());
    open(link, GetParam());
    mb_MbClass mb;
    ASSERT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);
    if (GetParam() == Transport::Tcp) {
        ctl.dropTcpClients();
        const auto t0 = Clock::now();
        const auto x = link.exchange(mb, read(mb_RD_HD, 7245, 1));
        EXPECT_TRUE(x.sendFailed);
        EXPECT_LT(Clock::now() - t0, 1s);
        EXPECT_FALSE(link.MbConnAlive());
        EXPECT_FALSE(link.checkInterfaceStatus());
        ASSERT_TRUE(link.rescanInterface());
        EXPECT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);
        EXPECT_EQ(ctl.tcpConnectionsAccepted(), 2);
    } else {
        ctl.stop();  // the adapter's line goes dead
        const auto t0 = Clock::now();
        const auto x = link.exchange(mb, read(mb_RD_HD, 7245, 1));
        EXPECT_FALSE(x.responseOk);
        EXPECT_LT(Clock::now() - t0, 2s);
        EXPECT_FALSE(link.MbConnAlive());
        ports.clear();  // unplugged
        EXPECT_FALSE(link.rescanInterface());
    }
}

INSTANTIATE_TEST_SUITE_P(Both, LinkExchange, ::testing::Values(Transport::Rtu, Transport::Tcp), transportName);

class LinkUsb : public ::testing::Test, public LinkFixture {};

TEST_F(LinkUsb, ScanTakesTheFirstPortMadeByFtdi) {
    interface_Link link(options());
    const auto r = link.scanUsbSerial();
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.message.has_value());
    ASSERT_EQ(link.ftdiPorts().size(), 1u);
    EXPECT_EQ(link.ftdiPorts()[0].device, ctl.ptyPath());
    EXPECT_TRUE(link.MbConnAlive());
    EXPECT_TRUE(link.serialPortOpen());

    // A second scan closes the port before opening it again (the port is locked while open).
    EXPECT_TRUE(link.scanUsbSerial().opened);
    mb_MbClass mb;
    EXPECT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);

    // Adapter gone: the text, the flag cleared, the open port left open.
    ports = {{ctl.ptyPath(), std::string("ftdi")}, {"/nonexistent/ttyUSB1", std::string("FTDI Ltd")}};
    const auto none = link.scanUsbSerial();
    EXPECT_FALSE(none.opened);
    EXPECT_EQ(none.text(), "No FTDI Serial Port Found");
    EXPECT_FALSE(link.MbConnAlive());
    EXPECT_TRUE(link.serialPortOpen());
    EXPECT_TRUE(link.ftdiPorts().empty());
    EXPECT_FALSE(link.rescanInterface());
}

TEST_F(LinkUsb, APortThatCannotBeOpenedGivesTheErrorText) {
    interface_Link link(options());
    ports = {{"/nonexistent/ttyUSB0", std::string("FTDI")}};
    auto r = link.scanUsbSerial();
    EXPECT_FALSE(r.opened);
    ASSERT_TRUE(r.message.has_value());
    EXPECT_NE(r.message->find("/nonexistent/ttyUSB0"), std::string::npos) << *r.message;
    EXPECT_FALSE(link.hasSerialPort());
    EXPECT_FALSE(link.rescanInterface());  // false, not the text

    // Held by another program.
    platform::SerialPort other(ctl.ptyPath(), {});
    ports = {{ctl.ptyPath(), std::string("FTDI")}};
    r = link.scanUsbSerial();
    EXPECT_FALSE(r.opened);
    ASSERT_TRUE(r.message.has_value());
    EXPECT_NE(r.message->find("in use"), std::string::npos) << *r.message;
    other.close();
    EXPECT_TRUE(link.scanUsbSerial().opened);
}

// No port to send on, whether none was ever opened or it was closed: a failed send, so that the
// caller reopens the link rather than taking it for a controller that does not answer.
TEST_F(LinkUsb, ExchangeWithoutAnOpenPortIsAFailedSend) {
    interface_Link link(options());
    mb_MbClass mb;
    const auto x = link.exchange(mb, read(mb_RD_HD, 7245, 1));
    EXPECT_TRUE(x.sendFailed);
    EXPECT_FALSE(x.recvBuf.has_value());
    EXPECT_FALSE(x.responseOk);

    ASSERT_TRUE(link.scanUsbSerial().opened);
    link.closeInterface();
    EXPECT_FALSE(link.MbConnAlive());
    EXPECT_TRUE(link.hasSerialPort());
    EXPECT_FALSE(link.serialPortOpen());
    const auto closed = link.exchange(mb, read(mb_RD_HD, 7245, 1));
    EXPECT_TRUE(closed.sendFailed);
    EXPECT_FALSE(closed.recvBuf.has_value());
    EXPECT_FALSE(link.checkInterfaceStatus());
    EXPECT_EQ(ctl.requestCount(), 0u);
    // The reconnection the caller makes opens it again.
    ASSERT_TRUE(link.reconnect(closed.generation));
    EXPECT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);
}

TEST_F(LinkUsb, SwitchingSidesClosesTheSideLeft) {
    interface_Link link(options());
    ASSERT_TRUE(link.scanUsbSerial().opened);
    EXPECT_EQ(link.activateInterface(interface_ETHERNET), std::nullopt);
    EXPECT_EQ(link.selected(), interface_ETHERNET);
    EXPECT_EQ(link.mbType(), mb_MB_TYPE_TCP);
    EXPECT_TRUE(link.hasSerialPort());
    EXPECT_FALSE(link.serialPortOpen());
    EXPECT_TRUE(link.MbConnAlive());  // the switch leaves the flag alone...
    EXPECT_FALSE(link.checkInterfaceStatus());  // ...the status test clears it: no socket
    EXPECT_FALSE(link.MbConnAlive());

    link.setEthAddress("127.0.0.1", ctl.tcpPort());
    ASSERT_TRUE(link.scanEthSocket());
    EXPECT_TRUE(link.checkInterfaceStatus());
    EXPECT_EQ(link.activateInterface(interface_USB_SERIAL), std::nullopt);
    EXPECT_TRUE(link.hasSocket());
    EXPECT_TRUE(link.socketClosed());
    EXPECT_FALSE(link.checkInterfaceStatus());  // the port was closed by the earlier switch

    // Choosing the same side again closes nothing that is open on it.
    ASSERT_TRUE(link.scanUsbSerial().opened);
    link.activateInterface(interface_USB_SERIAL);
    EXPECT_TRUE(link.serialPortOpen());
    mb_MbClass mb;
    EXPECT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);
}

class LinkEthernet : public ::testing::Test, public LinkFixture {};

TEST_F(LinkEthernet, ScanConnectsToTheTypedAddress) {
    interface_Link link(options());
    link.activateInterface(interface_ETHERNET);
    link.setEthAddress("  127.0.0.1 ", ctl.tcpPort());
    EXPECT_EQ(link.ethSettings().port, ctl.tcpPort());
    ASSERT_TRUE(link.scanEthSocket());
    EXPECT_EQ(sleeps, std::vector<std::chrono::milliseconds>{100ms});
    EXPECT_TRUE(link.MbConnAlive());
    EXPECT_TRUE(link.rescanInterface());
    EXPECT_TRUE(link.checkInterfaceStatus());

    link.closeInterface();
    EXPECT_FALSE(link.hasSocket());
    EXPECT_FALSE(link.MbConnAlive());
    link.closeInterface();  // nothing to close: nothing raised
    mb_MbClass mb;
    EXPECT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).sendFailed);
}

// A whole frame of the reply's length and of this transaction that is not the reply (another
// protocol, unit or function) is refused as soon as it has arrived: nothing waits out the receive
// time-out for a better one. Of the request's protocol and unit, it shows the stream in step and
// the connection stays; otherwise it goes. The next request gets its own reply. (A frame of
// another transaction is passed over: see AFrameOfAnotherTransaction...)
TEST_F(LinkEthernet, AWrongReplyOfFullLengthIsRefusedWithoutWaitingOutTheTimeOut) {
    std::atomic<int> expired{0};
    interface_LinkOptions o = options();
    o.transports.connectTcp = testsupport::DeadlineWatch::watchedTcp(expired);
    interface_Link link(o);
    open(link, Transport::Tcp);
    mb_MbClass mb;
    const interface_Request a = read(mb_RD_IN, 688, 5);
    const interface_Request b = read(mb_RD_HD, 7235, 5);  // as long a reply as a's
    const struct {
        const char* name;
        F fault;
        bool kept;
    } faults[] = {{"protocol", F::WrongProtocol, false}, {"unit", F::WrongUnit, false}, {"function", F::WrongFunction, true}};
    for (const auto& [name, fault, kept] : faults) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(link.exchange(mb, b).responseOk);
        ctl.pushFault(fault);
        const auto x = link.exchange(mb, a);
        EXPECT_FALSE(x.responseOk);
        EXPECT_FALSE(x.sendFailed);
        ASSERT_TRUE(x.recvBuf.has_value());
        EXPECT_EQ(static_cast<int>(x.recvBuf->size()), x.expectedBytes);
        EXPECT_EQ(expired.load(), 0) << "the exchange waited for the receive deadline";
        EXPECT_EQ(link.socketClosed(), !kept);
        if (!kept) {
            ASSERT_TRUE(link.rescanInterface());
        }
        const auto y = link.exchange(mb, a);
        ASSERT_TRUE(y.responseOk);
        EXPECT_EQ(y.payload, regBytes({0x5A45, 0x4D31, 0x2E30, 0x302E, 0x3035}));
    }
}

TEST_F(LinkEthernet, ScanFailsWithoutALookupOrAHang) {
    interface_Link link(options());
    link.activateInterface(interface_ETHERNET);
    for (const char* bad : {"", "localhost", "192.168.1", "127.0.0.1:502", "not an address"}) {
        link.setEthAddress(bad, ctl.tcpPort());
        const auto t0 = Clock::now();
        EXPECT_FALSE(link.scanEthSocket()) << bad;
        EXPECT_LT(Clock::now() - t0, 100ms) << bad;
        // The unconnected socket stays: neither connected nor closed, and the link is down.
        EXPECT_TRUE(link.hasSocket());
        EXPECT_FALSE(link.socketClosed());
        EXPECT_FALSE(link.checkInterfaceStatus());
    }

    // Refused: nothing listens there.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len);
    link.setEthAddress("127.0.0.1", ntohs(sa.sin_port));
    EXPECT_FALSE(link.scanEthSocket());

    // No answer: a listener whose queue is full lets the connect time out.
    ASSERT_EQ(::listen(s, 0), 0);
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    int filler2 = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(filler2, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    std::this_thread::sleep_for(20ms);
    const auto t0 = Clock::now();
    const bool connected = link.scanEthSocket();
    const auto took = Clock::now() - t0;
    if (!connected) {
        EXPECT_GE(took, kTimeout - 50ms);
        EXPECT_LT(took, kTimeout + 700ms);
        EXPECT_FALSE(link.checkInterfaceStatus());
    }
    ::close(filler2);
    ::close(filler);
    ::close(s);
}

// What came back decides whether the connection stays. A whole refusal of the request's own
// transaction shows the stream in step: the socket stays and nothing reconnects. Half a frame then
// silence, or a closed connection, drops it, and the new socket is made after the scan's pause,
// as after any drop: a controller that keeps failing never gets a storm of connections.
TEST(LinkScriptedConnection, ADropAlwaysPausesBeforeTheNextSocketAndAWholeRefusalKeepsTheConnection) {
    enum class Back { WholeRefusal, HalfAFrame, Closed };
    const struct {
        const char* name;
        Back back;
        bool kept;
    } cases[] = {{"a whole refusal", Back::WholeRefusal, true},
                 {"half a frame, then silence", Back::HalfAFrame, false},
                 {"a closed connection", Back::Closed, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int connects = 0;
        std::vector<std::chrono::milliseconds> pauses;
        interface_LinkOptions o;
        o.tcpTimeout = 300ms;
        o.sleep = [&](std::chrono::milliseconds d) { pauses.push_back(d); };
        o.transports.connectTcp = [&, back = c.back](const std::string&, int, std::chrono::milliseconds, std::stop_token) {
            auto t = std::make_unique<interface_ScriptedTransport>();
            const bool first = ++connects == 1;
            t->onSend = [back, first, n = 0](const B& request, interface_ScriptedTransport& self) mutable {
                B reply{request[0], request[1], 0, 0, 0, 5, request[6], request[7], 2, 0x12, 0x34};
                if (first && n++ == 1) {   // the second request on the first connection fails
                    switch (back) {
                    case Back::WholeRefusal:
                        reply = {request[0], request[1], 0, 0, 0, 3, request[6], static_cast<std::uint8_t>(request[7] | 0x80), 2};
                        break;
                    case Back::HalfAFrame:
                        reply.resize(8);
                        break;
                    case Back::Closed:
                        self.hangUp();
                        return;
                    }
                }
                self.feed(reply);
            };
            return std::unique_ptr<interface_Transport>(std::move(t));
        };
        interface_Link link(o);
        ASSERT_TRUE(openScripted(link, Transport::Tcp));
        ASSERT_EQ(pauses.size(), 1u);
        mb_MbClass mb;
        ASSERT_TRUE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);
        const auto failed = link.exchange(mb, read(mb_RD_HD, 7245, 1));
        ASSERT_FALSE(failed.responseOk);
        EXPECT_EQ(failed.sendFailed, c.back == Back::Closed);
        EXPECT_EQ(link.socketClosed(), !c.kept);
        if (failed.sendFailed) {
            ASSERT_TRUE(link.reconnect(failed.generation));
        } else if (!c.kept) {
            ASSERT_TRUE(link.rescanInterface());
        }
        const auto x = link.exchange(mb, read(mb_RD_HD, 7245, 1));
        ASSERT_TRUE(x.responseOk) << x.error;
        EXPECT_EQ(x.payload, (B{0x12, 0x34}));
        EXPECT_EQ(connects, c.kept ? 1 : 2);
        EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(c.kept ? 1 : 2, 100ms));
    }
}

// Each request carries its own transaction identifier, and a controller that sends a read's reply
// twice, the copy coming while the next read waits, never makes a read take another read's data:
// the copy carries the earlier transaction and is passed over. Once, and for a third of the
// replies; every read is of the same shape, so nothing but the identifier tells them apart.
TEST_F(LinkEthernet, ACopyOfAReadsReplyIsNeverTakenForALaterRead) {
    for (int reg = 0; reg < 40; ++reg) ctl.setHoldingRegisters(1000 + 10 * reg, {static_cast<std::uint16_t>(reg), 1, 2, 3, 4});
    const struct {
        const char* name;
        bool steady;
    } cases[] = {{"one copy", false}, {"a copy of every third reply", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        interface_Link link(options());
        open(link, Transport::Tcp);
        mb_MbClass mb;
        ctl.clearRequests();
        if (c.steady) {
            TestController::SteadyFaults copies;
            copies.copyEvery = 3;
            copies.copyAfter = 35ms;
            ctl.setSteadyFaults(copies);
        } else {
            ctl.pushFault(F::Twice, 35ms);
        }
        int ok = 0;
        for (int reg = 0; reg < 40; ++reg) {
            const auto x = link.exchange(mb, read(mb_RD_HD, 1000 + 10 * reg, 5));
            if (x.sendFailed) {
                ASSERT_TRUE(link.reconnect(x.generation));
            }
            if (!x.responseOk) continue;
            ++ok;
            EXPECT_EQ(x.payload, regBytes({static_cast<std::uint16_t>(reg), 1, 2, 3, 4})) << "read " << reg;
        }
        EXPECT_EQ(ok, 40);
        ctl.setSteadyFaults({});
        // One identifier per request, counting on from the first.
        const auto requests = ctl.requests();
        ASSERT_EQ(requests.size(), 40u);
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i][0] << 8 | requests[i][1], static_cast<int>(i + 1)) << "request " << i;
    }
}

// The transaction identifier is a 16-bit counter that wraps: past 65 535 requests on one
// connection it runs 65535, 0, 1, ... and still tells every request's reply from a copy of the one
// before it, which the controller sends ahead of every third reply from then on.
TEST(LinkScriptedConnection, TransactionIdentifiersWrapAndStillTellRepliesApart) {
    constexpr int kRequests = 65540;
    constexpr int kCopiesFrom = 65500;
    std::vector<int> ids;
    ids.reserve(kRequests);
    interface_LinkOptions o;
    o.tcpTimeout = 2s;
    o.sleep = [](std::chrono::milliseconds) {};
    o.transports.connectTcp = [&ids](const std::string&, int, std::chrono::milliseconds, std::stop_token) {
        auto t = std::make_unique<interface_ScriptedTransport>();
        t->onSend = [&ids, previous = B{}](const B& request, interface_ScriptedTransport& self) mutable {
            ids.push_back(request[0] << 8 | request[1]);
            const int n = static_cast<int>(ids.size());
            // Two registers holding the request's number.
            B reply{request[0], request[1], 0, 0, 0, 7, request[6], request[7], 4, 0, static_cast<std::uint8_t>(n >> 16),
                    static_cast<std::uint8_t>(n >> 8 & 0xFF), static_cast<std::uint8_t>(n & 0xFF)};
            if (n > kCopiesFrom && n % 3 == 0) self.feed(previous);
            self.feed(reply);
            previous = reply;
        };
        return std::unique_ptr<interface_Transport>(std::move(t));
    };
    interface_Link link(o);
    ASSERT_TRUE(openScripted(link, Transport::Tcp));
    mb_MbClass mb;
    for (int n = 1; n <= kRequests; ++n) {
        const auto x = link.exchange(mb, read(mb_RD_HD, 7245, 2));
        ASSERT_TRUE(x.responseOk) << "request " << n << ": " << x.error;
        ASSERT_EQ(x.payload, (B{0, static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8 & 0xFF),
                                static_cast<std::uint8_t>(n & 0xFF)}))
            << "request " << n << " took another request's reply";
    }
    ASSERT_EQ(ids.size(), static_cast<std::size_t>(kRequests));
    for (int n = 1; n <= kRequests; ++n) ASSERT_EQ(ids[n - 1], n % 65536) << "request " << n;
}

// --- the serial line brought back in step ---------------------------------------------------------

class LinkResync : public ::testing::Test, public LinkFixture {
protected:
    void SetUp() override { ctl.setInputRegisters(100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}); }

    std::vector<B> resyncReads() const {
        std::vector<B> out;
        for (const auto& r : ctl.requests())
            if (r[1] == mb_RD_IN && r[2] == 0 && r[3] == 0) out.push_back(r);
        return out;
    }
};

// The controller refuses the resync read with an exception reply. With no reply of that function
// owed, the refusal is the read's own: the line is in step at once. With one owed, the refusal
// could be the owed one's: the line comes back once that reply can no longer come, each exchange
// meanwhile costing one read.
TEST_F(LinkResync, AControllerThatRefusesTheResyncReadIsBackInStep) {
    TestController::SteadyFaults refuse;
    refuse.refuseResyncReads = true;
    ctl.setSteadyFaults(refuse);
    interface_LinkOptions o = options();
    o.lateReplyWindow = 2 * kTimeout;
    interface_Link link(o);
    open(link, Transport::Rtu);
    mb_MbClass mb;

    ctl.pushFault(F::Drop);
    ASSERT_FALSE(link.exchange(mb, read(mb_RD_HD, 7235, 5)).responseOk);
    auto t0 = Clock::now();
    auto x = link.exchange(mb, read(mb_RD_IN, 105, 5));
    EXPECT_LT(Clock::now() - t0, kTimeout);
    ASSERT_TRUE(x.responseOk);
    EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10}));
    EXPECT_EQ(resyncReads().size(), 1u);

    ctl.pushFault(F::Drop);
    ASSERT_FALSE(link.exchange(mb, read(mb_RD_IN, 100, 5)).responseOk);
    t0 = Clock::now();
    int exchanges = 0;
    do {
        x = link.exchange(mb, read(mb_RD_IN, 105, 5));
        ++exchanges;
    } while (!x.responseOk && exchanges < 6);
    ASSERT_TRUE(x.responseOk) << "still out of step after " << exchanges << " exchanges";
    EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10}));
    EXPECT_GT(exchanges, 1);
    EXPECT_LT(Clock::now() - t0, o.lateReplyWindow + 2 * kTimeout);
}

// A request and the first resync read after it both time out, and the read's reply comes while
// the second resync read waits for its own: the two reads differ in length, so the late reply is
// dropped and the next request gets its own data.
TEST_F(LinkResync, TheResyncReadsLengthIsNoOwedReplysLength) {
    TestController::Options co;
    co.faultResyncReads = true;
    TestController own(co);
    own.start();
    own.setInputRegisters(100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    ports = {{own.ptyPath(), std::string("FTDI")}};
    interface_Link link(options());
    ASSERT_TRUE(link.scanUsbSerial().opened);
    mb_MbClass mb;

    own.pushFault(F::Drop);                      // the request
    own.pushFault(F::Delay, kTimeout + 150ms);   // the first resync read
    ASSERT_FALSE(link.exchange(mb, read(mb_RD_IN, 100, 6)).responseOk);
    const auto stalled = link.exchange(mb, read(mb_RD_IN, 105, 5));
    ASSERT_FALSE(stalled.responseOk);
    const auto x = link.exchange(mb, read(mb_RD_IN, 105, 5));
    ASSERT_TRUE(x.responseOk);
    EXPECT_EQ(x.payload, regBytes({6, 7, 8, 9, 10}));

    std::vector<B> resyncs;
    for (const auto& r : own.requests())
        if (r[1] == mb_RD_IN && r[2] == 0 && r[3] == 0) resyncs.push_back(r);
    ASSERT_EQ(resyncs.size(), 2u);
    EXPECT_NE(resyncs[0][5], resyncs[1][5]);
}

// A resync read that goes unanswered ends its exchange: a silent controller costs one read and
// one time-out per exchange, not one per try at getting back in step.
TEST_F(LinkResync, ASilentControllerCostsOneResyncReadPerExchange) {
    interface_Link link(options());
    open(link, Transport::Rtu);
    mb_MbClass mb;
    ctl.setSilent(true);
    ASSERT_FALSE(link.exchange(mb, read(mb_RD_IN, 100, 5)).responseOk);
    for (std::size_t k = 0; k < 3; ++k) {
        const auto t0 = Clock::now();
        const auto x = link.exchange(mb, read(mb_RD_IN, 100, 5));
        EXPECT_LT(Clock::now() - t0, kTimeout + kTimeout / 2);
        EXPECT_FALSE(x.responseOk);
        EXPECT_FALSE(x.sendFailed);
        EXPECT_EQ(ctl.requestCount(), 2 + k);
    }
    EXPECT_EQ(resyncReads().size(), 3u);
}

// After a time-out the reply is owed, and a request of its shape is followed by a check read,
// but only while a late reply can still come. A late reply already waiting when the resync read
// goes out has come, and a reply that came whole but damaged was the reply: nothing is checked
// after either.
TEST_F(LinkResync, CheckReadsLastOnlyWhileAnOwedReplyCanStillCome) {
    interface_LinkOptions o = options();
    o.lateReplyWindow = 500ms;
    interface_Link link(o);
    open(link, Transport::Rtu);
    mb_MbClass mb;
    const interface_Request r = read(mb_RD_IN, 100, 5);
    const struct {
        const char* name;
        TestController::Fault fault;
        bool owed;
    } cases[] = {{"never answered", F::Drop, true}, {"answered late", F::Delay, false}, {"damaged", F::BadCrc, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctl.pushFault(c.fault, kTimeout + 50ms);
        ASSERT_FALSE(link.exchange(mb, r).responseOk);
        std::this_thread::sleep_for(150ms);   // a late reply is waiting by now
        ctl.clearRequests();
        ASSERT_TRUE(link.exchange(mb, r).responseOk);
        // The resync read and the request; and the check read when the reply is still owed.
        EXPECT_EQ(ctl.requestCount(), c.owed ? 3u : 2u);

        std::this_thread::sleep_for(o.lateReplyWindow);
        ctl.clearRequests();
        const auto x = link.exchange(mb, r);
        ASSERT_TRUE(x.responseOk);
        EXPECT_EQ(x.payload, regBytes({1, 2, 3, 4, 5}));
        EXPECT_EQ(ctl.requestCount(), 1u);
    }
}

// A serial line played by the scripted transport: the controller refuses the request with an
// exception reply, which ends the wait at its fifth byte rather than at the read time-out.
TEST(LinkScriptedLine, AnExceptionReplyEndsTheWaitAtOnce) {
    interface_ScriptedTransport* line = nullptr;
    interface_LinkOptions o;
    o.listPorts = [] { return std::vector<platform::SerialPortInfo>{{"scripted", std::string("FTDI")}}; };
    o.serialReadTimeout = 2s;
    o.transports.openSerial = [&](const std::string&, const platform::SerialSettings&) {
        auto t = std::make_unique<interface_ScriptedTransport>();
        line = t.get();
        t->onSend = [](const B& frame, interface_ScriptedTransport& self) {
            B reply{frame[0], static_cast<std::uint8_t>(frame[1] | 0x80), 0x02};
            const unsigned crc = mb_MbClass::Crc16(reply, reply.size());
            reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
            reply.push_back(static_cast<std::uint8_t>(crc >> 8));
            self.feed(reply);
        };
        return std::unique_ptr<interface_Transport>(std::move(t));
    };
    interface_Link link(o);
    ASSERT_TRUE(link.scanUsbSerial().opened);
    mb_MbClass mb;
    const auto t0 = Clock::now();
    const auto x = link.exchange(mb, read(mb_RD_HD, 7235, 5));
    EXPECT_LT(Clock::now() - t0, 1s);
    EXPECT_FALSE(x.responseOk);
    ASSERT_TRUE(x.recvBuf.has_value());
    EXPECT_EQ(x.recvBuf->size(), 5u);
    ASSERT_EQ(line->sent().size(), 1u);
    EXPECT_EQ(line->sent()[0], mb.aduBuf);
}

B withCrc(B frame) {
    const unsigned crc = mb_MbClass::Crc16(frame, frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// A serial controller played by the scripted transport: input register i holds i; a write is
// answered with its echo.
B scriptedRtuAnswer(const B& frame) {
    if (frame[1] == mb_WR_MULTI || frame[1] == mb_WR_MULTI_COILS) return withCrc(B(frame.begin(), frame.begin() + 6));
    const int start = frame[2] << 8 | frame[3], n = frame[4] << 8 | frame[5];
    B reply{frame[0], frame[1], static_cast<std::uint8_t>(2 * n)};
    for (int i = 0; i < n; ++i) {
        reply.push_back(static_cast<std::uint8_t>((start + i) >> 8));
        reply.push_back(static_cast<std::uint8_t>((start + i) & 0xFF));
    }
    return withCrc(reply);
}

// The port fails right after a read went out; the read's reply comes late, on the port opened
// anew, just ahead of the answer to the first request sent there. That request is the resync
// read: the next read of the same shape gets its own data.
TEST(LinkScriptedLine, APortFailingAfterTheSendLeavesTheLineOutOfStep) {
    int opened = 0;
    interface_LinkOptions o;
    o.listPorts = [] { return std::vector<platform::SerialPortInfo>{{"scripted", std::string("FTDI")}}; };
    o.serialReadTimeout = 1s;
    o.transports.openSerial = [&](const std::string&, const platform::SerialSettings&) {
        auto t = std::make_unique<interface_ScriptedTransport>();
        if (++opened == 1) {
            t->onSend = [](const B&, interface_ScriptedTransport& self) { self.hangUp(); };
        } else {
            t->onSend = [late = true](const B& frame, interface_ScriptedTransport& self) mutable {
                if (std::exchange(late, false)) self.feed(scriptedRtuAnswer(withCrc({55, 4, 0, 100, 0, 5})));
                self.feed(scriptedRtuAnswer(frame));
            };
        }
        return std::unique_ptr<interface_Transport>(std::move(t));
    };
    interface_Link link(o);
    ASSERT_TRUE(link.scanUsbSerial().opened);
    mb_MbClass mb;
    const auto failed = link.exchange(mb, read(mb_RD_IN, 100, 5));
    ASSERT_TRUE(failed.sendFailed);
    ASSERT_TRUE(link.reconnect(failed.generation));
    const auto x = link.exchange(mb, read(mb_RD_IN, 200, 5));
    ASSERT_TRUE(x.responseOk) << x.error;
    EXPECT_EQ(x.payload, regBytes({200, 201, 202, 203, 204}));
}

B rtuRefusal(const B& frame) { return withCrc({frame[0], static_cast<std::uint8_t>(frame[1] | 0x80), 0x02}); }

bool isResyncRead(const B& frame) { return frame[1] == mb_RD_IN && frame[2] == 0 && frame[3] == 0; }

// A serial line whose controller does, for each frame sent, what the next step of a script says.
class ScriptedRtuLine {
public:
    using Step = std::function<void(const B& frame, interface_ScriptedTransport& self)>;

    explicit ScriptedRtuLine(std::chrono::milliseconds timeout = 300ms) {
        o.listPorts = [] { return std::vector<platform::SerialPortInfo>{{"scripted", std::string("FTDI")}}; };
        o.serialReadTimeout = timeout;
        o.lateReplyWindow = 10s;
        o.transports.openSerial = [this](const std::string&, const platform::SerialSettings&) {
            auto t = std::make_unique<interface_ScriptedTransport>();
            line = t.get();
            t->onSend = [this](const B& frame, interface_ScriptedTransport& self) {
                sentFrames.push_back(frame);
                if (script.empty()) {
                    self.feed(scriptedRtuAnswer(frame));
                    return;
                }
                Step step = std::move(script.front());
                script.pop_front();
                step(frame, self);
            };
            return std::unique_ptr<interface_Transport>(std::move(t));
        };
    }

    static Step answer() { return [](const B& f, interface_ScriptedTransport& self) { self.feed(scriptedRtuAnswer(f)); }; }
    static Step silence() { return [](const B&, interface_ScriptedTransport&) {}; }
    // Feeds `before`, then refuses the frame.
    static Step refuse(std::vector<B> before = {}) {
        return [before](const B& f, interface_ScriptedTransport& self) {
            for (const auto& b : before) self.feed(b);
            self.feed(rtuRefusal(f));
        };
    }

    interface_LinkOptions o;
    interface_ScriptedTransport* line = nullptr;
    std::deque<Step> script;
    std::vector<B> sentFrames;
};

// A serial controller refuses the resync read after result reads whose replies came late: already
// waiting when the resync read goes out, or arriving just ahead of the refusal, one reply for each
// read that timed out (two of one shape among them). Those replies have come, so nothing of the
// read's function is owed: the refusal is the read's own and the line is back in step at once, at
// the cost of one resync read.
TEST(LinkScriptedLine, LateRepliesAheadOfARefusedResyncReadLeaveTheLineInStep) {
    const B late = scriptedRtuAnswer(withCrc({55, 4, 0, 100, 0, 5}));
    using L = ScriptedRtuLine;
    const struct {
        const char* name;
        int timedOut;          // result reads left unanswered
        bool waiting;          // their replies wait on the line before the resync read goes out
    } cases[] = {{"waiting when the read goes out", 1, true},
                 {"arriving just ahead of the refusal", 1, false},
                 {"two of one shape ahead of the refusal", 2, false},
                 {"two of one shape waiting", 2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        L l;
        l.script.push_back(L::silence());          // the first result read times out
        if (c.timedOut == 2) {
            l.script.push_back(L::answer());       // in step again, but its reply is still owed
            l.script.push_back(L::silence());      // a second read of that shape times out
        }
        l.script.push_back(L::refuse(c.waiting ? std::vector<B>{} : std::vector<B>(c.timedOut, late)));
        interface_Link link(l.o);
        ASSERT_TRUE(link.scanUsbSerial().opened);
        mb_MbClass mb;
        for (int i = 0; i < c.timedOut; ++i) ASSERT_FALSE(link.exchange(mb, read(mb_RD_IN, 100, 5)).responseOk);
        if (c.waiting)
            for (int i = 0; i < c.timedOut; ++i) l.line->feed(late);
        const std::size_t before = l.sentFrames.size();
        const auto t0 = Clock::now();
        const auto x = link.exchange(mb, read(mb_RD_IN, 200, 5));
        EXPECT_LT(Clock::now() - t0, 300ms) << "the refusal was not taken as the read's own";
        ASSERT_TRUE(x.responseOk);
        EXPECT_EQ(x.payload, regBytes({200, 201, 202, 203, 204}));
        ASSERT_EQ(l.sentFrames.size(), before + 2);   // one resync read, then the request
        EXPECT_TRUE(isResyncRead(l.sentFrames[before]));
        EXPECT_TRUE(link.MbConnAlive());
    }
}

// A request whose reply comes whole but damaged while another reply is owed: the damaged frame
// may be the owed one's, with this request's reply still to come, so that reply is owed as well.
// When it comes, out of turn, during a later read of its shape, that read is refused rather than
// given the earlier read's data.
TEST(LinkScriptedLine, ADamagedReplyWhileAnotherIsOwedLeavesTheRequestsOwnReplyOwed) {
    using L = ScriptedRtuLine;
    L l;
    l.script = {
        L::silence(),   // the holding registers: never answered, owed from then on
        L::answer(),    // the resync read: in step, the holding registers' reply still owed
        [](const B& f, interface_ScriptedTransport& self) {   // the first input read: damaged
            B damaged = scriptedRtuAnswer(f);
            damaged[5] ^= 0x40;
            self.feed(damaged);
        },
        L::answer(),    // the resync read
        [](const B& f, interface_ScriptedTransport& self) {   // the first input read's reply comes
            self.feed(scriptedRtuAnswer(withCrc({55, 4, 0, 100, 0, 5})));   // ahead of the second's
            self.feed(scriptedRtuAnswer(f));
        },
    };
    interface_Link link(l.o);
    ASSERT_TRUE(link.scanUsbSerial().opened);
    mb_MbClass mb;
    ASSERT_FALSE(link.exchange(mb, read(mb_RD_HD, 7235, 5)).responseOk);
    ASSERT_FALSE(link.exchange(mb, read(mb_RD_IN, 100, 5)).responseOk);
    const auto x = link.exchange(mb, read(mb_RD_IN, 200, 5));
    if (x.responseOk) {
        EXPECT_EQ(x.payload, regBytes({200, 201, 202, 203, 204})) << "another read's reply was taken";
    }
    // Tried again, it gets its own data.
    const auto y = link.exchange(mb, read(mb_RD_IN, 200, 5));
    ASSERT_TRUE(y.responseOk);
    EXPECT_EQ(y.payload, regBytes({200, 201, 202, 203, 204}));
}

// Line noise can look like two exception replies to the resync read, the first one's last byte
// the second one's first (a refusal with code 0x5C ends in the slave address), while a reply of the
// read's function is owed. The bytes of one frame are never read again as the start of another:
// whatever the second code, the read's own reply after them brings the line back in step, and the
// request gets its own data.
TEST(LinkScriptedLine, OverlappingRefusalsOfTheResyncReadAreEachReadOnce) {
    using L = ScriptedRtuLine;
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE("second code " + std::to_string(code));
        L l;
        l.script = {
            L::refuse(),   // a result read refused: its reply may still come
            [code](const B& f, interface_ScriptedTransport& self) {   // the resync read
                const B first = withCrc({f[0], 0x84, 0x5C});
                ASSERT_EQ(first.back(), f[0]);
                const B second = withCrc({f[0], 0x84, static_cast<std::uint8_t>(code)});
                B noise(first.begin(), first.end() - 1);
                noise.insert(noise.end(), second.begin(), second.end());
                self.feed(noise);
                self.feed(scriptedRtuAnswer(f));
            },
        };
        interface_Link link(l.o);
        ASSERT_TRUE(link.scanUsbSerial().opened);
        mb_MbClass mb;
        ASSERT_FALSE(link.exchange(mb, read(mb_RD_IN, 100, 5)).responseOk);
        interface_Exchange x;
        ASSERT_NO_THROW(x = link.exchange(mb, read(mb_RD_HD, 7235, 5)));
        ASSERT_TRUE(x.responseOk);
        EXPECT_EQ(x.payload, regBytes({7235, 7236, 7237, 7238, 7239}));
    }
}

// A request of a shape whose reply is still owed gets a good reply, and the check read after it is
// cut short, by a stop request or by the port failing, as it goes out or while its reply is
// awaited. The reply taken may have been the owed one: the exchange says it was cut short or
// failed, never that its reply was good.
TEST(LinkScriptedLine, AnExchangeCutShortAtItsCheckReadNeverReportsAGoodReply) {
    using L = ScriptedRtuLine;
    enum class Cut { Stop, PortFails };
    const struct {
        const char* name;
        Cut cut;
        bool answered;   // the check read's answer is on the line before the cut
    } cases[] = {{"a stop request as the check read goes out", Cut::Stop, false},
                 {"a stop request after the check read was answered", Cut::Stop, true},
                 {"the port failing as the check read goes out", Cut::PortFails, false},
                 {"the port failing after the check read was answered", Cut::PortFails, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        L l;
        l.script = {
            L::refuse(),   // the first result read: its reply is owed
            L::answer(),   // the resync read
            L::answer(),   // the second result read, of the owed shape: answered
            [&stop, c](const B& f, interface_ScriptedTransport& self) {   // its check read
                if (c.answered) self.feed(scriptedRtuAnswer(f));
                if (c.cut == Cut::Stop)
                    stop.request_stop();
                else
                    self.hangUp();
            },
        };
        interface_Link link(l.o);
        ASSERT_TRUE(link.scanUsbSerial().opened);
        mb_MbClass mb;
        ASSERT_FALSE(link.exchange(mb, read(mb_RD_IN, 100, 5)).responseOk);
        const auto x = link.exchange(mb, read(mb_RD_IN, 200, 5), stop.get_token());
        ASSERT_EQ(l.sentFrames.size(), 4u);
        EXPECT_TRUE(isResyncRead(l.sentFrames[3]));
        EXPECT_EQ(x.cancelled, c.cut == Cut::Stop);
        EXPECT_EQ(x.sendFailed, c.cut == Cut::PortFails);
        EXPECT_FALSE(x.responseOk);
        EXPECT_TRUE(x.payload.empty());
    }
}

// A line that does not fall silent: noise that holds no reply (serial), or frames of other
// transactions one after another (TCP), coming for longer than several time-outs. The exchange
// still ends at its time-out, as a failure, instead of reading for as long as bytes come.
TEST(LinkScriptedLine, ALineThatNeverFallsSilentStillEndsTheExchangeAtItsTimeOut) {
    // Feeds `chunk` at every read until `until`: the far end keeps sending.
    class Chatter : public interface_ScriptedTransport {
    public:
        explicit Chatter(B chunk) : chunk_(std::move(chunk)) {}
        std::size_t receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) override {
            if (Clock::now() < until_) feed(chunk_);
            return interface_ScriptedTransport::receive(buf, max, deadline);
        }

    private:
        B chunk_;
        Clock::time_point until_ = Clock::now() + 3s;
    };
    for (const Transport side : {Transport::Rtu, Transport::Tcp}) {
        SCOPED_TRACE(side == Transport::Rtu ? "RTU" : "TCP");
        interface_LinkOptions o;
        o.listPorts = [] { return std::vector<platform::SerialPortInfo>{{"scripted", std::string("FTDI")}}; };
        o.serialReadTimeout = o.tcpTimeout = 200ms;
        o.sleep = [](std::chrono::milliseconds) {};
        o.transports.openSerial = [](const std::string&, const platform::SerialSettings&) {
            return std::unique_ptr<interface_Transport>(std::make_unique<Chatter>(B(16, 0x00)));
        };
        o.transports.connectTcp = [](const std::string&, int, std::chrono::milliseconds, std::stop_token) {
            return std::unique_ptr<interface_Transport>(
                std::make_unique<Chatter>(B{0x80, 0x00, 0, 0, 0, 5, 7, mb_RD_HD, 2, 0x12, 0x34}));
        };
        interface_Link link(o);
        ASSERT_TRUE(openScripted(link, side));
        if (side == Transport::Rtu) {
            // The noise is taken for a damaged reply; the line is then brought back in step.
            mb_MbClass mb;
            ASSERT_FALSE(link.exchange(mb, read(mb_RD_HD, 7245, 1)).responseOk);
        }
        for (int i = 0; i < 2; ++i) {
            mb_MbClass mb;
            const auto t0 = Clock::now();
            const auto x = link.exchange(mb, read(mb_RD_HD, 7245, 1));
            EXPECT_LT(Clock::now() - t0, 1500ms) << "exchange " << i;
            EXPECT_FALSE(x.responseOk);
            if (x.sendFailed) {
                ASSERT_TRUE(link.reconnect(x.generation));
            }
        }
    }
}

// The reply to a write echoes its start address and quantity; one that echoes another write's
// (a copy of that write's reply) is refused on either link, whatever byte of the echo differs.
TEST(LinkScriptedWrites, AReplyEchoingAnotherWriteIsRefused) {
    for (const Transport side : {Transport::Rtu, Transport::Tcp}) {
        for (const int fc : {mb_WR_MULTI, mb_WR_MULTI_COILS}) {
            for (const int changed : {-1, 0, 1, 2, 3}) {   // which echo byte, -1: none
                SCOPED_TRACE((side == Transport::Rtu ? "RTU, function " : "TCP, function ") + std::to_string(fc) +
                             ", echo byte " + std::to_string(changed));
                auto answer = [changed, rtu = side == Transport::Rtu](const B& frame, interface_ScriptedTransport& self) {
                    B reply;
                    if (rtu) {
                        reply.assign(frame.begin(), frame.begin() + 6);
                        if (changed >= 0) reply[2 + changed] ^= 0x01;
                        reply = withCrc(reply);
                    } else {
                        reply.assign(frame.begin(), frame.begin() + 12);
                        reply[5] = 6;
                        if (changed >= 0) reply[8 + changed] ^= 0x01;
                    }
                    self.feed(reply);
                };
                interface_LinkOptions o;
                o.listPorts = [] { return std::vector<platform::SerialPortInfo>{{"scripted", std::string("FTDI")}}; };
                o.serialReadTimeout = o.tcpTimeout = 1s;
                o.sleep = [](std::chrono::milliseconds) {};
                auto make = [answer] {
                    auto t = std::make_unique<interface_ScriptedTransport>();
                    t->onSend = answer;
                    return std::unique_ptr<interface_Transport>(std::move(t));
                };
                o.transports.openSerial = [make](const std::string&, const platform::SerialSettings&) { return make(); };
                o.transports.connectTcp = [make](const std::string&, int, std::chrono::milliseconds, std::stop_token) {
                    return make();
                };
                interface_Link link(o);
                ASSERT_TRUE(openScripted(link, side));
                mb_MbClass mb;
                const interface_Request w = fc == mb_WR_MULTI
                                                ? interface_Request{fc, 0x1234, 3, B(6, 0), std::nullopt, 55}
                                                : interface_Request{fc, 0x1234, 10, B(2, 0), std::nullopt, 55};
                const auto t0 = Clock::now();
                const auto x = link.exchange(mb, w);
                EXPECT_LT(Clock::now() - t0, 500ms);   // refused as soon as it came
                EXPECT_EQ(x.responseOk, changed < 0);
                EXPECT_FALSE(x.sendFailed);
            }
        }
    }
}

// A connection played by the scripted transport: ahead of the reply comes a frame of the same
// shape under another transaction identifier (either byte of it differing). It answers some
// other request: it is passed over and the reply behind it is taken.
TEST(LinkScriptedConnection, AFrameOfAnotherTransactionAheadOfTheReplyIsPassedOver) {
    for (const std::uint16_t stray : {0x0101, 0x0002, 0x0100}) {
        SCOPED_TRACE(stray);
        interface_LinkOptions o;
        o.tcpTimeout = 2s;
        o.sleep = [](std::chrono::milliseconds) {};
        o.transports.connectTcp = [stray](const std::string&, int, std::chrono::milliseconds, std::stop_token) {
            auto t = std::make_unique<interface_ScriptedTransport>();
            t->onSend = [stray](const B& request, interface_ScriptedTransport& self) {
                auto reply = [&](std::uint16_t id, std::uint8_t fill) {
                    B r{static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id & 0xFF), 0, 0, 0, 13,
                        request[6], request[7], 10};
                    for (int i = 0; i < 10; ++i) r.push_back(static_cast<std::uint8_t>(fill + i));
                    return r;
                };
                self.feed(reply(stray, 0x80));
                self.feed(reply(static_cast<std::uint16_t>(request[0] << 8 | request[1]), 0x10));
            };
            return std::unique_ptr<interface_Transport>(std::move(t));
        };
        interface_Link link(o);
        ASSERT_TRUE(openScripted(link, Transport::Tcp));
        mb_MbClass mb;
        const auto x = link.exchange(mb, read(mb_RD_IN, 688, 5));
        ASSERT_TRUE(x.responseOk) << x.error;
        EXPECT_EQ(x.payload, (B{0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19}));
        EXPECT_TRUE(link.MbConnAlive());
    }
}

TEST(LinkFactoryAddress, IsAPrivateDottedAddress) {
    in_addr a{};
    ASSERT_EQ(::inet_pton(AF_INET, interface_factoryAddress(), &a), 1) << interface_factoryAddress();
    const std::uint32_t v = ntohl(a.s_addr);
    const bool isPrivate = (v >> 24) == 10 || (v >> 20) == ((172u << 4) | 1u) || (v >> 16) == ((192u << 8) | 168u);
    EXPECT_TRUE(isPrivate) << interface_factoryAddress();
}

} // namespace
