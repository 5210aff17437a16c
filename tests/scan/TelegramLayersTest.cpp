// The walk over a wireless telegram's layers: where each layer starts and
// what the transport header and the authentication layer's fields say.
#include "scan/TelegramLayers.h"
#include "support/Hex.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessarel::scan;

// Each case gives the offsets where the extended link, authentication and transport layers start;
// zero marks a layer that is absent or not found, and an incomplete transport layer leaves the
// header fields at zero.
TEST(TelegramLayers, OffsetsAndFieldsByTheTable) {
    // Ten link bytes, so the first CI byte sits at offset 10 in every case.
    const std::string link = "00 44 2D2C 78563412 01 07 ";
    struct Case {
        const char* name;
        std::string telegram;
        std::size_t ell, afl, tpl;
        TTplHeader header;
        bool complete;
        std::uint8_t access, status;
        std::uint16_t config;
        // Where the data starts: for the short header, 7A at 10, access 11, status 12,
        // configuration 13 to 14 read low byte first (10 05 gives 0x0510), so data at 15. Behind
        // the authentication layer, 72 at 22, its fields end at 34 and the extension byte at 35
        // puts data at 36.
        std::size_t payload;
    } cases[] = {
        {"short header", link + "7A 01 02 1005 2F2F", 0, 0, 10, TTplHeader::Short, true, 0x01, 0x02, 0x0510, 15},
        {"long header", link + "72 21436587 A511 02 03 10 04 0000 2F2F", 0, 0, 10, TTplHeader::Long, true, 0x10, 0x04,
         0x0000, 23},
        {"long header cut short", link + "72 21436587 A511 02 03 10 04 00", 0, 0, 10, TTplHeader::Long, false, 0, 0, 0,
         0},
        {"long extended link, no header", link + "8D 20 01 00000000 0000 78 0413", 10, 0, 19, TTplHeader::None, true, 0,
         0, 0, 20},
        {"extended link then short header", link + "8C 20 01 7A 05 00 2005", 10, 0, 13, TTplHeader::Short, true, 0x05,
         0x00, 0x0520, 18},
        // Behind the authentication layer the configuration word's extension byte precedes the data.
        {"authentication layer", link + "8C 20 01 90 07 0028 25 11223344 72 21436587 A511 02 03 09 00 2007 10", 10,
         13, 22, TTplHeader::Long, true, 0x09, 0x00, 0x0720, 36},
        {"authentication layer after the long extended link", link + "8D 20 01 00000000 0000 90 02 0000 7A 01 00 0000",
         10, 0, 0, TTplHeader::None, false, 0, 0, 0, 0},
        {"no header behind the authentication layer", link + "8C 20 01 90 02 0000 78", 10, 13, 0, TTplHeader::None,
         false, 0, 0, 0, 0},
        {"authentication layer first", link + "90 02 0000 7A 01 00 0000", 0, 0, 0, TTplHeader::None, false, 0, 0, 0, 0},
        {"unknown CI", link + "A0 0413", 0, 0, 0, TTplHeader::None, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = tessarel::test::hexBytes(c.telegram);
        const TTelegramLayers l = Parse_Telegram_Layers(bytes);
        EXPECT_EQ(l.ell, c.ell);
        EXPECT_EQ(l.afl, c.afl);
        EXPECT_EQ(l.tpl.at, c.tpl);
        EXPECT_EQ(l.tpl.header, c.header);
        EXPECT_EQ(l.tpl.complete, c.complete);
        EXPECT_EQ(l.tpl.access, c.access);
        EXPECT_EQ(l.tpl.status, c.status);
        EXPECT_EQ(l.tpl.config, c.config);
        EXPECT_EQ(l.tpl.payload, c.payload);
    }
}

// The optional fields follow the control word in their fixed order; the MAC's
// length comes from the authentication type.
TEST(TelegramLayers, AuthenticationFieldsByTheControlWord) {
    // Link bytes, an 8C extended link of three bytes, then 90 at offset 13, so the length byte is
    // at 14 and the control word at 15 to 16.
    const std::string head = "00 44 2D2C 78563412 01 07 8C 20 01 90 ";
    struct Case {
        const char* name;
        std::string afl; // from the length byte on
        bool complete;
        int authType;
        // Counter is the counter field's offset, zero without one, and end is one past the layer.
        // For MAC type 5: MCR at 17, counter 18 to 21, an eight-byte MAC to 29, so end is 30. Type
        // 3 takes a two-byte MAC, ending at 20.
        std::size_t counter, end;
    } cases[] = {
        {"none", "02 0000", true, 0, 0, 17},
        {"control, counter, MAC type 5", "0F 002C 25 D744B09E 92F4D8251A4041E3", true, 5, 18, 30},
        {"key information, counter, length", "0A 001A 0100 11223344 2000", true, 0, 19, 25},
        {"MAC type 3 without counter", "05 0024 23 ABAB", true, 3, 0, 20},
        {"counter cut short", "06 0008 1122", false, 0, 0, 0},
    };
    // A length byte that promises more than the telegram holds gives complete false with every
    // field left at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = tessarel::test::hexBytes(head + c.afl);
        const TAflFields f = Parse_Telegram_Layers(bytes).aflFields;
        EXPECT_EQ(f.complete, c.complete);
        EXPECT_EQ(f.authType, c.authType);
        EXPECT_EQ(f.counter, c.counter);
        EXPECT_EQ(f.end, c.end);
    }
}
