/*
 * Encodes and decodes boot-protocol datagrams and provides their CRC-32, little-endian field
 * helpers and the texts for statuses and protection codes. encode lays out the fixed header, the
 * payload and a trailing CRC. decode checks size, magic, version, length and CRC before it builds
 * a Datagram, so damaged input yields nothing.
 */
#include "update/BootProtocol.h"

#include <algorithm>
#include <cstdio>

namespace tessarel::update {

namespace {
// Builds at compile time the table of the reflected CRC with the polynomial the header names, one
// entry per byte value.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = makeCrcTable();

struct StatusName {
    Status status;
    std::string_view text;
};
constexpr std::array<StatusName, 7> kStatusTexts{{
    {Status::Ok, "accepted"},
    {Status::Protection_Refused, "the boot loader refused the protection codes"},
    {Status::Locked, "the flash is locked (not unlocked with the protection codes)"},
    {Status::Out_Of_Range, "the addressed memory lies outside the flash"},
    {Status::Memory_Type, "the boot loader has no memory of this type"},
    {Status::Check_Mismatch, "the check sum of the written memory differs"},
    {Status::Bad_Request, "the boot loader did not understand the request"},
}};
} // namespace

std::string protectionCodeText(std::uint16_t code) {
    char buf[8];
    // Only the low twelve bits are printed, as three upper-case hex digits, so 0x5A3 gives
    // "0x5A3". These five characters and the terminator fit the buffer.
    std::snprintf(buf, sizeof buf, "0x%03X", static_cast<unsigned>(code & 0xFFF));
    return buf;
}

std::string_view statusText(Status status) {
    for (const auto& s : kStatusTexts)
        if (s.status == status) return s.text;
    // decode casts any byte to Status, so a value missing from the table reaches this fallback.
    return "the boot loader answered with an unknown status";
}

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    // Inverting the value on entry and on exit lets a result be passed back as crc to continue:
    // crc32(b, crc32(a)) equals the CRC of a followed by b.
    crc = ~crc;
    for (std::uint8_t b : bytes) crc = kCrcTable[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void putLE(std::vector<std::uint8_t>& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// There is no bounds check, so offset plus width must lie within in, with a width of 1 to 4.
std::uint32_t getLE(std::span<const std::uint8_t> in, std::size_t offset, int width) {
    std::uint32_t v = 0;
    for (int i = 0; i < width; ++i) v |= static_cast<std::uint32_t>(in[offset + static_cast<std::size_t>(i)]) << (8 * i);
    return v;
}

// Header: magic (2), version (1), kind (1), status (1), reserved (1),
// payload length (2), sequence (4), address (4); then the payload and the
// CRC-32 of everything before it.
std::vector<std::uint8_t> encode(const Datagram& d) {
    const std::size_t n = d.payload.size();
    // The vector is value-initialised, so reserved byte 5 stays zero. A 4-byte payload gives 24
    // bytes, with the CRC at offset 20 covering bytes 0 to 19.
    std::vector<std::uint8_t> out(Header_Size + n + Crc_Size);
    auto put = [&out](std::size_t at, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    out[0] = Magic[0];
    out[1] = Magic[1];
    out[2] = Protocol_Version;
    out[3] = d.kind;
    out[4] = static_cast<std::uint8_t>(d.status);
    // encode writes the length into two bytes without checking it, so a payload above Max_Payload
    // yields a datagram that decode rejects.
    put(6, static_cast<std::uint32_t>(n), 2);
    put(8, d.sequence, 4);
    put(12, d.address, 4);
    std::copy(d.payload.begin(), d.payload.end(), out.begin() + Header_Size);
    put(Header_Size + n, crc32(std::span(out).first(Header_Size + n)), 4);
    return out;
}

std::optional<Datagram> decode(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < Header_Size + Crc_Size) return std::nullopt;
    if (bytes[0] != Magic[0] || bytes[1] != Magic[1] || bytes[2] != Protocol_Version) return std::nullopt;
    const std::size_t length = getLE(bytes, 6, 2);
    // The size must match exactly, so bytes trailing the CRC also reject the datagram.
    if (length > Max_Payload || bytes.size() != Header_Size + length + Crc_Size) return std::nullopt;
    const std::size_t crcAt = Header_Size + length;
    if (crc32(bytes.first(crcAt)) != getLE(bytes, crcAt, 4)) return std::nullopt;
    Datagram d;
    d.kind = bytes[3];
    // Kind and status are taken as received, unchecked, and the reserved byte is ignored.
    d.status = static_cast<Status>(bytes[4]);
    d.sequence = getLE(bytes, 8, 4);
    d.address = getLE(bytes, 12, 4);
    d.payload.assign(bytes.begin() + Header_Size, bytes.begin() + static_cast<std::ptrdiff_t>(crcAt));
    return d;
}

} // namespace tessarel::update
