#include "scan/HexText.h"

namespace tessarel::scan {
namespace {

constexpr std::uint8_t kBlank = 0x10, kOther = 0xFF;

// Per character: its value as a hexadecimal digit, kBlank for a blank, kOther
// for anything else.
constexpr std::array<std::uint8_t, 256> kDigits = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= '0' && c <= '9') t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
        else if (c >= 'a' && c <= 'f') t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') t[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A' + 10);
        else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') t[static_cast<std::size_t>(c)] = kBlank;
        else t[static_cast<std::size_t>(c)] = kOther;
    }
    return t;
}();

std::uint8_t digitOf(char c) { return kDigits[static_cast<unsigned char>(c)]; }

// Value of a hexadecimal digit, -1 for any other character.
int hexDigit(char c) {
    const std::uint8_t d = digitOf(c);
    return d < 16 ? d : -1;
}

} // namespace

bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes) {
    // At most one byte per two characters: written through a pointer, the
    // vector cut to the bytes made at the end.
    bytes.resize(text.size() / 2);
    std::uint8_t* out = bytes.data();
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // Two digits side by side, the common case.
        if (end - p >= 2) {
            const std::uint8_t h = digitOf(p[0]), l = digitOf(p[1]);
            if ((h | l) < 16) {
                *out++ = static_cast<std::uint8_t>(h << 4 | l);
                p += 2;
                continue;
            }
        }
        const std::uint8_t high = digitOf(*p++);
        if (high == kBlank) continue;
        if (high > 15) return false;
        std::uint8_t low = kBlank;
        while (p < end && (low = digitOf(*p++)) == kBlank) {
        }
        if (low > 15) return false; // not a digit, or an odd number of digits
        *out++ = static_cast<std::uint8_t>(high << 4 | low);
    }
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return true;
}

std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    if (!parseHexBytes(text, bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::array<std::uint8_t, 16>> parseAesKey(std::string_view text) {
    if (text.size() != 32) return std::nullopt;
    std::array<std::uint8_t, 16> key{};
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hexDigit(text[2 * i]), low = hexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return key;
}

std::string hexText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    return out;
}

} // namespace tessarel::scan
