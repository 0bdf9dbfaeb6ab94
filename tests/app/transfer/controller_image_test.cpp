// The register map against an independent Modbus server: the test controller (libmodbus) loaded
// with a configuration's register image answers our read frames with blocks that decode to that
// configuration, and takes our write frames into the registers the map names.
#include "app/transfer/axion_connection.hpp"
#include "app/transfer/axion_program_block.hpp"
#include "app/transfer/axion_register_map.hpp"
#include "link/interface_link.hpp"
#include "support/register_image.hpp"
#include "support/test_controller.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>
#include <vector>

using axion::Value;
using B = std::vector<std::uint8_t>;

namespace {

// A bare Modbus TCP client on 127.0.0.1: one frame out, the expected number of bytes back.
class Client {
public:
    // Sets a 2-second receive timeout before connecting, so a server that stops answering ends a
    // read with an error instead of hanging the test. A failed connect is recorded rather than
    // thrown, and each test asserts on connected().
    explicit Client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(fd_); }
    bool connected() const { return connected_; }

    // Sends the frame in one send call and gives nullopt unless every byte went. It then reads
    // until the expected count arrives, the peer closes or the timeout passes, and returns
    // whatever arrived. A 9-byte exception answer to a 205-byte read comes back as those 9 bytes,
    // and the reply check rejects them.
    std::optional<B> exchange(const B& frame, int expected) {
        if (::send(fd_, frame.data(), frame.size(), 0) != static_cast<ssize_t>(frame.size())) return std::nullopt;
        B reply(static_cast<std::size_t>(expected));
        std::size_t got = 0;
        while (got < reply.size()) {
            const ssize_t n = ::recv(fd_, reply.data() + got, reply.size() - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        reply.resize(got);
        return reply;
    }

    // One request: its data when the reply passes its check, none otherwise.
    std::optional<B> request(const axion_Request& req) {
        mb_MbClass mb;
        // The expected reply length comes from the same request, so exchange knows how many bytes
        // to wait for.
        const auto reply = exchange(axion_BuildFrame(mb, mb_MB_TYPE_TCP, req), axion_ExpectedReplyBytes(mb_MB_TYPE_TCP, req));
        if (!axion_CheckReply(mb_MB_TYPE_TCP, req, reply)) return std::nullopt;
        return axion_ReplyData(mb_MB_TYPE_TCP, *reply);
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Each test talks to a running controller loaded with the default configuration plus a passcode of
// 2468 with its enable set. It also carries texts in the last program and the last sequence, so
// both ends of the block ranges are read.
class ControllerImage : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = testsupport::DefaultStagedConfig();
        cfg.settings[3] = 2468;
        cfg.settings[4] = 1;
        cfg.programs[63][43] = "LAST-PROGRAM";
        cfg.sequences[7].seqBarCode = "H-SEQ";
        // Loaded before start, so no request can find the registers empty.
        testsupport::MakeRegisterImage(cfg).loadInto(ctl);
        ctl.start();
    }
    void TearDown() override { ctl.stop(); }

    axion_StagedConfig cfg;
    testsupport::TestController ctl;
};

TEST_F(ControllerImage, ReadsDecodeToTheLoadedConfiguration) {
    Client c(ctl.tcpPort());
    ASSERT_TRUE(c.connected());

    const auto ident = c.request(axion_IdentityRead());
    ASSERT_TRUE(ident);
    EXPECT_EQ(axion_DecodeIdentity(*ident).model, "QX-20");
    EXPECT_EQ(axion_DecodeIdentity(*ident).serial, "SN123");

    // The firmware version goes through the connection's own read routine, with exchange as its
    // transport, so that routine's framing and reply length are tried against the server too.
    const auto version = axion_getIOfwVersionFromController(
        interface_ETHERNET, [&](const B& f, int n) { return c.exchange(f, n); });
    EXPECT_TRUE(axion_IsFwVersionCompatible(version));

    const auto pw = c.request(axion_PasscodeRead());
    ASSERT_TRUE(pw);
    EXPECT_EQ(axion_DecodePasscode(*pw).value, 2468);
    EXPECT_EQ(axion_DecodePasscode(*pw).enable, 1);

    const auto settings = c.request(axion_SettingsRead());
    ASSERT_TRUE(settings);
    // Decoding into a copy of the configuration leaves every element the block does not carry
    // equal, so the comparison judges only what the block fills in.
    std::vector<Value> s = cfg.settings;
    axion_DecodeSettingsBlock(*settings, s);
    EXPECT_EQ(s, cfg.settings);

    const auto prog = c.request(axion_ProgramRead(63));
    ASSERT_TRUE(prog);
    // The read takes index 63 and the decode takes the number 64. The bar code comes back 16 bytes
    // wide: its 12 characters padded with four NULs.
    EXPECT_EQ(axion_DecodeProgramBlock(*prog, 64)[43], Value(std::string("LAST-PROGRAM\0\0\0\0", 16)));

    const auto seq = c.request(axion_SequenceRead(7));
    ASSERT_TRUE(seq);
    seqs_SequenceValues h;
    seqs_DecodeSequenceBlock(*seq, h, 7);
    EXPECT_EQ(h.seqBarCode.substr(0, 5), "H-SEQ");
}

TEST_F(ControllerImage, WritesLandInTheRegistersTheMapNames) {
    Client c(ctl.tcpPort());
    ASSERT_TRUE(c.connected());

    std::vector<Value> p = cfg.programs[9];
    // 0.57 * 10000 is 5699.999999999999 as a double; the two torque-target registers still receive
    // 0 and 5700.
    p[0] = 0.57 * 10000.0;
    const B block = axion_ProgramBlock(p, 10);
    ASSERT_TRUE(c.request(axion_ProgramWrite(9, block)));
    // Program 10's block starts at 113 * 9 = 1017 and spans 98 registers, the 196 bytes written.
    EXPECT_EQ(ctl.holdingRegisters(1017, 98), testsupport::RegistersOf(block));
    EXPECT_EQ(ctl.holdingRegisters(1017, 2), (std::vector<std::uint16_t>{0, 5700}));

    std::vector<Value> s = cfg.settings;
    s[19] = 1;    // Sequence
    s[16] = 4;    // "E"
    s[18] = 3;
    s[1] = 5;
    for (const axion_Request& w : axion_SettingsBlockWrites(s)) ASSERT_TRUE(c.request(w));
    // Registers 7243 to 7247 hold Nr Sequence, Nr Program, unit, screw mode and reverse mode. In
    // Sequence mode element 4 goes out one-based as 5, and 7244 is not among the writes, so it
    // keeps the image's value.
    EXPECT_EQ(ctl.holdingRegisters(7243, 5), (std::vector<std::uint16_t>{5, 1, 3, 1, 0}));
    EXPECT_EQ(ctl.holdingRegisters(7233, 1), (std::vector<std::uint16_t>{5}));

    seqs_SequenceValues q;
    q.prgSeqs[1] = 33;
    q.enable[1] = true;
    ASSERT_TRUE(c.request(axion_SequenceWrite(5, seqs_SequenceBlock(q, 5))));
    // Sequence 5 starts at 7278 + 48 * 5. Its ninth register holds the program bytes of steps 1
    // and 2: 1 from the default step 1, and 33 (0x21) for step 2, now in use.
    EXPECT_EQ(ctl.holdingRegisters(7278 + 48 * 5 + 8, 1), (std::vector<std::uint16_t>{0x0121}));
}

} // namespace
