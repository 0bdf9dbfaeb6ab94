// A transport that passes everything to the one it wraps and counts the waits for input that ran
// out their deadline: a test that expects none shows that a reply was judged as soon as it had
// arrived, without timing anything.
#pragma once

#include <atomic>
#include <memory>

#include "link/interface_transport.hpp"

namespace testsupport {

class DeadlineWatch : public interface_Transport {
public:
    DeadlineWatch(std::unique_ptr<interface_Transport> inner, std::atomic<int>& expired)
        : inner_(std::move(inner)), expired_(expired) {}

    void send(std::span<const std::uint8_t> bytes) override { inner_->send(bytes); }
    std::size_t receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) override {
        const std::size_t n = inner_->receive(buf, max, deadline);
        if (n == 0) ++expired_;
        return n;
    }
    void discard() override { inner_->discard(); }
    void interrupt() noexcept override { inner_->interrupt(); }
    void clearInterrupt() noexcept override { inner_->clearInterrupt(); }
    void close() override { inner_->close(); }

    // The platform's TCP connect, each connection watched; `expired` counts over all of them.
    static auto watchedTcp(std::atomic<int>& expired) {
        return [&expired](const std::string& address, int port, std::chrono::milliseconds timeout,
                          std::stop_token stop) -> std::unique_ptr<interface_Transport> {
            return std::make_unique<DeadlineWatch>(
                interface_TransportFactory::system().connectTcp(address, port, timeout, stop), expired);
        };
    }

private:
    std::unique_ptr<interface_Transport> inner_;
    std::atomic<int>& expired_;
};

} // namespace testsupport
