/*
 * ASCII-only case helpers and UTF-8 handling. decodeTextFile picks a decoder by byte-order mark
 * and turns UTF-8, UTF-16 or Windows-1252 bytes into UTF-8, each decoder writing through
 * appendUtf8. decodeUtf8At is the single validator: cleanUtf8, isUtf8, characterCount and
 * printable all step by the length it returns, which is at least 1, so every loop advances.
 */
#include "shell/Text.h"

#include <algorithm>
#include <array>

namespace tessarel::shell {

// Bytes of UTF-8 multibyte sequences are 0x80 or more, so only ASCII blanks and controls are
// removed from the ends.
std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}

namespace {
// Only a to z change, so non-ASCII letters compare with their case.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
} // namespace

std::string upperAscii(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), upper);
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    // Equal length is required first: "Abc" and "aBC" are equal, "Abc" and "Abcd" are not.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upper(x) == upper(y); });
}

bool lessNoCase(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // The unsigned cast makes bytes 0x80 and up sort after ASCII even where char is signed.
        return static_cast<unsigned char>(upper(x)) < static_cast<unsigned char>(upper(y));
    });
}

void appendUtf8(std::string& out, char32_t cp) {
    // Surrogates and values past U+10FFFF are written as U+FFFD. Example: U+00E9 is below 0x800,
    // giving 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Windows-1252 bytes 0x80..0x9F; the five undefined bytes map to the C1 controls.
constexpr std::array<char16_t, 32> kCp1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string fromCp1252(std::string_view in) {
    std::string out;
    // The extra eighth leaves room for bytes that grow to two or three.
    out.reserve(in.size() + in.size() / 8);
    // Bytes 0xA0 to 0xFF keep their value as code point; only 0x80 to 0x9F go through the table.
    for (unsigned char b : in) {
        if (b < 0x80) out += static_cast<char>(b);
        else if (b < 0xA0) appendUtf8(out, kCp1252High[b - 0x80]);
        else appendUtf8(out, b);
    }
    return out;
}

std::string fromUtf16(std::string_view in, bool bigEndian) {
    std::string out;
    out.reserve(in.size());
    auto unit = [&](std::size_t i) -> char16_t {
        auto a = static_cast<unsigned char>(in[i]), b = static_cast<unsigned char>(in[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    // An odd trailing byte is dropped.
    const std::size_t n = in.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < n; i += 2) {
        char16_t u = unit(i);
        // `i + 3 < n` makes sure a whole second unit follows. Example: D83D then DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < n) {
            char16_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (lo - 0xDC00));
                // Skips the low unit; the loop adds the other 2.
                i += 2;
                continue;
            }
        }
        appendUtf8(out, u); // a lone surrogate becomes U+FFFD
    }
    return out;
}

// Copies valid UTF-8 and replaces each malformed byte with U+FFFD.
std::string cleanUtf8(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const Utf8Char c = decodeUtf8At(in, i);
        // A failed decode has length 1, so each bad byte gives one U+FFFD.
        if (c.ok) out.append(in.substr(i, c.length));
        else appendUtf8(out, 0xFFFD);
        i += c.length;
    }
    return out;
}

} // namespace

Utf8Char decodeUtf8At(std::string_view text, std::size_t i) {
    // Precondition: `i` is below text.size().
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) return {b, 1, true};
    // Length from the lead byte: 110xxxxx gives 2, 1110xxxx gives 3, 11110xxx gives 4. A
    // continuation byte or 0xF8 and up gives 0, and so does a sequence cut off by the end of the
    // text; either way the result is one invalid byte.
    const std::size_t len = (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > text.size()) return {0, 1, false};
    char32_t cp = len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return {0, 1, false};
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not well-formed.
    constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Example: C0 80 decodes to 0, below kMin[2] = 0x80, and is rejected.
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {0, 1, false};
    return {cp, len, true};
}

std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) {
        // The usual all-ASCII text takes the short way.
        if (static_cast<unsigned char>(text[i]) < 0x80) ++i;
        else i += decodeUtf8At(text, i).length;
    }
    return count;
}

bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8At(text, i);
        if (!c.ok) return false;
        i += c.length;
    }
    return true;
}

std::string decodeTextFile(std::string_view bytes) {
    // Without a mark the bytes are read as Windows-1252, so UTF-8 text without a mark becomes one
    // character per byte.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return cleanUtf8(bytes.substr(3));
    if (bytes.substr(0, 2) == "\xFF\xFE") return fromUtf16(bytes.substr(2), false);
    if (bytes.substr(0, 2) == "\xFE\xFF") return fromUtf16(bytes.substr(2), true);
    return fromCp1252(bytes);
}

std::string printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8At(text, i);
        const auto byte = static_cast<unsigned char>(text[i]);
        if (c.ok && c.code >= 0x80 && c.code <= 0x9F) {
            out += "\\u{";
            out += kHex[c.code >> 4];
            out += kHex[c.code & 15];
            out += '}';
        } else if (!c.ok && byte >= 0x80 && byte <= 0x9F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out.append(text.substr(i, c.length));
        }
        i += c.length;
    }
    return out;
}

} // namespace tessarel::shell
