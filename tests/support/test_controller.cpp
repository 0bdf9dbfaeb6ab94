/*
 * A Modbus server for tests that answers on a loopback TCP port and on a pseudo-terminal RTU line,
 * from one background thread that start launches and stop joins. run polls a wake pipe, the
 * listener, the pty master and each client, cuts whole frames from the byte streams and hands them
 * to serve. serve logs the request, applies queued and steady faults, gets the real answer by
 * passing the frame to libmodbus through a socket pair, then sends it at once, later, held or
 * altered. The register tables sit in a libmodbus mapping under imageMutex_; faults, the request
 * log and delays sit under mutex_, so test threads may change them while the thread runs.
 */
#include "support/test_controller.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <modbus/modbus.h>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Gap after the last RTU byte that ends a frame of unknown length or drops an incomplete one; run
// also caps its poll timeout to this while bytes wait.
constexpr auto kRtuSilence = std::chrono::milliseconds(20);
// Each of the four tables has this many entries, covering addresses 0 to 0xFFFF; checkRange keeps
// the setters and getters inside it.
constexpr int kImageSize = 0x10000;

// Appends the errno text, so it is meaningful only right after a failing system call.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("test controller: " + what + ": " + std::strerror(errno));
}

void setNonBlocking(int fd) {
    const int fl = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, fl | O_NONBLOCK);
}

// Bitwise CRC-16/MODBUS, kept apart from the code under test.
unsigned crc16(const Bytes& b, std::size_t n) {
    unsigned crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (crc >> 1) ^ 0xA001u : crc >> 1;
    }
    return crc;
}

// Overwrites the last two bytes with the CRC of everything before them, low byte first; a frame
// shorter than two bytes is left as it is.
void setCrc(Bytes& b) {
    if (b.size() < 2) return;
    const unsigned c = crc16(b, b.size() - 2);
    b[b.size() - 2] = static_cast<std::uint8_t>(c & 0xFF);
    b[b.size() - 1] = static_cast<std::uint8_t>(c >> 8);
}

// Writes everything to a descriptor that may be non-blocking; false when it fails.
bool writeAll(int fd, const std::uint8_t* p, std::size_t n, bool socket) {
    // Partial writes advance the pointer and EINTR retries; on EAGAIN it waits up to 1 s for room,
    // so a peer that stops reading makes it return false instead of hanging.
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed socket peer give an error rather than raise SIGPIPE.
        const ssize_t w = socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd pf{fd, POLLOUT, 0};
            if (::poll(&pf, 1, 1000) <= 0) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Takes only what is already queued, never waiting: it stops at the first empty read, error or end
// of stream, and returns an empty vector when nothing was there.
Bytes readAvailable(int fd) {
    Bytes out;
    std::uint8_t buf[512];
    for (;;) {
        const ssize_t r = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (r > 0) {
            out.insert(out.end(), buf, buf + r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        return out;
    }
}

// Length of the RTU request at the front of `b`: 0 while more bytes are needed, -1 for a
// function whose length the controller cannot tell (the frame then ends at a silence).
int rtuRequestLength(const Bytes& b) {
    // The function code is the second byte. Codes 1 to 6 are always 8 bytes; 15 and 16 carry a
    // byte count at index 6, so writing 2 registers (count 4) makes 9 + 4 = 13 bytes.
    if (b.size() < 2) return 0;
    switch (b[1]) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return 8;
    case 15: case 16:
        return b.size() < 7 ? 0 : 9 + b[6];
    default:
        return -1;
    }
}

} // namespace

TestController::TestController() : TestController(Options{}) {}

// All four tables are allocated once at full size; stop leaves the mapping alone, so the image
// survives a stop and a new start.
TestController::TestController(Options options) : options_(options) {
    mapping_ = modbus_mapping_new(kImageSize, kImageSize, kImageSize, kImageSize);
    if (!mapping_) fail("modbus_mapping_new");
}

TestController::~TestController() {
    stop();
    if (mapping_) modbus_mapping_free(mapping_);
}

// A second start while running does nothing.
void TestController::start() {
    if (running_) return;
    stopping_ = false;

    int wp[2];
    // Non-blocking so the writes in stop and dropTcpClients never block and run can drain every
    // wake byte.
    if (::pipe2(wp, O_CLOEXEC | O_NONBLOCK) != 0) fail("pipe");
    wakeR_ = wp[0];
    wakeW_ = wp[1];

    // TCP: any free port on 127.0.0.1 at the first start, the same one when started again.
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) fail("socket");
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // With tcpPort_ at zero the system picks a port, which getsockname then records for later
    // starts.
    sa.sin_port = htons(static_cast<std::uint16_t>(tcpPort_));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) fail("bind");
    if (::listen(listenFd_, 8) != 0) fail("listen");
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    tcpPort_ = ntohs(sa.sin_port);

    // RTU: a pseudo-terminal; the controller keeps a slave descriptor of its own so the master
    // never sees a hang-up while the link closes and reopens the port.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) fail("posix_openpt");
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) fail("unlockpt");
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) fail("ptsname");
    ptyPath_ = name;
    slaveKeep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slaveKeep_ < 0) fail("open pty slave");
    // Raw mode so bytes pass through unaltered, with no echo, line editing or character
    // translation.
    termios tio{};
    ::tcgetattr(slaveKeep_, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slaveKeep_, TCSANOW, &tio);
    setNonBlocking(master_);

    // libmodbus decodes each request from one end of a socket pair and answers into it; the
    // controller moves bytes between the pair and the wire, where the faults are applied.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, rtuPair_) != 0) fail("socketpair");
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, tcpPair_) != 0) fail("socketpair");
    // No connect is made: the device path and port are never opened, since both contexts read and
    // write through the pairs' far ends set below.
    rtuCtx_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
    tcpCtx_ = modbus_new_tcp("127.0.0.1", 502);
    if (!rtuCtx_ || !tcpCtx_) fail("modbus_new");
    modbus_set_slave(rtuCtx_, options_.rtuSlave);
    modbus_set_socket(rtuCtx_, rtuPair_[1]);
    modbus_set_socket(tcpCtx_, tcpPair_[1]);
    // Bounds how long modbus_receive waits when it expects more bytes than were written to the
    // pair.
    modbus_set_byte_timeout(rtuCtx_, 0, 50000);
    modbus_set_byte_timeout(tcpCtx_, 0, 50000);

    running_ = true;
    thread_ = std::thread([this] {
        // A paced line sleeps between bytes: keep the system from adding its usual 50 us to each.
        if (options_.rtuBaud > 0) ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
        run();
    });
}

// Wakes the thread through the pipe and joins it before closing anything, so no descriptor is
// closed under run. Pending RTU bytes, held and late replies are dropped, while queued faults, the
// request log and the register image stay for a later start.
void TestController::stop() {
    if (!running_) return;
    stopping_ = true;
    const char c = 'x';
    (void)!::write(wakeW_, &c, 1);
    thread_.join();
    running_ = false;
    for (auto& cl : clients_) ::close(cl.fd);
    clients_.clear();
    for (int* fd : {&wakeR_, &wakeW_, &listenFd_, &master_, &slaveKeep_, &rtuPair_[0], &rtuPair_[1],
                    &tcpPair_[0], &tcpPair_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (rtuCtx_) modbus_free(rtuCtx_);
    if (tcpCtx_) modbus_free(tcpCtx_);
    rtuCtx_ = tcpCtx_ = nullptr;
    rtuBuf_.clear();
    held_[0].reset();
    held_[1].reset();
    late_.clear();
}

void TestController::run() {
    while (!stopping_) {
        // Rebuilt each turn as clients come and go; the first three slots keep this order, and
        // client i sits at index 3 + i.
        std::vector<pollfd> fds{{wakeR_, POLLIN, 0}, {listenFd_, POLLIN, 0}, {master_, POLLIN, 0}};
        for (const auto& c : clients_) fds.push_back({c.fd, POLLIN, 0});
        // Sends any late replies that fell due and gets the time to the next; while RTU bytes
        // wait, the timeout is kept within the silence so the check below runs.
        int timeout = sendDueLateReplies();
        if (!rtuBuf_.empty() && (timeout < 0 || timeout > kRtuSilence.count()))
            timeout = static_cast<int>(kRtuSilence.count());
        const int r = ::poll(fds.data(), fds.size(), timeout);
        if (r < 0 && errno != EINTR) break;
        if (stopping_) break;

        if (fds[0].revents & POLLIN) {
            char drain[64];
            while (::read(wakeR_, drain, sizeof drain) > 0) {
            }
        }
        // dropTcpClients raises dropRequested_; here every client is closed and dropDone_ catches
        // up, releasing the waiting caller. continue skips this turn's events, which refer to
        // descriptors just closed.
        if (const int want = dropRequested_.load(); want != dropDone_.load()) {
            for (auto& c : clients_) ::close(c.fd);
            clients_.clear();
            dropDone_ = want;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients_.push_back({fd, nextClientId_++, {}});
                ++accepted_;
            }
        }
        if (fds[2].revents & POLLIN) {
            std::uint8_t buf[512];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                // serve adds the frame's wire time to this to tell when a paced request has fully
                // arrived.
                if (rtuBuf_.empty()) rtuFirstByte_ = Clock::now();
                rtuBuf_.insert(rtuBuf_.end(), buf, buf + n);
                rtuLastByte_ = Clock::now();
                handleRtuInput();
            }
        } else if (!rtuBuf_.empty() && Clock::now() - rtuLastByte_ >= kRtuSilence) {
            // A silence ends a frame of unknown length; an incomplete known one is dropped.
            if (rtuRequestLength(rtuBuf_) < 0) {
                Bytes frame;
                frame.swap(rtuBuf_);
                bool unused = false;
                serve(Transport::Rtu, frame, master_, -1, unused);
            }
            // Bytes of a known but incomplete frame are discarded here without an answer.
            rtuBuf_.clear();
        }
        // Clients accepted in this turn were not polled yet: only the first fds.size()-3 are.
        std::size_t polled = fds.size() - 3;
        // Erasing a client also erases its poll entry, so fds[3 + i] stays matched to clients_[i],
        // and i is not advanced after an erase.
        for (std::size_t i = 0; i < polled && i < clients_.size();) {
            if (fds[3 + i].revents & (POLLIN | POLLHUP | POLLERR)) {
                std::uint8_t buf[1024];
                const ssize_t n = ::recv(clients_[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                // A read of 0 (also what a hang-up with no data gives) or a hard error closes the
                // client; EAGAIN and EINTR keep it.
                bool closeIt = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
                if (n > 0) {
                    clients_[i].buf.insert(clients_[i].buf.end(), buf, buf + n);
                    handleTcpInput(clients_[i]);
                    // handleTcpInput sets fd to -1 when it closed the descriptor itself, so it is
                    // not closed twice.
                    closeIt = clients_[i].fd < 0;
                }
                if (closeIt) {
                    if (clients_[i].fd >= 0) ::close(clients_[i].fd);
                    clients_.erase(clients_.begin() + static_cast<long>(i));
                    fds.erase(fds.begin() + 3 + static_cast<long>(i));
                    --polled;
                    continue;
                }
            }
            ++i;
        }
    }
}

void TestController::handleRtuInput() {
    for (;;) {
        const int n = rtuRequestLength(rtuBuf_);
        // Returns on an unknown length, leaving the bytes for the silence path in run, or when a
        // known frame has not fully come yet.
        if (n <= 0 || rtuBuf_.size() < static_cast<std::size_t>(n)) return;
        Bytes frame(rtuBuf_.begin(), rtuBuf_.begin() + n);
        rtuBuf_.erase(rtuBuf_.begin(), rtuBuf_.begin() + n);
        bool unused = false;
        serve(Transport::Rtu, frame, master_, -1, unused);
        rtuFirstByte_ = rtuLastByte_;   // what is left came with the last bytes at the latest
    }
}

void TestController::handleTcpInput(Client& c) {
    // The 6-byte MBAP header's bytes 4 and 5 count the unit byte and the PDU, so a frame is 6 +
    // len bytes; reading 10 registers has len 6 and takes 12 bytes.
    while (c.buf.size() >= 6) {
        const std::size_t len = (static_cast<std::size_t>(c.buf[4]) << 8) | c.buf[5];
        if (len < 2 || len > 254) {  // no Modbus frame: a real server drops such a client
            ::close(c.fd);
            c.fd = -1;
            return;
        }
        if (c.buf.size() < 6 + len) return;
        Bytes frame(c.buf.begin(), c.buf.begin() + static_cast<long>(6 + len));
        c.buf.erase(c.buf.begin(), c.buf.begin() + static_cast<long>(6 + len));
        bool closeClient = false;
        serve(Transport::Tcp, frame, c.fd, c.id, closeClient);
        if (closeClient) {
            ::close(c.fd);
            c.fd = -1;
            return;
        }
    }
}

// Only the front of the queue is looked at: a fault tied to another function blocks every later
// fault until a request with its function arrives. Function 0 matches any.
bool TestController::popFault(FaultSpec& out, int function) {
    std::lock_guard lk(mutex_);
    if (faults_.empty()) return false;
    if (faults_.front().function != 0 && faults_.front().function != function) return false;
    out = faults_.front();
    faults_.pop_front();
    return true;
}

Bytes TestController::libmodbusReply(Transport t, const Bytes& frame) {
    const bool rtu = t == Transport::Rtu;
    modbus_t* ctx = rtu ? rtuCtx_ : tcpCtx_;
    int* pair = rtu ? rtuPair_ : tcpPair_;
    // Another slave's or unit's request is not ours to answer.
    if (rtu && frame[0] != options_.rtuSlave) return {};
    if (!rtu && (frame.size() < 8 || frame[6] != options_.tcpUnit || frame[2] != 0 || frame[3] != 0))
        return {};
    if (!writeAll(pair[0], frame.data(), frame.size(), true)) return {};
    std::uint8_t req[MODBUS_TCP_MAX_ADU_LENGTH];
    // Reads from pair[1], the socket given to the context in start.
    const int rc = modbus_receive(ctx, req);
    Bytes reply;
    // libmodbus must find exactly the frame the header announced (checks our length field).
    if (rc > 0 && static_cast<std::size_t>(rc) == frame.size()) {
        {
            std::lock_guard lk(imageMutex_);
            // Under imageMutex_, so test threads never see a write request half applied to the
            // tables.
            modbus_reply(ctx, req, rc, mapping_);
        }
        // libmodbus writes its answer into pair[1]; it is taken back out of pair[0].
        reply = readAvailable(pair[0]);
    }
    readAvailable(pair[1]);  // whatever libmodbus left unread
    return reply;
}

void TestController::sendRtu(const Bytes& bytes, Clock::time_point start) {
    if (options_.rtuBaud <= 0) {
        writeAll(master_, bytes.data(), bytes.size(), false);
        return;
    }
    // One character (start, 8 data, stop bits) at a time, on a fixed schedule so sleeping late
    // for one byte does not slow the rest.
    const auto charTime = std::chrono::nanoseconds(10'000'000'000LL / options_.rtuBaud);
    // Clamped to one character before now, so a start far in the past sends the first byte at once
    // and the rest one character apart, not all in a burst.
    const auto t0 = std::max(start, Clock::now() - charTime);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::this_thread::sleep_until(t0 + charTime * static_cast<long>(i + 1));
        // The first failed write ends the send; the remaining bytes are never written.
        if (!writeAll(master_, &bytes[i], 1, false)) return;
    }
}

// Sends and removes every late reply that has fallen due, then returns the milliseconds to the
// earliest remaining one, or -1 when none are left. A TCP reply goes only to a still-connected
// client with the same id; otherwise it is discarded.
int TestController::sendDueLateReplies() {
    const auto now = Clock::now();
    for (std::size_t i = 0; i < late_.size();) {
        if (late_[i].due > now) {
            ++i;
            continue;
        }
        const LateReply l = late_[i];
        late_.erase(late_.begin() + static_cast<long>(i));
        if (l.rtu) {
            sendRtu(l.reply, now);
        } else {
            for (const auto& c : clients_)
                if (c.id == l.clientId && c.fd >= 0) writeAll(c.fd, l.reply.data(), l.reply.size(), true);
        }
    }
    if (late_.empty()) return -1;
    auto next = late_.front().due;
    for (const auto& l : late_) next = std::min(next, l.due);
    // One millisecond more so the wait never ends just before the reply is due and spins.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count() + 1;
    return static_cast<int>(std::max<long long>(ms, 0));
}

// Sleeps to t while still sending late replies as they fall due, so they may reach the wire ahead
// of the reply being delayed.
void TestController::sleepUntil(Clock::time_point t) {
    for (;;) {
        const int next = sendDueLateReplies();
        // Stops stepping once no late reply is left or the next is due after t.
        if (next < 0 || Clock::now() + std::chrono::milliseconds(next) >= t) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(next));
    }
    std::this_thread::sleep_until(t);
    sendDueLateReplies();
}

void TestController::serve(Transport t, const Bytes& frame, int fd, int clientId, bool& closeClient) {
    // Delays count from the request's arrival, so the controller's own work does not add to them.
    // On a paced line the request has arrived when its wire time after its first byte has passed
    // (a pseudo-terminal passes the bytes at once, when the sender's line would start sending).
    auto arrived = t == Transport::Rtu ? rtuLastByte_ : Clock::now();
    if (t == Transport::Rtu && options_.rtuBaud > 0) {
        // An 8-byte frame at 9600 baud is 80 bits, about 8.3 ms after its first byte.
        const auto wireTime = std::chrono::nanoseconds(10'000'000'000LL * static_cast<long long>(frame.size()) / options_.rtuBaud);
        arrived = std::max(arrived, rtuFirstByte_ + wireTime);
    }
    bool silent = false;
    {
        std::lock_guard lk(mutex_);
        // Every request is logged, including silenced, refused and other slaves' ones.
        requests_.push_back(frame);
        silent = silent_;
    }
    const bool rtu = t == Transport::Rtu;
    const std::size_t slot = rtu ? 0 : 1;
    // A reply held on this transport (slot 0 RTU, 1 TCP) goes out now, after its delay, before
    // this request is answered.
    if (held_[slot]) {
        // The late reply crosses this request: it arrives while the client waits for its answer.
        const Held h = *held_[slot];
        held_[slot].reset();
        if (h.delay.count() > 0) std::this_thread::sleep_for(h.delay);
        if (rtu) {
            sendRtu(h.reply, Clock::now());
        } else {
            for (const auto& c : clients_)
                if (c.id == h.clientId && c.fd >= 0) writeAll(c.fd, h.reply.data(), h.reply.size(), true);
        }
    }
    // Silenced requests are logged and still release a held reply, but get no answer.
    if (silent) return;
    FaultSpec f{};
    // A function 4 read of under 125 registers from address 0 on RTU. Such reads take no queued
    // fault and no steady count unless options_.faultResyncReads is set.
    const bool resyncRead = rtu && frame.size() == 8 && frame[1] == 4 && frame[2] == 0 && frame[3] == 0 &&
                            frame[4] == 0 && frame[5] < 125;
    const bool own = options_.faultResyncReads || !resyncRead;
    // The function code is byte 1 on RTU and byte 7 on TCP, just after the MBAP header.
    const bool faulty = own && popFault(f, frame[rtu ? 1 : 7]);
    bool refuse = false, corrupt = false, copy = false;
    std::uint8_t refusalCode = 4;
    std::chrono::milliseconds copyAfter{};
    {
        std::lock_guard lk(mutex_);
        // Refusing these reads does not depend on own; they are always refused with code 2.
        refuse = resyncRead && steady_.refuseResyncReads;
        if (own) {
            const int fc = frame[rtu ? 1 : 7];
            // corruptEvery and copyEvery count all counted replies together: corruptEvery 3 hits
            // the 3rd, 6th, 9th and so on.
            const int n = ++steadyReplies_;
            if (fc == 15 || fc == 16) {
                ++steadyWrites_;
                if (steady_.refuseWriteEvery > 0 && steadyWrites_ % steady_.refuseWriteEvery == 0) refuse = true;
            }
            if (fc >= 1 && fc <= 4) {
                ++steadyReads_;
                if (steady_.refuseReadEvery > 0 && steadyReads_ % steady_.refuseReadEvery == 0) {
                    refuse = true;
                    // Refused reads get code 2, refused writes keep code 4.
                    refusalCode = 2;
                }
            }
            corrupt = steady_.corruptEvery > 0 && n % steady_.corruptEvery == 0;
            copy = steady_.copyEvery > 0 && n % steady_.copyEvery == 0;
            copyAfter = steady_.copyAfter;
        }
    }
    // A refused request stores nothing: libmodbus never sees it.
    Bytes reply = refuse ? exceptionReply(t, frame, resyncRead ? 2 : refusalCode) : libmodbusReply(t, frame);
    // Empty for another slave or unit, a frame libmodbus rejected, or a failed pair write;
    // lastReply_ then keeps its old value.
    if (reply.empty()) return;
    // Kept before being overwritten so the Previous fault can send the answer to the earlier
    // request on this transport.
    const Bytes previous = lastReply_[slot];
    lastReply_[slot] = reply;
    // A held reply waits for the next request on the same transport; a late one is queued from the
    // arrival time and sent by run or sleepUntil.
    if (faulty && f.fault == Fault::Hold) {
        held_[slot] = Held{reply, clientId, f.delay};
        return;
    }
    if (faulty && f.fault == Fault::Late) {
        late_.push_back(LateReply{arrived + f.delay, reply, rtu, clientId});
        return;
    }

    // The common delay, the RTU answer delay and a Delay fault's delay add up, all counted from
    // arrival.
    std::chrono::microseconds delay;
    {
        std::lock_guard lk(mutex_);
        delay = replyDelay_;
    }
    if (rtu) delay += options_.rtuAnswerDelay;
    if (faulty && f.fault == Fault::Delay) delay += f.delay;
    // Late replies fall due while this one waits: they may land ahead of it.
    if (delay.count() > 0) sleepUntil(arrived + delay);

    // RTU bytes are paced from the end of the delay; a failed TCP write marks the client for
    // closing.
    auto send = [&](const std::uint8_t* p, std::size_t n) {
        if (rtu)
            sendRtu(Bytes(p, p + n), arrived + delay);
        else if (!writeAll(fd, p, n, true))
            closeClient = true;
    };
    const std::size_t fcAt = rtu ? 1 : 7;
    if (faulty) {
        switch (f.fault) {
        case Fault::Drop:
            return;
        case Fault::Delay:
            break;
        case Fault::BadCrc:
            // Flips the last byte: the CRC's high byte on RTU, the last data byte on TCP.
            reply.back() ^= 0xFF;
            break;
        case Fault::WrongFunction:
            // Toggles the lowest bit of the function code; RTU gets a fresh CRC so only the code
            // is wrong.
            reply[fcAt] ^= 0x01;
            if (rtu) setCrc(reply);
            break;
        case Fault::WrongTransaction:
            if (!rtu) reply[0] ^= 0x80;  // never the request's own, nor a near one
            break;
        case Fault::WrongProtocol:
            if (!rtu) reply[3] = 1;
            break;
        case Fault::WrongUnit:
            // A unit of 255 wraps to 0.
            if (!rtu) reply[6] = static_cast<std::uint8_t>(reply[6] + 1);
            break;
        case Fault::Exception:
            reply = exceptionReply(t, frame, 2);
            break;
        case Fault::Short:
            // Drops the last two bytes, the whole CRC on RTU; a reply of two bytes or fewer
            // becomes one byte.
            reply.resize(reply.size() > 2 ? reply.size() - 2 : 1);
            break;
        case Fault::Cut:
            // Half the reply, then on TCP the connection closes; the RTU line just goes quiet.
            send(reply.data(), reply.size() / 2);
            if (!rtu) closeClient = true;
            return;
        case Fault::Twice:
            // Sent once here and again at the end after the wait; steady corruption applies only
            // to the second copy.
            send(reply.data(), reply.size());
            if (f.delay.count() > 0) std::this_thread::sleep_for(f.delay);
            break;
        case Fault::Split: {
            // Four bytes, a pause of the fault's delay or 30 ms, then the rest.
            const std::size_t head = std::min<std::size_t>(4, reply.size());
            send(reply.data(), head);
            std::this_thread::sleep_for(f.delay.count() > 0 ? f.delay : std::chrono::milliseconds(30));
            send(reply.data() + head, reply.size() - head);
            return;
        }
        case Fault::Close:
            if (!rtu) closeClient = true;
            return;
        case Fault::Previous:
            // With no earlier reply on this transport nothing is sent.
            if (previous.empty()) return;
            reply = previous;
            break;
        case Fault::Hold:
        case Fault::Late:
            break;
        }
    }
    // On RTU the byte before the CRC is flipped so the CRC no longer matches; on TCP the function
    // code's low bit toggles.
    if (corrupt) {
        if (rtu)
            reply[reply.size() - 3] ^= 0xFF;
        else
            reply[7] ^= 0x01;
    }
    send(reply.data(), reply.size());
    // A copy of the same reply arrives again after copyAfter, from now rather than arrival.
    if (copy) late_.push_back(LateReply{Clock::now() + copyAfter, reply, rtu, clientId});
}

// Sets the function code's high bit and adds the code: 5 bytes with CRC on RTU, or an MBAP header
// with length 3 on TCP. Empty for another slave or unit.
Bytes TestController::exceptionReply(Transport t, const Bytes& frame, std::uint8_t code) const {
    if (t == Transport::Rtu) {
        if (frame[0] != options_.rtuSlave) return {};
        Bytes reply{frame[0], static_cast<std::uint8_t>(frame[1] | 0x80), code, 0, 0};
        setCrc(reply);
        return reply;
    }
    if (frame[6] != options_.tcpUnit || frame[2] != 0 || frame[3] != 0) return {};
    return {frame[0], frame[1], 0, 0, 0, 3, frame[6], static_cast<std::uint8_t>(frame[7] | 0x80), code};
}

// Function 0 lets the fault apply to the next request of any function.
void TestController::pushFault(Fault fault, std::chrono::milliseconds delay) {
    std::lock_guard lk(mutex_);
    faults_.push_back({fault, delay, 0});
}

void TestController::pushFaultOn(int function, Fault fault, std::chrono::milliseconds delay) {
    std::lock_guard lk(mutex_);
    faults_.push_back({fault, delay, function});
}

// A count of zero or less queues nothing.
void TestController::pushFaults(Fault fault, int count, std::chrono::milliseconds delay) {
    for (int i = 0; i < count; ++i) pushFault(fault, delay);
}

void TestController::clearFaults() {
    std::lock_guard lk(mutex_);
    faults_.clear();
}

void TestController::setSilent(bool silent) {
    std::lock_guard lk(mutex_);
    silent_ = silent;
}

void TestController::setSteadyFaults(const SteadyFaults& faults) {
    std::lock_guard lk(mutex_);
    steady_ = faults;
    // Counters restart, so every-N counts begin with the next request.
    steadyReplies_ = steadyWrites_ = steadyReads_ = 0;
}

void TestController::setReplyDelay(std::chrono::milliseconds delay) {
    std::lock_guard lk(mutex_);
    replyDelay_ = delay;
}

std::vector<Bytes> TestController::requests() const {
    std::lock_guard lk(mutex_);
    return requests_;
}

std::size_t TestController::requestCount() const {
    std::lock_guard lk(mutex_);
    return requests_.size();
}

// Polls every millisecond; the last check still runs with a zero timeout, reporting the current
// count.
bool TestController::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
        if (requestCount() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return requestCount() >= n;
}

void TestController::clearRequests() {
    std::lock_guard lk(mutex_);
    requests_.clear();
}

// Does nothing when stopped; otherwise waits up to 2 s for run to close every client and returns
// anyway after that.
void TestController::dropTcpClients() {
    if (!running_) return;
    const int want = ++dropRequested_;
    const char c = 'd';
    (void)!::write(wakeW_, &c, 1);
    const auto end = Clock::now() + std::chrono::seconds(2);
    while (dropDone_.load() < want && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

namespace {
// The range [addr, addr + n) must lie within the image: addr 0xFFFF with two values throws.
void checkRange(int addr, std::size_t n) {
    if (addr < 0 || addr + static_cast<long>(n) > kImageSize)
        throw std::out_of_range("test controller: address outside the register image");
}
} // namespace

void TestController::setHoldingRegisters(int addr, const std::vector<std::uint16_t>& values) {
    checkRange(addr, values.size());
    std::lock_guard lk(imageMutex_);
    // Under the same lock as modbus_reply, so a running request never sees half the values.
    std::copy(values.begin(), values.end(), mapping_->tab_registers + addr);
}

std::vector<std::uint16_t> TestController::holdingRegisters(int addr, int n) const {
    checkRange(addr, static_cast<std::size_t>(n));
    std::lock_guard lk(imageMutex_);
    return {mapping_->tab_registers + addr, mapping_->tab_registers + addr + n};
}

void TestController::setInputRegisters(int addr, const std::vector<std::uint16_t>& values) {
    checkRange(addr, values.size());
    std::lock_guard lk(imageMutex_);
    std::copy(values.begin(), values.end(), mapping_->tab_input_registers + addr);
}

std::vector<std::uint16_t> TestController::inputRegisters(int addr, int n) const {
    checkRange(addr, static_cast<std::size_t>(n));
    std::lock_guard lk(imageMutex_);
    return {mapping_->tab_input_registers + addr, mapping_->tab_input_registers + addr + n};
}

void TestController::setCoils(int addr, const std::vector<std::uint8_t>& bits) {
    checkRange(addr, bits.size());
    std::lock_guard lk(imageMutex_);
    // Any nonzero value is stored as 1.
    for (std::size_t i = 0; i < bits.size(); ++i) mapping_->tab_bits[addr + i] = bits[i] ? 1 : 0;
}

std::vector<std::uint8_t> TestController::coils(int addr, int n) const {
    checkRange(addr, static_cast<std::size_t>(n));
    std::lock_guard lk(imageMutex_);
    return {mapping_->tab_bits + addr, mapping_->tab_bits + addr + n};
}

void TestController::setDiscreteInputs(int addr, const std::vector<std::uint8_t>& bits) {
    checkRange(addr, bits.size());
    std::lock_guard lk(imageMutex_);
    for (std::size_t i = 0; i < bits.size(); ++i) mapping_->tab_input_bits[addr + i] = bits[i] ? 1 : 0;
}

std::vector<std::uint8_t> TestController::discreteInputs(int addr, int n) const {
    checkRange(addr, static_cast<std::size_t>(n));
    std::lock_guard lk(imageMutex_);
    return {mapping_->tab_input_bits + addr, mapping_->tab_input_bits + addr + n};
}

} // namespace testsupport
