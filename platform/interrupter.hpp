// Wakes a thread blocked on a port or a socket: every wait of SerialPort and TcpSocket also watches
// the interrupter's descriptor, so another thread can end it at once.
#pragma once

#include <stdexcept>

namespace platform {

// Thrown by a wait that an Interrupter ended. Not an IoError: the port or socket itself is fine.
struct Interrupted : std::runtime_error {
    Interrupted() : std::runtime_error("interrupted") {}
};

class Interrupter {
public:
    Interrupter();  // throws IoError when the system has no descriptor left
    ~Interrupter();
    Interrupter(const Interrupter&) = delete;
    Interrupter& operator=(const Interrupter&) = delete;

    // Any thread. Stays raised until cleared: a wait that starts later ends at once too.
    void raise() noexcept;
    void clear() noexcept;
    bool raised() const noexcept;
    // Readable while raised; poll it beside the port or socket.
    int fd() const noexcept { return fd_; }

private:
    int fd_ = -1;
};

// Waits up to `timeoutMs` (0: just looks) for `events` on `fd` and returns its revents, 0 on
// time-out. Throws Interrupted when `stop` is raised first, IoError when poll fails.
short pollOrInterrupt(int fd, short events, int timeoutMs, const Interrupter& stop);

} // namespace platform
