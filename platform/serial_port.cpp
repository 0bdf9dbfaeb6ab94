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

// The framing as the port is set from the settings (the character time follows the same reading).
int dataBitsOf(const SerialSettings& s) { return s.dataBits >= 5 && s.dataBits <= 7 ? s.dataBits : 8; }
bool hasParity(const SerialSettings& s) { return s.parity == 'E' || s.parity == 'O'; }
int stopBitsOf(const SerialSettings& s) { return s.stopBits == 2 ? 2 : 1; }

class SystemOutputQueue final : public SerialOutputQueue {
public:
    void written(std::size_t, Clock::time_point) override {}
    int count(int fd) override {
        int queued = 0;
        return ::ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : -1;
    }
};

// Sleeps until `until` unless `stop` is raised first (Interrupted). Finer than a millisecond: at
// 9600 baud a character takes about one.
void sleepOrInterrupt(Clock::time_point until, const Interrupter& stop) {
    for (;;) {
        const auto left = std::max(until - Clock::now(), Clock::duration::zero());
        const auto sec = std::chrono::duration_cast<std::chrono::seconds>(left);
        const timespec ts{static_cast<time_t>(sec.count()),
                          static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - sec).count())};
        pollfd p{stop.fd(), POLLIN, 0};
        const int r = ::ppoll(&p, 1, &ts, nullptr);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw IoError(errnoText("poll", errno));
        if (r > 0) throw Interrupted();
        return;
    }
}

} // namespace

std::chrono::nanoseconds characterTime(const SerialSettings& settings) {
    const long long bits = 1 + dataBitsOf(settings) + (hasParity(settings) ? 1 : 0) + stopBitsOf(settings);
    return std::chrono::nanoseconds(bits * 1'000'000'000LL / std::max(settings.baudRate, 1));
}

SerialPort::SerialPort(const std::string& device, const SerialSettings& settings,
                       std::unique_ptr<SerialOutputQueue> output)
    : device_(device), settings_(settings),
      output_(output ? std::move(output) : std::make_unique<SystemOutputQueue>()) {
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
    switch (dataBitsOf(settings)) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    default: tio.c_cflag |= CS8; break;
    }
    if (hasParity(settings)) tio.c_cflag |= settings.parity == 'O' ? PARENB | PARODD : PARENB;
    if (stopBitsOf(settings) == 2) tio.c_cflag |= CSTOPB;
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
        // Before the call: a pause after it would make a line's model send later than the bytes
        // reached the far end.
        const auto startedAt = Clock::now();
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            output_->written(static_cast<std::size_t>(n), startedAt);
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
    const auto charTime = characterTime(settings_);
    for (;;) {
        // The time is read before the count: a pause between the two shortens the wait, never
        // lengthens it.
        const auto now = Clock::now();
        const int queued = output_->count(fd_);
        if (queued < 0) throw SerialError(errnoText("could not drain output of " + device_, errno));
        // The last character is on its way and cannot be called back; a Modbus answer waits three
        // and a half characters after it. Waiting for it to leave as well would only risk
        // discarding the start of a prompt answer should this thread wake late.
        if (queued <= 1) return;
        if (now >= deadline) throw SerialError("Write timeout on " + device_ + ": output not sent");
        // Until all but the last can have left, not longer: a sleep sized on the whole count would
        // end after the wire time. The count read then tells whether the line moved (a stalled
        // adapter keeps it up until the time-out).
        const auto until = std::min(now + charTime * (queued - 1), deadline);
        output_->sleeping(until);
        sleepOrInterrupt(until, interrupter_);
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
