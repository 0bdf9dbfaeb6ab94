/*
 * Checks three helpers that turn integers into byte lists and back. utility_appendValBytes appends
 * most significant byte first, only in widths 2 and 4. It refuses with utility_RangeError any
 * value outside that width's unsigned range and leaves the list unchanged.
 * utility_appendEepromBytes appends least significant byte first in two's complement.
 * utility_getValFrombytes reads unsigned in the first order, or in the second when given
 * UTILITY_BYTES_SOURCE_ZEMFILE.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "foundation/utility.hpp"

using axion::Value;
using Bytes = utility_ByteList;

namespace {

struct PackCase {
    std::int64_t value;
    int span;
    Bytes want;
};

// Each byte takes two hex digits and a space, so four chars leave room for the terminator.
std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (auto x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

} // namespace

TEST(RegisterOrder, PacksMostSignificantByteFirst) {
    // 300 is 0x012C, so width 4 gives 00 00 01 2C and width 2 gives 01 2C. Even −1 at width 3
    // appends nothing and throws nothing.
    const PackCase cases[] = {
        {300, 4, {0x00, 0x00, 0x01, 0x2C}},
        {300, 2, {0x01, 0x2C}},
        {(1LL << 24) + 2, 4, {0x01, 0x00, 0x00, 0x02}},
        {255, 4, {0x00, 0x00, 0x00, 0xFF}},
        {256, 4, {0x00, 0x00, 0x01, 0x00}},
        {65535, 4, {0x00, 0x00, 0xFF, 0xFF}},
        {1LL << 16, 4, {0x00, 0x01, 0x00, 0x00}},
        {1048575, 4, {0x00, 0x0F, 0xFF, 0xFF}},
        {1LL << 20, 4, {0x00, 0x10, 0x00, 0x00}},
        {(1LL << 32) - 1, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {0, 4, {0x00, 0x00, 0x00, 0x00}},
        {0, 2, {0x00, 0x00}},
        {65535, 2, {0xFF, 0xFF}},
        {7, 1, {}},   // only 2 and 4 bytes are register widths
        {7, 3, {}},
        {-1, 3, {}},
    };
    for (const auto& c : cases) {
        // The marker byte shows that bytes are appended after what is already there, not written
        // over it.
        Bytes out{0xAA};
        utility_appendValBytes(c.value, c.span, out);
        Bytes want{0xAA};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(out, want) << c.value << " span " << c.span << ": " << hex(out);
    }
}

TEST(RegisterOrder, RefusesValuesOutsideTheRegisterWidthAndAppendsNothing) {
    const PackCase cases[] = {
        {-1, 4, {}}, {-1, 2, {}}, {-300, 2, {}}, {1LL << 32, 4, {}}, {(1LL << 32) + 5, 4, {}},
        {1LL << 16, 2, {}}, {(1LL << 16) + 300, 2, {}}, {INT64_MIN, 4, {}},
    };
    for (const auto& c : cases) {
        Bytes out{1, 2};
        try {
            utility_appendValBytes(c.value, c.span, out);
            ADD_FAILURE() << c.value << " span " << c.span << " was packed as " << hex(out);
        } catch (const utility_RangeError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find(std::to_string(c.value)), std::string::npos) << msg;
            EXPECT_NE(msg.find(std::to_string(c.span) + " bytes"), std::string::npos) << msg;
        }
        EXPECT_EQ(out, (Bytes{1, 2}));
    }
    // Unsigned 64-bit values beyond the signed range are refused as well, not wrapped.
    Bytes out;
    EXPECT_THROW(utility_appendValBytes(UINT64_MAX, 4, out), utility_RangeError);
    EXPECT_TRUE(out.empty());
}

TEST(RegisterOrder, NeedsAWholeNumber) {
    Bytes out;
    // 513 is 0x0201. A Value must hold an integer: a double, even 2.0, or a string is refused with
    // axion::ValueError.
    utility_appendValBytes(Value(513), 2, out);
    EXPECT_EQ(out, (Bytes{0x02, 0x01}));
    EXPECT_THROW(utility_appendValBytes(Value(1.5), 2, out), axion::ValueError);
    EXPECT_THROW(utility_appendValBytes(1.5, 2, out), axion::ValueError);  // a raw double is no whole number either
    EXPECT_THROW(utility_appendValBytes(Value(2.0), 4, out), axion::ValueError);
    // The same string at width 3 passes below without error, so the width is checked before the
    // value's type.
    EXPECT_THROW(utility_appendValBytes(Value("12"), 2, out), axion::ValueError);
    EXPECT_EQ(out.size(), 2u);
    utility_appendValBytes(Value("12"), 3, out);  // no register width: nothing to pack
    EXPECT_EQ(out.size(), 2u);
}

TEST(FileOrder, PacksLeastSignificantByteFirstWithTwosComplement) {
    // −300 is 0xFFFFFED4 in 32 bits, so it is written D4 FE FF FF. 2^32 + 5 keeps only its low
    // four bytes. Widths 1 and 3 write one byte.
    const PackCase cases[] = {
        {(1LL << 24) + 2, 4, {0x02, 0x00, 0x00, 0x01}},
        {300, 2, {0x2C, 0x01}},
        {-1, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
        {-2, 2, {0xFE, 0xFF}},
        {-300, 4, {0xD4, 0xFE, 0xFF, 0xFF}},
        {(1LL << 32) + 5, 4, {0x05, 0x00, 0x00, 0x00}},
        {0, 1, {0x00}},
        {200, 1, {200}},
        {255, 3, {255}},
    };
    for (const auto& c : cases) {
        Bytes out{0xAA};
        utility_appendEepromBytes(c.value, c.span, out);
        Bytes want{0xAA};
        want.insert(want.end(), c.want.begin(), c.want.end());
        EXPECT_EQ(out, want) << c.value << " span " << c.span << ": " << hex(out);
    }
}

TEST(FileOrder, OneByteFieldRefusesWhatIsNoByte) {
    // Only the one-byte width is range-checked; at width 4, −1 and 2^32 + 5 wrap as above.
    for (std::int64_t v : {256LL, -1LL, 1000LL}) {
        Bytes out{9};
        EXPECT_THROW(utility_appendEepromBytes(v, 1, out), utility_RangeError) << v;
        EXPECT_EQ(out, Bytes{9});
    }
    Bytes out;
    EXPECT_THROW(utility_appendEepromBytes(Value(1.5), 4, out), axion::ValueError);
    // 200.0 fits a byte but is refused because the Value holds a double.
    EXPECT_THROW(utility_appendEepromBytes(Value(200.0), 1, out), axion::ValueError);
    EXPECT_THROW(utility_appendEepromBytes(Value("a"), 2, out), axion::ValueError);
    EXPECT_TRUE(out.empty());
    utility_appendEepromBytes(Value(-2), 2, out);
    EXPECT_EQ(out, (Bytes{0xFE, 0xFF}));
}

TEST(ReadBytes, ReadsEitherOrderUnsignedAndFallsBackToTheFirstByte) {
    const Bytes data{0x01, 0x00, 0x00, 0x02};
    struct Case { int span; std::optional<int> nms; std::int64_t want; };
    // From 01 00 00 02, width 4 reads 0x01000002 or, with the selector, 0x02000001, and width 2
    // reads 256 or 1. Other widths, and selectors other than none or UTILITY_BYTES_SOURCE_ZEMFILE,
    // give the first byte, 1.
    const Case cases[] = {
        {4, std::nullopt, (1LL << 24) + 2},
        {4, UTILITY_BYTES_SOURCE_ZEMFILE, 2 * (1LL << 24) + 1},
        {2, std::nullopt, 256},
        {2, UTILITY_BYTES_SOURCE_ZEMFILE, 1},
        {1, std::nullopt, 1},
        {3, UTILITY_BYTES_SOURCE_ZEMFILE, 1},
        {4, 0, 1},   // a selector other than none or the file's
        {4, 2, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utility_getValFrombytes(data, 0, c.span, c.nms), c.want)
            << "span " << c.span << " nms " << (c.nms ? std::to_string(*c.nms) : "none");

    // Reading is unsigned, so FF FF gives 65535, not −1.
    EXPECT_EQ(utility_getValFrombytes(Bytes{0xFF, 0xFF}, 0, 2), 65535);
    EXPECT_EQ(utility_getValFrombytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 0, 4), (1LL << 32) - 1);
    EXPECT_EQ(utility_getValFrombytes(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 0, 4, UTILITY_BYTES_SOURCE_ZEMFILE), (1LL << 32) - 1);
    EXPECT_EQ(utility_getValFrombytes(Bytes{9, 0x12, 0x34}, 1, 2), 0x1234);
}

TEST(ReadBytes, APositionBeyondTheImageFails) {
    const Bytes data{1, 2, 3};
    // A read throws std::out_of_range when any of its bytes would lie past the end of the list.
    EXPECT_THROW(utility_getValFrombytes(data, 3, 1), std::out_of_range);
    EXPECT_THROW(utility_getValFrombytes(data, 0, 4), std::out_of_range);
    EXPECT_THROW(utility_getValFrombytes(data, 2, 2, UTILITY_BYTES_SOURCE_ZEMFILE), std::out_of_range);
    EXPECT_THROW(utility_getValFrombytes(Bytes{}, 0, 2), std::out_of_range);
}

TEST(ByteImages, RoundTripInBothOrders) {
    for (std::int64_t v : {0LL, 1LL, 255LL, 256LL, 65535LL, 65536LL, 123456789LL, (1LL << 32) - 1}) {
        for (int span : {2, 4}) {
            // Width 2 skips values above 65535, which register order would refuse.
            if (span == 2 && v > 65535) continue;
            Bytes reg, file;
            utility_appendValBytes(v, span, reg);
            utility_appendEepromBytes(v, span, file);
            EXPECT_EQ(utility_getValFrombytes(reg, 0, span), v);
            EXPECT_EQ(utility_getValFrombytes(file, 0, span, UTILITY_BYTES_SOURCE_ZEMFILE), v);
        }
    }
    // A negative value comes back from a file image as its two's complement.
    Bytes file;
    utility_appendEepromBytes(-300, 2, file);
    // −300 at width 2 is FE D4 in value order, and the unsigned read gives 0xFED4 = 65236.
    EXPECT_EQ(utility_getValFrombytes(file, 0, 2, UTILITY_BYTES_SOURCE_ZEMFILE), 65536 - 300);
}
