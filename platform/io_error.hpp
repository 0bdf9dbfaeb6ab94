// Failures of the operating system's ports and sockets, with the system's message text.
#pragma once

#include <stdexcept>
#include <string>

namespace platform {

struct IoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An error of a serial port (open, close, read, write); its text is what the operator is shown.
struct SerialError : IoError {
    using IoError::IoError;
};

// An error of a TCP socket. `timedOut` tells a time-out from other failures.
struct SocketError : IoError {
    SocketError(const std::string& what, bool timedOut = false) : IoError(what), timedOut(timedOut) {}
    bool timedOut;
};

// "<what>: <strerror(err)>"
std::string errnoText(const std::string& what, int err);

} // namespace platform
