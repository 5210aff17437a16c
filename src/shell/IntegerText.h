#pragma once
// The one way the tool reads an integer from a text: an optional sign, then
// decimal digits, or "$" or "0x"/"0X" followed by hexadecimal digits. No
// blanks anywhere, at least one digit, the value within the signed 64-bit range.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tessarel::shell {

std::optional<std::int64_t> parseInteger(std::string_view text);
// The same for a NUL-terminated text (an attribute value as parsed).
std::optional<std::int64_t> parseInteger(const char* text);

// parseInteger, or `fallback` when the text is not an integer.
inline std::int64_t parseIntegerOr(std::string_view text, std::int64_t fallback) {
    auto v = parseInteger(text);
    return v ? *v : fallback;
}
inline std::int64_t parseIntegerOr(const char* text, std::int64_t fallback) {
    auto v = parseInteger(text);
    return v ? *v : fallback;
}

// True when the text is an integer from `low` to `high`.
inline bool integerInRange(std::string_view text, std::int64_t low, std::int64_t high) {
    auto v = parseInteger(text);
    return v && *v >= low && *v <= high;
}

} // namespace tessarel::shell
