#include "platform/serial_port.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <libserialport.h>

namespace platform {

std::string errnoText(const std::string& what, int err) {
    return what + ": " + std::strerror(err);
}

std::vector<SerialPortInfo> listSerialPorts() {
    std::vector<SerialPortInfo> out;
    struct sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return out;
    for (int i = 0; ports && ports[i]; ++i) {
        SerialPortInfo info;
        if (const char* name = sp_get_port_name(ports[i])) info.device = name;
        if (sp_get_port_transport(ports[i]) == SP_TRANSPORT_USB) {
            if (const char* m = sp_get_port_usb_manufacturer(ports[i])) info.manufacturer = m;
        }
        if (!info.device.empty()) out.push_back(std::move(info));
    }
    sp_free_port_list(ports);
    return out;
}

namespace {

using Clock = std::chrono::steady_clock;

speed_t speedOf(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

int msLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

} // namespace

SerialPort::SerialPort(const std::string& device, const SerialSettings& settings)
    : device_(device), settings_(settings) {
    const std::string who = "could not open port " + device;
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) throw SerialError(errnoText(who, errno));
    auto fail = [&](const std::string& what, int err) {
        release();
        throw SerialError(errnoText(who + ": " + what, err));
    };
    // A terminal another program holds in exclusive mode is in use, even when the kernel let this
    // process past that mode (the administrator may open it): asked before anything of the port
    // is touched, and the mode is left as its holder set it. A system that cannot answer (not a
    // terminal) is refused below.
    int exclusive = 0;
    if (::ioctl(fd_, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) fail("port is in use", EBUSY);
    // A port that another program holds is refused, as the adapter's own driver does elsewhere.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) fail("port is in use", errno);
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) fail("not a serial port", errno);
    // The lock binds only programs that take it too; exclusive mode refuses every later open.
    if (::ioctl(fd_, TIOCEXCL) != 0) fail("could not take the port exclusively", errno);
    ownsExclusive_ = true;

    ::cfmakeraw(&tio);
    const speed_t sp = speedOf(settings.baudRate);
    if (sp == 0) fail("unsupported baud rate " + std::to_string(settings.baudRate), EINVAL);
    ::cfsetispeed(&tio, sp);
    ::cfsetospeed(&tio, sp);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    switch (settings.dataBits) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    if (settings.parity == 'E') tio.c_cflag |= PARENB;
    if (settings.parity == 'O') tio.c_cflag |= PARENB | PARODD;
    if (settings.stopBits == 2) tio.c_cflag |= CSTOPB;
    if (settings.rtscts) tio.c_cflag |= CRTSCTS;
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) fail("could not configure port", errno);
}

SerialPort::~SerialPort() { release(); }

int SerialPort::release() noexcept {
    if (fd_ < 0) return 0;
    const int fd = fd_;
    fd_ = -1;
    // Exclusive mode belongs to the terminal, not to this descriptor: it would outlive the close
    // while anyone else keeps the terminal open. It is given back only when this object set it.
    if (ownsExclusive_) ::ioctl(fd, TIOCNXCL);
    ownsExclusive_ = false;
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

void SerialPort::close() {
    if (const int err = release()) throw SerialError(errnoText("could not close port " + device_, err));
}

void SerialPort::requireOpen(const char* op) const {
    if (fd_ < 0) throw SerialError(std::string("Attempting to use a port that is not open (") + op + ")");
}

void SerialPort::resetOutputBuffer() {
    requireOpen("reset output");
    if (::tcflush(fd_, TCOFLUSH) != 0) throw SerialError(errnoText("could not discard output of " + device_, errno));
}

void SerialPort::resetInputBuffer() {
    requireOpen("reset input");
    if (::tcflush(fd_, TCIFLUSH) != 0) throw SerialError(errnoText("could not discard input of " + device_, errno));
}

void SerialPort::write(std::span<const std::uint8_t> bytes) {
    requireOpen("write");
    const auto deadline = Clock::now() + settings_.writeTimeout;
    std::size_t done = 0;
    while (done < bytes.size()) {
        if (interrupter_.raised()) throw Interrupted();
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) throw SerialError(errnoText("write failed on " + device_, errno));
        const int left = msLeft(deadline);
        if (left == 0) throw SerialError("Write timeout on " + device_);
        const short ev = pollOrInterrupt(fd_, POLLOUT, left, interrupter_);
        if ((ev & (POLLERR | POLLHUP | POLLNVAL)) && !(ev & POLLOUT))
            throw SerialError("write failed on " + device_ + ": device disconnected");
    }
}

void SerialPort::flush() {
    requireOpen("flush");
    // tcdrain has no time-out: watch the output queue instead, so a stalled adapter cannot hold
    // the caller (and the link) for ever.
    const auto deadline = Clock::now() + settings_.writeTimeout;
    const auto charTime = std::chrono::microseconds(11'000'000 / std::max(settings_.baudRate, 1));
    for (;;) {
        int queued = 0;
        if (::ioctl(fd_, TIOCOUTQ, &queued) != 0) throw SerialError(errnoText("could not drain output of " + device_, errno));
        if (queued <= 0) return;
        const int left = msLeft(deadline);
        if (left == 0) throw SerialError("Write timeout on " + device_ + ": output not sent");
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(charTime * queued);
        const int ms = std::clamp(static_cast<int>(wait.count()), 1, left);
        if (pollOrInterrupt(interrupter_.fd(), POLLIN, ms, interrupter_) != 0) throw Interrupted();
    }
}

std::size_t SerialPort::readSome(std::uint8_t* buf, std::size_t max, Deadline deadline) {
    requireOpen("read");
    for (;;) {
        const short ev = pollOrInterrupt(fd_, POLLIN, msLeft(deadline), interrupter_);
        if (ev == 0) {
            if (Clock::now() >= deadline) return 0;
            continue;
        }
        const ssize_t got = ::read(fd_, buf, max);
        if (got > 0) return static_cast<std::size_t>(got);
        if (got == 0)
            throw SerialError("device reports readiness to read but returned no data "
                              "(device disconnected or multiple access on port?)");
        if (errno != EAGAIN && errno != EINTR) throw SerialError(errnoText("read failed on " + device_, errno));
        if (ev & (POLLERR | POLLHUP | POLLNVAL)) throw SerialError("read failed on " + device_ + ": device disconnected");
    }
}

std::vector<std::uint8_t> SerialPort::read(std::size_t n) {
    requireOpen("read");
    std::vector<std::uint8_t> out(n);
    std::size_t have = 0;
    const auto deadline = Clock::now() + settings_.readTimeout;
    while (have < n) {
        const std::size_t got = readSome(out.data() + have, n - have, deadline);
        if (got == 0) break;  // read time-out: what arrived so far
        have += got;
    }
    out.resize(have);
    return out;
}

} // namespace platform
