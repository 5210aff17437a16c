/*
 * Checks three text helpers by example: decodeTextFile picks UTF-8, UTF-16 little-endian or UTF-16
 * big-endian from a leading byte order mark and reads Windows-1252 otherwise; trim and the
 * case-free comparisons; and printable, which escapes control characters while leaving tabs, line
 * feeds and all other text as it is.
 */
#include "shell/Text.h"

#include <gtest/gtest.h>

using namespace tessarel::shell;

TEST(Text, DecodesByByteOrderMarkOrWindows1252) {
    // Windows-1252: pilcrow 0xB6, euro 0x80, e acute 0xE9.
    EXPECT_EQ(decodeTextFile("a\xB6\x80\xE9"), "a\xC2\xB6\xE2\x82\xAC\xC3\xA9");
    EXPECT_EQ(decodeTextFile("\xEF\xBB\xBF" "a\xC2\xB6"), "a\xC2\xB6");
    // The explicit length of 6 keeps the embedded zero bytes, which the constructor that takes
    // only a C string would stop at.
    EXPECT_EQ(decodeTextFile(std::string("\xFF\xFE" "a\0\xB6\0", 6)), "a\xC2\xB6");
    EXPECT_EQ(decodeTextFile(std::string("\xFE\xFF\0a\0\xB6", 6)), "a\xC2\xB6");
    // A surrogate pair, and a lone surrogate.
    EXPECT_EQ(decodeTextFile(std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6)), "\xF0\x9F\x98\x80");
    // A high surrogate with nothing after it decodes to U+FFFD, the same replacement character
    // that the truncated UTF-8 sequence below gives.
    EXPECT_EQ(decodeTextFile(std::string("\xFF\xFE\x3D\xD8", 4)), "\xEF\xBF\xBD");
    // Malformed UTF-8 after a UTF-8 mark, and an odd UTF-16 tail byte.
    EXPECT_EQ(decodeTextFile("\xEF\xBB\xBF" "a\xC3"), "a\xEF\xBF\xBD");
    // The odd byte left over after the last whole UTF-16 unit is dropped, not replaced.
    EXPECT_EQ(decodeTextFile(std::string("\xFF\xFE" "a\0b", 5)), "a");
}

TEST(Text, TrimsBlanksAndControlsAndComparesWithoutCase) {
    // The control byte 0x01 is trimmed like the blanks, tab, CR and LF, while the blank inside the
    // text stays.
    EXPECT_EQ(trim(" \t\x01 ab c \r\n"), "ab c");
    EXPECT_EQ(trim("   "), "");
    EXPECT_TRUE(equalsNoCase("Test", "TEST"));
    EXPECT_FALSE(equalsNoCase("Test", "Tes"));
    // Ignoring case is what puts "alpha" first, since a plain byte comparison sorts 'B' before
    // 'a'.
    EXPECT_TRUE(lessNoCase("alpha", "Beta"));
    EXPECT_FALSE(lessNoCase("Beta", "alpha"));
}

TEST(Text, PrintableWritesOutControlCharactersOnly) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, äöü €\tand a tab\n", "plain text, äöü €\tand a tab\n"},
        {"\x1B[2J\r\x07\x7F", "\\x1B[2J\\x0D\\x07\\x7F"},
        {"C1 as UTF-8: \xC2\x85 \xC2\x9F", "C1 as UTF-8: \\u{85} \\u{9F}"},
        {"a stray byte: \x9B", "a stray byte: \\x9B"},
        {std::string("nul \0 inside", 12), "nul \\x00 inside"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(tessarel::shell::printable(in), out);
}
