// The byte pipe under the link: one small interface, one implementation per side (the serial port
// through termios, the TCP socket) and a scripted one for tests. The link picks the implementation
// when the side is opened and never branches on the side again; framing (how a reply is found and
// judged) stays in the link.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/serial_port.hpp"
#include "platform/tcp_socket.hpp"

using interface_Deadline = std::chrono::steady_clock::time_point;

// An error of the port or the socket (its text is what the operator sees), also a peer that
// closed the connection and a time-out of a send.
struct interface_LinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A wait that interface_Transport::interrupt() ended.
struct interface_Interrupted : std::runtime_error {
    interface_Interrupted() : std::runtime_error("exchange interrupted") {}
};

class interface_Transport {
public:
    virtual ~interface_Transport() = default;

    // Sends every byte and returns once they have left (a serial port: drained to the line),
    // bounded by the write time-out. Throws interface_LinkError when the port or the socket fails,
    // the peer has closed the connection or the time-out passes.
    virtual void send(std::span<const std::uint8_t> bytes) = 0;
    // Waits until at least one byte has arrived or `deadline` passes; returns up to `max` bytes,
    // 0 at the deadline. Throws interface_LinkError when the port or the socket fails or the peer
    // has closed the connection.
    virtual std::size_t receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) = 0;
    // Drops input that arrived and was never read. Throws
    // interface_LinkError when the peer has closed the connection: nothing sent now is answered.
    virtual void discard() = 0;
    // Any thread: the send or receive in progress, and any later one, throws
    // interface_Interrupted until clearInterrupt().
    virtual void interrupt() noexcept = 0;
    virtual void clearInterrupt() noexcept = 0;
    // Throws interface_LinkError when the port fails to close; the transport is closed anyway.
    virtual void close() = 0;
};

// Opens the transport of each side; the link holds one and calls it when a scan opens a side.
struct interface_TransportFactory {
    // Throws platform::SerialError with the text the operator is shown.
    std::function<std::unique_ptr<interface_Transport>(const std::string& device, const platform::SerialSettings&)>
        openSerial;
    // `address` as typed (blanks around it ignored), never looked up by name. Throws
    // platform::SocketError when it is no address, refused or unanswered within `timeout`, and
    // interface_Interrupted when `stop` is requested first.
    std::function<std::unique_ptr<interface_Transport>(const std::string& address, int port,
                                                       std::chrono::milliseconds timeout, std::stop_token stop)>
        connectTcp;

    // The serial port (termios) and the TCP socket of the platform.
    static interface_TransportFactory system();
};

// The serial port's transport, as the system's factory opens it. `output` (tests) stands in for the
// port's output queue, which a pseudo-terminal does not have. Throws platform::SerialError.
std::unique_ptr<interface_Transport> interface_openSerialTransport(
    const std::string& device, const platform::SerialSettings& settings,
    std::unique_ptr<platform::SerialOutputQueue> output = nullptr);

// A transport for tests: bytes sent are recorded, bytes fed in are received; `onSend`, when set,
// answers each send (from the sending thread), and what it feeds arrives after the request has
// left, as on a line (a discard right after the send keeps it). Real time, any thread.
class interface_ScriptedTransport : public interface_Transport {
public:
    void send(std::span<const std::uint8_t> bytes) override;
    std::size_t receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) override;
    void discard() override;
    void interrupt() noexcept override;
    void clearInterrupt() noexcept override;
    void close() override;

    // Bytes the next receive returns.
    void feed(std::span<const std::uint8_t> bytes);
    // The far end hangs up: the next send, discard or receive (once the fed bytes are read) fails.
    void hangUp();
    std::vector<std::vector<std::uint8_t>> sent() const;
    bool closed() const;

    std::function<void(const std::vector<std::uint8_t>& frame, interface_ScriptedTransport& self)> onSend;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::uint8_t> in_, answer_;
    std::vector<std::vector<std::uint8_t>> sent_;
    bool interrupted_ = false, hungUp_ = false, closed_ = false, answering_ = false;
};
