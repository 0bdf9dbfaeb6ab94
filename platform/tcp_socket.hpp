// One blocking IPv4 stream socket with a time-out, connected to a numeric address only: an address
// text is never looked up by name.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/interrupter.hpp"
#include "platform/io_error.hpp"

namespace platform {

class TcpSocket {
public:
    // Creates the socket; throws SocketError.
    TcpSocket();
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Bounds connect, each send and each receive.
    void setTimeout(std::chrono::milliseconds t) { timeout_ = t; }
    std::chrono::milliseconds timeout() const { return timeout_; }

    // `address` is a dotted IPv4 address (blanks around it are ignored); throws SocketError for
    // a text that is no such address, a refusal or no answer within the time-out.
    void connect(std::string_view address, int port);

    void sendAll(std::span<const std::uint8_t> bytes);

    using Deadline = std::chrono::steady_clock::time_point;

    // Receives at most `max` bytes, waiting until something arrives or `deadline` passes. Returns
    // the count, 0 when the peer has closed the connection; throws SocketError (timedOut) when
    // nothing arrived in time. Every wait here ends early with Interrupted after interrupt().
    std::size_t recvSome(std::uint8_t* buf, std::size_t max, Deadline deadline);

    // Receives until `n` bytes have arrived, the peer has closed the connection or the time-out
    // has passed, and returns what arrived. A time-out with nothing received throws SocketError
    // (timedOut); a closed connection returns what arrived, possibly nothing.
    std::vector<std::uint8_t> recvUpTo(std::size_t n);

    // Drops whatever has already arrived and was never read; returns the number of bytes dropped.
    // Throws SocketError when the peer has closed the connection: nothing sent now can be answered.
    std::size_t discardPending();

    void close();
    bool isClosed() const { return fd_ < 0; }
    bool isConnected() const { return connected_ && fd_ >= 0; }

    // Any thread: ends the wait of a connect, send or receive in progress (and of any later one)
    // with Interrupted, until clearInterrupt().
    void interrupt() noexcept { interrupter_.raise(); }
    void clearInterrupt() noexcept { interrupter_.clear(); }

private:
    // False when the deadline passed first.
    bool waitFor(short events, Deadline deadline);
    Interrupter interrupter_;
    int fd_ = -1;
    bool connected_ = false;
    std::chrono::milliseconds timeout_{3000};
};

} // namespace platform
