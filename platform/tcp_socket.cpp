/*
 * Implements TcpSocket over a non-blocking IPv4 socket. connect, sendAll and recvSome turn
 * EINPROGRESS or EAGAIN into a poll through waitFor. That wait also watches the interrupter and is
 * bounded by a deadline taken from timeout_ when the call starts. recvUpTo builds on recvSome with
 * one deadline for the whole read, while discardPending drains with MSG_DONTWAIT and never waits.
 * Failures surface as SocketError, with its timed-out flag set where the deadline passed first.
 */
#include "platform/tcp_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Rounds the time left up to whole milliseconds, so 0.3 ms left polls for 1 ms rather than making
// a 0 ms poll that returns at once. A passed deadline gives 0, which poll treats as a check
// without waiting.
int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Only spaces and tabs are stripped; a newline or other whitespace stays in the text, and
// inet_pton then refuses it.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

// A 0 result before the deadline polls again with the time that is left. A 0 result at or after it
// is the time-out. Any nonzero result returns true, and the caller's next system call finds out
// what is ready.
bool TcpSocket::waitFor(short events, Clock::time_point deadline) {
    for (;;) {
        if (pollOrInterrupt(fd_, events, msLeft(deadline), interrupter_) != 0) return true;
        if (Clock::now() >= deadline) return false;
    }
}

TcpSocket::TcpSocket() {
    // Non-blocking underneath; every operation waits with poll up to the time-out.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // SOCK_CLOEXEC keeps the descriptor out of programs started by exec; SOCK_NONBLOCK is what
    // lets every call below wait through poll instead of blocking.
    if (fd_ < 0) throw SocketError(errnoText("socket", errno));
}

TcpSocket::~TcpSocket() {
    if (fd_ >= 0) ::close(fd_);
}

// A second call finds fd_ at -1 and does nothing; clearing connected_ makes isConnected false even
// though the object lives on.
void TcpSocket::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    connected_ = false;
}

void TcpSocket::connect(std::string_view address, int port) {
    if (fd_ < 0) throw SocketError("connect: socket is closed");
    // Copied into a std::string because inet_pton needs a NUL-terminated text.
    const std::string text(trimBlanks(address));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    if (::inet_pton(AF_INET, text.c_str(), &sa.sin_addr) != 1)
        throw SocketError("connect: \"" + text + "\" is not an IPv4 address");
    // Checked before the cast, so 70000 is refused instead of wrapping into another port; htons
    // then puts the number in network byte order.
    if (port < 1 || port > 65535) throw SocketError("connect: port " + std::to_string(port) + " out of range");
    sa.sin_port = htons(static_cast<std::uint16_t>(port));

    // Taken before ::connect so the whole attempt, not just the wait, counts against timeout_.
    const auto deadline = Clock::now() + timeout_;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        // A non-blocking connect normally reports EINPROGRESS, and EINTR also leaves the attempt
        // running; both wait for the socket to turn writable, and any other errno fails at once.
        if (errno != EINPROGRESS && errno != EINTR) throw SocketError(errnoText("connect", errno));
        if (!waitFor(POLLOUT, deadline)) throw SocketError("connect: timed out", true);
        int err = 0;
        socklen_t len = sizeof err;
        // Writability only says the attempt ended; SO_ERROR tells how, for example ECONNREFUSED
        // for a refusal. A failed getsockopt reports its own errno instead.
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) throw SocketError(errnoText("connect", err));
    }
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    connected_ = true;
}

// One deadline covers the whole buffer: partial sends advance `done`, and every wait for room
// shares the time that is left. A slow peer thus fails after timeout_ in total, not per chunk.
void TcpSocket::sendAll(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0) throw SocketError("send: socket is closed");
    const auto deadline = Clock::now() + timeout_;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the process.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw SocketError(errnoText("send", errno));
        if (!waitFor(POLLOUT, deadline)) throw SocketError("send: timed out", true);
    }
}

// Waits first and then reads. EAGAIN after a readiness report, or EINTR, goes back to waiting with
// the same deadline, and a recv of 0 is passed up as the peer's close.
std::size_t TcpSocket::recvSome(std::uint8_t* buf, std::size_t max, Deadline deadline) {
    if (fd_ < 0) throw SocketError("recv: socket is closed");
    for (;;) {
        if (!waitFor(POLLIN, deadline)) throw SocketError("recv: timed out", true);
        const ssize_t got = ::recv(fd_, buf, max, 0);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        throw SocketError(errnoText("recv", errno));
    }
}

// A time-out after some bytes ends the read with them instead of throwing. With n = 10, if 4 bytes
// arrive and then nothing until the deadline, 4 bytes come back. Only a time-out with nothing yet,
// or any other error, propagates.
std::vector<std::uint8_t> TcpSocket::recvUpTo(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::size_t have = 0;
    const auto deadline = Clock::now() + timeout_;
    while (have < n) {
        std::size_t got = 0;
        try {
            got = recvSome(out.data() + have, n - have, deadline);
        } catch (const SocketError& e) {
            if (!e.timedOut || have == 0) throw;
            break;
        }
        if (got == 0) break;  // the peer closed the connection
        have += got;
    }
    // Shrinks the buffer of n zero bytes to the count actually received.
    out.resize(have);
    return out;
}

// Never waits: a closed socket drops nothing and returns 0.
std::size_t TcpSocket::discardPending() {
    if (fd_ < 0) return 0;
    std::size_t dropped = 0;
    for (;;) {
        std::uint8_t buf[1024];
        const ssize_t got = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (got > 0) {
            dropped += static_cast<std::size_t>(got);
            continue;
        }
        // With MSG_DONTWAIT, a 0 can only be the peer's end of stream, not an empty queue.
        if (got == 0) throw SocketError("connection closed by peer");
        if (got < 0 && errno == EINTR) continue;
        // EAGAIN ends the drain normally; other errors are left for the next send to report.
        return dropped;  // nothing more now, or an error the next send reports
    }
}

} // namespace platform
