#include "link/interface_link.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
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
    // trusted to belong to the next request), unless `streamInStep`.
    virtual bool dropsOnFailure() const = 0;
    // Whether the line must be brought back in step (resync) before a request goes out.
    virtual bool needsResync() const { return false; }
    // Brings the line back in step; true when it is. Throws as transact does.
    virtual bool resync(interface_Transport&, int /*rtuAddr*/) { return true; }
    // The exchange ended by a stop request or a failure of the port or socket; `sendStarted`
    // tells whether the request went out.
    virtual void cutShort() = 0;
    bool sendStarted = false;
    // Set by transact: what came back, good or refused, was a whole frame of this request's own
    // transaction, so the stream is in step and the connection may stay.
    bool streamInStep = false;
};

namespace {

bool rtuCrcOk(const std::uint8_t* b, std::size_t n) {
    if (n < 4) return false;
    const unsigned crc = mb_MbClass::Crc16(std::span<const std::uint8_t>(b, n), n - 2);
    return b[n - 2] == (crc & 0xFF) && b[n - 1] == (crc >> 8);
}

bool isWrite(int fc) { return fc == mb_WR_MULTI || fc == mb_WR_MULTI_COILS; }

// What the reply to a write echoes of its request, the start address and the quantity (the four
// bytes from `b`), as one number; -1 for any other function, whose replies echo nothing.
std::int64_t writeEcho(int fc, const std::uint8_t* b) {
    if (!isWrite(fc)) return -1;
    return std::int64_t{b[0]} << 24 | std::int64_t{b[1]} << 16 | std::int64_t{b[2]} << 8 | b[3];
}

// A reply sought on the serial line: from slave `addr`, function `fc`, `len` bytes in all (a
// read's byte count len - 5) and, for a write, echoing `echo`.
struct RtuShape {
    int fc;
    std::size_t len;
    std::int64_t echo;
};

bool sameShape(const RtuShape& a, const RtuShape& b) { return a.fc == b.fc && a.len == b.len && a.echo == b.echo; }

bool rtuReplyAt(const mb_Bytes& b, std::size_t i, int addr, const RtuShape& s) {
    const bool read = s.fc >= 1 && s.fc <= 4;
    return i + s.len <= b.size() && b[i] == addr && b[i + 1] == s.fc && (!read || b[i + 2] == s.len - 5) &&
           (s.echo < 0 || (s.len >= 8 && writeEcho(s.fc, b.data() + i + 2) == s.echo)) && rtuCrcOk(b.data() + i, s.len);
}

// An exception reply of slave `addr` to function `fc` at `i`: five bytes with a good CRC.
bool rtuRefusalAt(const mb_Bytes& b, std::size_t i, int addr, int fc) {
    return i + 5 <= b.size() && b[i] == addr && b[i + 1] == (fc | 0x80) && rtuCrcOk(b.data() + i, 5);
}

// RTU: no identifier ties a reply to its request, and a controller that missed the time-out may
// answer later, within a few time-outs. The line is taken to be in step while every request has
// had its reply; a time-out, a refused reply, a stop or a failed port puts it out of step, and the
// reply of that request is owed from then on, for as long as a late reply can still come (not
// after a reply that came whole but damaged while nothing else was owed: that was the reply).
// Before the next request goes out the line is brought back in step: a read whose reply has a
// length no owed reply has goes out, and everything up to its reply is dropped (the owed replies
// found there, or already waiting before the read went out, are owed no longer). An owed late reply
// therefore never meets a later request that follows the resync in turn; one that overtakes later
// replies (a controller answering out of turn) can only be taken for a request of its own shape
// (for a write: the same start address and quantity), and such a request is followed by a second
// resync read whose reply must come right after: anything between refuses the reply. Exchanges
// after a good reply to a shape nobody owes never wait and send nothing more.
class RtuFraming final : public interface_Link::Framing {
public:
    // The line's state outlives a transport: a port closed and opened again is the same line.
    struct Line {
        struct Owed {
            RtuShape shape;
            Clock::time_point since;
        };
        bool suspect = false;
        std::vector<Owed> owed;
    };

    RtuFraming(std::chrono::milliseconds readTimeout, std::chrono::milliseconds lateReplyWindow, Line& line)
        : readTimeout_(readTimeout), lateReplyWindow_(lateReplyWindow), line_(line) {}

    mb_Bytes transact(interface_Transport& t, const mb_Bytes& frame, std::size_t expected,
                      const std::function<bool(const mb_Bytes&)>& judge, bool& good) override {
        const int fc = frame.size() > 1 ? frame[1] : -1;
        const std::int64_t echo = frame.size() >= 6 ? writeEcho(fc, frame.data() + 2) : -1;
        const bool bracket = owes({fc, expected, echo});
        sendStarted = false;
        t.discard();
        current_ = {{fc, expected, echo}, {}};
        sendStarted = true;
        t.send(frame);
        // Nothing that came while the request was going out can answer it.
        t.discard();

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

        // A write's reply that echoes another start address or quantity answers another write
        // (a copy of an earlier reply, say): refused like any bad reply.
        good = reply.size() == expected && frame.size() >= 2 && rtuReplyAt(reply, 0, frame[0], current_.shape) &&
               (!judge || judge(reply));
        if (!good) {
            // A reply of the full length that fails its CRC is this request's own, damaged on the
            // line, unless other replies are owed: it may be one of those, with this one's still
            // to come. Either way the line is out of step.
            const bool damaged = reply.size() == expected && !rtuCrcOk(reply.data(), reply.size()) && !owesAny();
            if (damaged)
                line_.suspect = true;
            else
                failed();
            return reply;
        }
        if (bracket) {
            // An owed late reply has this shape: the reply is believed only when the controller's
            // answer to the next read follows it with nothing between.
            // Should the read fail or be cut short, the reply taken may have been the late one and
            // this one's still to come: it is owed too.
            bracketed_ = current_;
            mb_Bytes between;
            sendStarted = false;
            const bool inStep = probe(t, frame[0], &between);
            if (!inStep) owe(*bracketed_);
            bracketed_.reset();
            if (!inStep || !between.empty()) good = false;
            return reply;
        }
        t.discard();  // whatever follows the reply is not the next one's
        return reply;
    }

    bool dropsOnFailure() const override { return false; }
    bool needsResync() const override { return line_.suspect; }

    bool resync(interface_Transport& t, int rtuAddr) override {
        sendStarted = false;
        return probe(t, rtuAddr, nullptr);
    }

    void cutShort() override {
        if (sendStarted) failed();
        if (bracketed_) owe(*bracketed_);
        bracketed_.reset();
    }

private:
    // The request in progress went unanswered: its reply is owed, the line out of step.
    void failed() { owe(current_); }
    void owe(Line::Owed o) {
        line_.suspect = true;
        o.since = Clock::now();
        line_.owed.push_back(o);
    }

    // Forgets the replies that can no longer come.
    void expire() {
        const auto now = Clock::now();
        std::erase_if(line_.owed, [&](const Line::Owed& o) { return now - o.since > lateReplyWindow_; });
    }

    bool owes(const RtuShape& s) {
        expire();
        return std::any_of(line_.owed.begin(), line_.owed.end(),
                           [&](const Line::Owed& o) { return sameShape(o.shape, s); });
    }

    bool owesAny() {
        expire();
        return !line_.owed.empty();
    }

    bool owesFunction(int fc) {
        expire();
        return std::any_of(line_.owed.begin(), line_.owed.end(), [&](const Line::Owed& o) { return o.shape.fc == fc; });
    }

    // Crosses off the owed replies found whole in `b` from `from` to `to` (from <= to <= b.size()):
    // one owed reply for each reply found, so two late replies of one shape settle two debts and one
    // settles one.
    void crossOff(const mb_Bytes& b, std::size_t from, std::size_t to, int rtuAddr) {
        const mb_Bytes part(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(to));
        for (std::size_t i = 0; i < part.size();) {
            const auto it = std::find_if(line_.owed.begin(), line_.owed.end(),
                                         [&](const Line::Owed& o) { return rtuReplyAt(part, i, rtuAddr, o.shape); });
            if (it == line_.owed.end()) {
                ++i;
                continue;
            }
            i += it->shape.len;
            line_.owed.erase(it);
        }
    }

    // Sends the resync read and drops everything up to its reply (kept in `between` when given);
    // true when the reply came: every reply owed before it has come or will come after it, out of
    // turn. A reply that does not come leaves the read owed as well. A refusal of the read answers
    // it too, unless a reply of function 4 is still owed once the replies found ahead of the
    // refusal are crossed off: that refusal could be the owed one's, and which request it was for
    // cannot be told.
    bool probe(interface_Transport& t, int rtuAddr, mb_Bytes* between) {
        const auto replyLen = [](int n) {
            return static_cast<std::size_t>(mb_MbClass::getResponseExpectedBytes(mb_MB_TYPE_RTU, mb_RD_IN, n));
        };
        int n = 1;
        while (n < interface_RTU_RESYNC_MAX && owes({mb_RD_IN, replyLen(n), -1})) ++n;
        mb_MbClass mb;
        mb.preparePdu(mb_RD_IN, interface_RTU_RESYNC_START, n);
        mb.prepareAdu(mb_MB_TYPE_RTU, rtuAddr);
        const RtuShape shape{mb_RD_IN, replyLen(n), -1};

        mb_Bytes seen;
        std::uint8_t buf[300];
        // What is already waiting came before the read: it cannot answer it, but an owed reply
        // found in it has come. A line that keeps sending is drained no longer than a read time-out.
        if (!between) {
            const auto until = Clock::now() + readTimeout_;
            for (std::size_t got; Clock::now() < until && (got = t.receive(buf, sizeof buf, Clock::now())) > 0;)
                seen.insert(seen.end(), buf, buf + got);
        }
        const std::size_t waiting = seen.size();
        std::size_t from = waiting;
        std::size_t crossed = 0;  // owed replies are crossed off up to here
        current_ = {shape, {}};
        sendStarted = true;
        t.send(mb.aduBuf);

        bool refused = false;
        const auto gaveUp = [&] {
            if (!refused) failed();
            if (between) *between = seen;
            return false;
        };
        const auto deadline = Clock::now() + readTimeout_;
        for (;;) {
            const std::size_t got = t.receive(buf, sizeof buf, deadline);
            if (got == 0) return gaveUp();
            seen.insert(seen.end(), buf, buf + got);
            std::size_t at = std::string::npos;
            for (std::size_t i = from; i + 5 <= seen.size() && at == std::string::npos;) {
                if (rtuReplyAt(seen, i, rtuAddr, shape)) {
                    at = i;
                } else if (rtuRefusalAt(seen, i, rtuAddr, mb_RD_IN)) {
                    // Decided here, by what came before the refusal, not by what was owed when
                    // the read went out.
                    crossOff(seen, crossed, i, rtuAddr);
                    crossed = i + 5;
                    refused = true;
                    if (!owesFunction(mb_RD_IN)) at = i;
                    // Its bytes were one frame: none of them starts another.
                    i = crossed;
                } else {
                    ++i;
                }
            }
            if (at != std::string::npos) {
                seen.resize(at);
                if (crossed < at) crossOff(seen, crossed, at, rtuAddr);
                if (between) *between = std::move(seen);
                t.discard();
                line_.suspect = false;
                return true;
            }
            from = std::max({waiting, crossed, seen.size() >= shape.len ? seen.size() - shape.len + 1 : 0});
            // Bytes that keep coming without the reply among them end the wait all the same.
            if (Clock::now() >= deadline) return gaveUp();
        }
    }

    std::chrono::milliseconds readTimeout_;
    std::chrono::milliseconds lateReplyWindow_;
    Line& line_;
    Line::Owed current_{};                  // the request or read going out
    std::optional<Line::Owed> bracketed_;   // a reply taken, waiting for the read after it
};

// TCP: every request carries its own transaction identifier, and frames are read whole by the
// length in their header. A frame of another transaction (a copy of an earlier reply, or a reply
// that came after its request gave up) answers nothing sent now: passed over, the reply may still
// come after it. A whole frame of this transaction shows the stream in step: it is the reply or a
// refusal (an exception reply, or a reply that is wrong), and the connection stays. Anything else
// (a frame of another protocol or unit, a length no frame has, half a frame, silence) leaves the
// stream in doubt, and the connection goes, so nothing on it can meet a later request.
class TcpFraming final : public interface_Link::Framing {
public:
    explicit TcpFraming(std::chrono::milliseconds timeout) : timeout_(timeout) {}

    mb_Bytes transact(interface_Transport& t, const mb_Bytes& request, std::size_t expected,
                      const std::function<bool(const mb_Bytes&)>& judge, bool& good) override {
        sendStarted = false;
        streamInStep = false;
        t.discard();  // also tells at once when the controller has closed the connection
        sendStarted = true;
        t.send(request);
        mb_Bytes reply = receiveReply(t, request, expected, good);
        if (good && judge && !judge(reply)) good = false;
        return reply;
    }

    bool dropsOnFailure() const override { return true; }
    void cutShort() override { streamInStep = false; }

private:
    mb_Bytes receiveReply(interface_Transport& t, const mb_Bytes& request, std::size_t expected, bool& good) {
        good = false;
        const auto deadline = Clock::now() + timeout_;
        bool anything = false;
        mb_Bytes last;  // the last frame passed over, answered when nothing better comes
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
            if (frame[0] != request[0] || frame[1] != request[1]) {
                last = frame;
                // Frames of other transactions that keep coming end the wait all the same.
                if (Clock::now() >= deadline) return last;
                continue;
            }
            // This transaction's, but of another protocol or unit: no conforming controller
            // sends it, and what else it sends cannot be trusted.
            if (frame[2] != 0 || frame[3] != 0 || frame[6] != request[6]) return frame;
            streamInStep = true;
            // A write's reply must echo its start address and quantity as well.
            const bool echoes = !isWrite(request[7]) ||
                                (frame.size() >= 12 && request.size() >= 12 &&
                                 std::equal(frame.begin() + 8, frame.begin() + 12, request.begin() + 8));
            good = frame[7] == request[7] && frame.size() == expected && echoes;
            return frame;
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

// The state of the serial line, kept across its transports.
struct interface_Link::RtuLine : RtuFraming::Line {};

interface_Link::interface_Link(interface_LinkOptions options)
    : options_(std::move(options)), rtuLine_(std::make_unique<RtuLine>()) {
    if (!options_.listPorts) options_.listPorts = platform::listSerialPorts;
    const auto sys = interface_TransportFactory::system();
    if (!options_.transports.openSerial) options_.transports.openSerial = sys.openSerial;
    if (!options_.transports.connectTcp) options_.transports.connectTcp = sys.connectTcp;
    if (options_.lateReplyWindow <= std::chrono::milliseconds::zero())
        options_.lateReplyWindow = 3 * options_.serialReadTimeout;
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
            framing_ = std::make_unique<RtuFraming>(options_.serialReadTimeout, options_.lateReplyWindow, *rtuLine_);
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
        // Gone (a reopen failed, or the link was closed): a failed send, so the caller reopens.
        alive_ = false;
        throw interface_LinkError(selected() == interface_USB_SERIAL ? "Serial port is not open"
                                                                    : "Ethernet link is not open");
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
        if (!good && f.dropsOnFailure() && !f.streamInStep)
            dropSocketLocked();
        else
            alive_ = reply.size() == want || f.streamInStep;
        return reply;
    } catch (const interface_Interrupted&) {
        // An exchange cut short or failed has no good reply, whatever it had taken before (a
        // reply waiting for its check read, say).
        good = false;
        t.clearInterrupt();
        f.cutShort();
        if (f.sendStarted && f.dropsOnFailure()) dropSocketLocked();  // the reply may still come
        throw;
    } catch (const interface_LinkError&) {
        good = false;
        t.clearInterrupt();
        f.cutShort();
        alive_ = false;
        if (f.dropsOnFailure()) dropSocketLocked();
        throw;
    }
}

bool interface_Link::resyncLocked(int rtuAddr, std::stop_token stop) {
    interface_Transport& t = *transport_;
    Framing& f = *framing_;
    try {
        bool inStep;
        {
            std::stop_callback wake(stop, [&t] { t.interrupt(); });
            inStep = f.resync(t, rtuAddr);
        }
        t.clearInterrupt();
        alive_ = inStep;
        return inStep;
    } catch (const interface_Interrupted&) {
        t.clearInterrupt();
        f.cutShort();
        throw;
    } catch (const interface_LinkError&) {
        t.clearInterrupt();
        f.cutShort();
        alive_ = false;
        throw;
    }
}

namespace {

// Runs one step of exchange `x`; false when it did not end: a link failure is the exchange's
// failed send, a stop its cancellation.
template <class Step>
bool guardedStep(interface_Exchange& x, Step&& step) {
    try {
        step();
        return true;
    } catch (const interface_LinkError& e) {
        x.sendFailed = true;
        x.error = e.what();
    } catch (const interface_Interrupted&) {
        x.cancelled = true;
    }
    return false;
}

} // namespace

interface_Exchange interface_Link::exchange(mb_MbClass& mb, const interface_Request& r, std::stop_token stop) {
    if (r.fc == mb_WR_MULTI || r.fc == mb_WR_MULTI_COILS) {
        const long long need = r.fc == mb_WR_MULTI ? 2LL * r.nElems : (r.nElems + 7LL) / 8;
        if (need != static_cast<long long>(r.data.size()))
            throw mb_FrameError("write of " + std::to_string(r.nElems) + (r.fc == mb_WR_MULTI ? " registers" : " coils") +
                                " needs " + std::to_string(need) + " data bytes, not " + std::to_string(r.data.size()));
    }
    interface_Exchange x;
    // A line out of step is brought back in step in a turn of its own, so a thread waiting for
    // the link waits for at most one wait for a reply; another thread's failure between that turn
    // and the request's calls for another, a few times at most.
    for (int resyncs = 0;; ++resyncs) {
        interface_Turn turn(turns_, stop);
        if (!turn) {
            x.cancelled = true;
            return x;
        }
        x.mbType = mbType();
        x.generation = generation_.load();
        if (transport_ && framing_->needsResync()) {
            x.expectedBytes = mb_MbClass::getResponseExpectedBytes(x.mbType, r.fc, r.nElems);
            if (resyncs == 3) {
                x.recvBuf = mb_Bytes{};
                return x;
            }
            bool inStep = false;
            if (!guardedStep(x, [&] { inStep = resyncLocked(r.rtuAddr, stop); })) return x;
            if (!inStep) {
                x.recvBuf = mb_Bytes{};   // nothing answers the request: it was not sent
                return x;
            }
            continue;
        }
        mb.preparePdu(r.fc, r.startAddr, r.nElems, r.data);
        if (x.mbType == mb_MB_TYPE_TCP) {
            // Each request its own identifier: a copy of an earlier reply, or a reply that came
            // after its request gave up, carries another one.
            mb.transactionId = nextTransaction_;
            nextTransaction_ = static_cast<std::uint16_t>(nextTransaction_ + 1);
        }
        mb.prepareAdu(x.mbType, r.rtuAddr);
        x.transactionId = mb.transactionId;
        x.expectedBytes = mb_MbClass::getResponseExpectedBytes(x.mbType, r.fc, r.nElems);
        const int mbType = x.mbType, expected = x.expectedBytes, tid = x.transactionId;
        const Judge judge = [&](const mb_Bytes& reply) {
            const std::optional<mb_Bytes> buf(reply);
            return r.byteCnt ? mb_MbClass::checkMbResponse(mbType, r.rtuAddr, r.fc, *r.byteCnt, expected, buf, tid)
                             : mb_MbClass::CheckResponse(mbType, r.fc, r.nElems, expected, r.rtuAddr, buf, tid);
        };
        if (!guardedStep(x, [&] { x.recvBuf = transactLocked(mb.aduBuf, x.expectedBytes, judge, stop, x.responseOk); }))
            return x;
        if (x.responseOk) x.payload = mb_MbClass::responseData(x.mbType, *x.recvBuf);
        return x;
    }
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
