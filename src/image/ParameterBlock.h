#pragma once
// The parameter block: the converter's 2048-byte table of general settings,
// first block of bank 2 and the whole of bank 3.
#include "image/ProjectXml.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tessarel::image {

inline constexpr std::size_t kParameterBlockSize = 2048;
using ParameterBlock = std::array<std::uint8_t, kParameterBlockSize>;

// Offsets written by the compile steps whether or not "ParGen.xml" exists.
inline constexpr std::size_t kWirelessCountOffset = 0x234;
inline constexpr std::size_t kWirelessTableAddressOffset = 0x254;
inline constexpr std::size_t kMqttBlockAddressOffset = 0x2E8;
inline constexpr std::size_t kMBusBlockAddressOffset = 0x2EC;
inline constexpr std::size_t kModemTextOffset = 0x370;
inline constexpr std::size_t kModemTextSize = 512;
inline constexpr std::size_t kChecksumOffset = 0x7FC;

// Every field to its default.
void Reset_Parameter_Block(ParameterBlock& block);

// Fills the compiled fields from "ParGen.xml"; does nothing when the file
// does not exist. A cellular modem text that does not fit its 512 bytes
// stops the compile.
void Read_Parameters(ParameterBlock& block, const ParGenReader& parGen);

// The settings text of the cellular modem, its terminating zero included (UTF-8).
std::string Modem_Text(const ParGenReader& parGen);

// Sum of bytes 0 to 2043, stored little-endian at 2044.
void Store_Checksum(ParameterBlock& block);

} // namespace tessarel::image
