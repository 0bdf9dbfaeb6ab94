// Serial ports: listing with the USB manufacturer string (libserialport) and I/O through termios
// (libserialport refuses pseudo-terminals, which the tests use in place of an adapter).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/interrupter.hpp"
#include "platform/io_error.hpp"

namespace platform {

struct SerialPortInfo {
    std::string device;                       // e.g. /dev/ttyUSB0
    std::optional<std::string> manufacturer;  // USB manufacturer string; none for non-USB ports
};

// The present serial ports in the order the system lists them.
std::vector<SerialPortInfo> listSerialPorts();

using SerialPortLister = std::function<std::vector<SerialPortInfo>()>;

struct SerialSettings {
    int baudRate = 9600;
    int dataBits = 8;
    char parity = 'N';  // 'N', 'E' or 'O'
    int stopBits = 1;
    bool rtscts = false;
    std::chrono::milliseconds readTimeout{2000};
    // Bounds a write on a port that takes no output (a stalled adapter), so no caller hangs.
    std::chrono::milliseconds writeTimeout{2000};
};

// How long one character takes on the line: a start bit, the data bits, the parity bit if any,
// the stop bits.
std::chrono::nanoseconds characterTime(const SerialSettings& settings);

// The output queue under a port: how many written bytes the system still holds for the line.
// The system's count by default. A pseudo-terminal, the tests' stand-in for an adapter, sends at
// once and always counts 0: a test that needs the time a request spends on the wire puts a model
// of a real line in its place.
class SerialOutputQueue {
public:
    virtual ~SerialOutputQueue() = default;
    // `n` bytes were taken by a write to the system that started at `startedAt`.
    virtual void written(std::size_t n, std::chrono::steady_clock::time_point startedAt) = 0;
    // The bytes written and not yet sent; -1 with errno set when the system cannot tell.
    virtual int count(int fd) = 0;
    // The port sleeps until `until` before it reads the count again.
    virtual void sleeping(std::chrono::steady_clock::time_point until) { (void)until; }
};

class SerialPort {
public:
    using Deadline = std::chrono::steady_clock::time_point;

    // Opens and configures the port for this process alone: an advisory lock against programs
    // that lock, and the terminal's exclusive mode against plain opens by others (the system
    // administrator can still open it). A port already in exclusive mode is refused as in use,
    // whoever opens it, and keeps its mode and settings. Throws SerialError.
    // `output`: the queue's count in place of the system's (tests).
    SerialPort(const std::string& device, const SerialSettings& settings,
               std::unique_ptr<SerialOutputQueue> output = nullptr);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    const std::string& device() const { return device_; }
    bool isOpen() const { return fd_ >= 0; }
    // Gives the port back: the exclusive mode this object set off, lock released, descriptor
    // closed. The destructor does the same.
    void close();

    // Any thread: ends the wait of a write, flush or read in progress (and of any later one) with
    // Interrupted, until clearInterrupt().
    void interrupt() noexcept { interrupter_.raise(); }
    void clearInterrupt() noexcept { interrupter_.clear(); }

    void resetOutputBuffer();
    // Bounded by the write time-out.
    void write(std::span<const std::uint8_t> bytes);
    // Returns when the written bytes have left the port, but for the last character, which may
    // still be on its way (nothing can answer before it is out). Never later than the written
    // bytes' time on the wire: what follows (the link discards stale input) must not throw away an
    // answer that came promptly. SerialError when the output does not leave within the write
    // time-out (an adapter that takes no output).
    void flush();
    void resetInputBuffer();
    // Up to `n` bytes: returns when `n` have arrived or the read time-out has passed, with what
    // arrived (possibly nothing).
    std::vector<std::uint8_t> read(std::size_t n);
    // Up to `max` bytes, as soon as any have arrived; 0 when `deadline` passes first.
    std::size_t readSome(std::uint8_t* buf, std::size_t max, Deadline deadline);

private:
    void requireOpen(const char* op) const;
    // The one way the descriptor goes (failed open, close, destructor); the errno of a failed
    // close, else 0.
    int release() noexcept;
    std::string device_;
    SerialSettings settings_;
    int fd_ = -1;
    bool ownsExclusive_ = false;   // this object put the terminal in exclusive mode
    Interrupter interrupter_;
    std::unique_ptr<SerialOutputQueue> output_;
};

} // namespace platform
