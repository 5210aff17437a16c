#pragma once
// The transfer protocol between the updater and the converter's boot
// loader over UDP (described in docs/update-protocol.md): datagrams with a
// kind, a sequence number, an address, a length and a CRC-32.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::update {

// Ports and addresses of the converter's boot loader, as the operation file names them.
inline constexpr std::uint16_t Application_Port = 10000;
inline constexpr std::uint16_t Boot_Port = 2008;     // commands
inline constexpr std::uint16_t Boot_Port_Sec = 2007; // data blocks: writes and reads
inline constexpr std::uint32_t Address_Protection = 0x78000;

// The protection codes of this converter model's boot loader: the boot
// loader unlocks its flash only for exactly these three, in this order.
// Written into the operation file as "0x" and three hexadecimal digits.
inline constexpr std::array<std::uint16_t, 3> Protection_Codes{0x5A3, 0x1C6, 0x2E9};

// "0x5A3": a protection code as the operation file writes it.
std::string protectionCodeText(std::uint16_t code);

// Size of the boot loader's flash and the largest payload of one datagram.
inline constexpr std::uint32_t Flash_Size = 0x100000;
inline constexpr std::size_t Max_Payload = 1024;

inline constexpr std::array<std::uint8_t, 2> Magic{0xB0, 0x07};
inline constexpr std::uint8_t Protocol_Version = 1;
inline constexpr std::size_t Header_Size = 16;
inline constexpr std::size_t Crc_Size = 4;

enum class Kind : std::uint8_t {
    Hello = 0x01,         // who is there: the reply carries the flash size and the largest payload
    Unlock = 0x02,        // address: the protection address; payload: the three codes
    Begin = 0x03,         // address: start; payload: length (4), memory type (1), bank type (1)
    Erase = 0x04,         // address: start; payload: length (4)
    Write = 0x05,         // address: where; payload: the bytes
    Read = 0x06,          // address: where; payload: length (2); the reply carries the bytes
    Write_CSS = 0x07,     // address: where the check record goes; payload: command (1), start (4), length (4), CRC-32 (4)
    Write_Internal = 0x08,// address: where; payload: command (1), then the bytes
    Lock = 0x09,          // the flash is protected again
    Go_To_App = 0x0A,     // leave the boot loader and start the application
    Go_To_Boot = 0x0B,    // stay in (or enter) the boot loader
};
// A reply carries the kind of its request with this bit set.
inline constexpr std::uint8_t Reply_Bit = 0x80;

enum class Status : std::uint8_t {
    Ok = 0,
    Protection_Refused = 1, // wrong protection codes or protection address
    Locked = 2,             // a write before the flash was unlocked
    Out_Of_Range = 3,       // the addressed bytes lie outside the flash
    Memory_Type = 4,        // a memory type the boot loader does not have
    Check_Mismatch = 5,     // the CRC-32 of the check record differs from the flash's
    Bad_Request = 6,        // a payload of the wrong length or an unknown kind
};
std::string_view statusText(Status status);

struct Datagram {
    std::uint8_t kind = 0;
    Status status = Status::Ok;
    std::uint32_t sequence = 0;
    std::uint32_t address = 0;
    std::vector<std::uint8_t> payload;
};

// CRC-32 (IEEE 802.3, reflected, polynomial 0xEDB88320), continued from `crc`.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

std::vector<std::uint8_t> encode(const Datagram& d);
// Nothing for a datagram with a wrong magic, version, length or CRC-32.
std::optional<Datagram> decode(std::span<const std::uint8_t> bytes);

// Little-endian helpers for payloads.
void putLE(std::vector<std::uint8_t>& out, std::uint32_t value, int width);
std::uint32_t getLE(std::span<const std::uint8_t> in, std::size_t offset, int width);

} // namespace tessarel::update
