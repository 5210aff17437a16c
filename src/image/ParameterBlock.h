#pragma once
// The parameter block: the converter's 2048-byte table of general settings,
// first block of bank 2 and the whole of bank 3.
#include "image/BlockView.h"
#include "image/ProjectXml.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// The settings of the cellular modem as the modem text carries them.
struct ModemSettings {
    std::string pin, apn, username, password;
    int authType = 0; // PPP authentication code: 0 none, 1 PAP, 2 CHAP, 3 PAP or CHAP
    bool secondSim = false;
    std::string pin2, apn2, username2, password2;
    int authType2 = 0;
    int mainSim = 1;
};

// The compiled fields of a parameter block, as the converter reads them.
struct ImageParameters {
    std::array<std::uint8_t, 4> ip{}, mask{}, gateway{}, dns{};
    std::uint32_t bitRate = 0;
    std::uint8_t parity = 0;
    std::uint8_t wirelessMode = 0; // the radio's mode code
    std::uint8_t radioChannel = 0;
    bool reset24h = false;
    bool requestWhenMqtt = false;
    std::uint32_t extensionTimeout = 0;
    std::uint8_t wirelessCount = 0;
    std::uint32_t wirelessTableAddress = 0;
    std::uint32_t mqttAddress = 0;
    std::uint32_t mbusAddress = 0;
    std::uint32_t checksum = 0;
    bool fromParameterFile = false;  // the fields a "ParGen.xml" gives were compiled
    std::string modemText;           // UTF-8, without its terminating zero
    std::optional<ModemSettings> modem; // when the text has the form the compiler writes
};

// Reads the block of `block` (2048 bytes): checks the checksum and that the
// modem text ends inside its field. Throws ImageError.
ImageParameters Read_Parameter_Block(const BlockView& block);

// The modem text's settings; nullopt when it is not in the form Modem_Text writes.
std::optional<ModemSettings> Parse_Modem_Text(std::string_view text);

// Bit rate of the wired port to its index; nullopt for a rate not in the list.
std::optional<std::uint8_t> Bit_Rate_Index(std::uint32_t bitRate);
// Mode code of the radio to the wireless mode index; nullopt for an unknown code.
std::optional<std::uint8_t> Wireless_Mode_Index(std::uint8_t code);

} // namespace tessarel::image
