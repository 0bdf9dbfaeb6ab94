#include "link/interface_link.hpp"

#include <algorithm>
#include <condition_variable>
#include <thread>

#ifndef AXION_FACTORY_ADDRESS
#error "AXION_FACTORY_ADDRESS must come from the build"
#endif

const char* interface_factoryAddress() { return AXION_FACTORY_ADDRESS; }

using Clock = std::chrono::steady_clock;

// How replies are found and told apart on one side. One object per opened transport, used only
// in a turn on the link.
class interface_Link::Framing {
public:
    virtual ~Framing() = default;
    // Sends `frame` on `t` and returns what came back for it; `good` when it is the reply to this
    // request and `judge` (when given) agrees. Throws interface_LinkError, interface_Interrupted.
    virtual mb_Bytes transact(interface_Transport& t, const mb_Bytes& frame, std::size_t expected,
                              const Judge& judge, bool& good) = 0;
    // Whether the connection must go after a failed or refused exchange (nothing on it can be
    // trusted to belong to the next request).
    virtual bool dropsOnFailure() const = 0;
    // The exchange ended by a stop request; `sendStarted` tells whether the request went out.
    virtual void interrupted() = 0;
    bool sendStarted = false;
};

namespace {

bool rtuCrcOk(const mb_Bytes& b) {
    if (b.size() < 4) return false;
    const unsigned crc = mb_MbClass::Crc16(b, b.size() - 2);
    return b[b.size() - 2] == (crc & 0xFF) && b[b.size() - 1] == (crc >> 8);
}

// RTU: no identifier ties a reply to its request, so the line itself must be known to be quiet
// before a request goes out, and after a failure a reply is taken only when nothing follows it.
// A controller that gave no reply in time may still send it later: after a failure the next
// request waits until the line has been silent for the settle window, counted from the failure,
// so that reply is read and dropped instead of answering the next request. Exchanges that follow
// a good reply never wait.
class RtuFraming final : public interface_Link::Framing {
public:
    RtuFraming(std::chrono::milliseconds readTimeout, std::chrono::milliseconds quiet, std::chrono::milliseconds settle,
               std::chrono::milliseconds settleLimit)
        : readTimeout_(readTimeout), quiet_(quiet), settle_(settle), settleLimit_(settleLimit) {}

    mb_Bytes transact(interface_Transport& t, const mb_Bytes& frame, std::size_t expected,
                      const std::function<bool(const mb_Bytes&)>& judge, bool& good) override {
        sendStarted = false;
        if (suspect_)
            awaitSettled(t);
        else
            t.discard();
        sendStarted = true;
        t.send(frame);
        // Nothing that came while the request was going out can answer it.
        t.discard();

        const int fc = frame.size() > 1 ? frame[1] : -1;
        mb_Bytes reply;
        const auto deadline = Clock::now() + readTimeout_;
        std::uint8_t buf[300];
        for (;;) {
            // An exception reply is five bytes: stop there rather than wait for the time-out.
            const std::size_t want = reply.size() >= 2 && fc >= 0 && reply[1] == (fc | 0x80) ? 5 : expected;
            if (reply.size() >= want) break;
            const std::size_t n = t.receive(buf, std::min(sizeof buf, want - reply.size()), deadline);
            if (n == 0) break;
            reply.insert(reply.end(), buf, buf + n);
        }

        good = reply.size() == expected && frame.size() >= 2 && rtuCrcOk(reply) && reply[0] == frame[0] &&
               reply[1] == frame[1] && (fc < 1 || fc > 4 || reply[2] == expected - 5) && (!judge || judge(reply));
        if (good && suspect_) {
            // A late reply of the same shape looks just like this one; the real one would follow.
            const auto until = Clock::now() + quiet_;
            for (;;) {
                const std::size_t n = t.receive(buf, sizeof buf, until);
                if (n == 0) break;
                reply.insert(reply.end(), buf, buf + n);
                good = false;
            }
        }
        if (good) {
            t.discard();  // whatever follows the reply is not the next one's
            suspect_ = false;
        } else {
            failed();
        }
        return reply;
    }

    bool dropsOnFailure() const override { return false; }
    void interrupted() override { failed(); }

private:
    void failed() {
        suspect_ = true;
        failedAt_ = Clock::now();
    }

    // Reads and drops until the line has been silent for settle_ since the failure or since the
    // last byte that came after it, and at most until settleLimit_ after the failure. The
    // caller's own pause after the failure counts towards it.
    void awaitSettled(interface_Transport& t) {
        const auto limit = failedAt_ + settleLimit_;
        auto silentSince = failedAt_;
        std::uint8_t buf[256];
        for (;;) {
            const auto until = std::min(silentSince + settle_, limit);
            if (Clock::now() >= until) break;
            if (t.receive(buf, sizeof buf, until) > 0) silentSince = Clock::now();
        }
        t.discard();
    }

    std::chrono::milliseconds readTimeout_, quiet_, settle_, settleLimit_;
    bool suspect_ = false;
    Clock::time_point failedAt_;
};

// TCP: frames are read whole by the length in their header; a frame of another transaction, or one
// that answers another request (the same identifiers, another length: a doubled reply), is
// skipped, any other wrong frame is
// refused as soon as it is whole, and the connection goes after any failure, so a late reply can
// never meet a later request on it.
class TcpFraming final : public interface_Link::Framing {
public:
    explicit TcpFraming(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    mb_Bytes transact(interface_Transport& t, const mb_Bytes& request, std::size_t expected,
                      const std::function<bool(const mb_Bytes&)>& judge, bool& good) override {
        sendStarted = false;
        t.discard();  // also tells at once when the controller has closed the connection
        sendStarted = true;
        t.send(request);
        mb_Bytes reply = receiveReply(t, request, expected, good);
        if (good && judge && !judge(reply)) good = false;
        return reply;
    }

    bool dropsOnFailure() const override { return true; }
    void interrupted() override {}

private:
    mb_Bytes receiveReply(interface_Transport& t, const mb_Bytes& request, std::size_t expected, bool& good) {
        good = false;
        const auto deadline = Clock::now() + timeout_;
        bool anything = false;
        mb_Bytes last;  // the last frame skipped, answered when nothing better comes
        mb_Bytes frame;
        // Adds bytes to `frame` until it holds `n`; false when time ran out.
        auto fill = [&](std::size_t n) {
            while (frame.size() < n) {
                std::uint8_t buf[300];
                const std::size_t got = t.receive(buf, std::min(sizeof buf, n - frame.size()), deadline);
                if (got == 0) return false;
                anything = true;
                frame.insert(frame.end(), buf, buf + got);
            }
            return true;
        };
        if (request.size() < 8) {  // no Modbus request: whatever comes first
            const bool whole = fill(expected);
            if (!whole && !anything) throw interface_LinkError("recv: timed out");
            return frame;
        }
        for (;;) {
            frame.clear();
            bool whole = fill(6);
            if (whole) {
                const std::size_t len = (static_cast<std::size_t>(frame[4]) << 8) | frame[5];
                if (len < 2 || len > 254) return frame;  // no Modbus frame: the stream is lost
                whole = fill(6 + len);
            }
            if (!whole) {
                if (!anything) throw interface_LinkError("recv: timed out");
                return frame.empty() ? last : frame;
            }
            // A frame of another transaction answers nothing sent on this connection: passed over,
            // the reply may still come after it.
            if (frame[0] != request[0] || frame[1] != request[1]) {
                last = frame;
                continue;
            }
            const bool ours = frame[2] == 0 && frame[3] == 0 && frame[6] == request[6];
            const bool reply = frame[7] == request[7] && frame.size() == expected;
            const bool refusal = frame[7] == (request[7] | 0x80);
            if (ours && (reply || refusal)) {
                good = reply;
                return frame;
            }
            // Only a frame with this connection's identifiers and another length can be the late
            // reply of an earlier request, with this one's still to come. Any other whole frame
            // is wrong: refused now rather than after the time-out.
            if (!ours || frame.size() == expected) return frame;
            last = frame;
        }
    }

    std::chrono::milliseconds timeout_;
};

// Serial settings of the controller's adapter.
platform::SerialSettings serialSettings(const interface_LinkOptions& o) {
    platform::SerialSettings s;
    s.readTimeout = o.serialReadTimeout;
    s.writeTimeout = o.serialWriteTimeout;
    return s;
}

} // namespace

interface_Link::interface_Link(interface_LinkOptions options) : options_(std::move(options)) {
    if (!options_.listPorts) options_.listPorts = platform::listSerialPorts;
    const auto sys = interface_TransportFactory::system();
    if (!options_.transports.openSerial) options_.transports.openSerial = sys.openSerial;
    if (!options_.transports.connectTcp) options_.transports.connectTcp = sys.connectTcp;
}

interface_Link::~interface_Link() = default;

void interface_Link::pause(std::chrono::milliseconds d, std::stop_token stop) {
    if (options_.sleep) {
        options_.sleep(d);
        return;
    }
    // A stop request ends the pause at once.
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lk(m);
    cv.wait_for(lk, stop, d, [] { return false; });
}

void interface_Link::closeTransportLocked() {
    framing_.reset();
    auto t = std::move(transport_);
    if (t) t->close();
}

void interface_Link::dropSocketLocked() {
    alive_ = false;
    try {
        closeTransportLocked();
    } catch (const std::exception&) {
    }
    socketState_ = State::Closed;
}

std::optional<std::string> interface_Link::activateInterface(int selected) {
    interface_Turn turn(turns_);
    selected_ = selected;
    if (selected == interface_USB_SERIAL) {
        const State s = socketState_.load();
        if (s == State::Open || s == State::Unconnected) {
            socketState_ = State::Closed;
            if (s == State::Open) {  // an unconnected socket has no transport
                try {
                    closeTransportLocked();
                } catch (const std::exception&) {
                }
            }
        }
        return std::nullopt;
    }
    if (serialState_.load() == State::Open) {
        serialState_ = State::Closed;
        try {
            closeTransportLocked();
        } catch (const interface_LinkError& e) {
            return std::string(e.what());
        }
    }
    return std::nullopt;
}

void interface_Link::setEthAddress(std::string ipAddress, int port) {
    std::lock_guard lk(infoMutex_);
    eth_.ipAddress = std::move(ipAddress);
    eth_.port = port;
}

interface_EthSettings interface_Link::ethSettings() const {
    std::lock_guard lk(infoMutex_);
    return eth_;
}

std::vector<platform::SerialPortInfo> interface_Link::ftdiPorts() const {
    std::lock_guard lk(infoMutex_);
    return ftdiPorts_;
}

interface_UsbScan interface_Link::scanUsbSerial() {
    interface_Turn turn(turns_);
    return scanUsbSerialLocked();
}

interface_UsbScan interface_Link::scanUsbSerialLocked() {
    alive_ = false;
    std::vector<platform::SerialPortInfo> found;
    for (auto& p : options_.listPorts()) {
        if (p.manufacturer && *p.manufacturer == interface_FTDI_MANUFACTURER) {
            found.push_back(std::move(p));
            break;
        }
    }
    {
        std::lock_guard lk(infoMutex_);
        ftdiPorts_ = found;
    }
    if (found.empty()) return {false, std::string(interface_NO_FTDI_TEXT)};

    try {
        if (transport_) {
            const bool serial = serialState_.load() == State::Open;
            (serial ? serialState_ : socketState_) = State::Closed;
            closeTransportLocked();
        }
        for (const auto& port : found) {
            ++generation_;
            transport_ = options_.transports.openSerial(port.device, serialSettings(options_));
            framing_ = std::make_unique<RtuFraming>(options_.serialReadTimeout, options_.rtuQuiet, options_.rtuSettle,
                                                      options_.rtuSettleLimit);
            serialState_ = State::Open;
            alive_ = true;
            return {true, std::nullopt};
        }
    } catch (const platform::SerialError& e) {
        return {false, std::string(e.what())};
    } catch (const interface_LinkError& e) {
        return {false, std::string(e.what())};
    }
    return {false, std::nullopt};
}

bool interface_Link::scanEthSocket(std::stop_token stop) {
    interface_Turn turn(turns_, stop);
    if (!turn) return false;
    return scanEthSocketLocked(stop);
}

bool interface_Link::scanEthSocketLocked(std::stop_token stop) {
    alive_ = false;
    if (transport_) {
        if (serialState_.load() == State::Open) serialState_ = State::Closed;
        try {
            closeTransportLocked();
        } catch (const std::exception&) {
        }
    }
    socketState_ = State::None;
    pause(options_.socketPause, stop);
    if (stop.stop_requested()) {
        // Asked to stop before the connect: no socket is made (a connect to a near address
        // would be done before the stop is looked at).
        socketState_ = State::Unconnected;
        return false;
    }

    const interface_EthSettings eth = ethSettings();
    ++generation_;
    try {
        transport_ = options_.transports.connectTcp(eth.ipAddress, eth.port, options_.tcpTimeout, stop);
    } catch (const std::exception&) {
        socketState_ = State::Unconnected;  // the unconnected socket stays, neither connected nor closed
        return false;
    }
    framing_ = std::make_unique<TcpFraming>(options_.tcpTimeout);
    socketState_ = State::Open;
    alive_ = true;
    return true;
}

bool interface_Link::rescanInterface(std::stop_token stop) {
    interface_Turn turn(turns_, stop);
    if (!turn) return false;
    return rescanLocked(stop);
}

bool interface_Link::rescanLocked(std::stop_token stop) {
    switch (selected()) {
    case interface_USB_SERIAL:
        return scanUsbSerialLocked().opened;
    case interface_ETHERNET:
        return scanEthSocketLocked(stop);
    default:
        return false;
    }
}

bool interface_Link::reconnect(std::uint64_t failedGeneration, std::stop_token stop) {
    interface_Turn turn(turns_, stop);
    if (!turn) return false;
    if (generation_.load() != failedGeneration) return transport_ != nullptr;
    return rescanLocked(stop);
}

std::optional<mb_Bytes> interface_Link::transactLocked(const mb_Bytes& frame, int expectedBytes, const Judge& judge,
                                                       std::stop_token stop, bool& good) {
    good = false;
    if (!transport_) {
        if (selected() == interface_USB_SERIAL) return std::nullopt;
        alive_ = false;
        throw interface_LinkError("Ethernet link is not open");
    }
    const std::size_t want = expectedBytes > 0 ? static_cast<std::size_t>(expectedBytes) : 0;
    interface_Transport& t = *transport_;
    Framing& f = *framing_;
    try {
        mb_Bytes reply;
        {
            std::stop_callback wake(stop, [&t] { t.interrupt(); });
            reply = f.transact(t, frame, want, judge, good);
        }
        t.clearInterrupt();
        if (!good && f.dropsOnFailure()) {
            dropSocketLocked();
        } else {
            alive_ = reply.size() == want;
        }
        return reply;
    } catch (const interface_Interrupted&) {
        t.clearInterrupt();
        f.interrupted();
        if (f.sendStarted && f.dropsOnFailure()) dropSocketLocked();  // the reply may still come
        throw;
    } catch (const interface_LinkError&) {
        t.clearInterrupt();
        alive_ = false;
        if (f.dropsOnFailure()) dropSocketLocked();
        throw;
    }
}

interface_Exchange interface_Link::exchange(mb_MbClass& mb, const interface_Request& r, std::stop_token stop) {
    if (r.fc == mb_WR_MULTI || r.fc == mb_WR_MULTI_COILS) {
        const long long need = r.fc == mb_WR_MULTI ? 2LL * r.nElems : (r.nElems + 7LL) / 8;
        if (need != static_cast<long long>(r.data.size()))
            throw mb_FrameError("write of " + std::to_string(r.nElems) + (r.fc == mb_WR_MULTI ? " registers" : " coils") +
                                " needs " + std::to_string(need) + " data bytes, not " + std::to_string(r.data.size()));
    }
    interface_Exchange x;
    interface_Turn turn(turns_, stop);
    if (!turn) {
        x.cancelled = true;
        return x;
    }
    x.mbType = mbType();
    x.generation = generation_.load();
    mb.preparePdu(r.fc, r.startAddr, r.nElems, r.data);
    mb.prepareAdu(x.mbType, r.rtuAddr);
    x.expectedBytes = mb_MbClass::getResponseExpectedBytes(x.mbType, r.fc, r.nElems);
    const int mbType = x.mbType, expected = x.expectedBytes;
    const Judge judge = [&](const mb_Bytes& reply) {
        const std::optional<mb_Bytes> buf(reply);
        return r.byteCnt ? mb_MbClass::checkMbResponse(mbType, r.rtuAddr, r.fc, *r.byteCnt, expected, buf)
                         : mb_MbClass::CheckResponse(mbType, r.fc, r.nElems, expected, r.rtuAddr, buf);
    };
    try {
        x.recvBuf = transactLocked(mb.aduBuf, x.expectedBytes, judge, stop, x.responseOk);
    } catch (const interface_LinkError& e) {
        x.sendFailed = true;
        x.error = e.what();
        return x;
    } catch (const interface_Interrupted&) {
        x.cancelled = true;
        return x;
    }
    if (x.responseOk) x.payload = mb_MbClass::responseData(x.mbType, *x.recvBuf);
    return x;
}

void interface_Link::closeInterface() {
    interface_Turn turn(turns_);
    alive_ = false;
    const int sel = selected();
    if (sel == interface_USB_SERIAL) {
        if (serialState_.load() == State::Open) {
            serialState_ = State::Closed;
            closeTransportLocked();  // a failure to close reaches the caller
        }
    } else if (sel == interface_ETHERNET) {
        if (socketState_.load() == State::Open) {
            try {
                closeTransportLocked();
            } catch (const std::exception&) {
            }
        }
        socketState_ = State::None;
    }
}

bool interface_Link::checkInterfaceStatus() {
    const int sel = selected();
    bool present = false;
    if (sel == interface_USB_SERIAL) {
        present = serialState_.load() == State::Open;
    } else if (sel == interface_ETHERNET) {
        const State s = socketState_.load();
        present = s == State::Open || s == State::Unconnected;
    } else {
        return false;
    }
    if (!present) {
        alive_ = false;
        return false;
    }
    return alive_;
}
