/*
 * Carries link bytes over a serial port, over a TCP socket, or through an in-memory script for
 * tests, all behind interface_Transport. The serial and TCP classes pass each call to their
 * platform object inside guard, so platform failures reach the link as its own errors. The factory
 * pairs each side with its opener. The scripted transport keeps its queues and flags under one
 * mutex, and a condition variable wakes a blocked receive on feed, hang-up, close or interrupt.
 */
#include "link/interface_transport.hpp"

#include <algorithm>

namespace {

// The platform's failures as the link's: an interrupted wait, or an I/O error with its reason.
template <class F>
void guard(F&& f) {
    // Only these two platform exceptions are translated; any other type passes through unchanged.
    try {
        f();
    } catch (const platform::Interrupted&) {
        throw interface_Interrupted();
    } catch (const platform::IoError& e) {
        throw interface_LinkError(e.what());
    }
}

class SerialTransport final : public interface_Transport {
public:
    // The port opens in port_'s constructor, outside guard, so an opening failure reaches the
    // caller as the platform's own exception.
    SerialTransport(const std::string& device, const platform::SerialSettings& settings,
                    std::unique_ptr<platform::SerialOutputQueue> output)
        : port_(device, settings, std::move(output)) {}

    void send(std::span<const std::uint8_t> bytes) override {
        guard([&] {
            port_.resetOutputBuffer();  // what a failed write left behind
            port_.write(bytes);
            port_.flush();
        });
    }
    std::size_t receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) override {
        std::size_t n = 0;
        // n is captured by reference because the lambda returns nothing; a 0 from readSome at the
        // deadline goes up as is.
        guard([&] { n = port_.readSome(buf, max, deadline); });
        return n;
    }
    void discard() override {
        // Input only: the output is drained by every send, and on a pseudo-terminal discarding it
        // would also drop what the far end has not read yet.
        guard([&] { port_.resetInputBuffer(); });
    }
    // No guard here: interrupt must not throw, and the port's call is noexcept too.
    void interrupt() noexcept override { port_.interrupt(); }
    void clearInterrupt() noexcept override { port_.clearInterrupt(); }
    void close() override {
        guard([&] { port_.close(); });
    }

private:
    platform::SerialPort port_;
};

class TcpTransport final : public interface_Transport {
public:
    explicit TcpTransport(std::unique_ptr<platform::TcpSocket> sock) : sock_(std::move(sock)) {}

    void send(std::span<const std::uint8_t> bytes) override {
        guard([&] { sock_->sendAll(bytes); });
    }
    std::size_t receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) override {
        std::size_t n = 0;
        guard([&] {
            try {
                // A time-out arrives from the socket as an exception, not as a count.
                n = sock_->recvSome(buf, max, deadline);
            } catch (const platform::SocketError& e) {
                // Any other socket error is rethrown to guard.
                if (!e.timedOut) throw;
                // SIZE_MAX marks the deadline so it stays distinct from a read of 0 bytes, which
                // recv uses for an orderly close.
                n = SIZE_MAX;
            }
        });
        // The deadline passed with nothing read, so the interface's 0 is returned.
        if (n == SIZE_MAX) return 0;
        if (n == 0) throw interface_LinkError("connection closed by peer");
        return n;
    }
    void discard() override {
        guard([&] { sock_->discardPending(); });
    }
    void interrupt() noexcept override { sock_->interrupt(); }
    void clearInterrupt() noexcept override { sock_->clearInterrupt(); }
    void close() override { sock_->close(); }

private:
    std::unique_ptr<platform::TcpSocket> sock_;
};

} // namespace

std::unique_ptr<interface_Transport> interface_openSerialTransport(const std::string& device,
                                                                  const platform::SerialSettings& settings,
                                                                  std::unique_ptr<platform::SerialOutputQueue> output) {
    return std::make_unique<SerialTransport>(device, settings, std::move(output));
}

interface_TransportFactory interface_TransportFactory::system() {
    interface_TransportFactory f;
    f.openSerial = [](const std::string& device, const platform::SerialSettings& settings) {
        // No output queue is passed, so the serial port uses its own.
        return interface_openSerialTransport(device, settings);
    };
    f.connectTcp = [](const std::string& address, int port, std::chrono::milliseconds timeout,
                      std::stop_token stop) -> std::unique_ptr<interface_Transport> {
        auto sock = std::make_unique<platform::TcpSocket>();
        // The time-out is set before connecting, so it bounds the connect.
        sock->setTimeout(timeout);
        // std::stop_callback runs the lambda at once if stop was already requested. It unregisters
        // when wake is destroyed on return, and the raw pointer stays valid because moving the
        // unique_ptr does not move the socket.
        std::stop_callback wake(stop, [s = sock.get()] { s->interrupt(); });
        try {
            sock->connect(address, port);
        } catch (const platform::Interrupted&) {
            // Only the interruption is translated; a SocketError from connect leaves as it is.
            throw interface_Interrupted();
        }
        return std::make_unique<TcpTransport>(std::move(sock));
    };
    return f;
}

// --- the scripted transport ------------------------------------------------------------------

void interface_ScriptedTransport::send(std::span<const std::uint8_t> bytes) {
    // The frame is copied before locking, so sent_ and onSend get the bytes as they were at the
    // call.
    std::vector<std::uint8_t> frame(bytes.begin(), bytes.end());
    {
        std::lock_guard lk(mutex_);
        // The order of the tests decides which error wins: interrupted, then closed, then hung up.
        if (interrupted_) throw interface_Interrupted();
        if (closed_) throw interface_LinkError("transport is closed");
        if (hungUp_) throw interface_LinkError("connection closed by peer");
        sent_.push_back(frame);
    }
    if (onSend) {
        {
            std::lock_guard lk(mutex_);
            // While answering_ is set, feed puts bytes into answer_ instead of in_, so a discard
            // right after this send leaves the answer in place.
            answering_ = true;
        }
        // onSend runs without the mutex, so it can call feed, sent or hangUp on self without
        // deadlocking.
        onSend(frame, *this);
        std::lock_guard lk(mutex_);
        answering_ = false;
    }
}

std::size_t interface_ScriptedTransport::receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) {
    std::unique_lock lk(mutex_);
    // Held answers join the input only now, as if they arrived after the request left.
    in_.insert(in_.end(), answer_.begin(), answer_.end());
    answer_.clear();
    // The predicate covers spurious wakeups; a return at the deadline leaves it false.
    cv_.wait_until(lk, deadline, [&] { return interrupted_ || !in_.empty() || hungUp_ || closed_; });
    if (interrupted_) throw interface_Interrupted();
    if (closed_) throw interface_LinkError("transport is closed");
    // Fed bytes still come out after a hang-up: with 3 fed, hangUp, and max 2, receive returns 2,
    // then 1, then throws.
    if (in_.empty()) {
        if (hungUp_) throw interface_LinkError("connection closed by peer");
        return 0;
    }
    const std::size_t n = std::min(max, in_.size());
    std::copy_n(in_.begin(), n, buf);
    // Taking only n bytes leaves the rest for the next receive.
    in_.erase(in_.begin(), in_.begin() + static_cast<long>(n));
    return n;
}

void interface_ScriptedTransport::discard() {
    std::lock_guard lk(mutex_);
    // Only in_ is cleared; answer_ keeps what onSend fed.
    in_.clear();
    if (hungUp_) throw interface_LinkError("connection closed by peer");
}

void interface_ScriptedTransport::interrupt() noexcept {
    std::lock_guard lk(mutex_);
    interrupted_ = true;
    cv_.notify_all();
}

void interface_ScriptedTransport::clearInterrupt() noexcept {
    std::lock_guard lk(mutex_);
    // No notify is needed: no waiter is waiting for the flag to go false.
    interrupted_ = false;
}

void interface_ScriptedTransport::close() {
    std::lock_guard lk(mutex_);
    closed_ = true;
    cv_.notify_all();
}

void interface_ScriptedTransport::feed(std::span<const std::uint8_t> bytes) {
    std::lock_guard lk(mutex_);
    // Bytes fed from inside onSend are held back until the next receive.
    auto& to = answering_ ? answer_ : in_;
    to.insert(to.end(), bytes.begin(), bytes.end());
    cv_.notify_all();
}

void interface_ScriptedTransport::hangUp() {
    std::lock_guard lk(mutex_);
    hungUp_ = true;
    cv_.notify_all();
}

std::vector<std::vector<std::uint8_t>> interface_ScriptedTransport::sent() const {
    std::lock_guard lk(mutex_);
    return sent_;
}

bool interface_ScriptedTransport::closed() const {
    std::lock_guard lk(mutex_);
    return closed_;
}
