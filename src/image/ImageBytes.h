#pragma once
// Byte-level helpers of the image: fixed-width little-endian and big-endian
// stores, and the characters of a text as the image counts them.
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

// Characters of a text as the image counts them (one per code point; a
// malformed byte is one character whose code is the byte).
using shell::characterCount;
using shell::forEachCharacter;
using shell::isUtf8;

} // namespace tessarel::image
