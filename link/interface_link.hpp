// The one link to the controller: the serial port of the FTDI USB-serial adapter (Modbus RTU) or a
// TCP socket (Modbus TCP), and the liveness flag. This is the non-GUI core; the link panel
// (interface_InterfaceGui) owns one and forwards to it.
//
// What the panel still provides on top of this core, on the GUI thread:
//   - the descriptors and value holders of the four fields (interfacedict_*), the radio buttons
//     bound to `selected`, the two "Scan Now" buttons named btnUsbScan / btnEthScan;
//   - activateInterface(): the grid and widget-state switch, then activateInterface(selected) here,
//     which closes the side being left; a failure text it returns goes into the box titled
//     "Error" (an error box when leaving Ethernet, an information box when leaving USB);
//   - keeping the Ethernet address in step with its "Ip Address" holder (setEthAddress), because
//     worker threads reconnect without touching Tcl;
//   - after a USB scan, showing ftdiPorts()[0].device in the "Port" field (the scan handler does).
//
// How to use it from a worker (transfer, polling, scan):
//   - exchange() is the way to send: it builds the request on the shared frame builder, sends it,
//     waits for the reply that answers it and judges it, in one turn on the link. Pass the
//     worker's stop token: a stop request ends a blocked exchange at once (`cancelled`), and a
//     worker still waiting for its turn leaves the queue.
//   - Turns are served in the order they were asked for: a thread waits at most for the exchanges
//     queued before it, never behind a busy poller that keeps coming back. The lock is held for
//     one exchange or one scan, never across a caller's pause, retry loop or GUI call, so none of
//     those may be made from inside an exchange.
//   - A reply is taken only for the request it answers, however late another one comes. RTU:
//     after a time-out, a refused reply, a stop or a failed port the line is out of step and the
//     reply of that request is owed; the next exchange first sends, in a turn of its own, a read
//     (interface_RTU_RESYNC_*) whose reply no owed reply can look like, and drops everything up
//     to that reply, counting the owed replies among what it drops (what was already waiting
//     too); a request whose reply has the shape of an owed one is followed by such a read too,
//     and refused when anything came between. A reply stays owed only as long as a late one can
//     still come (interface_LinkOptions::lateReplyWindow). Exchanges after a good reply never
//     wait. TCP: each request carries its own transaction identifier (a counter that wraps), and
//     only a frame carrying it, with the request's protocol and unit identifiers, can be its
//     reply; frames of other transactions (copies of earlier replies, replies that came after
//     their request gave up) are passed over. A whole frame of the request's transaction keeps
//     the connection, whether it is the reply or a refusal (an exception reply or a wrong reply):
//     the stream is in step. Anything else that fails (a time-out, a closed connection, half a
//     frame then silence, a frame of another protocol or unit, a length no frame has) drops the
//     socket (sendFailed for the time-out and the close), and the new one is made after the
//     scan's pause. Both: the reply to a write (functions 15 and 16) must echo its start address
//     and quantity, and a wait for a reply ends at its time-out even while bytes that hold none
//     keep coming.
//   - What the link cannot tell apart. RTU: a read's reply echoes nothing of its request but its
//     length, so a copy of a read's reply, a reply that a controller sends out of turn later
//     than the late-reply window, or a late reply that comes just as a later request of its shape
//     has gone out, from a controller that then leaves that request unanswered (the check read
//     after it answered in turn), is taken for a later request of the same shape; and a reply
//     that comes whole but damaged while nothing else is owed is taken to be the request's own
//     (so its reply is no longer owed), which it may not have been. TCP: a controller that does
//     not copy the request's transaction identifier into its reply is not answered at all.
//   - Reconnection: after a failed send, call reconnect(x.generation). Several threads that failed
//     on the same connection reconnect once: the first reconnects, the others find a newer
//     generation and only learn whether it is open.
//   - Status queries (selected, mbType, MbConnAlive, hasSerialPort, serialPortOpen, hasSocket,
//     socketClosed, checkInterfaceStatus, generation) answer at once, never behind an exchange.
//   - What a caller does with the result: responseOk: take `payload`. cancelled: stop, the worker
//     is being ended (on TCP the connection is gone if the request had left). sendFailed:
//     reconnect(x.generation) and try again after the caller's own pause; an exchange with no
//     port or socket open (closed, or gone with a reopen that failed) is one too. Neither (a
//     short, damaged or refused reply, or a line that could not be brought back in step): retry
//     after a pause; the link makes the line or the connection clean for it.
//   - Tests choose the transports through interface_LinkOptions::transports (for instance an
//     interface_ScriptedTransport); the link owns each transport it is given and destroys it when
//     it closes or drops the side.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "link/interface_transport.hpp"
#include "link/interface_turns.hpp"
#include "link/mb.hpp"
#include "platform/serial_port.hpp"

inline constexpr int interface_USB_SERIAL = 1;
inline constexpr int interface_ETHERNET = 2;

inline constexpr int interface_TCP_PORT = 502;
inline constexpr int interface_RTU_ADDR = 55;
inline constexpr const char* interface_FTDI_MANUFACTURER = "FTDI";
inline constexpr const char* interface_NO_FTDI_TEXT = "No FTDI Serial Port Found";

// RTU: the read that brings the line back in step after a failure: input registers from
// interface_RTU_RESYNC_START (the newest result record, which the controller always serves), as
// many (1 to interface_RTU_RESYNC_MAX) as make its reply's length one no owed reply has. A
// controller that refuses it with an exception reply is in step as well, unless a reply of the
// same function is still owed once the replies that came ahead of the refusal are crossed off
// (that refusal could be the owed one's).
inline constexpr int interface_RTU_RESYNC_START = 0;
inline constexpr int interface_RTU_RESYNC_MAX = 125;

// The controller's factory Ethernet address (a build setting): the "Ip Address" field's default.
const char* interface_factoryAddress();

struct interface_LinkOptions {
    platform::SerialPortLister listPorts = platform::listSerialPorts;
    // Empty members: the platform's serial port and TCP socket (interface_TransportFactory::system).
    interface_TransportFactory transports;
    std::chrono::milliseconds serialReadTimeout{2000};
    // RTU: how long after its request gave up a reply is still owed (a controller that missed the
    // time-out answers within a few of them); meanwhile a request of its shape is followed by a
    // check read. Zero: three serial read time-outs.
    std::chrono::milliseconds lateReplyWindow{0};
    // Bounds writing a request and draining it to the line.
    std::chrono::milliseconds serialWriteTimeout{2000};
    std::chrono::milliseconds tcpTimeout{3000};
    // Between dropping the old socket and creating the new one.
    std::chrono::milliseconds socketPause{100};
    std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

// Result of scanUsbSerial: true, false, or a reason text ("No FTDI Serial Port Found", or the
// serial port's error text).
struct interface_UsbScan {
    bool opened = false;
    std::optional<std::string> message;
    // What the scan handler shows in its "Error" box for anything but true.
    std::string text() const { return message ? *message : (opened ? "True" : "False"); }
};

struct interface_EthSettings {
    std::string ipAddress;  // as typed; blanks around it are ignored
    int port = interface_TCP_PORT;
};

// One request on the shared frame builder.
struct interface_Request {
    int fc = 0;
    int startAddr = 0;
    int nElems = 0;
    mb_Bytes data;               // written data, for functions 15 and 16 exactly the byte count
                                 // the quantity needs; empty for reads
    std::optional<int> byteCnt;  // judge the reply with checkMbResponse and this byte count,
                                 // otherwise with CheckResponse
    int rtuAddr = interface_RTU_ADDR;
};

struct interface_Exchange {
    int mbType = mb_MB_TYPE_RTU;     // framing used, from the side selected at the time
    int expectedBytes = 0;
    bool sendFailed = false;         // the port or socket failed, the connection was closed by the
                                     // controller or (TCP) nothing came back: a "failed send"
    std::string error;               // its text
    bool cancelled = false;          // the stop token ended it; neither good nor a link failure
    std::uint64_t generation = 0;    // the connection it used: pass it to reconnect()
    int transactionId = mb_TCP_TRANSACTION_ID;  // the TCP request's; its reply carries it too
    std::optional<mb_Bytes> recvBuf; // no value when nothing was exchanged
    bool responseOk = false;
    mb_Bytes payload;                // the data of a good reply
};

class interface_Link {
public:
    explicit interface_Link(interface_LinkOptions options = {});
    ~interface_Link();
    interface_Link(const interface_Link&) = delete;
    interface_Link& operator=(const interface_Link&) = delete;

    int selected() const { return selected_.load(); }
    // The framing of the selected side: RTU on USB, TCP otherwise.
    int mbType() const { return selected() == interface_USB_SERIAL ? mb_MB_TYPE_RTU : mb_MB_TYPE_TCP; }

    // The side switch: records the choice and closes the link of the other side, keeping its port
    // or socket object; MbConnAlive is left as it is. Returns the text of a failed close. Waits
    // for its turn (at most the exchanges already queued).
    std::optional<std::string> activateInterface(int selected);

    void setEthAddress(std::string ipAddress, int port = interface_TCP_PORT);
    interface_EthSettings ethSettings() const;

    interface_UsbScan scanUsbSerial();
    // Holds the link for the whole scan (the 0.1 s pause and the connect), so no exchange runs on
    // a socket that is being replaced. A stop request ends the connect: false.
    bool scanEthSocket(std::stop_token stop = {});
    bool rescanInterface(std::stop_token stop = {});
    // Reopens the selected side after an exchange on connection `failedGeneration` failed, unless
    // another thread has reopened it since: then nothing is reopened and the answer is whether
    // the side is open now. True when the side is open.
    bool reconnect(std::uint64_t failedGeneration, std::stop_token stop = {});
    // Counts the opens and connects; an exchange reports the one it used.
    std::uint64_t generation() const { return generation_.load(); }

    // Build the request on `mb`, exchange it and judge the reply, all in one turn on the link, so
    // that threads sharing `mb` and the link never interleave (an RTU line out of step is brought
    // back in a turn before it). A failure of the port or socket, or no port or socket open, comes
    // back as sendFailed, a stop request as cancelled. A request that cannot be framed (a
    // write above the Modbus limits, or whose data are not as long as its quantity needs for
    // functions 15 and 16) throws mb_FrameError before anything is sent.
    interface_Exchange exchange(mb_MbClass& mb, const interface_Request& request, std::stop_token stop = {});

    // Throws interface_LinkError when the serial port fails to close.
    void closeInterface();
    bool checkInterfaceStatus();

    bool MbConnAlive() const { return alive_.load(); }

    // What the terminal window looks at before it opens.
    bool hasSerialPort() const { return serialState_.load() != State::None; }
    bool serialPortOpen() const { return serialState_.load() == State::Open; }
    bool hasSocket() const { return socketState_.load() != State::None; }
    bool socketClosed() const { return socketState_.load() == State::Closed; }
    // The selected side has its port open (USB) or its socket connected (Ethernet).
    bool selectedSideOpen() const {
        const int sel = selected();
        if (sel == interface_USB_SERIAL) return serialState_.load() == State::Open;
        return sel == interface_ETHERNET && socketState_.load() == State::Open;
    }

    std::vector<platform::SerialPortInfo> ftdiPorts() const;

    // How replies are found on the open side (RTU or TCP framing); internal.
    class Framing;

private:
    struct RtuLine;
    // Unconnected: a socket whose connect failed, neither connected nor closed.
    enum class State { None, Open, Unconnected, Closed };
    using Judge = std::function<bool(const mb_Bytes&)>;

    interface_UsbScan scanUsbSerialLocked();
    bool scanEthSocketLocked(std::stop_token stop);
    bool rescanLocked(std::stop_token stop);
    std::optional<mb_Bytes> transactLocked(const mb_Bytes& frame, int expectedBytes, const Judge& judge,
                                           std::stop_token stop, bool& good);
    bool resyncLocked(int rtuAddr, std::stop_token stop);
    void closeTransportLocked();
    void dropSocketLocked();
    void pause(std::chrono::milliseconds d, std::stop_token stop = {});

    interface_LinkOptions options_;
    interface_FairMutex turns_;
    std::atomic<int> selected_{interface_USB_SERIAL};
    std::atomic<bool> alive_{false};
    std::atomic<State> serialState_{State::None};
    std::atomic<State> socketState_{State::None};
    std::atomic<std::uint64_t> generation_{0};
    // The transaction identifier of the next TCP request, under turns_.
    std::uint16_t nextTransaction_ = mb_TCP_TRANSACTION_ID;
    // The open side's transport and framing (at most one side is open), under turns_.
    std::unique_ptr<interface_Transport> transport_;
    std::unique_ptr<Framing> framing_;
    // Whether the serial line is in step and which replies it still owes, across reopenings.
    std::unique_ptr<RtuLine> rtuLine_;
    mutable std::mutex infoMutex_;  // ftdiPorts_ and eth_, apart from the turns
    std::vector<platform::SerialPortInfo> ftdiPorts_;
    interface_EthSettings eth_;
};
