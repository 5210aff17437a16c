/*
 * Builds JSON text in a growable byte buffer, handing it to the sink once a closed container or
 * raw text leaves 64 KiB or more, and at flush and destruction. A per-level flag array decides
 * where commas go. afterKey_ tells the next value that its key already wrote the comma and line.
 * Strings are scanned eight bytes at a time, and unescaped runs are copied in one piece.
 */
#include "JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>

namespace tessarel::cli {
namespace {

// Checked only after a container closes or raw text is added, so the buffer can grow past it in
// between.
constexpr std::size_t kSpillAt = 64 * 1024;

// Bytes that a string cannot take as they are: control characters, quote,
// backslash, and the bytes of multi-byte UTF-8 sequences (to be checked).
constexpr std::array<bool, 256> kSpecial = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
    return t;
}();

// Length of the valid UTF-8 sequence at s[i] (first byte 0x80 or above), 0 when not valid.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    // Bytes past the end read as 0, which is no continuation byte, so a truncated sequence gives
    // 0.
    const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned c = b(0);
    const auto tail = [&](std::size_t k) { return b(k) >= 0x80 && b(k) <= 0xBF; };
    if (c >= 0xC2 && c <= 0xDF) return tail(1) ? 2 : 0;
    // A second byte of at least 0xA0 rejects overlong three-byte forms.
    if (c == 0xE0) return b(1) >= 0xA0 && b(1) <= 0xBF && tail(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return tail(1) && tail(2) ? 3 : 0;
    // A second byte of at most 0x9F excludes the UTF-16 surrogate range.
    if (c == 0xED) return b(1) >= 0x80 && b(1) <= 0x9F && tail(2) ? 3 : 0;
    // A second byte of at least 0x90 rejects overlong four-byte forms; 0xF4 is limited to 0x8F so
    // code points stay at or below U+10FFFF.
    if (c == 0xF0) return b(1) >= 0x90 && b(1) <= 0xBF && tail(2) && tail(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
    if (c == 0xF4) return b(1) >= 0x80 && b(1) <= 0x8F && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

} // namespace

// With a sink, the first buffer holds a whole spill threshold plus slack, so normal output rarely
// grows it.
JsonWriter::JsonWriter(int indent, std::ostream* sink) : sink_(sink), indent_(indent) { grow(sink ? kSpillAt + 4096 : 256); }

JsonWriter::~JsonWriter() {
    if (sink_) flush();
}

void JsonWriter::grow(std::size_t n) {
    // At least doubles: size 250, capacity 256 and n 24 give max(274, 512) = 512.
    const std::size_t capacity = std::max(size_ + n, 2 * capacity_);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(grown.get(), buf_.get(), size_);
    buf_ = std::move(grown);
    capacity_ = capacity;
}

void JsonWriter::flush() {
    if (!sink_) return;
    sink_->write(buf_.get(), static_cast<std::streamsize>(size_));
    // The buffer is reused from its start and keeps its capacity.
    size_ = 0;
}

void JsonWriter::spill() {
    if (sink_ && size_ >= kSpillAt) flush();
}

void JsonWriter::newLine(int depth) {
    // A line end and the indentation, copied 16 bytes at a time (the room
    // asked for covers the last copy's overshoot).
    static constexpr char kLine[17] = "\n               ";
    static constexpr char kBlanks[17] = "                ";
    // depth 3 at indent 4 gives 13 bytes, covered by the first 16-byte copy; depth 5 gives 21,
    // written as 32 bytes, which fits the n + 16 of room asked for.
    const std::size_t n = static_cast<std::size_t>(depth * indent_) + 1;
    char* p = room(n + 16);
    std::memcpy(p, kLine, 16);
    for (std::size_t done = 16; done < n; done += 16) std::memcpy(p + done, kBlanks, 16);
    size_ += n;
}

void JsonWriter::beforeValue() {
    // A value after a key takes no comma or line; the key wrote them.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (depth_ == 0) return;
    // An element of the open array.
    if (!empty_[depth_]) put(',');
    if (indent_ >= 0) newLine(depth_);
    empty_[depth_] = false;
}

void JsonWriter::beforeKey() {
    if (!empty_[depth_]) put(',');
    if (indent_ >= 0) newLine(depth_);
    empty_[depth_] = false;
    afterKey_ = true;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    beforeKey();
    put('"');
    escaped(name);
    put(indent_ >= 0 ? std::string_view("\": ") : std::string_view("\":"));
    return *this;
}

JsonWriter& JsonWriter::plainKey(std::string_view name) {
    beforeKey();
    // Four bytes are always written, but compact output counts only three, so the trailing space
    // is overwritten by what comes next.
    char* p = room(name.size() + 4);
    *p++ = '"';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '"';
    *p++ = ':';
    *p = ' ';
    size_ += name.size() + (indent_ >= 0 ? 4 : 3);
    return *this;
}

void JsonWriter::open(char bracket) {
    beforeValue();
    // Checked after the separator is written; empty_ has Max_Depth + 1 entries, one per level from
    // 0.
    if (depth_ == Max_Depth) throw std::length_error("JSON nested too deeply");
    put(bracket);
    empty_[++depth_] = true;
}

void JsonWriter::close(char bracket) {
    // An empty container closes on its own line as {} or []; otherwise the bracket goes on a new
    // line at the parent's indentation.
    if (!empty_[depth_] && indent_ >= 0) newLine(depth_ - 1);
    --depth_;
    put(bracket);
    spill();
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::value(std::string_view s) {
    beforeValue();
    put('"');
    escaped(s);
    put('"');
}

void JsonWriter::value(bool b) {
    beforeValue();
    put(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::value(std::int64_t n) {
    beforeValue();
    // 24 bytes cover a sign and the 20 digits of any 64-bit value.
    char* p = room(24);
    size_ += static_cast<std::size_t>(plainValueAt(p, n) - p);
}

void JsonWriter::value(std::uint64_t n) {
    beforeValue();
    char* p = room(24);
    size_ += static_cast<std::size_t>(decimalAt(p, n) - p);
}

void JsonWriter::null() {
    beforeValue();
    put(std::string_view("null"));
}

// No separator is added and the level state is unchanged.
void JsonWriter::raw(std::string_view text) {
    put(text);
    spill();
}

void JsonWriter::escaped(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    std::size_t run = 0; // start of the bytes still to copy as they are
    std::size_t i = 0;
    while (i < s.size()) {
        // Eight ordinary bytes at a time: none below 0x20, none 0x80 or above,
        // no quote, no backslash.
        constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
        while (i + 8 <= s.size()) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            const auto zeroIn = [&](std::uint64_t x) { return (x - ones) & ~x & highs; };
            // A high bit marks a byte of 0x80 or above. Masking with 0xE0 zeroes bytes below 0x20,
            // and XOR with repeated quote or backslash zeroes those bytes. zeroIn flags any zero
            // byte, and a hit falls back to the bytewise checks from the first of the eight.
            if ((w & highs) | zeroIn(w & 0xE0E0E0E0E0E0E0E0ULL) | zeroIn(w ^ (ones * '"')) | zeroIn(w ^ (ones * '\\')))
                break;
            i += 8;
        }
        if (i >= s.size()) break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (!kSpecial[c]) {
            ++i;
            continue;
        }
        // Valid multi-byte sequences stay in the pending run unchanged.
        if (c >= 0x80) {
            const std::size_t n = utf8Length(s, i);
            if (n == 0) throw std::invalid_argument("invalid UTF-8 byte at index " + std::to_string(i));
            i += n;
            continue;
        }
        // The pending run is written before the escape so the output keeps byte order.
        put(s.substr(run, i - run));
        switch (c) {
        case '"': put(std::string_view("\\\"")); break;
        case '\\': put(std::string_view("\\\\")); break;
        case '\b': put(std::string_view("\\b")); break;
        case '\t': put(std::string_view("\\t")); break;
        case '\n': put(std::string_view("\\n")); break;
        case '\f': put(std::string_view("\\f")); break;
        case '\r': put(std::string_view("\\r")); break;
        default: {
            const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
            put(std::string_view(u, 6));
            break;
        }
        }
        run = ++i;
    }
    put(s.substr(run));
}

} // namespace tessarel::cli
