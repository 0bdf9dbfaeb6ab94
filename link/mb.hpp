// Modbus request framing and reply tests, RTU (serial) and TCP (Ethernet). No input or output here:
// the link sends `aduBuf` and hands the reply back for testing.
//
// The builder keeps the request it built last in its fields, so one builder shared by several
// threads must only be used under the link's mutex (interface_Link::exchange does that).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

using mb_Bytes = std::vector<std::uint8_t>;

inline constexpr int mb_MB_TYPE_TCP = 0;
inline constexpr int mb_MB_TYPE_RTU = 1;

inline constexpr int mb_RD_COILS = 1;
inline constexpr int mb_RD_DISC_IN = 2;
inline constexpr int mb_RD_HD = 3;
inline constexpr int mb_RD_IN = 4;
inline constexpr int mb_WR_SINGLE = 6;
inline constexpr int mb_WR_MULTI_COILS = 15;
inline constexpr int mb_WR_MULTI = 16;

// Largest quantities one write request can carry (the byte count is one byte and the TCP frame
// must stay within 260 bytes).
inline constexpr int mb_MAX_WRITE_REGISTERS = 123;
inline constexpr int mb_MAX_WRITE_COILS = 1968;

// The transaction identifier a TCP request carries unless the builder is given another (the link
// gives each request its own), and the unit identifier every TCP request carries.
inline constexpr int mb_TCP_TRANSACTION_ID = 1;
inline constexpr int mb_TCP_UNIT_ID = 7;

// A request that cannot be framed: a write above the Modbus limits, a slave address that is no byte.
struct mb_FrameError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

namespace mb_detail {
constexpr std::array<std::uint16_t, 256> makeCrcTable() {
    std::array<std::uint16_t, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned v = i;
        for (int k = 0; k < 8; ++k) v = (v & 1u) ? (v >> 1) ^ 0xA001u : (v >> 1);
        t[i] = static_cast<std::uint16_t>(v);
    }
    return t;
}
} // namespace mb_detail

inline constexpr std::array<std::uint16_t, 256> mb_RtuCrcTable = mb_detail::makeCrcTable();

class mb_MbClass {
public:
    mb_Bytes pduBuf;
    // Replaced whole by every prepareAdu. Nobody empties it between requests: the builder is
    // touched only inside a turn on the link, and a worker emptying it outside one would race the
    // poller's exchange.
    mb_Bytes aduBuf;
    // The transaction identifier of the next TCP request built (its low 16 bits).
    int transactionId = mb_TCP_TRANSACTION_ID;

    static unsigned calcByteCrc(std::uint8_t ch, unsigned crc);
    // `ch` must be exactly one character (std::invalid_argument otherwise).
    static unsigned calcByteCrc(std::string_view ch, unsigned crc);

    // CRC-16/MODBUS of the first `bufferSize` items (std::out_of_range when there are fewer).
    static unsigned Crc16(std::span<const std::uint8_t> buffer, std::size_t bufferSize);
    static unsigned Crc16(std::string_view buffer, std::size_t bufferSize);

    // Writes of more registers or coils than one request can carry throw mb_FrameError; address
    // and quantity keep their low 16 bits.
    void preparePdu(int fc, int startAddr, int nElems,
                    std::optional<std::span<const std::uint8_t>> bytesToSend = std::nullopt);

    // RTU without a slave address leaves aduBuf empty; a slave address outside 0-255 throws
    // mb_FrameError.
    void prepareAdu(int mbType, std::optional<int> rtuAddr = std::nullopt);

    static int getResponseExpectedBytes(int mbType, int fc, int nElems);

    // A TCP reply must carry `transactionId`, the identifier its request was built with.
    static bool CheckResponse(int mbType, int fc, int nElems, int expectedBytes,
                              std::optional<int> rtuAddr = std::nullopt,
                              const std::optional<mb_Bytes>& recvBuf = std::nullopt,
                              int transactionId = mb_TCP_TRANSACTION_ID);

    static bool checkMbResponse(int mbType, int rtuAddr, int cmd, int byteCnt,
                                int expectedRecvBytes, const std::optional<mb_Bytes>& recvBuf,
                                int transactionId = mb_TCP_TRANSACTION_ID);

    // The data of a reply: RTU bytes 3 up to the CRC, TCP bytes from 9 on; empty when the reply
    // is too short to hold any.
    static mb_Bytes responseData(int mbType, const mb_Bytes& recvBuf);
};
