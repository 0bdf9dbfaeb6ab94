/*
 * Builds Modbus requests and checks their replies without doing any input or output. preparePdu
 * puts the function code, address, quantity and data into pduBuf. prepareAdu then wraps pduBuf in
 * a TCP header or in an RTU slave address and CRC, writing aduBuf, so it must come after
 * preparePdu. getResponseExpectedBytes gives the length of a normal reply; both checks compare
 * that length first, then the header fields and, for RTU, the CRC. responseData strips the framing
 * from a reply that passed.
 */
#include "link/mb.hpp"

#include <string>

unsigned mb_MbClass::calcByteCrc(std::uint8_t ch, unsigned crc) {
    // One table step of the reflected CRC: the low byte of crc XOR ch picks the entry, which is
    // XORed with crc shifted right 8.
    return ((crc >> 8) ^ mb_RtuCrcTable[(crc ^ ch) & 0xFFu]) & 0xFFFFu;
}

unsigned mb_MbClass::calcByteCrc(std::string_view ch, unsigned crc) {
    if (ch.size() != 1)
        throw std::invalid_argument("calcByteCrc expects one character, got " +
                                    std::to_string(ch.size()));
    return calcByteCrc(static_cast<std::uint8_t>(ch[0]), crc);
}

unsigned mb_MbClass::Crc16(std::span<const std::uint8_t> buffer, std::size_t bufferSize) {
    // bufferSize may be shorter than the buffer, so a received frame can be checked without its
    // trailing CRC.
    if (bufferSize > buffer.size()) throw std::out_of_range("Crc16: buffer shorter than bufferSize");
    unsigned crc = 0xFFFF;
    // The seed 0xFFFF is what makes this CRC-16/MODBUS.
    for (std::size_t i = 0; i < bufferSize; ++i) crc = calcByteCrc(buffer[i], crc);
    return crc;
}

unsigned mb_MbClass::Crc16(std::string_view buffer, std::size_t bufferSize) {
    return Crc16(std::span<const std::uint8_t>(
                     reinterpret_cast<const std::uint8_t*>(buffer.data()), buffer.size()),
                 bufferSize);
}

namespace {

// Only the low 16 bits survive: 70000 (0x11170) gives hi 0x11 and lo 0x70.
std::uint8_t hi(int v) { return static_cast<std::uint8_t>((v & 0xFF00) >> 8); }
std::uint8_t lo(int v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Rounds up to whole bytes: 10 coils need 2 bytes and 16 need 2.
int coilBytes(int n) { return n / 8 + (n % 8 != 0 ? 1 : 0); }

bool isKnownFunction(int fc) {
    switch (fc) {
    case mb_RD_COILS: case mb_RD_DISC_IN: case mb_RD_HD: case mb_RD_IN:
    case mb_WR_SINGLE: case mb_WR_MULTI_COILS: case mb_WR_MULTI:
        return true;
    default:
        return false;
    }
}

bool rtuCrcOk(const mb_Bytes& r) {
    const std::size_t n = r.size();
    if (n < 2) return false;
    // The frame carries the CRC low byte first, so a frame ending 0x84 0x0A holds CRC 0x0A84.
    return mb_MbClass::Crc16(r, n - 2) == static_cast<unsigned>(r[n - 1]) * 256u + r[n - 2];
}

// The request's transaction identifier, protocol identifier 0 and the request's function code: a
// reply to some other request, or an exception reply, is not taken for this one.
bool tcpHeaderOk(const mb_Bytes& r, int fc, int transactionId) {
    // Offset 7 is the function code, right after the 7-byte header.
    return r.size() >= 8 && r[0] == hi(transactionId) && r[1] == lo(transactionId) &&
           r[2] == 0 && r[3] == 0 && r[7] == fc;
}

} // namespace

void mb_MbClass::preparePdu(int fc, int startAddr, int nElems,
                            std::optional<std::span<const std::uint8_t>> bytesToSend) {
    // The limits are checked before anything is built, so a failed call leaves pduBuf as it was.
    if (fc == mb_WR_MULTI && (nElems < 0 || nElems > mb_MAX_WRITE_REGISTERS))
        throw mb_FrameError("a write of " + std::to_string(nElems) +
                            " registers does not fit one request (at most 123)");
    if (fc == mb_WR_MULTI_COILS && (nElems < 0 || nElems > mb_MAX_WRITE_COILS))
        throw mb_FrameError("a write of " + std::to_string(nElems) +
                            " coils does not fit one request (at most 1968)");
    if (fc == mb_WR_SINGLE && bytesToSend && bytesToSend->size() < 2)
        throw mb_FrameError("a single-register write needs two data bytes");

    mb_Bytes pdu{lo(fc), hi(startAddr), lo(startAddr)};
    switch (fc) {
    case mb_RD_COILS: case mb_RD_DISC_IN: case mb_RD_HD: case mb_RD_IN:
        pdu.push_back(hi(nElems));
        pdu.push_back(lo(nElems));
        break;
    case mb_WR_SINGLE:
        if (bytesToSend) {
            pdu.push_back((*bytesToSend)[0]);
            pdu.push_back((*bytesToSend)[1]);
        }
        break;
    case mb_WR_MULTI_COILS:
        pdu.push_back(hi(nElems));
        pdu.push_back(lo(nElems));
        // For example, 10 coils give a byte count of 2.
        pdu.push_back(static_cast<std::uint8_t>(coilBytes(nElems)));
        if (bytesToSend) pdu.insert(pdu.end(), bytesToSend->begin(), bytesToSend->end());
        break;
    case mb_WR_MULTI:
        pdu.push_back(hi(nElems));
        pdu.push_back(lo(nElems));
        // At most 123 registers make this at most 246, which still fits the byte.
        pdu.push_back(static_cast<std::uint8_t>(2 * nElems));
        if (bytesToSend) pdu.insert(pdu.end(), bytesToSend->begin(), bytesToSend->end());
        break;
    // An unknown function code leaves only the code and the address.
    default:
        break;
    }
    pduBuf = std::move(pdu);
}

void mb_MbClass::prepareAdu(int mbType, std::optional<int> rtuAddr) {
    mb_Bytes adu;
    if (mbType == mb_MB_TYPE_TCP) {
        // Bytes 4 and 5 (the length) start at 0 and are set below only for known function codes.
        adu = {hi(transactionId), lo(transactionId), 0, 0, 0, 0,
               static_cast<std::uint8_t>(mb_TCP_UNIT_ID)};
        // The length counts the unit identifier and the PDU.
        if (!pduBuf.empty() && isKnownFunction(pduBuf[0])) {
            // For a read of 10 holding registers, the PDU is 5 bytes, so the length is 6 and the
            // ADU is 12 bytes.
            const int len = 1 + static_cast<int>(pduBuf.size());
            adu[4] = hi(len);
            adu[5] = lo(len);
        }
        adu.insert(adu.end(), pduBuf.begin(), pduBuf.end());
    } else if (rtuAddr) {
        if (*rtuAddr < 0 || *rtuAddr > 255)
            throw mb_FrameError("slave address " + std::to_string(*rtuAddr) + " is not a byte");
        adu.push_back(static_cast<std::uint8_t>(*rtuAddr));
        adu.insert(adu.end(), pduBuf.begin(), pduBuf.end());
        // The CRC covers the slave address and the PDU and is appended low byte first.
        const unsigned crc = Crc16(adu, adu.size());
        adu.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        adu.push_back(static_cast<std::uint8_t>((crc & 0xFF00) >> 8));
    }
    aduBuf = std::move(adu);
}

int mb_MbClass::getResponseExpectedBytes(int mbType, int fc, int nElems) {
    int base = 0;
    switch (fc) {
    case mb_RD_HD: case mb_RD_IN:
        // For 10 registers: function code, byte count and 20 data bytes make 22; RTU then adds 3
        // for a total of 25.
        base = 2 + 2 * nElems;
        break;
    case mb_RD_COILS: case mb_RD_DISC_IN:
        base = 2 + coilBytes(nElems);
        break;
    case mb_WR_SINGLE: case mb_WR_MULTI_COILS: case mb_WR_MULTI:
        // A write reply echoes the function code, the address and the value or quantity.
        base = 5;
        break;
    default:
        break;
    }
    // RTU adds the slave address and 2 CRC bytes; every other type adds the 7-byte TCP header.
    return base + (mbType == mb_MB_TYPE_RTU ? 3 : 7);
}

bool mb_MbClass::CheckResponse(int mbType, int fc, int nElems, int expectedBytes,
                               std::optional<int> rtuAddr, const std::optional<mb_Bytes>& recvBuf,
                               int transactionId) {
    // The length must match exactly, so a shorter reply, such as an exception reply, fails here.
    if (!recvBuf || static_cast<long>(recvBuf->size()) != expectedBytes) return false;
    const mb_Bytes& r = *recvBuf;
    if (mbType == mb_MB_TYPE_RTU) {
        if (r.size() < 3 || !rtuAddr) return false;
        // The slave address and function code must echo the request, and the CRC must match.
        return r[0] == *rtuAddr && r[1] == fc && rtuCrcOk(r);
    }
    return tcpHeaderOk(r, fc, transactionId);
}

bool mb_MbClass::checkMbResponse(int mbType, int rtuAddr, int cmd, int byteCnt,
                                 int expectedRecvBytes, const std::optional<mb_Bytes>& recvBuf,
                                 int transactionId) {
    if (!recvBuf || static_cast<long>(recvBuf->size()) != expectedRecvBytes) return false;
    const mb_Bytes& r = *recvBuf;
    // In a TCP reply, byte 8 holds the byte count.
    if (mbType != mb_MB_TYPE_RTU) return tcpHeaderOk(r, cmd, transactionId) && r.size() >= 9 && r[8] == byteCnt;
    if (r.size() < 3) return false;
    return r[0] == rtuAddr && r[1] == cmd && r[2] == byteCnt && rtuCrcOk(r);
}

mb_Bytes mb_MbClass::responseData(int mbType, const mb_Bytes& recvBuf) {
    if (mbType == mb_MB_TYPE_RTU) {
        // RTU data sits between the address, function code and count in front and the 2 CRC bytes
        // behind, so 5 bytes or fewer hold none.
        if (recvBuf.size() <= 5) return {};
        return mb_Bytes(recvBuf.begin() + 3, recvBuf.end() - 2);
    }
    // TCP data starts after the 7-byte header, the function code and the count.
    if (recvBuf.size() <= 9) return {};
    return mb_Bytes(recvBuf.begin() + 9, recvBuf.end());
}
