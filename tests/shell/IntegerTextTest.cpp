/*
 * Checks parseInteger against a table of texts. It accepts decimal with an optional sign,
 * hexadecimal after "$" or "0x"/"0X", leading zeros, and the whole signed 64-bit range. It refuses
 * blanks, a lone sign or prefix, stray characters and values past the range. Each text is parsed
 * once as a string_view and once as a plain C string, and both must give the same result.
 */
#include "shell/IntegerText.h"

#include <gtest/gtest.h>
#include <limits>

using tessarel::shell::parseInteger;

TEST(IntegerText, ReadsDecimalAndBothHexForms) {
    struct Case {
        const char* text;
        // An empty optional marks a text that must be refused.
        std::optional<std::int64_t> value;
    };
    // The range is signed: 0x8000000000000000 is one past the maximum and is refused, yet with a
    // minus sign in front it is exactly the minimum.
    const Case cases[] = {
        {"0", 0},
        {"255", 255},
        {"+7", 7},
        {"-1", -1},
        {"$FF", 255},
        {"$ff", 255},
        {"0x1F", 31},
        {"0X1f", 31},
        {"-$10", -16},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"0xFFFFFFFF", 0xFFFFFFFFLL},
        // Around the lengths where the range test starts.
        {"999999999999999999", 999999999999999999LL},
        {"0xFFFFFFFFFFFFFFF", 0xFFFFFFFFFFFFFFFLL},
        {"0x7FFFFFFFFFFFFFFF", std::numeric_limits<std::int64_t>::max()},
        {"-0x8000000000000000", std::numeric_limits<std::int64_t>::min()},
        {"00000000000000000000001", 1},
        // Not integers.
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {"$G", std::nullopt},
        {"--1", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"0x10000000000000000", std::nullopt},
        {"0x8000000000000000", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // The text is checked in both forms, so a parse that reads past the end of a string_view, or
    // stops early on a C string, shows up as a mismatch.
    for (const auto& c : cases) {
        EXPECT_EQ(parseInteger(std::string_view(c.text)), c.value) << '"' << c.text << '"';
        EXPECT_EQ(parseInteger(c.text), c.value) << '"' << c.text << "\" as a NUL-terminated text";
    }
    // A text with a length ends there, whatever follows.
    EXPECT_EQ(parseInteger(std::string_view("12x", 2)), 12);
}
