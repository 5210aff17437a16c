#pragma once
// Bytes from hexadecimal text and back.
#include <cctype>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessarel::test {

// The bytes of `text`'s hexadecimal digit pairs; anything else (blanks) is passed over.
inline std::vector<std::uint8_t> hexBytes(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Two digits a byte, no blanks; capitals unless `lower`.
inline std::string bytesHex(std::span<const std::uint8_t> bytes, bool lower = false) {
    const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string s;
    s.reserve(2 * bytes.size());
    for (std::uint8_t x : bytes) {
        s += digits[x >> 4];
        s += digits[x & 0x0F];
    }
    return s;
}

} // namespace tessarel::test
