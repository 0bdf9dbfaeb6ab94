// The link against a controller whose answers are drawn from a seed: for every frame the link sends
// (the tool's own requests, and the link's resync and check reads) the controller answers with its
// reply, silence, part of it, a changed byte, the reply twice, replies run together, random bytes,
// exception replies with any code (run into each other and into replies where their bytes allow),
// a reply whose rest comes with the next answer, a late reply of an earlier request, or (TCP) a
// reply under another header, a copy of an earlier reply, and now and then a stop request or a
// port that fails under the exchange. Whatever comes, each exchange must:
//   - return (nothing but the link's own failures may leave it, and those it turns into a result),
//   - end within the waits it may make (a few read time-outs, never a hang),
//   - say good only with exactly its own request's data, never with another request's, and never
//     together with a stop or a failure;
// and once the controller answers properly again, the link must get good replies within a few
// tries.
//
// Each answer's data are random, so a reply taken for another request shows. The controller only
// sends what the link is built to tell apart: on the serial line a late reply comes only for a
// request that got no whole frame, within the late-reply window, and no copy of a reply comes once
// its request has ended (a serial reply echoes nothing of a read, see interface_link.hpp); on TCP
// the data travel intact, so only headers are changed, and an identifier made up never lies in the
// range the link is still to use.
//
// AXION_LINK_FUZZ_SEQUENCES (how many sequences of exchanges each side runs) and
// AXION_LINK_FUZZ_SEED (the first sequence's seed) set the run; a failure names the seed and the
// sequence that fail, and shows the last frames of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stop_token>
#include <string>
#include <vector>

#include "app/monitor/poll_requests.hpp"
#include "app/transfer/axion_register_map.hpp"
#include "app/transfer/axion_request.hpp"
#include "link/interface_link.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using B = mb_Bytes;

// Every answer is on the line before the link reads, so a short time-out loses nothing and keeps
// the waits for answers that never come short.
constexpr auto kTimeout = 3ms;
constexpr int kExchangesPerSequence = 40;
constexpr int kSlave = interface_RTU_ADDR;

std::uint64_t fromEnvironment(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 0);
}

std::uint64_t mix(std::uint64_t x) {   // splitmix64
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

class Rng {
public:
    explicit Rng(std::uint64_t seed) : g_(seed) {}
    std::size_t below(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(g_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(g_) < p; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }
    // Register data are never zero: no run of them can look like a TCP header (protocol 0).
    std::uint8_t dataByte() { return static_cast<std::uint8_t>(1 + below(255)); }
    // Picks an index by weight.
    std::size_t pick(std::initializer_list<int> weights) {
        int total = 0;
        for (int w : weights) total += w;
        int r = static_cast<int>(below(static_cast<std::size_t>(total)));
        std::size_t i = 0;
        for (int w : weights) {
            if (r < w) return i;
            r -= w;
            ++i;
        }
        return 0;
    }

private:
    std::mt19937_64 g_;
};

std::string hex(const B& b) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < b.size(); ++i) {
        if (i) s += ' ';
        s += digits[b[i] >> 4];
        s += digits[b[i] & 15];
    }
    return s;
}

B withCrc(B frame) {
    const unsigned crc = mb_MbClass::Crc16(frame, frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// `a` then `b`, sharing the longest run of bytes that ends `a` and starts `b` (a frame whose last
// bytes are the next one's first), or one after the other.
B runTogether(const B& a, const B& b) {
    for (std::size_t k = std::min(a.size(), b.size()); k > 0; --k) {
        if (k == a.size() || k == b.size()) continue;   // a whole frame inside another is no overlap
        if (std::equal(a.end() - static_cast<std::ptrdiff_t>(k), a.end(), b.begin())) {
            B out = a;
            out.insert(out.end(), b.begin() + static_cast<std::ptrdiff_t>(k), b.end());
            return out;
        }
    }
    B out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

B operator+(B a, const B& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

interface_Request pollRequest(const axion_PollRequest& p) {
    return {p.fc, p.startAddr, p.nElems, p.data, std::nullopt, kSlave};
}

// One of the requests the tool sends: the polling thread's reads and remote-control writes, and
// the transfers' reads and 205-byte program writes (a few programs only, so writes of one shape
// come again).
interface_Request toolRequest(Rng& rng) {
    switch (rng.pick({5, 6, 2, 2, 2, 1, 4, 4, 1, 1, 1})) {
    case 0: return pollRequest(axion_resultRecordRequest());
    case 1: return pollRequest(axion_curveBlockRequest(static_cast<int>(rng.below(axion_CURVE_BLOCK_REQUESTS))));
    case 2: return pollRequest(axion_inputsRequest());
    case 3: return pollRequest(axion_coilsRequest());
    case 4: return pollRequest(axion_unitRequest());
    case 5:
        return pollRequest(rng.chance(0.5) ? axion_remoteLeverRequest(static_cast<std::uint8_t>(rng.below(8)))
                                           : axion_remoteEscRequest(static_cast<std::uint8_t>(rng.below(8))));
    case 6: return axion_LinkRequest(axion_ProgramRead(static_cast<int>(rng.below(64))));
    case 7: {
        utility_ByteList block(axion_PROGRAM_BLOCK_BYTES);
        for (auto& b : block) b = rng.byte();
        return axion_LinkRequest(axion_ProgramWrite(static_cast<int>(rng.below(3)), block));
    }
    case 8: return axion_LinkRequest(axion_SequenceRead(static_cast<int>(rng.below(8))));
    case 9: return axion_LinkRequest(axion_SettingsRead());
    default: return axion_LinkRequest(axion_FwVersionRead());
    }
}

// The exception codes whose serial refusal of `fc` ends in the slave address, so that another
// frame can start on its last byte.
std::vector<std::uint8_t> overlappingCodes(int fc) {
    std::vector<std::uint8_t> out;
    for (int code = 0; code < 256; ++code)
        if (withCrc({kSlave, static_cast<std::uint8_t>(fc | 0x80), static_cast<std::uint8_t>(code)}).back() == kSlave)
            out.push_back(static_cast<std::uint8_t>(code));
    return out;
}

// Whether two serial replies have one shape: the link tells them apart by nothing else (a write's
// reply also by the start address and quantity it echoes).
bool sameRtuShape(const B& a, const B& b) {
    return a.size() == b.size() && a.size() >= 6 && a[1] == b[1] &&
           (a[1] < mb_WR_MULTI_COILS || std::equal(a.begin() + 2, a.begin() + 6, b.begin() + 2));
}

// A frame the link sent, read back.
struct Sent {
    int fc = 0, start = 0, n = 0;
    std::uint8_t id[2] = {0, 0};   // TCP
    std::uint8_t unit = 0;         // the slave address (RTU) or the unit identifier (TCP)
    B echo;                        // a write's start address and quantity
};

Sent parse(const B& f, bool rtu) {
    Sent s;
    const std::size_t at = rtu ? 1 : 7;   // the function code
    if (f.size() < at + 5) return s;
    s.fc = f[at];
    s.start = f[at + 1] << 8 | f[at + 2];
    s.n = f[at + 3] << 8 | f[at + 4];
    s.unit = rtu ? f[0] : f[6];
    if (!rtu) {
        s.id[0] = f[0];
        s.id[1] = f[1];
    }
    s.echo.assign(f.begin() + static_cast<std::ptrdiff_t>(at + 1), f.begin() + static_cast<std::ptrdiff_t>(at + 5));
    return s;
}

// The scripted transport, handing over at most a drawn number of the bytes waiting at each read,
// as a line or a socket hands over what has come so far.
class ChoppedLine : public interface_ScriptedTransport {
public:
    explicit ChoppedLine(Rng& rng) : rng_(rng) {}
    std::size_t receive(std::uint8_t* buf, std::size_t max, interface_Deadline deadline) override {
        const std::size_t n = rng_.chance(0.3) ? 1 + rng_.below(std::min<std::size_t>(max, 12)) : max;
        return interface_ScriptedTransport::receive(buf, n, deadline);
    }

private:
    Rng& rng_;
};

class FuzzController {
public:
    FuzzController(bool rtu, Rng& rng, std::deque<std::string>& log) : rtu_(rtu), rng_(rng), log_(log) {}

    // A new port or connection. On the serial line the late replies still to come stay due (a
    // reopened port is the same line); a new TCP connection starts empty.
    std::unique_ptr<interface_Transport> open() {
        auto t = std::make_unique<ChoppedLine>(rng_);
        line_ = t.get();
        t->onSend = [this](const B& frame, interface_ScriptedTransport& self) { answer(frame, self); };
        earlier_.clear();
        tail_.clear();
        note("opened");
        return t;
    }

    void beginExchange(const interface_Request& r, std::stop_source& stop) {
        asked_ = r;
        askedSent_ = false;
        own_.reset();
        stop_ = &stop;
        stopped_ = false;
        // Late replies due now come while nothing is asked: they wait on the line.
        if (!calm_ && rtu_ && line_) {
            for (auto it = late_.begin(); it != late_.end();) {
                if (it->due <= sends_ && rng_.chance(0.5)) {
                    note("waiting " + hex(it->bytes));
                    line_->feed(it->bytes);
                    it = late_.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }

    // From now on every frame gets its reply and nothing else.
    void calm() {
        calm_ = true;
        late_.clear();
        tail_.clear();
    }

    // The data of the reply given to the exchange's request, if it was sent.
    const std::optional<B>& ownData() const { return own_; }
    bool stopped() const { return stopped_; }
    void note(const std::string& s) {
        log_.push_back(s);
        if (log_.size() > 120) log_.pop_front();
    }

private:
    struct Late {
        B bytes;
        int due;   // the send it comes with, or after
    };

    void answer(const B& frame, interface_ScriptedTransport& self) {
        ++sends_;
        note("sent " + hex(frame));
        const Sent s = parse(frame, rtu_);
        const bool asked = !askedSent_ && s.fc == asked_.fc && s.start == (asked_.startAddr & 0xFFFF) && s.n == asked_.nElems;
        askedSent_ = askedSent_ || asked;
        const B reply = replyTo(s);
        if (asked) own_ = mb_MbClass::responseData(rtu_ ? mb_MB_TYPE_RTU : mb_MB_TYPE_TCP, reply);
        if (calm_) {
            give(self, reply);
            return;
        }

        // What comes first: the rest of the last answer, late replies due, copies of earlier
        // replies of this connection.
        B ahead = tail_;
        tail_.clear();
        std::vector<Late> comingLate;
        if (rtu_) {
            for (auto it = late_.begin(); it != late_.end();) {
                if (it->due <= sends_ && rng_.chance(0.7)) {
                    comingLate.push_back(std::move(*it));
                    it = late_.erase(it);
                } else {
                    ++it;
                }
            }
        } else if (!earlier_.empty() && rng_.chance(0.15)) {
            ahead = ahead + earlier_[rng_.below(earlier_.size())];
        }

        enum Kind { Reply, Silence, Part, RestLater, ByteChanged, Twice, Together, Noise, Refusals, Header, Stop, PortFails };
        const Kind kind = static_cast<Kind>(rng_.pick({30, 4, 8, rtu_ ? 4 : 0, 10, 5, 7, 5, 14, rtu_ ? 0 : 9, 2, 2}));
        B now;
        bool short_ = false;   // fewer bytes than a whole frame came for this frame
        switch (kind) {
        case Reply: now = reply; break;
        case Silence: short_ = true; break;
        case Part:
            now.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(rng_.below(reply.size())));
            short_ = true;
            break;
        case RestLater: {
            const std::size_t cut = 1 + rng_.below(reply.size() - 1);
            now.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(cut));
            tail_.assign(reply.begin() + static_cast<std::ptrdiff_t>(cut), reply.end());
            break;
        }
        case ByteChanged: {
            now = reply;
            // TCP carries data intact: only the header, the byte count and a write's echo change.
            const std::size_t limit = rtu_ ? now.size() : std::min<std::size_t>(now.size(), s.fc >= 15 ? 12 : 9);
            now[rng_.below(limit)] ^= static_cast<std::uint8_t>(1 + rng_.below(255));
            break;
        }
        case Twice:
            now = reply;
            if (mayRepeat(reply)) now = reply + reply;
            break;
        case Together: {
            const bool first = rng_.chance(0.5);
            const B other = otherFrame(s, reply, first);
            now = first ? runTogether(other, reply) : runTogether(reply, other);
            break;
        }
        case Noise:
            now.resize(1 + rng_.below(2 * reply.size() + 8));
            for (auto& b : now) b = rng_.byte();
            break;
        case Refusals: {
            now = refusal(s);
            for (std::size_t more = rng_.below(3); more > 0; --more) now = runTogether(now, refusal(s));
            if (rng_.chance(0.4)) now = rng_.chance(0.7) ? runTogether(now, reply) : runTogether(reply, now);
            break;
        }
        case Header: {
            now = reply;
            switch (rng_.below(4)) {
            case 0: {   // another transaction's, never one the link is still to use
                const int id = 0x8000 + static_cast<int>(rng_.below(0x8000));
                now[0] = static_cast<std::uint8_t>(id >> 8);
                now[1] = static_cast<std::uint8_t>(id & 0xFF);
                break;
            }
            case 1: now[2 + rng_.below(2)] = static_cast<std::uint8_t>(1 + rng_.below(255)); break;
            case 2: {
                const int len = rng_.chance(0.5) ? static_cast<int>(rng_.below(0x10000))
                                                 : (now[4] << 8 | now[5]) + static_cast<int>(rng_.below(9)) - 4;
                now[4] = static_cast<std::uint8_t>((len >> 8) & 0xFF);
                now[5] = static_cast<std::uint8_t>(len & 0xFF);
                break;
            }
            default: now[6] = static_cast<std::uint8_t>(now[6] + 1 + rng_.below(255)); break;
            }
            break;
        }
        case Stop:
        case PortFails: {
            const std::size_t part = rng_.below(3);   // nothing, part of the reply, the reply
            if (part == 1) now.assign(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(rng_.below(reply.size())));
            if (part == 2) now = reply;
            short_ = part < 2;
            break;
        }
        }
        // A late reply of this frame's shape does not come just as this frame goes unanswered: a
        // serial controller that answers a request late and drops the next one of its shape cannot
        // be told from one that answers that one at once.
        for (auto& l : comingLate) {
            if (now.empty() && sameRtuShape(l.bytes, reply))
                late_.push_back(std::move(l));
            else
                ahead = ahead + l.bytes;
        }
        give(self, ahead + now);
        if (!rtu_ && !now.empty()) earlier_.push_back(now);
        if (kind == Stop) {
            note("stop requested");
            stopped_ = true;
            stop_->request_stop();
        } else if (kind == PortFails) {
            note("port fails");
            self.hangUp();
        }
        // The reply itself may still come, later, if nothing whole was given for this frame.
        if (rtu_ && short_ && ahead.empty() && rng_.chance(0.5))
            late_.push_back({reply, sends_ + 1 + static_cast<int>(rng_.below(3))});
    }

    void give(interface_ScriptedTransport& self, const B& bytes) {
        if (bytes.empty()) return;
        note("fed " + hex(bytes));
        self.feed(bytes);
    }

    // The controller's reply to `s`, with data of its own.
    B replyTo(const Sent& s) {
        B pdu{static_cast<std::uint8_t>(s.fc)};
        if (s.fc == mb_WR_MULTI || s.fc == mb_WR_MULTI_COILS) {
            pdu.insert(pdu.end(), s.echo.begin(), s.echo.end());
        } else {
            const int bytes = s.fc == mb_RD_COILS || s.fc == mb_RD_DISC_IN ? (s.n + 7) / 8 : 2 * s.n;
            pdu.push_back(static_cast<std::uint8_t>(bytes));
            for (int i = 0; i < bytes; ++i) pdu.push_back(rng_.dataByte());
        }
        return frame(s, pdu);
    }

    B frame(const Sent& s, const B& pdu) {
        if (rtu_) return withCrc(B{s.unit} + pdu);
        const std::size_t len = pdu.size() + 1;
        return B{s.id[0], s.id[1], 0, 0, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len & 0xFF), s.unit} +
               pdu;
    }

    // An exception reply to `s`, half the time with a code whose frame can run into the next.
    B refusal(const Sent& s) {
        const auto codes = overlappingCodes(s.fc);
        const std::uint8_t code = !codes.empty() && rng_.chance(0.5) ? codes[rng_.below(codes.size())] : rng_.byte();
        return frame(s, {static_cast<std::uint8_t>(s.fc | 0x80), code});
    }

    // Whether a serial reply of `reply`'s shape may come once more: not while a late reply of that
    // shape is still to come, which the copy could be taken for (a serial read's reply echoes
    // nothing of its request).
    bool mayRepeat(const B& reply) const {
        if (!rtu_) return true;
        return std::none_of(late_.begin(), late_.end(), [&](const Late& l) { return sameRtuShape(l.bytes, reply); });
    }

    // Another frame to run together with the reply: an exception reply, or the reply to another
    // request (on the serial line, of another shape than `s`'s when it comes `first`: a reply of
    // the same shape ahead of the request's own cannot be told from it).
    B otherFrame(const Sent& s, const B& reply, bool first) {
        if (rng_.chance(0.4)) return refusal(s);
        for (;;) {
            mb_MbClass mb;
            const interface_Request r = toolRequest(rng_);
            mb.preparePdu(r.fc, r.startAddr, r.nElems, r.data);
            mb.transactionId = 0x8000 + static_cast<int>(rng_.below(0x8000));
            mb.prepareAdu(rtu_ ? mb_MB_TYPE_RTU : mb_MB_TYPE_TCP, r.rtuAddr);
            const B other = replyTo(parse(mb.aduBuf, rtu_));
            if (!rtu_) return other;
            const bool sameShape = other.size() == reply.size() && other[1] == reply[1];
            if (mayRepeat(other) && !(first && sameShape)) return other;
        }
    }

    const bool rtu_;
    Rng& rng_;
    std::deque<std::string>& log_;
    ChoppedLine* line_ = nullptr;
    bool calm_ = false;
    int sends_ = 0;
    interface_Request asked_;
    bool askedSent_ = false;
    std::optional<B> own_;
    std::stop_source* stop_ = nullptr;
    bool stopped_ = false;
    B tail_;
    std::vector<Late> late_;
    std::vector<B> earlier_;   // TCP: frames given on this connection
};

std::string describe(const interface_Request& r) {
    return "function " + std::to_string(r.fc) + " at " + std::to_string(r.startAddr) + ", " + std::to_string(r.nElems);
}

std::string outcome(const interface_Exchange& x) {
    if (x.responseOk) return "good " + hex(x.payload);
    if (x.cancelled) return "cancelled";
    if (x.sendFailed) return "failed send: " + x.error;
    return "refused " + (x.recvBuf ? hex(*x.recvBuf) : std::string("<nothing>"));
}

// Runs one sequence; false (after reporting it) at the first exchange that breaks a rule.
bool runSequence(bool rtu, std::uint64_t seed) {
    Rng rng(seed);
    std::deque<std::string> log;
    FuzzController ctl(rtu, rng, log);
    interface_LinkOptions o;
    o.listPorts = [] { return std::vector<platform::SerialPortInfo>{{"scripted", std::string("FTDI")}}; };
    o.serialReadTimeout = o.tcpTimeout = kTimeout;
    o.lateReplyWindow = 1h;
    o.sleep = [](std::chrono::milliseconds) {};
    o.transports.openSerial = [&](const std::string&, const platform::SerialSettings&) { return ctl.open(); };
    o.transports.connectTcp = [&](const std::string&, int, std::chrono::milliseconds, std::stop_token) {
        return ctl.open();
    };
    interface_Link link(o);
    if (rtu) {
        if (!link.scanUsbSerial().opened) return false;
    } else {
        link.activateInterface(interface_ETHERNET);
        link.setEthAddress("127.0.0.1", 502);
        if (!link.scanEthSocket()) return false;
    }
    // A serial exchange waits for at most three resync reads, the request and its check read.
    const auto bound = (rtu ? 5 : 1) * kTimeout + 3s;
    mb_MbClass mb;
    const auto fail = [&](int k, const std::string& what) {
        std::ostringstream out;
        out << (rtu ? "RTU" : "TCP") << " sequence with seed " << seed << ", exchange " << k << ": " << what
            << "\nlast frames:\n";
        for (const auto& line : log) out << "  " << line << "\n";
        ADD_FAILURE() << out.str();
        return false;
    };
    int good = 0;
    for (int k = 0; k < kExchangesPerSequence + 4; ++k) {
        const bool calm = k >= kExchangesPerSequence;
        if (k == kExchangesPerSequence) ctl.calm();
        const interface_Request r = toolRequest(rng);
        std::stop_source stop;
        ctl.beginExchange(r, stop);
        ctl.note("exchange " + std::to_string(k) + ": " + describe(r));
        interface_Exchange x;
        const auto t0 = Clock::now();
        try {
            x = link.exchange(mb, r, stop.get_token());
        } catch (const std::exception& e) {
            return fail(k, std::string("the exchange threw: ") + e.what());
        } catch (...) {
            return fail(k, "the exchange threw");
        }
        const auto took = Clock::now() - t0;
        ctl.note("  -> " + outcome(x));
        if (took > bound)
            return fail(k, "the exchange took " +
                               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms");
        if (x.cancelled != ctl.stopped()) return fail(k, ctl.stopped() ? "a stop did not cancel it" : "cancelled unasked");
        if (x.responseOk) {
            if (x.cancelled || x.sendFailed) return fail(k, "good and " + std::string(x.cancelled ? "cancelled" : "failed"));
            if (!ctl.ownData()) return fail(k, "good, but the request was never answered");
            if (x.payload != *ctl.ownData())
                return fail(k, "good with " + hex(x.payload) + " instead of its own " + hex(*ctl.ownData()));
            if (calm) ++good;
        }
        if (x.sendFailed) {
            try {
                link.reconnect(x.generation);
            } catch (const std::exception& e) {
                return fail(k, std::string("reconnecting threw: ") + e.what());
            }
        }
    }
    if (good == 0) return fail(kExchangesPerSequence + 3, "no good reply within 4 exchanges once the noise stopped");
    return true;
}

void runSide(bool rtu) {
    const std::uint64_t seed = fromEnvironment("AXION_LINK_FUZZ_SEED", 20261215);
    const std::uint64_t sequences = fromEnvironment("AXION_LINK_FUZZ_SEQUENCES", 60);
    for (std::uint64_t i = 0; i < sequences; ++i) {
        const std::uint64_t s = mix(seed + i);
        if (!runSequence(rtu, s)) {
            ADD_FAILURE() << "run again with AXION_LINK_FUZZ_SEED=" << seed + i << " AXION_LINK_FUZZ_SEQUENCES=1";
            return;
        }
    }
}

TEST(LinkFuzz, ASerialLineTakesOnlyEachRequestsOwnReplyWhateverComes) { runSide(true); }

TEST(LinkFuzz, AConnectionTakesOnlyEachRequestsOwnReplyWhateverComes) { runSide(false); }

} // namespace
