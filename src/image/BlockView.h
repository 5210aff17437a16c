#pragma once
// Reading a block of a bank file without ever leaving it: every access is
// checked against the block's bounds first, and a failed check throws an
// ImageError that names the file, the offset in the file and what is wrong.
#include "image/ImageBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace tessarel::image {

// A bank file that cannot be read as a configuration image.
class ImageError : public std::runtime_error {
public:
    explicit ImageError(const std::string& message) : std::runtime_error(message) {}
};

inline std::string hexNumber(std::uint64_t v, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return text;
}

// "bank2.bin, offset 0x00C05: <what>"
[[noreturn]] inline void imageFault(std::string_view file, std::uint64_t offset, const std::string& what) {
    throw ImageError(std::string(file) + ", offset " + hexNumber(offset, 5) + ": " + what);
}

class BlockView {
public:
    // `bytes` is the block `name` ("M-Bus block"); it starts at `fileOffset`
    // of the file `file` and at the converter address `address`.
    BlockView(std::string_view file, std::string_view name, std::span<const std::uint8_t> bytes, std::size_t fileOffset,
              std::uint32_t address)
        : file_(file), name_(name), bytes_(bytes), fileOffset_(fileOffset), address_(address) {}

    std::size_t size() const { return bytes_.size(); }
    std::uint32_t address() const { return address_; }
    std::string_view file() const { return file_; }

    [[noreturn]] void fail(std::uint64_t at, const std::string& what) const { imageFault(file_, fileOffset_ + at, what); }

    // Each `what` below names the bytes in the error: a text, or a function
    // that makes the text, called only when there is an error.

    // The `n` bytes at `at`; the error points at `pointerAt` (the field that
    // holds `at`) when given, else at the bytes.
    static constexpr std::uint64_t kNoPointer = ~std::uint64_t{0};
    template <class What>
    const std::uint8_t* bytes(std::uint64_t at, std::uint64_t n, const What& what,
                              std::uint64_t pointerAt = kNoPointer) const {
        if (at > size() || n > size() - at)
            fail(pointerAt != kNoPointer ? pointerAt : std::min<std::uint64_t>(at, size()),
                 describe(what) + " (" + std::to_string(n) + " bytes at block offset " + std::to_string(at) +
                     ") reach beyond the end of the " + blockName() + " (" + std::to_string(size()) + " bytes)");
        return bytes_.data() + at;
    }

    // The zero-terminated text at `at`, without its zero.
    template <class What>
    std::string_view text(std::uint64_t at, const What& what) const {
        const std::uint8_t* start = bytes(at, 1, what);
        const std::size_t room = size() - at;
        const void* zero = std::memchr(start, 0, room);
        if (!zero) fail(at, describe(what) + " has no terminating zero before the end of the " + blockName());
        return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - start)};
    }

    // The block offset of the converter address stored at `fieldAt`.
    template <class What>
    std::uint64_t offsetOf(std::uint32_t address, std::uint64_t fieldAt, const What& what) const {
        if (address < address_ || address - address_ >= size())
            fail(fieldAt, describe(what) + " points at " + hexNumber(address, 8) + ", outside the " + blockName() +
                              " (" + hexNumber(address_, 8) + " to " + hexNumber(address_ + size() - 1, 8) + ")");
        return address - address_;
    }

    template <class What>
    static std::string describe(const What& what) {
        if constexpr (std::is_invocable_v<const What&>) return what();
        else return std::string(what);
    }

private:
    std::string blockName() const { return std::string(name_); }

    std::string_view file_;
    std::string_view name_;
    std::span<const std::uint8_t> bytes_;
    std::size_t fileOffset_;
    std::uint32_t address_;
};

} // namespace tessarel::image
