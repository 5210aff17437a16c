#pragma once
// Byte-level helpers of the image: fixed-width little-endian and big-endian
// stores and loads, and the characters of a text as the image counts them.
#include "shell/Text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessarel::image {

// Stores the low `width` bytes of `value`, least significant first.
inline void putLE(std::uint8_t* at, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Stores a 32-bit value, most significant byte first.
inline void putBE32(std::uint8_t* at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
}

// Reads the `width` bytes at `at`, least significant first.
inline std::uint64_t getLE(const std::uint8_t* at, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return v;
}

// Reads a 32-bit value stored most significant byte first.
inline std::uint32_t getBE32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
           static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

// Characters of a text as the image counts them (one per code point; a
// malformed byte is one character whose code is the byte).
using shell::characterCount;
using shell::forEachCharacter;
using shell::isUtf8;

} // namespace tessarel::image
