// Datagrams of the boot protocol and the boot loader's logic.
#include "sim/BootLoader.h"
#include "update/BootProtocol.h"

#include <gtest/gtest.h>

namespace tessarel::test {
namespace {

using update::Datagram;
using update::Kind;
using update::Status;

// Builds a request datagram with the given kind, address and payload. The sequence defaults to 7,
// so tests that don't care share one value; Core::ask checks that the reply carries it back.
Datagram make(Kind kind, std::uint32_t address, std::vector<std::uint8_t> payload = {}, std::uint32_t seq = 7) {
    Datagram d;
    d.kind = static_cast<std::uint8_t>(kind);
    d.sequence = seq;
    d.address = address;
    d.payload = std::move(payload);
    return d;
}

// "123456789" is the standard CRC-32 check input, and 0xCBF43926 is its published check value.
TEST(BootProtocol, Crc32OfTheCheckString) {
    const std::string check = "123456789";
    EXPECT_EQ(update::crc32(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())), 0xCBF43926u);
    // Continued over two pieces, the same.
    const auto* b = reinterpret_cast<const std::uint8_t*>(check.data());
    // The CRC of the first four bytes is passed as the starting value for the last five. The
    // result equals one pass over all nine, so crc32 can continue a running value across pieces.
    EXPECT_EQ(update::crc32(std::span(b + 4, 5), update::crc32(std::span(b, 4))), 0xCBF43926u);
}

TEST(BootProtocol, RoundTripAndEveryDamagedByteIsRejected) {
    // Every field gets a distinct value, and the sequence 0x01020304 has four different bytes, so
    // a swapped field or byte order in encode or decode shows up below.
    const Datagram d = make(Kind::Write, 0x80400, {1, 2, 3, 4, 5}, 0x01020304);
    const auto bytes = update::encode(d);
    // The encoded size is header, then payload, then CRC; with this 5-byte payload that is
    // Header_Size + 5 + Crc_Size.
    ASSERT_EQ(bytes.size(), update::Header_Size + 5 + update::Crc_Size);
    auto back = update::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, d.kind);
    EXPECT_EQ(back->sequence, d.sequence);
    EXPECT_EQ(back->address, d.address);
    EXPECT_EQ(back->payload, d.payload);
    // XOR with 0x5A changes four bits of one byte at a time. This covers header, payload and CRC
    // bytes alike, and decode must refuse each damaged copy.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto damaged = bytes;
        damaged[i] ^= 0x5A;
        EXPECT_FALSE(update::decode(damaged)) << "byte " << i;
    }
    // A datagram one byte short must be refused as well.
    auto shorter = bytes;
    shorter.pop_back();
    EXPECT_FALSE(update::decode(shorter));
}

// The core answers requests as a boot loader would.
struct Core {
    sim::BootLoaderCore core;
    // Encodes the request, hands it to the simulated core and decodes the answer. It expects an
    // answer whose kind is the request's kind with Reply_Bit set and whose sequence matches. It
    // returns the decoded reply so callers can check its status or payload.
    Datagram ask(const Datagram& d) {
        auto reply = core.handle(update::encode(d));
        EXPECT_TRUE(reply);
        auto decoded = update::decode(*reply);
        EXPECT_TRUE(decoded);
        EXPECT_EQ(decoded->kind, d.kind | update::Reply_Bit);
        EXPECT_EQ(decoded->sequence, d.sequence);
        return *decoded;
    }
    // The three codes go out as 2-byte little-endian values, a 6-byte payload. The address
    // defaults to Address_Protection; a test passes another address to show the codes alone do not
    // unlock.
    Status unlock(std::array<std::uint16_t, 3> codes, std::uint32_t address = update::Address_Protection) {
        std::vector<std::uint8_t> p;
        for (auto c : codes) update::putLE(p, c, 2);
        return ask(make(Kind::Unlock, address, p)).status;
    }
};

TEST(BootLoaderCore, WritesOnlyOnceUnlockedWithTheCodes) {
    Core c;
    // Before any unlock, a write is refused with Locked.
    EXPECT_EQ(c.ask(make(Kind::Write, 0x1000, {1, 2})).status, Status::Locked);
    auto wrong = update::Protection_Codes;
    // One bit flipped in the last code is enough to be refused.
    wrong[2] ^= 1;
    EXPECT_EQ(c.unlock(wrong), Status::Protection_Refused);
    // The right codes at another address are refused too. The next write shows that a refused
    // unlock leaves the core locked.
    EXPECT_EQ(c.unlock(update::Protection_Codes, 0x78004), Status::Protection_Refused);
    EXPECT_EQ(c.ask(make(Kind::Write, 0x1000, {1, 2})).status, Status::Locked);
    EXPECT_EQ(c.unlock(update::Protection_Codes), Status::Ok);
    EXPECT_EQ(c.ask(make(Kind::Write, 0x1000, {1, 2})).status, Status::Ok);
    // Reading one byte on each side shows the write touched only its two bytes, while untouched
    // flash reads 0xFF.
    EXPECT_EQ(c.core.read(0x0FFF, 4), (std::vector<std::uint8_t>{0xFF, 1, 2, 0xFF}));
    // Two bytes starting at Flash_Size - 1 run past the end, so the whole write is refused with
    // Out_Of_Range.
    EXPECT_EQ(c.ask(make(Kind::Write, update::Flash_Size - 1, {1, 2})).status, Status::Out_Of_Range);
    EXPECT_EQ(c.ask(make(Kind::Begin, 0x8000, {0, 1, 0, 0, 1, 1})).status, Status::Memory_Type);
    // Asks for two bytes at 0x1000; the reply payload carries the bytes written above.
    const Datagram read = c.ask(make(Kind::Read, 0x1000, {2, 0}));
    EXPECT_EQ(read.payload, (std::vector<std::uint8_t>{1, 2}));
    // Lock takes the core back to the locked state, so the next write is refused again.
    EXPECT_EQ(c.ask(make(Kind::Lock, 0)).status, Status::Ok);
    EXPECT_EQ(c.ask(make(Kind::Write, 0x1000, {3})).status, Status::Locked);
}

TEST(BootLoaderCore, CheckRecordOnlyWhenTheCrcMatches) {
    Core c;
    ASSERT_EQ(c.unlock(update::Protection_Codes), Status::Ok);
    const std::vector<std::uint8_t> data{9, 8, 7, 6};
    ASSERT_EQ(c.ask(make(Kind::Write, 0x8000, data)).status, Status::Ok);
    // Builds a Write_CSS request at 0x7A00. Its payload is the byte 0x02, then the address 0x8000,
    // the length 4 and the given CRC, each as 4 little-endian bytes. The core checks the CRC
    // against the four bytes written at 0x8000.
    auto css = [&](std::uint32_t crc) {
        std::vector<std::uint8_t> p{0x02};
        update::putLE(p, 0x8000, 4);
        update::putLE(p, 4, 4);
        update::putLE(p, crc, 4);
        return c.ask(make(Kind::Write_CSS, 0x7A00, p)).status;
    };
    // A CRC differing in its lowest bit is refused, and the byte at 0x7A00 stays erased (0xFF).
    EXPECT_EQ(css(update::crc32(data) ^ 1), Status::Check_Mismatch);
    EXPECT_EQ(c.core.read(0x7A00, 1), std::vector<std::uint8_t>{0xFF});
    // With the right CRC the record is stored, and its first byte 0x02 reads back.
    EXPECT_EQ(css(update::crc32(data)), Status::Ok);
    EXPECT_EQ(c.core.read(0x7A00, 1), std::vector<std::uint8_t>{0x02});
}

TEST(BootLoaderCore, WrittenRangesMergeAndEraseTakesWholeSectors) {
    Core c;
    ASSERT_EQ(c.unlock(update::Protection_Codes), Status::Ok);
    // Each write is four bytes: [0x2000,0x2004), [0x2004,0x2008) and [0x2002,0x2006) touch or
    // overlap and merge into [0x2000,0x2008), while 0x3000 stays separate. written() maps each
    // start to its exclusive end.
    for (std::uint32_t a : {0x2000u, 0x2004u, 0x2002u, 0x3000u})
        ASSERT_EQ(c.ask(make(Kind::Write, a, {1, 1, 1, 1})).status, Status::Ok);
    EXPECT_EQ(c.core.written(), (std::map<std::uint32_t, std::uint32_t>{{0x2000, 0x2008}, {0x3000, 0x3004}}));
    std::vector<std::uint8_t> length;
    update::putLE(length, 2, 4);
    // The two bytes 0x2FFF and 0x3000 lie in different sectors, and both sectors are erased whole.
    // That is why 0x2000, outside the requested range but in the sector of 0x2FFF, reads 0xFF
    // afterwards.
    ASSERT_EQ(c.ask(make(Kind::Erase, 0x2FFF, length)).status, Status::Ok); // touches two sectors
    EXPECT_EQ(c.core.read(0x2000, 1), std::vector<std::uint8_t>{0xFF});
    EXPECT_EQ(c.core.read(0x3000, 1), std::vector<std::uint8_t>{0xFF});
}

TEST(BootLoaderCore, DamagedRequestsAreNotAnswered) {
    sim::BootLoaderCore core;
    auto bytes = update::encode(make(Kind::Hello, 0));
    // One flipped bit breaks the CRC, and the core answers nothing at all rather than an error
    // status.
    bytes[10] ^= 1;
    EXPECT_FALSE(core.handle(bytes));
    // A reply sent to the boot loader is not a request.
    Datagram reply = make(Kind::Hello, 0);
    // With Reply_Bit set the datagram is a reply, which the core ignores.
    reply.kind |= update::Reply_Bit;
    EXPECT_FALSE(core.handle(update::encode(reply)));
}

} // namespace
} // namespace tessarel::test
