#pragma once
// Small text routines shared by the shell: trimming, letter case, and
// turning the bytes of a text file into UTF-8.
#include <string>
#include <string_view>

namespace tessarel::shell {

// Removes blanks and control characters (every character up to U+0020) at both ends.
std::string_view trim(std::string_view s);

// ASCII letter case.
std::string upperAscii(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
bool lessNoCase(std::string_view a, std::string_view b);

// Decodes a text file: a UTF-8 or UTF-16 (LE or BE) byte-order mark selects
// that encoding; without one the bytes are Windows-1252. The result is UTF-8
// without the mark. Malformed sequences become U+FFFD.
std::string decodeTextFile(std::string_view bytes);

// Appends the UTF-8 form of a code point.
void appendUtf8(std::string& out, char32_t cp);

// One character of a UTF-8 text at byte `i`: its code and byte length, or
// ok false when no well-formed sequence starts there (length 1).
struct Utf8Char {
    char32_t code;
    std::size_t length;
    bool ok;
};
Utf8Char decodeUtf8At(std::string_view text, std::size_t i);

// Calls `f(code)` for each character of a UTF-8 text. A byte that does not
// start a well-formed sequence counts as one character whose code is the byte.
template <class F> void forEachCharacter(std::string_view text, F&& f) {
    for (std::size_t i = 0; i < text.size();) {
        const Utf8Char c = decodeUtf8At(text, i);
        f(c.ok ? c.code : static_cast<char32_t>(static_cast<unsigned char>(text[i])));
        i += c.length;
    }
}

// Number of characters of a UTF-8 text, counted as forEachCharacter does.
std::size_t characterCount(std::string_view text);

// True when the text is well-formed UTF-8.
bool isUtf8(std::string_view text);

// A text for a terminal: control characters (C0 but line feed and tab, DEL,
// and C1, as UTF-8 or as a stray byte) written as "\xNN" or "\u{NN}", so a
// value from a file cannot move the cursor, set a title or send a sequence.
std::string printable(std::string_view text);

} // namespace tessarel::shell
