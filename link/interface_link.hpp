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
// Threads: the GUI thread (scan, panel), a transfer worker and the terminal's polling thread share
// one link. One mutex covers each whole exchange (build on the shared frame builder, send, receive,
// check), each scan, close and side switch. It is never held across the callers' pauses, retry
// loops or GUI calls, so none of these may be made from inside an exchange.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "link/mb.hpp"
#include "platform/serial_port.hpp"
#include "platform/tcp_socket.hpp"

inline constexpr int interface_USB_SERIAL = 1;
inline constexpr int interface_ETHERNET = 2;

inline constexpr int interface_TCP_PORT = 502;
inline constexpr int interface_RTU_ADDR = 55;
inline constexpr const char* interface_FTDI_MANUFACTURER = "FTDI";
inline constexpr const char* interface_NO_FTDI_TEXT = "No FTDI Serial Port Found";

// The controller's factory Ethernet address (a build setting): the "Ip Address" field's default.
const char* interface_factoryAddress();

// An error of the port or the socket during an exchange or a close (the operator sees its text).
struct interface_LinkError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct interface_LinkOptions {
    platform::SerialPortLister listPorts = platform::listSerialPorts;
    std::chrono::milliseconds serialReadTimeout{2000};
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
    mb_Bytes data;               // written data; empty for reads
    std::optional<int> byteCnt;  // judge the reply with checkMbResponse and this byte count,
                                 // otherwise with CheckResponse
    int rtuAddr = interface_RTU_ADDR;
};

struct interface_Exchange {
    int mbType = mb_MB_TYPE_RTU;     // framing used, from the side selected at the time
    int expectedBytes = 0;
    bool sendFailed = false;         // the port or socket failed: a "failed send"
    std::string error;               // its text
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
    // or socket object; MbConnAlive is left as it is. Returns the text of a failed close.
    std::optional<std::string> activateInterface(int selected);

    void setEthAddress(std::string ipAddress, int port = interface_TCP_PORT);
    interface_EthSettings ethSettings() const;

    interface_UsbScan scanUsbSerial();
    bool scanEthSocket();
    bool rescanInterface();

    // One frame out, the reply back: expectedBytes bytes, or what arrived instead (fewer on a
    // time-out; on Ethernet a whole frame of another length). No value when the selected side has
    // no open port. Throws interface_LinkError when the port or the socket fails, or on Ethernet
    // when nothing arrives within the time-out.
    std::optional<mb_Bytes> SendAndReceive(const mb_Bytes& sendBuffer, int expectedBytes);

    // Build the request on `mb`, exchange it and judge the reply, all under the link mutex, so
    // that threads sharing `mb` and the link never interleave. A failure of the port or socket
    // comes back as sendFailed; a request that cannot be framed throws mb_FrameError.
    interface_Exchange exchange(mb_MbClass& mb, const interface_Request& request);

    // Throws interface_LinkError when the serial port fails to close.
    void closeInterface();
    bool checkInterfaceStatus();

    bool MbConnAlive() const { return alive_.load(); }

    // What the terminal window looks at before it opens.
    bool hasSerialPort() const;
    bool serialPortOpen() const;
    bool hasSocket() const;
    bool socketClosed() const;

    std::vector<platform::SerialPortInfo> ftdiPorts() const;

private:
    interface_UsbScan scanUsbSerialLocked();
    std::optional<mb_Bytes> sendAndReceiveLocked(const mb_Bytes& sendBuffer, int expectedBytes);
    void pause(std::chrono::milliseconds d);

    interface_LinkOptions options_;
    mutable std::mutex mutex_;
    std::atomic<int> selected_{interface_USB_SERIAL};
    std::atomic<bool> alive_{false};
    std::unique_ptr<platform::SerialPort> serialFTDI_;
    std::unique_ptr<platform::TcpSocket> socket_;
    std::vector<platform::SerialPortInfo> ftdiPorts_;
    mutable std::mutex ethMutex_;  // apart from mutex_, so the GUI never waits on an exchange for it
    interface_EthSettings eth_;
};
