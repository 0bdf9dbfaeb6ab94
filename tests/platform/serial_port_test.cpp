#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using platform::SerialError;
using platform::SerialPort;
using Bytes = std::vector<std::uint8_t>;

// A pseudo-terminal: the port under test opens the slave, the test plays the far end on the master.
class Pty : public ::testing::Test {
protected:
    void SetUp() override {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        char name[128];
        ASSERT_EQ(::ptsname_r(master, name, sizeof name), 0);
        path = name;
        settings.readTimeout = 200ms;
    }
    void TearDown() override {
        if (master >= 0) ::close(master);
    }

    void farEndWrites(const Bytes& b) { ASSERT_EQ(::write(master, b.data(), b.size()), static_cast<ssize_t>(b.size())); }

    Bytes farEndReads(std::size_t n) {
        Bytes out;
        const auto end = Clock::now() + 1s;
        while (out.size() < n && Clock::now() < end) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            std::uint8_t buf[64];
            const ssize_t r = ::read(master, buf, sizeof buf);
            if (r > 0) out.insert(out.end(), buf, buf + r);
        }
        return out;
    }

    int master = -1;
    std::string path;
    platform::SerialSettings settings;
};

TEST_F(Pty, OpensAt9600_8N1WithoutFlowControlAndExchangesBytes) {
    // Opened first: once the port is held, no one else can open it.
    const int probe = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    SerialPort port(path, settings);
    EXPECT_TRUE(port.isOpen());
    EXPECT_EQ(port.device(), path);

    termios tio{};
    ASSERT_EQ(::tcgetattr(probe, &tio), 0);
    ::close(probe);
    EXPECT_EQ(::cfgetospeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(::cfgetispeed(&tio), static_cast<speed_t>(B9600));
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);  // raw: bytes pass untouched

    const Bytes frame{0x37, 0x04, 0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF};
    port.resetOutputBuffer();
    port.write(frame);
    port.flush();
    EXPECT_EQ(farEndReads(frame.size()), frame);

    farEndWrites(frame);
    EXPECT_EQ(port.read(frame.size()), frame);
}

TEST_F(Pty, ReadReturnsWhatArrivedWithinTheTimeOut) {
    SerialPort port(path, settings);
    auto t0 = Clock::now();
    EXPECT_TRUE(port.read(5).empty());
    auto took = Clock::now() - t0;
    EXPECT_GE(took, 180ms);
    EXPECT_LT(took, 1s);

    farEndWrites({1, 2});
    t0 = Clock::now();
    EXPECT_EQ(port.read(5), (Bytes{1, 2}));
    EXPECT_GE(Clock::now() - t0, 180ms);

    // Bytes arriving in pieces within the time-out make one read, which ends as soon as it is full.
    // The port is opened again with a long time-out, so that a loaded machine, which may take a
    // few hundred milliseconds over the pieces, cannot pass for a read that waited it out.
    port.close();
    platform::SerialSettings slow = settings;
    slow.readTimeout = 2s;
    SerialPort again(path, slow);
    std::thread far([&] {
        std::this_thread::sleep_for(30ms);
        farEndWrites({3, 4});
        std::this_thread::sleep_for(30ms);
        farEndWrites({5, 6, 7, 8});
    });
    t0 = Clock::now();
    EXPECT_EQ(again.read(5), (Bytes{3, 4, 5, 6, 7}));
    EXPECT_LT(Clock::now() - t0, 1500ms);
    far.join();
    EXPECT_EQ(again.read(1), (Bytes{8}));   // what came after the full read waits for the next
}

TEST_F(Pty, DiscardingInputDropsStaleBytes) {
    SerialPort port(path, settings);
    farEndWrites({9, 9, 9});
    std::this_thread::sleep_for(20ms);
    port.resetInputBuffer();
    farEndWrites({1});
    EXPECT_EQ(port.read(3), (Bytes{1}));
}

TEST_F(Pty, OpenFailuresCarryTheSystemText) {
    try {
        SerialPort p("/nonexistent/ttyUSB0", settings);
        FAIL() << "opened";
    } catch (const SerialError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/ttyUSB0"), std::string::npos) << e.what();
    }

    char file[] = "/tmp/axion-not-a-port-XXXXXX";
    const int fd = ::mkstemp(file);
    ASSERT_GE(fd, 0);
    EXPECT_THROW(SerialPort(file, settings), SerialError);
    ::close(fd);
    ::unlink(file);

    SerialPort first(path, settings);
    try {
        SerialPort second(path, settings);
        FAIL() << "a port held by another opener was opened again";
    } catch (const SerialError& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    first.close();
    EXPECT_FALSE(first.isOpen());
    first.close();  // closing twice is harmless
    EXPECT_THROW(first.read(1), SerialError);
    EXPECT_THROW(first.write(Bytes{1}), SerialError);
    EXPECT_THROW(first.resetInputBuffer(), SerialError);
    SerialPort again(path, settings);
    EXPECT_TRUE(again.isOpen());
}

// What another, unprivileged program gets from a plain open of `path` (no lock taken): 0 when
// it opened, else the errno. Run in a child without the administrator's capability, which would
// pass the terminal's exclusive mode.
int plainOpenByAnotherProgram(const std::string& path) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        __user_cap_header_struct h{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct d[2]{};
        if (::syscall(SYS_capget, &h, d) == 0) {
            d[0].effective &= ~(1u << CAP_SYS_ADMIN);
            ::syscall(SYS_capset, &h, d);
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Pty, AHeldPortRefusesAPlainOpenUntilItIsClosed) {
    // Another opener keeps the terminal alive across the close, as the test controller does.
    const int keep = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    SerialPort port(path, settings);
    EXPECT_EQ(plainOpenByAnotherProgram(path), EBUSY);
    // A second opener that may pass exclusive mode (the administrator) is refused by the lock, and
    // giving up must leave the holder's exclusive mode alone.
    EXPECT_THROW(SerialPort(path, settings), SerialError);
    EXPECT_EQ(plainOpenByAnotherProgram(path), EBUSY);
    port.close();
    EXPECT_EQ(plainOpenByAnotherProgram(path), 0);
    SerialPort again(path, settings);
    EXPECT_EQ(plainOpenByAnotherProgram(path), EBUSY);
    ::close(keep);
}

// Whether the terminal at `fd` is in exclusive mode, as the kernel answers it.
bool exclusiveMode(int fd) {
    int on = -1;
    EXPECT_EQ(::ioctl(fd, TIOCGEXCL, &on), 0);
    return on != 0;
}

// Another program holds the port in exclusive mode (without the advisory lock) and its own
// settings. This process may pass that mode in the kernel (it runs as the administrator in the
// tests), yet it must find the port in use and leave the holder's mode and settings alone.
TEST_F(Pty, APortAnotherProgramHoldsExclusivelyIsRefusedAndKeepsItsModeAndSettings) {
    const int holder = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(holder, 0);
    termios theirs{};
    ASSERT_EQ(::tcgetattr(holder, &theirs), 0);
    ::cfsetispeed(&theirs, B4800);
    ::cfsetospeed(&theirs, B4800);
    theirs.c_cflag = (theirs.c_cflag & ~CSIZE) | CS7 | PARENB;
    theirs.c_lflag |= ICANON | ECHO;
    ASSERT_EQ(::tcsetattr(holder, TCSANOW, &theirs), 0);
    ASSERT_EQ(::ioctl(holder, TIOCEXCL), 0);
    ASSERT_EQ(::tcgetattr(holder, &theirs), 0);

    try {
        SerialPort port(path, settings);
        FAIL() << "a port in another program's exclusive mode was opened";
    } catch (const SerialError& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(exclusiveMode(holder));
    EXPECT_EQ(plainOpenByAnotherProgram(path), EBUSY);
    termios after{};
    ASSERT_EQ(::tcgetattr(holder, &after), 0);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&theirs));
    EXPECT_EQ(after.c_cflag, theirs.c_cflag);
    EXPECT_EQ(after.c_lflag, theirs.c_lflag);
    EXPECT_EQ(after.c_iflag, theirs.c_iflag);

    // Once the holder gives the mode back, the port opens.
    ASSERT_EQ(::ioctl(holder, TIOCNXCL), 0);
    SerialPort port(path, settings);
    EXPECT_TRUE(exclusiveMode(holder));
    ::close(holder);
}

// The mode a port set is given back on every way it lets the terminal go: close, destruction,
// and an open that fails after the mode was taken (here on the baud rate).
TEST_F(Pty, EveryWayOutGivesBackTheExclusiveModeThePortSet) {
    const int keep = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    {
        SerialPort port(path, settings);
        EXPECT_TRUE(exclusiveMode(keep));
        port.close();
        EXPECT_FALSE(exclusiveMode(keep));
    }
    {
        SerialPort port(path, settings);
        EXPECT_TRUE(exclusiveMode(keep));
    }
    EXPECT_FALSE(exclusiveMode(keep));
    platform::SerialSettings odd = settings;
    odd.baudRate = 12345;
    EXPECT_THROW(SerialPort(path, odd), SerialError);
    EXPECT_FALSE(exclusiveMode(keep));
    EXPECT_EQ(plainOpenByAnotherProgram(path), 0);
    ::close(keep);
}

// A stop request from another thread ends a read that waits for a silent line.
TEST_F(Pty, InterruptEndsAWaitingReadAtOnce) {
    settings.readTimeout = 5s;
    SerialPort port(path, settings);
    std::thread stopper([&] {
        std::this_thread::sleep_for(30ms);
        port.interrupt();
    });
    const auto t0 = Clock::now();
    EXPECT_THROW(port.read(5), platform::Interrupted);
    EXPECT_LT(Clock::now() - t0, 1s);
    stopper.join();
    EXPECT_THROW(port.read(5), platform::Interrupted);  // raised until cleared
    port.clearInterrupt();
    farEndWrites({1, 2});
    EXPECT_EQ(port.read(2), (Bytes{1, 2}));
}

// An output queue that holds what the test says, whatever was written: an adapter that stalls.
class HeldQueue final : public platform::SerialOutputQueue {
public:
    void written(std::size_t, Clock::time_point) override {}
    int count(int) override { return held.load(); }
    std::atomic<int> held{0};
};

// A stalled adapter holds the wait no longer than the write time-out, even with far more queued
// than the time-out could send (4000 characters at 9600 baud are about 4 s on the wire), and a
// stop request ends it at once; the last character alone still queued ends it (nothing can
// answer before it has left).
TEST_F(Pty, AStalledOutputEndsTheWaitAtTheWriteTimeOutOrAtAStopRequest) {
    settings.writeTimeout = 150ms;
    for (const int queued : {40, 4000}) {
        SCOPED_TRACE(std::to_string(queued) + " characters queued");
        auto owned = std::make_unique<HeldQueue>();
        HeldQueue& queue = *owned;
        SerialPort port(path, settings, std::move(owned));
        port.write(Bytes(40, 0x55));
        queue.held = queued;
        const auto t0 = Clock::now();
        try {
            port.flush();
            ADD_FAILURE() << "the wait ended with all still queued";
        } catch (const SerialError& e) {
            EXPECT_NE(std::string(e.what()).find("Write timeout"), std::string::npos) << e.what();
        }
        EXPECT_GE(Clock::now() - t0, 150ms);
        EXPECT_LT(Clock::now() - t0, 1s);
    }

    settings.writeTimeout = 5s;
    auto owned = std::make_unique<HeldQueue>();
    HeldQueue& again = *owned;
    again.held = 40;
    SerialPort second(path, settings, std::move(owned));
    std::thread stopper([&] {
        std::this_thread::sleep_for(30ms);
        second.interrupt();
    });
    const auto t0 = Clock::now();
    EXPECT_THROW(second.flush(), platform::Interrupted);
    EXPECT_LT(Clock::now() - t0, 1s);
    stopper.join();
    second.clearInterrupt();
    again.held = 1;
    second.flush();
}

// The time of a character as the port frames it: a start bit, the data bits, a parity bit when
// there is parity, the stop bits.
TEST(SerialCharacterTime, CountsEveryBitOfTheFraming) {
    struct Case {
        int baud, dataBits;
        char parity;
        int stopBits;
        long long bits;
    };
    const Case cases[] = {
        {9600, 8, 'N', 1, 10}, {9600, 8, 'E', 1, 11}, {9600, 8, 'O', 1, 11},  {9600, 7, 'E', 2, 11},
        {9600, 7, 'N', 1, 9},  {19200, 8, 'N', 2, 11}, {115200, 8, 'O', 2, 12}, {4800, 5, 'N', 1, 7},
    };
    for (const Case& c : cases) {
        platform::SerialSettings s;
        s.baudRate = c.baud;
        s.dataBits = c.dataBits;
        s.parity = c.parity;
        s.stopBits = c.stopBits;
        EXPECT_EQ(platform::characterTime(s), std::chrono::nanoseconds(c.bits * 1'000'000'000LL / c.baud))
            << c.dataBits << c.parity << c.stopBits << " at " << c.baud;
    }
}

TEST_F(Pty, ALineThatGoesDeadRaisesInsteadOfHanging) {
    SerialPort port(path, settings);
    ::close(master);
    master = -1;
    const auto t0 = Clock::now();
    EXPECT_THROW(port.read(5), SerialError);
    EXPECT_LT(Clock::now() - t0, 1s);
}

// Whether the machine has ports of the built-in UART driver: libserialport probes each of those by
// opening the device while it lists, and no test may open a real serial device.
bool hasProbedNativePorts() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/tty", ec)) {
        std::error_code lec;
        const auto driver = std::filesystem::read_symlink(e.path() / "device" / "driver", lec);
        if (!lec && driver.filename().string().find("serial8250") != std::string::npos) return true;
    }
    return false;
}

TEST(SerialPortList, ListsWithoutOpeningAnything) {
    if (hasProbedNativePorts()) GTEST_SKIP() << "listing would open the built-in serial ports of this machine";
    for (const auto& p : platform::listSerialPorts()) EXPECT_FALSE(p.device.empty());
}

} // namespace
