// Hexadecimal text to bytes: blanks anywhere, either letter case, refusals.
#include "scan/HexText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scan = tessarel::scan;
using Bytes = std::vector<std::uint8_t>;

TEST(HexText, ParsesBytesWithBlanksAnywhere) {
    struct Case {
        std::string text;
        std::optional<Bytes> bytes;
    };
    const std::vector<Case> cases{
        {"", Bytes{}},
        {" \t\r\n", Bytes{}},
        {"68", Bytes{0x68}},
        {"00fFaB19", Bytes{0x00, 0xFF, 0xAB, 0x19}},
        {" 68 0F\t0f 68\r\n", Bytes{0x68, 0x0F, 0x0F, 0x68}},
        {"6 8", Bytes{0x68}}, // a blank between the two digits of a byte
        {"6\n\n 8 0A", Bytes{0x68, 0x0A}},
        {"6", std::nullopt},
        {"686", std::nullopt},
        {"68 6 ", std::nullopt},
        {"6G", std::nullopt},
        {"G6", std::nullopt},
        {"68,0F", std::nullopt},
        {"0x68", std::nullopt},
        {std::string("68\0" "0", 4), std::nullopt},
        {"68\xC2\xB0", std::nullopt},
    };
    Bytes reused{1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (const auto& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(scan::parseHexBytes(c.text), c.bytes);
        // Into a vector that held more bytes before: only the new ones stay.
        EXPECT_EQ(scan::parseHexBytes(c.text, reused), c.bytes.has_value());
        if (c.bytes) {
            EXPECT_EQ(reused, *c.bytes);
        }
    }
}
