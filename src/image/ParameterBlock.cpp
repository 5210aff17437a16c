#include "image/ParameterBlock.h"

#include "image/CompileError.h"
#include "image/ImageBytes.h"
#include "shell/UComon.h"

#include <algorithm>
#include <array>

namespace tessarel::image {

namespace {

// Numbers of the defaults, little-endian in their width; every other byte is zero.
struct NumberDefault {
    std::uint16_t offset;
    std::uint8_t width;
    std::uint32_t value;
};
constexpr std::array<NumberDefault, 17> kNumberDefaults{{
    {0x000, 4, 125000},
    {0x004, 4, 125000},
    {0x008, 4, 9600},
    {0x034, 2, 10000},
    {0x036, 2, 10001},
    {0x038, 2, 10001},
    {0x03A, 1, 10},
    {0x03C, 4, 9600},
    {0x1FC, 4, 2400},
    {0x211, 1, 1},
    {0x216, 1, 8},
    {0x217, 1, 8},
    {0x23A, 1, 191},
    {0x24E, 1, 1},
    {0x254, 4, 0x00068800},
    {0x2E8, 4, 0x00080000},
    {0x2EC, 4, 0x00080000},
}};

// Byte groups of the defaults, first byte first.
struct BytesDefault {
    std::uint16_t offset;
    std::uint8_t count;
    std::array<std::uint8_t, 4> bytes;
};
constexpr std::array<BytesDefault, 6> kBytesDefaults{{
    {0x028, 4, {192, 168, 2, 205}},
    {0x02C, 4, {255, 255, 255, 0}},
    {0x030, 4, {255, 255, 255, 255}},
    {0x214, 2, {8, 8, 0, 0}},
    {0x218, 4, {8, 8, 8, 8}},
    {0x22F, 4, {1, 1, 1, 1}},
}};

// Values the compile writes whenever "ParGen.xml" exists.
constexpr std::array<NumberDefault, 9> kFixedByCompile{{
    {0x1F8, 4, 19200},
    {0x20A, 1, 0},
    {0x210, 1, 1},
    {0x211, 1, 0},
    {0x216, 1, 8},
    {0x217, 1, 8},
    {0x248, 1, 3},
    {0x249, 1, 5},
    {0x24A, 1, 5},
}};

// A four-octet address read element by element.
struct AddressField {
    std::uint16_t offset;
    const char* elements[4];
    std::array<std::uint8_t, 4> missing;
    const char* enable; // nullptr: always used; else all 255 unless this element is exactly "1"
};
constexpr std::array<AddressField, 4> kAddresses{{
    {0x028, {"Ethernet_IP1", "Ethernet_IP2", "Ethernet_IP3", "Ethernet_IP4"}, {192, 168, 0, 10}, nullptr},
    {0x02C, {"Ethernet_SM1", "Ethernet_SM2", "Ethernet_SM3", "Ethernet_SM4"}, {255, 255, 255, 0}, nullptr},
    {0x030, {"Ethernet_GAT1", "Ethernet_GAT2", "Ethernet_GAT3", "Ethernet_GAT4"}, {192, 168, 0, 1}, "Ethernet_EN_GAT"},
    {0x2E4, {"Ethernet_DNS1", "Ethernet_DNS2", "Ethernet_DNS3", "Ethernet_DNS4"}, {8, 8, 8, 8}, "Ethernet_EN_DNS"},
}};

// Bit-rate index of the wired port to its bit rate; any other index gives 2400.
constexpr std::array<std::uint32_t, 8> kBitRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
// Wireless mode index (S, T, N1, N2, C) to the radio's mode code; any other index gives 1.
constexpr std::array<std::uint8_t, 5> kWirelessModes{1, 5, 15, 17, 11};

void put(ParameterBlock& block, const NumberDefault& f) { putLE(block.data() + f.offset, f.value, f.width); }

void appendLine(std::string& text, std::string_view key, std::string_view value) {
    text += key;
    text += value;
    text += "\r\n";
}

} // namespace

void Reset_Parameter_Block(ParameterBlock& block) {
    block.fill(0);
    for (const auto& f : kNumberDefaults) put(block, f);
    for (const auto& f : kBytesDefaults) std::copy_n(f.bytes.begin(), f.count, block.begin() + f.offset);
}

std::string Modem_Text(const ParGenReader& p) {
    std::string text;
    auto authCode = [&](const char* element) {
        auto t = p.text(element);
        return t ? shell::PPP_Auth_Code(*t) : std::string("0");
    };
    appendLine(text, "PIN=", p.textOrEmpty("GSM_GPRS_PIN"));
    appendLine(text, "APN=", p.textOrEmpty("GSM_GPRS_APN"));
    appendLine(text, "AUTHTYPE=", authCode("GSM_GPRS_AUTHTYPE"));
    appendLine(text, "USERNAME=", p.textOrEmpty("GSM_GPRS_USERNAME"));
    appendLine(text, "PASSWORD=", p.textOrEmpty("GSM_GPRS_PASSWORD"));
    if (p.isOne("GSM_GPRS_ENABLE_SECOND_SIM")) {
        appendLine(text, "PIN2=", p.textOrEmpty("GSM_GPRS_PIN_2"));
        appendLine(text, "APN2=", p.textOrEmpty("GSM_GPRS_APN_2"));
        appendLine(text, "AUTHTYPE2=", authCode("GSM_GPRS_AUTHTYPE_2"));
        appendLine(text, "USERNAME2=", p.textOrEmpty("GSM_GPRS_USERNAME_2"));
        appendLine(text, "PASSWORD2=", p.textOrEmpty("GSM_GPRS_PASSWORD_2"));
        appendLine(text, "SIM=", p.text("GSM_GPRS_MAIN_SIM") == std::optional<std::string>("SIM 2") ? "2" : "1");
    }
    text += '\0';
    return text;
}

void Read_Parameters(ParameterBlock& block, const ParGenReader& p) {
    if (!p.present()) return;

    for (const auto& a : kAddresses) {
        std::uint8_t* at = block.data() + a.offset;
        for (std::size_t i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(p.integerOr(a.elements[i], a.missing[i]));
        if (a.enable && !p.isOne(a.enable)) std::fill_n(at, 4, std::uint8_t{255});
    }

    for (const auto& f : kFixedByCompile) put(block, f);

    const std::int64_t baud = p.integerOr("Meter_Baud", 0);
    putLE(block.data() + 0x1FC, baud >= 0 && baud < 8 ? kBitRates[static_cast<std::size_t>(baud)] : 2400, 4);
    block[0x20B] = static_cast<std::uint8_t>(p.integerOr("Meter_Par", 2));

    const std::int64_t mode = p.integerOr("wMBus_Mode", 0);
    block[0x238] = mode >= 0 && mode < 5 ? kWirelessModes[static_cast<std::size_t>(mode)] : 1;
    block[0x246] = static_cast<std::uint8_t>(p.integerOr("wMBus_Radio_Channel", 0));
    block[0x252] = p.isOne("Ethernet_Reset_24h") ? 1 : 0;
    block[0x253] = p.isOne("Meter_Request_When_MQTT") ? 1 : 0;
    putLE(block.data() + 0x368, static_cast<std::uint64_t>(p.integerOr("Meter_Extention_TimeOut", 0)), 4);

    // The modem text, one byte per character, must fit with its terminating zero.
    const std::string modem = Modem_Text(p);
    const std::size_t characters = characterCount(modem);
    if (characters > kModemTextSize)
        throw CompileError(p.fileName() + ": the settings of the cellular modem take " + std::to_string(characters) +
                           " characters with their terminating zero; at most " + std::to_string(kModemTextSize) +
                           " fit. Shorten the texts of the GSM / GPRS / LTE section.");
    std::uint8_t* out = block.data() + kModemTextOffset;
    std::fill_n(out, kModemTextSize, std::uint8_t{0});
    forEachCharacter(modem, [&](char32_t c) { *out++ = static_cast<std::uint8_t>(c); });
}

void Store_Checksum(ParameterBlock& block) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += block[i];
    putLE(block.data() + kChecksumOffset, sum, 4);
}

} // namespace tessarel::image
