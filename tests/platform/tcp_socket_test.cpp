/*
 * Tests TcpSocket against a loopback Listener. Each Tcp test connects in SetUp with a 200 ms
 * time-out, and the listener accepts the peer end. The test then plays the far side through that
 * peer. The checks cover how many bytes a receive returns, when a time-out throws and when it
 * returns a short reply, discarding stale bytes, a peer that has closed, and which addresses and
 * ports connect accepts.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <span>
#include <thread>
#include <vector>

#include "platform/tcp_socket.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::SocketError;
using platform::TcpSocket;
using Bytes = std::vector<std::uint8_t>;

// A listening socket on 127.0.0.1 with a free port.
class Listener {
public:
    Listener() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd, 4);
        // len must hold the full size of sa before getsockname fills it. The port bound as zero
        // was picked by the kernel, and this call reads back which one it chose.
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        port = ntohs(sa.sin_port);
    }
    ~Listener() {
        if (peer >= 0) ::close(peer);
        ::close(fd);
    }
    void accept() { peer = ::accept(fd, nullptr, nullptr); }
    // MSG_NOSIGNAL stops a send to a closed connection from raising SIGPIPE in the test process.
    void send(const Bytes& b) { ::send(peer, b.data(), b.size(), MSG_NOSIGNAL); }
    // Setting peer to -1 keeps the destructor from closing the descriptor a second time.
    void closePeer() {
        ::close(peer);
        peer = -1;
    }
    int fd = -1, peer = -1, port = 0;
};

class Tcp : public ::testing::Test {
protected:
    // connect can finish before accept because the listen backlog holds the pending connection.
    // accept then hands out the server end as peer.
    void SetUp() override {
        sock.setTimeout(200ms);
        sock.connect("127.0.0.1", srv.port);
        srv.accept();
        ASSERT_GE(srv.peer, 0);
    }
    Listener srv;
    TcpSocket sock;
};

TEST_F(Tcp, ReceivesUntilTheCountHasArrived) {
    EXPECT_TRUE(sock.isConnected());
    sock.sendAll(Bytes{0, 1, 0, 0, 0, 6, 7, 4, 2, 0xB0, 0, 5});
    std::uint8_t buf[32];
    EXPECT_EQ(::recv(srv.peer, buf, sizeof buf, 0), 12);

    std::thread peer([&] {
        srv.send({1, 2, 3});
        std::this_thread::sleep_for(50ms);
        srv.send({4, 5, 6, 7, 8});
    });
    // The 3 bytes and then the 5 bytes arrive 50 ms apart. recvUpTo gathers both pieces and stops
    // at 7, leaving byte 8 for the next call.
    EXPECT_EQ(sock.recvUpTo(7), (Bytes{1, 2, 3, 4, 5, 6, 7}));
    peer.join();
    EXPECT_EQ(sock.recvUpTo(1), (Bytes{8}));
}

// With nothing received, the 200 ms time-out throws with timedOut set. With 2 of the 4 bytes
// received, it returns those 2 once the time-out has passed.
TEST_F(Tcp, TimeOutWithNothingIsAnErrorWithSomethingAShortReply) {
    auto t0 = Clock::now();
    try {
        sock.recvUpTo(4);
        FAIL() << "no time-out";
    } catch (const SocketError& e) {
        EXPECT_TRUE(e.timedOut);
    }
    EXPECT_GE(Clock::now() - t0, 180ms);
    EXPECT_LT(Clock::now() - t0, 1s);

    srv.send({1, 2});
    t0 = Clock::now();
    EXPECT_EQ(sock.recvUpTo(4), (Bytes{1, 2}));
    EXPECT_GE(Clock::now() - t0, 180ms);
}

TEST_F(Tcp, ReceivesWhatIsThereWithoutWaitingForMore) {
    srv.send({9, 9});
    std::uint8_t buf[10];
    const auto t0 = Clock::now();
    std::size_t got = 0;
    while (got < 2) got += sock.recvSome(buf + got, sizeof buf - got, Clock::now() + 150ms);
    EXPECT_EQ(got, 2u);
    EXPECT_LT(Clock::now() - t0, 150ms);
    try {
        sock.recvSome(buf, sizeof buf, Clock::now() + 50ms);
        FAIL() << "no time-out";
    } catch (const SocketError& e) {
        EXPECT_TRUE(e.timedOut);
    }
}

TEST_F(Tcp, StaleBytesAreDiscardedAndAClosedPeerIsReported) {
    srv.send({1, 2, 3});
    std::this_thread::sleep_for(20ms);
    // discardPending returns the number of bytes it dropped: 3 the first time, then 0.
    EXPECT_EQ(sock.discardPending(), 3u);
    EXPECT_EQ(sock.discardPending(), 0u);
    srv.send({4});
    EXPECT_EQ(sock.recvUpTo(1), (Bytes{4}));

    srv.send({5, 6});
    srv.closePeer();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(sock.recvUpTo(4), (Bytes{5, 6}));  // what arrived before the close
    // After the peer closes, recvUpTo returns empty instead of throwing, while discardPending
    // throws.
    EXPECT_TRUE(sock.recvUpTo(4).empty());
    EXPECT_THROW(sock.discardPending(), SocketError);
}

TEST_F(Tcp, SendingToAClosedPeerFailsWithoutKillingTheProcess) {
    srv.closePeer();
    std::this_thread::sleep_for(20ms);
    bool failed = false;
    // Sends soon after the close can still succeed into the local buffer, so the loop tries up to
    // 50 times, 5 ms apart, until one fails.
    for (int i = 0; i < 50 && !failed; ++i) {
        try {
            sock.sendAll(Bytes(64, 0));
        } catch (const SocketError&) {
            failed = true;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(failed);
    sock.close();
    EXPECT_TRUE(sock.isClosed());
    EXPECT_FALSE(sock.isConnected());
    EXPECT_THROW(sock.sendAll(Bytes{1}), SocketError);
    EXPECT_THROW(sock.recvUpTo(1), SocketError);
    sock.close();
}

TEST(TcpConnect, OnlyNumericAddressesAreAccepted) {
    Listener srv;
    // Each rejected address must throw within 50 ms and leave the socket neither connected nor
    // closed.
    for (const char* bad : {"", "localhost", "127.1", "127.0.0.1.5", "::1", "127.0.0.256", "0x7f.0.0.1"}) {
        TcpSocket s;
        const auto t0 = Clock::now();
        EXPECT_THROW(s.connect(bad, srv.port), SocketError) << bad;
        EXPECT_LT(Clock::now() - t0, 50ms) << bad;
        EXPECT_FALSE(s.isConnected());
        EXPECT_FALSE(s.isClosed());
    }
    for (int port : {0, -1, 65536}) {
        TcpSocket s;
        EXPECT_THROW(s.connect("127.0.0.1", port), SocketError) << port;
    }
    TcpSocket ok;
    // Whitespace around a numeric address is accepted.
    ok.connect(" 127.0.0.1\t", srv.port);
    EXPECT_TRUE(ok.isConnected());
}

TEST(TcpConnect, ARefusalIsNoTimeOut) {
    int port = 0;
    {
        // The listener is destroyed at the end of this scope, so connecting to its port is
        // refused, and the refusal must report timedOut as false.
        Listener gone;
        port = gone.port;
    }
    TcpSocket s;
    try {
        s.connect("127.0.0.1", port);
        FAIL() << "connected to a closed port";
    } catch (const SocketError& e) {
        EXPECT_FALSE(e.timedOut);
    }
}

} // namespace
