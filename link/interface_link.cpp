#include "link/interface_link.hpp"

#include <algorithm>
#include <thread>

#ifndef AXION_FACTORY_ADDRESS
#error "AXION_FACTORY_ADDRESS must come from the build"
#endif

const char* interface_factoryAddress() { return AXION_FACTORY_ADDRESS; }

namespace {

// Reads Modbus TCP frames whole, by the length in their header, until the reply to `request`
// arrives: the same transaction and protocol identifiers, the same function code and the expected
// length (or an exception reply to that function). Every request carries the same transaction
// identifier, so a late or doubled reply to an earlier request can only be told apart by its
// function and length; such a frame is dropped and the wait goes on, which also keeps the stream
// in step for the next request. A frame cut short, a closed connection or the time-out ends the
// wait with what arrived; nothing at all within the time-out is an error.
mb_Bytes receiveTcpReply(platform::TcpSocket& sock, const mb_Bytes& request, std::size_t expected,
                         std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int fc = request.size() > 7 ? request[7] : -1;
    bool anything = false;
    mb_Bytes last;  // the last frame dropped, answered when nothing better comes
    mb_Bytes frame;

    // Adds bytes to `frame` until it holds `n`; false when the peer closed or time ran out.
    auto fill = [&](std::size_t n) {
        while (frame.size() < n) {
            std::uint8_t buf[300];
            const std::size_t got = sock.recvSome(buf, std::min(sizeof buf, n - frame.size()), deadline);
            if (got == 0) return false;
            anything = true;
            frame.insert(frame.end(), buf, buf + got);
        }
        return true;
    };

    for (;;) {
        frame.clear();
        bool whole = false;
        try {
            whole = fill(6);
            if (whole) {
                const std::size_t len = (static_cast<std::size_t>(frame[4]) << 8) | frame[5];
                if (len < 2 || len > 254) {  // no Modbus frame: resynchronise on the next request
                    sock.discardPending();
                    return frame;
                }
                whole = fill(6 + len);
            }
        } catch (const platform::SocketError& e) {
            if (!e.timedOut || !anything) throw;
            return frame.empty() ? last : frame;
        }
        if (!whole) return frame.empty() ? last : frame;
        const bool sameRequest = frame[0] == request[0] && frame[1] == request[1] && frame[2] == 0 &&
                                 frame[3] == 0;
        const bool reply = frame[7] == fc && frame.size() == expected;
        const bool refusal = frame[7] == (fc | 0x80);
        if (sameRequest && (reply || refusal)) return frame;
        last = frame;
    }
}

} // namespace

interface_Link::interface_Link(interface_LinkOptions options) : options_(std::move(options)) {
    if (!options_.listPorts) options_.listPorts = platform::listSerialPorts;
}

interface_Link::~interface_Link() = default;

void interface_Link::pause(std::chrono::milliseconds d) {
    if (options_.sleep)
        options_.sleep(d);
    else
        std::this_thread::sleep_for(d);
}

std::optional<std::string> interface_Link::activateInterface(int selected) {
    std::lock_guard lk(mutex_);
    selected_ = selected;
    if (selected == interface_USB_SERIAL) {
        if (socket_ && !socket_->isClosed()) socket_->close();
        return std::nullopt;
    }
    if (serialFTDI_ && serialFTDI_->isOpen()) {
        try {
            serialFTDI_->close();
        } catch (const platform::SerialError& e) {
            return std::string(e.what());
        }
    }
    return std::nullopt;
}

void interface_Link::setEthAddress(std::string ipAddress, int port) {
    std::lock_guard lk(ethMutex_);
    eth_.ipAddress = std::move(ipAddress);
    eth_.port = port;
}

interface_EthSettings interface_Link::ethSettings() const {
    std::lock_guard lk(ethMutex_);
    return eth_;
}

interface_UsbScan interface_Link::scanUsbSerial() {
    std::lock_guard lk(mutex_);
    return scanUsbSerialLocked();
}

interface_UsbScan interface_Link::scanUsbSerialLocked() {
    alive_ = false;
    ftdiPorts_.clear();
    for (auto& p : options_.listPorts()) {
        if (p.manufacturer && *p.manufacturer == interface_FTDI_MANUFACTURER) {
            ftdiPorts_.push_back(std::move(p));
            break;
        }
    }
    if (ftdiPorts_.empty()) return {false, std::string(interface_NO_FTDI_TEXT)};

    try {
        if (serialFTDI_ && serialFTDI_->isOpen()) serialFTDI_->close();
        platform::SerialSettings settings;
        settings.readTimeout = options_.serialReadTimeout;
        for (const auto& port : ftdiPorts_) {
            serialFTDI_ = std::make_unique<platform::SerialPort>(port.device, settings);
            if (serialFTDI_->isOpen()) {
                alive_ = true;
                return {true, std::nullopt};
            }
        }
    } catch (const platform::SerialError& e) {
        return {false, std::string(e.what())};
    }
    return {false, std::nullopt};
}

bool interface_Link::scanEthSocket() {
    {
        std::lock_guard lk(mutex_);
        alive_ = false;
        if (socket_) socket_->close();
        socket_.reset();
    }
    pause(options_.socketPause);

    const interface_EthSettings eth = ethSettings();
    std::lock_guard lk(mutex_);
    try {
        socket_ = std::make_unique<platform::TcpSocket>();
    } catch (const std::exception&) {
        socket_.reset();
        return false;
    }
    try {
        socket_->setTimeout(options_.tcpTimeout);
        socket_->connect(eth.ipAddress, eth.port);
    } catch (const std::exception&) {
        return false;  // the unconnected socket stays, neither connected nor closed
    }
    alive_ = true;
    return true;
}

bool interface_Link::rescanInterface() {
    switch (selected()) {
    case interface_USB_SERIAL:
        return scanUsbSerial().opened;
    case interface_ETHERNET:
        return scanEthSocket();
    default:
        return false;
    }
}

std::optional<mb_Bytes> interface_Link::SendAndReceive(const mb_Bytes& sendBuffer, int expectedBytes) {
    std::lock_guard lk(mutex_);
    return sendAndReceiveLocked(sendBuffer, expectedBytes);
}

std::optional<mb_Bytes> interface_Link::sendAndReceiveLocked(const mb_Bytes& sendBuffer,
                                                             int expectedBytes) {
    const std::size_t want = expectedBytes > 0 ? static_cast<std::size_t>(expectedBytes) : 0;
    const int sel = selected();
    if (sel == interface_USB_SERIAL) {
        if (!serialFTDI_ || !serialFTDI_->isOpen()) return std::nullopt;
        try {
            auto& port = *serialFTDI_;
            port.resetOutputBuffer();
            port.write(sendBuffer);
            port.flush();
            port.resetInputBuffer();  // stale bytes of an earlier exchange
            mb_Bytes reply = port.read(want);
            port.resetInputBuffer();  // whatever follows the expected bytes is not the next reply
            alive_ = reply.size() == want;
            return reply;
        } catch (const platform::IoError& e) {
            alive_ = false;
            throw interface_LinkError(e.what());
        }
    }
    if (sel == interface_ETHERNET) {
        if (!socket_ || socket_->isClosed()) {
            alive_ = false;
            throw interface_LinkError("Ethernet link is not open");
        }
        try {
            auto& sock = *socket_;
            sock.discardPending();  // a late or doubled reply to an earlier request
            sock.sendAll(sendBuffer);
            mb_Bytes reply = sendBuffer.size() >= 8
                                 ? receiveTcpReply(sock, sendBuffer, want, options_.tcpTimeout)
                                 : sock.recvUpTo(want);
            alive_ = reply.size() == want;
            return reply;
        } catch (const platform::IoError& e) {
            alive_ = false;
            throw interface_LinkError(e.what());
        }
    }
    return std::nullopt;
}

interface_Exchange interface_Link::exchange(mb_MbClass& mb, const interface_Request& r) {
    interface_Exchange x;
    std::lock_guard lk(mutex_);
    x.mbType = mbType();
    mb.preparePdu(r.fc, r.startAddr, r.nElems, r.data);
    mb.prepareAdu(x.mbType, r.rtuAddr);
    x.expectedBytes = mb_MbClass::getResponseExpectedBytes(x.mbType, r.fc, r.nElems);
    try {
        x.recvBuf = sendAndReceiveLocked(mb.aduBuf, x.expectedBytes);
    } catch (const interface_LinkError& e) {
        x.sendFailed = true;
        x.error = e.what();
        return x;
    }
    x.responseOk = r.byteCnt ? mb_MbClass::checkMbResponse(x.mbType, r.rtuAddr, r.fc, *r.byteCnt,
                                                           x.expectedBytes, x.recvBuf)
                             : mb_MbClass::CheckResponse(x.mbType, r.fc, r.nElems, x.expectedBytes,
                                                         r.rtuAddr, x.recvBuf);
    if (x.responseOk) x.payload = mb_MbClass::responseData(x.mbType, *x.recvBuf);
    return x;
}

void interface_Link::closeInterface() {
    std::lock_guard lk(mutex_);
    alive_ = false;
    const int sel = selected();
    if (sel == interface_USB_SERIAL) {
        if (serialFTDI_ && serialFTDI_->isOpen()) {
            try {
                serialFTDI_->close();
            } catch (const platform::SerialError& e) {
                throw interface_LinkError(e.what());
            }
        }
    } else if (sel == interface_ETHERNET) {
        if (socket_) socket_->close();
        socket_.reset();
    }
}

bool interface_Link::checkInterfaceStatus() {
    std::lock_guard lk(mutex_);
    const int sel = selected();
    bool present = false;
    if (sel == interface_USB_SERIAL)
        present = serialFTDI_ && serialFTDI_->isOpen();
    else if (sel == interface_ETHERNET)
        present = socket_ && !socket_->isClosed();
    else
        return false;
    if (!present) {
        alive_ = false;
        return false;
    }
    return alive_;
}

bool interface_Link::hasSerialPort() const {
    std::lock_guard lk(mutex_);
    return serialFTDI_ != nullptr;
}

bool interface_Link::serialPortOpen() const {
    std::lock_guard lk(mutex_);
    return serialFTDI_ && serialFTDI_->isOpen();
}

bool interface_Link::hasSocket() const {
    std::lock_guard lk(mutex_);
    return socket_ != nullptr;
}

bool interface_Link::socketClosed() const {
    std::lock_guard lk(mutex_);
    return socket_ && socket_->isClosed();
}

std::vector<platform::SerialPortInfo> interface_Link::ftdiPorts() const {
    std::lock_guard lk(mutex_);
    return ftdiPorts_;
}
