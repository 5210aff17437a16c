#pragma once
// AES-128 for the wireless telegrams: CBC decryption without padding and
// AES-CMAC, both from the system's cryptographic library.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace tessarel::scan {

using TAesKey = std::array<std::uint8_t, 16>;
using TAesBlock = std::array<std::uint8_t, 16>;

// Raised when a buffer to decrypt is not a whole number of blocks.
struct TDecryptError : std::invalid_argument {
    TDecryptError() : std::invalid_argument("Invalid buffer size for decryption") {}
};

// Decrypts `data` in place with AES-128-CBC. Throws TDecryptError when its
// size is not a multiple of 16.
void Decrypt_AES128_CBC(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data);

// Overwrites a key or a decrypted buffer with zeros in a way the compiler
// keeps, once it is no longer needed.
void Wipe_Secret(std::span<std::uint8_t> bytes);

// Encrypts `data` in place with AES-128-CBC (tests and the simulator build
// encrypted telegrams with it). Throws TDecryptError on a partial block.
void Encrypt_AES128_CBC(const TAesKey& key, const TAesBlock& iv, std::span<std::uint8_t> data);

// AES-CMAC of `message` under `key`.
TAesBlock AES_CMAC(const TAesKey& key, std::span<const std::uint8_t> message);

} // namespace tessarel::scan
