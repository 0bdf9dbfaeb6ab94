// A stand-in controller for tests: serves a register image as a Modbus server (libmodbus decodes
// the requests and builds the replies), over TCP on 127.0.0.1 and over RTU on a pseudo-terminal,
// and misbehaves on request. One thread serves both; start() and stop() are idempotent.
//
// Scripting it (for link, transfer and polling tests):
//   - contents: setHoldingRegisters / setInputRegisters / setCoils / setDiscreteInputs write the
//     image at any time, also while a client polls; the getters read back what a client wrote.
//     The image covers every address 0-65535 of the four tables, all zero at the start.
//   - faults: pushFault(f, delay) queues one fault for the next request (either transport), in
//     order (the link's RTU resync reads pass them by, see Options::faultResyncReads); pushFaults queues the same fault n times; clearFaults drops the queue. setSilent
//     makes every request go unanswered until it is cleared; setReplyDelay delays every reply;
//     setSteadyFaults makes it misbehave at a steady rate (copies of replies, refused writes,
//     refused reads, corrupted replies, refused resync reads) until it is called again.
//   - what it saw: requests() holds every request frame whole; waitForRequests waits for a count;
//     tcpConnectionsAccepted counts connections; dropTcpClients closes them all.
//   - wire speed: Options::rtuBaud paces the RTU side as a real line would (a request ends its
//     wire time after its first byte came, and the answer's bytes leave one character time apart).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _modbus modbus_t;
typedef struct _modbus_mapping_t modbus_mapping_t;

namespace testsupport {

class TestController {
public:
    enum class Fault {
        Drop,              // no reply at all
        Delay,             // the reply after `delay`
        BadCrc,            // last byte of the reply flipped
        WrongFunction,     // function code changed (on RTU with a matching CRC)
        WrongTransaction,  // TCP: another transaction identifier than the request's
        WrongProtocol,     // TCP: protocol identifier 1
        WrongUnit,         // TCP: unit identifier one more than the request's
        Exception,         // a Modbus exception reply (illegal data address)
        Short,             // the last two bytes missing
        Cut,               // the first half only; on TCP the connection is closed after it
        Twice,             // the reply sent twice, the copy after `delay`
        Split,             // the first 4 bytes, then the rest after `delay` (30 ms when 0)
        Close,             // TCP: the connection closed instead of a reply; RTU: no reply
        Previous,          // the reply of the previous request instead of this one's
        Hold,              // the reply held back and sent `delay` after the next request arrived
                           // (TCP: on this request's connection, when it is still open), before
                           // that request's own reply: a late reply crossing the next request
        Late,              // the reply sent `delay` after this request arrived, while the requests
                           // that come meanwhile are answered at once (TCP: on this request's
                           // connection, when it is still open): a late reply that may land in
                           // the middle of any later exchange
    };

    struct Options {
        int rtuSlave = 55;
        int tcpUnit = 7;
        // A real line cannot answer before the request has left the sender; on a pseudo-terminal
        // the answer waits this long so the link has discarded its stale input first.
        std::chrono::milliseconds rtuAnswerDelay{20};
        // 0: the pseudo-terminal's own speed. Otherwise a request ends its wire time at this rate
        // (10 bits a byte) after its first byte came, the answer starts rtuAnswerDelay after that
        // end, and the answer's bytes are paced at 10 bits each.
        int rtuBaud = 0;
        // Whether pushed faults also fall on the link's RTU resync reads (input registers from 0,
        // fewer than the result record's 125). By default they are kept for the tool's own
        // requests, so a script of faults means the same requests whether or not the link had to
        // bring the line back in step between them.
        bool faultResyncReads = false;
    };

    // Misbehaviour at a steady rate, counted over the replies to the tool's own requests: like
    // pushed faults, the counts pass the link's RTU resync reads by unless
    // Options::faultResyncReads. 0 turns a kind off.
    struct SteadyFaults {
        int copyEvery = 0;                     // every n-th reply sent again, `copyAfter` after it
        std::chrono::milliseconds copyAfter{};
        int refuseWriteEvery = 0;              // every n-th write (functions 15, 16) refused with
                                               // exception 4 (slave device failure), nothing stored
        int refuseReadEvery = 0;               // every n-th read (functions 1-4) refused with
                                               // exception 2 (illegal data address)
        int corruptEvery = 0;                  // every n-th reply corrupted: RTU one data byte changed
                                               // (its CRC fails), TCP its function code changed
        bool refuseResyncReads = false;        // RTU: every resync read answered with exception 2
    };

    TestController();
    explicit TestController(Options options);
    ~TestController();
    TestController(const TestController&) = delete;
    TestController& operator=(const TestController&) = delete;

    // Started again after a stop, it listens on the same TCP port; the pseudo-terminal is a new
    // one (ptyPath() changes) and the register image is kept.
    void start();
    void stop();

    int tcpPort() const { return tcpPort_; }
    // The slave side of the pseudo-terminal, the device a link opens.
    const std::string& ptyPath() const { return ptyPath_; }

    // The register image (16-bit registers, bits as 0/1).
    void setHoldingRegisters(int addr, const std::vector<std::uint16_t>& values);
    std::vector<std::uint16_t> holdingRegisters(int addr, int n) const;
    void setInputRegisters(int addr, const std::vector<std::uint16_t>& values);
    std::vector<std::uint16_t> inputRegisters(int addr, int n) const;
    void setCoils(int addr, const std::vector<std::uint8_t>& bits);
    std::vector<std::uint8_t> coils(int addr, int n) const;
    void setDiscreteInputs(int addr, const std::vector<std::uint8_t>& bits);
    std::vector<std::uint8_t> discreteInputs(int addr, int n) const;

    // Faults apply to the following requests, one per request, in the order pushed.
    void pushFault(Fault fault, std::chrono::milliseconds delay = {});
    void pushFaults(Fault fault, int count, std::chrono::milliseconds delay = {});
    // A fault for the next request of Modbus function `function`; the faults queued after it wait
    // until it has fallen.
    void pushFaultOn(int function, Fault fault, std::chrono::milliseconds delay = {});
    void clearFaults();
    // Added before every reply (on top of the pseudo-terminal's answer delay).
    void setReplyDelay(std::chrono::milliseconds delay);
    // Requests are received and recorded but never answered while silent.
    void setSilent(bool silent);
    // Replaces the steady faults and starts their counts afresh.
    void setSteadyFaults(const SteadyFaults& faults);

    // Every request frame received, whole (RTU with its CRC, TCP with its header).
    std::vector<std::vector<std::uint8_t>> requests() const;
    std::size_t requestCount() const;
    bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    void clearRequests();

    int tcpConnectionsAccepted() const { return accepted_.load(); }
    // Closes every TCP connection now, as a controller that drops its clients.
    void dropTcpClients();

private:
    struct FaultSpec {
        Fault fault;
        std::chrono::milliseconds delay;
        int function = 0;   // 0: any request
    };
    struct Client {
        int fd;
        int id;
        std::vector<std::uint8_t> buf;
    };
    struct Held {
        std::vector<std::uint8_t> reply;
        int clientId = -1;
        std::chrono::milliseconds delay{};
    };
    struct LateReply {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> reply;
        bool rtu = true;
        int clientId = -1;
    };
    enum class Transport { Rtu, Tcp };

    void run();
    void handleRtuInput();
    void handleTcpInput(Client& c);
    void serve(Transport t, const std::vector<std::uint8_t>& frame, int fd, int clientId, bool& closeClient);
    // Paced from `start` (not earlier than one character ago) when Options::rtuBaud is set.
    void sendRtu(const std::vector<std::uint8_t>& bytes, std::chrono::steady_clock::time_point start);
    // Sends the late replies whose time has come; returns the poll time-out until the next one
    // (-1: none left).
    int sendDueLateReplies();
    // Sleeps until `t`, sending the late replies that fall due meanwhile.
    void sleepUntil(std::chrono::steady_clock::time_point t);
    std::vector<std::uint8_t> libmodbusReply(Transport t, const std::vector<std::uint8_t>& frame);
    // The exception reply with `code` to `frame`; empty when the frame is not for this controller.
    std::vector<std::uint8_t> exceptionReply(Transport t, const std::vector<std::uint8_t>& frame,
                                             std::uint8_t code) const;
    bool popFault(FaultSpec& out, int function);

    Options options_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;

    int wakeR_ = -1, wakeW_ = -1;
    int listenFd_ = -1;
    int tcpPort_ = 0;
    int master_ = -1, slaveKeep_ = -1;
    std::string ptyPath_;
    std::vector<Client> clients_;
    std::vector<std::uint8_t> rtuBuf_;
    std::chrono::steady_clock::time_point rtuFirstByte_, rtuLastByte_;

    modbus_t* rtuCtx_ = nullptr;
    modbus_t* tcpCtx_ = nullptr;
    int rtuPair_[2] = {-1, -1};
    int tcpPair_[2] = {-1, -1};
    std::vector<std::uint8_t> lastReply_[2];
    std::optional<Held> held_[2];
    std::vector<LateReply> late_;
    int nextClientId_ = 0;

    mutable std::mutex imageMutex_;
    modbus_mapping_t* mapping_ = nullptr;

    mutable std::mutex mutex_;
    std::deque<FaultSpec> faults_;
    std::chrono::milliseconds replyDelay_{0};
    bool silent_ = false;
    SteadyFaults steady_;
    int steadyReplies_ = 0, steadyWrites_ = 0, steadyReads_ = 0;
    std::vector<std::vector<std::uint8_t>> requests_;

    std::atomic<int> accepted_{0};
    std::atomic<int> dropRequested_{0};
    std::atomic<int> dropDone_{0};
};

// A text as the controller's registers hold it: two characters per register, the first in the
// high byte, NUL-filled to `n` registers (a longer text is cut).
inline std::vector<std::uint16_t> TextRegisters(const std::string& text, int n) {
    std::vector<std::uint16_t> regs(static_cast<std::size_t>(n), 0);
    for (std::size_t i = 0; i < text.size() && i / 2 < regs.size(); ++i)
        regs[i / 2] |= static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[i]) << (i % 2 ? 0 : 8));
    return regs;
}

} // namespace testsupport
