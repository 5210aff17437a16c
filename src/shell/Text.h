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

} // namespace tessarel::shell
