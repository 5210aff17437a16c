/*
 * Builds and reads back the converter's 2048-byte parameter block. Reset_Parameter_Block zeroes it
 * and writes the default tables. Read_Parameters then overwrites the compiled fields from
 * "ParGen.xml": it maps bit-rate and wireless-mode indexes through lookup tables and packs the
 * cellular modem text that Modem_Text builds. Store_Checksum sums bytes 0 to 2043, so any write to
 * those bytes after it leaves a stale checksum that Read_Parameter_Block rejects.
 * Read_Parameter_Block decodes the same offsets into ImageParameters and hands the modem text to
 * Parse_Modem_Text, which accepts only the line order Modem_Text writes.
 */
#include "image/ParameterBlock.h"

#include "image/CompileError.h"
#include "image/ImageBytes.h"
#include "shell/UComon.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tessarel::image {

namespace {

// Offsets of the compiled fields.
constexpr std::size_t kIpAt = 0x028, kMaskAt = 0x02C, kGatewayAt = 0x030, kDnsAt = 0x2E4;
constexpr std::size_t kBitRateAt = 0x1FC, kParityAt = 0x20B, kModeAt = 0x238, kChannelAt = 0x246;
constexpr std::size_t kReset24hAt = 0x252, kRequestWhenMqttAt = 0x253, kExtensionTimeOutAt = 0x368;
// Read_Parameter_Block sets fromParameterFile only when these four bytes hold exactly 19200, the
// value kFixedByCompile writes here.
constexpr std::size_t kCompiledMarkAt = 0x1F8; // 0 by default, 19200 once "ParGen.xml" is compiled

// Numbers of the defaults, little-endian in their width; every other byte is zero.
struct NumberDefault {
    std::uint16_t offset;
    std::uint8_t width;
    std::uint32_t value;
};
// The entries at 0x254, 0x2E8 and 0x2EC land on kWirelessTableAddressOffset,
// kMqttBlockAddressOffset and kMBusBlockAddressOffset. The entry at 0x1FC is kBitRateAt, set to
// 2400, the same rate Read_Parameters uses for an out-of-range index.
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
    {kCompiledMarkAt, 4, 19200},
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
    // The fallback passed to integerOr for each octet whose element gives no value.
    std::array<std::uint8_t, 4> missing;
    const char* enable; // nullptr: always used; else all 255 unless this element is exactly "1"
};
constexpr std::array<AddressField, 4> kAddresses{{
    {kIpAt, {"Ethernet_IP1", "Ethernet_IP2", "Ethernet_IP3", "Ethernet_IP4"}, {192, 168, 0, 10}, nullptr},
    {kMaskAt, {"Ethernet_SM1", "Ethernet_SM2", "Ethernet_SM3", "Ethernet_SM4"}, {255, 255, 255, 0}, nullptr},
    {kGatewayAt, {"Ethernet_GAT1", "Ethernet_GAT2", "Ethernet_GAT3", "Ethernet_GAT4"}, {192, 168, 0, 1}, "Ethernet_EN_GAT"},
    {kDnsAt, {"Ethernet_DNS1", "Ethernet_DNS2", "Ethernet_DNS3", "Ethernet_DNS4"}, {8, 8, 8, 8}, "Ethernet_EN_DNS"},
}};

// Bit-rate index of the wired port to its bit rate; any other index gives 2400.
constexpr std::array<std::uint32_t, 8> kBitRates{300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
// Wireless mode index (S, T, N1, N2, C) to the radio's mode code; any other index gives 1.
constexpr std::array<std::uint8_t, 5> kWirelessModes{1, 5, 15, 17, 11};

// Writes f.value over f.width bytes at f.offset, so width 1 with 19200 would keep only its low
// byte.
void put(ParameterBlock& block, const NumberDefault& f) { putLE(block.data() + f.offset, f.value, f.width); }

// Each setting becomes "KEY=value" ended by CR LF, the exact form Parse_Modem_Text's line reader
// consumes.
void appendLine(std::string& text, std::string_view key, std::string_view value) {
    text += key;
    text += value;
    text += "\r\n";
}

} // namespace

// Filling with zero first makes every byte absent from both tables zero, including the modem text
// area and the checksum.
void Reset_Parameter_Block(ParameterBlock& block) {
    block.fill(0);
    for (const auto& f : kNumberDefaults) put(block, f);
    for (const auto& f : kBytesDefaults) std::copy_n(f.bytes.begin(), f.count, block.begin() + f.offset);
}

// The first SIM always gives five lines. The second-SIM group of six lines is added only when
// "GSM_GPRS_ENABLE_SECOND_SIM" is "1". An absent authentication element gives code "0". "SIM=2" is
// written only for the exact text "SIM 2"; any other or absent value gives "1".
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
    // The zero is part of the string so that the size check in Read_Parameters counts it and the
    // copy writes it.
    text += '\0';
    return text;
}

void Read_Parameters(ParameterBlock& block, const ParGenReader& p) {
    // Without the file the block keeps the defaults from Reset_Parameter_Block.
    if (!p.present()) return;

    for (const auto& a : kAddresses) {
        std::uint8_t* at = block.data() + a.offset;
        for (std::size_t i = 0; i < 4; ++i)
            at[i] = static_cast<std::uint8_t>(p.integerOr(a.elements[i], a.missing[i]));
        // The enable test runs after the octets are written and overwrites all four.
        if (a.enable && !p.isOne(a.enable)) std::fill_n(at, 4, std::uint8_t{255});
    }

    // Written after the addresses and before the fields below. It sets the compiled mark and turns
    // the reset default of 1 at 0x211 into 0.
    for (const auto& f : kFixedByCompile) put(block, f);

    const std::int64_t baud = p.integerOr("Meter_Baud", 0);
    // Meter_Baud 5 gives 9600. An absent element gives index 0, so 300, while 8 or -1 gives 2400.
    putLE(block.data() + kBitRateAt, baud >= 0 && baud < 8 ? kBitRates[static_cast<std::size_t>(baud)] : 2400, 4);
    block[kParityAt] = static_cast<std::uint8_t>(p.integerOr("Meter_Par", 2));

    const std::int64_t mode = p.integerOr("wMBus_Mode", 0);
    // Mode 2 (N1) gives code 15. An absent element gives index 0, so code 1, the same code any
    // out-of-range index gets.
    block[kModeAt] = mode >= 0 && mode < 5 ? kWirelessModes[static_cast<std::size_t>(mode)] : 1;
    block[kChannelAt] = static_cast<std::uint8_t>(p.integerOr("wMBus_Radio_Channel", 0));
    block[kReset24hAt] = p.isOne("Ethernet_Reset_24h") ? 1 : 0;
    block[kRequestWhenMqttAt] = p.isOne("Meter_Request_When_MQTT") ? 1 : 0;
    putLE(block.data() + kExtensionTimeOutAt, static_cast<std::uint64_t>(p.integerOr("Meter_Extention_TimeOut", 0)), 4);

    // The modem text, one byte per character, must fit with its terminating zero.
    const std::string modem = Modem_Text(p);
    // The count includes the terminating zero. Because each character takes one byte, a
    // 512-character text still fits.
    const std::size_t characters = characterCount(modem);
    if (characters > kModemTextSize)
        throw CompileError(p.fileName() + ": the settings of the cellular modem take " + std::to_string(characters) +
                           " characters with their terminating zero; at most " + std::to_string(kModemTextSize) +
                           " fit. Shorten the texts of the GSM / GPRS / LTE section.");
    std::uint8_t* out = block.data() + kModemTextOffset;
    // Clearing all 512 bytes first leaves no earlier bytes behind a shorter text's zero.
    std::fill_n(out, kModemTextSize, std::uint8_t{0});
    // Each code point is stored as its low byte; Read_Parameter_Block turns each byte back into
    // UTF-8.
    forEachCharacter(modem, [&](char32_t c) { *out++ = static_cast<std::uint8_t>(c); });
}

namespace {
// A plain byte sum of the 2044 bytes before the checksum field. It is at most 2044 × 255 =
// 521,220, so it never wraps.
std::uint32_t checksumOf(const std::uint8_t* block) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < kChecksumOffset; ++i) sum += block[i];
    return sum;
}
} // namespace

// Call this after every other write to bytes 0 to 2043.
void Store_Checksum(ParameterBlock& block) { putLE(block.data() + kChecksumOffset, checksumOf(block.data()), 4); }

// Linear search of kBitRates: 9600 gives 5, and 2400 gives 3.
std::optional<std::uint8_t> Bit_Rate_Index(std::uint32_t bitRate) {
    for (std::size_t i = 0; i < kBitRates.size(); ++i)
        if (kBitRates[i] == bitRate) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

// Inverse of the table Read_Parameters uses: code 17 gives 3 (N2), and an unlisted code such as 2
// gives nullopt.
std::optional<std::uint8_t> Wireless_Mode_Index(std::uint8_t code) {
    for (std::size_t i = 0; i < kWirelessModes.size(); ++i)
        if (kWirelessModes[i] == code) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

ImageParameters Read_Parameter_Block(const BlockView& view) {
    const std::uint8_t* b = view.bytes(0, kParameterBlockSize, "the parameter block");
    ImageParameters p;
    p.checksum = static_cast<std::uint32_t>(getLE(b + kChecksumOffset, 4));
    if (const std::uint32_t sum = checksumOf(b); sum != p.checksum)
        view.fail(kChecksumOffset, "the checksum is " + hexNumber(p.checksum, 8) + ", the bytes 0 to 2043 add up to " +
                                       hexNumber(sum, 8));
    auto octets = [&](std::size_t at) {
        std::array<std::uint8_t, 4> a{};
        std::copy_n(b + at, 4, a.begin());
        return a;
    };
    p.ip = octets(kIpAt);
    p.mask = octets(kMaskAt);
    p.gateway = octets(kGatewayAt);
    p.dns = octets(kDnsAt);
    p.bitRate = static_cast<std::uint32_t>(getLE(b + kBitRateAt, 4));
    p.parity = b[kParityAt];
    p.wirelessMode = b[kModeAt];
    p.radioChannel = b[kChannelAt];
    p.reset24h = b[kReset24hAt] != 0;
    p.requestWhenMqtt = b[kRequestWhenMqttAt] != 0;
    p.extensionTimeout = static_cast<std::uint32_t>(getLE(b + kExtensionTimeOutAt, 4));
    p.wirelessCount = b[kWirelessCountOffset];
    p.wirelessTableAddress = static_cast<std::uint32_t>(getLE(b + kWirelessTableAddressOffset, 4));
    p.mqttAddress = static_cast<std::uint32_t>(getLE(b + kMqttBlockAddressOffset, 4));
    p.mbusAddress = static_cast<std::uint32_t>(getLE(b + kMBusBlockAddressOffset, 4));
    // Any value other than exactly 19200, including the default 0, counts as not compiled from
    // "ParGen.xml".
    p.fromParameterFile = getLE(b + kCompiledMarkAt, 4) == 19200;

    const std::uint8_t* modem = b + kModemTextOffset;
    // The zero is searched for only within the field's 512 bytes, so the text never runs into the
    // checksum.
    const void* zero = std::memchr(modem, 0, kModemTextSize);
    if (!zero) view.fail(kModemTextOffset, "the settings text of the cellular modem has no terminating zero in its 512 bytes");
    for (const std::uint8_t* c = modem; c != zero; ++c) shell::appendUtf8(p.modemText, *c);
    // nullopt, not an error, when the text departs from the compiler's form, for example an
    // AUTHTYPE of 7.
    p.modem = Parse_Modem_Text(p.modemText);
    return p;
}

// Each call of line consumes one setting from the front of text. "PIN=1234\r\nAPN=..." gives pin
// "1234" and leaves text starting at "APN=".
std::optional<ModemSettings> Parse_Modem_Text(std::string_view text) {
    // One line per setting, each ended by CR LF, in the order Modem_Text writes them.
    auto line = [&](std::string_view key, std::string& value) {
        if (text.substr(0, key.size()) != key) return false;
        const std::size_t end = text.find("\r\n", key.size());
        if (end == std::string_view::npos) return false;
        value.assign(text.substr(key.size(), end - key.size()));
        // find stops at the first CR LF, so a lone CR or LF before it would land in the value;
        // such a value rejects the whole text.
        if (value.find_first_of("\r\n") != std::string::npos) return false;
        text.remove_prefix(end + 2);
        return true;
    };
    auto code = [&](std::string_view key, int& value) {
        std::string digit;
        // The code must be one digit from 0 to 3; "AUTHTYPE=12" fails the whole parse.
        if (!line(key, digit) || digit.size() != 1 || digit[0] < '0' || digit[0] > '3') return false;
        value = digit[0] - '0';
        return true;
    };
    ModemSettings m;
    if (!line("PIN=", m.pin) || !line("APN=", m.apn) || !code("AUTHTYPE=", m.authType) ||
        !line("USERNAME=", m.username) || !line("PASSWORD=", m.password))
        return std::nullopt;
    // After the five first-SIM lines, any remaining text must be exactly the second-SIM group
    // ending with SIM=1 or SIM=2. With no remaining text, secondSim stays false and mainSim stays
    // 1.
    if (!text.empty()) {
        std::string sim;
        m.secondSim = true;
        if (!line("PIN2=", m.pin2) || !line("APN2=", m.apn2) || !code("AUTHTYPE2=", m.authType2) ||
            !line("USERNAME2=", m.username2) || !line("PASSWORD2=", m.password2) || !line("SIM=", sim) ||
            (sim != "1" && sim != "2") || !text.empty())
            return std::nullopt;
        m.mainSim = sim[0] - '0';
    }
    return m;
}

} // namespace tessarel::image
