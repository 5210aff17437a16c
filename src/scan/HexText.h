#pragma once
// Bytes written as hexadecimal text, as the command line, the simulator's
// files and the tests give frames, telegrams and keys.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace tessarel::scan {

// Two digits a byte, either letter case, blanks (space, tab, line ends)
// anywhere between them; nullopt for any other character or an odd number
// of digits.
std::optional<std::vector<std::uint8_t>> parseHexBytes(std::string_view text);
// The same into `bytes` (its memory kept for the next text); false, with
// `bytes` in no particular state, where the other gives nullopt.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes);

// Bytes as upper-case hexadecimal digits, without blanks.
std::string hexText(std::span<const std::uint8_t> bytes);

// An AES-128 key: exactly 32 hexadecimal digits, either letter case, no
// blanks; nullopt otherwise.
std::optional<std::array<std::uint8_t, 16>> parseAesKey(std::string_view text);

} // namespace tessarel::scan
