// Time points, plain-text values, combinable VIFEs in sequence and the rules
// about which VIFE code wins.
#include "DecodeTestSupport.h"

#include <gtest/gtest.h>

using namespace tessarel::scan;
using tessarel::test::Bytes;
using tessarel::test::decodeArea;

namespace {
TVariable_MBus decodeOne(const Bytes& area) {
    auto list = decodeArea(area);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? TVariable_MBus{} : list[0];
}
} // namespace

TEST(DecodeValue, TimePoints) {
    struct Case {
        Bytes area;
        const char* desc;
        const char* value;
    };
    const Case cases[] = {
        // Type G: 31/12/(2)010 -> day 31, month 12, year 10.
        {{0x02, 0x6C, 0x5F, 0x1C}, "Time Point Date (Type G)", "31/12/10"},
        // Type F: 14:35, 05/03/(20)24.
        {{0x04, 0x6D, 0x23, 0x0E, 0x05, 0x33}, "Time Point Date and Time (Type F)", "05/03/24 14:35"},
        // Year is the raw 7-bit value: 127.
        {{0x02, 0x6C, 0xE1, 0xF1}, "Time Point Date (Type G)", "01/01/127"},
        // Type J: 23:59:58.
        {{0x03, 0x6D, 0x3A, 0x3B, 0x17}, "Time Point Extended Time Point (Type J)", "23:59:58"},
        // Type I: weekday 3 (Wednesday), 08:09:07, 10/04/(20)24.
        {{0x06, 0x6D, 0x07, 0x09, 0x68, 0x0A, 0x34, 0x00}, "Time Point Extended Date and Time Point (Type I)",
         "Wednesday 10/04/24 08:09:07"},
        // Weekday 0: no text.
        {{0x06, 0x6D, 0x07, 0x09, 0x08, 0x0A, 0x34, 0x00}, "Time Point Extended Date and Time Point (Type I)",
         "10/04/24 08:09:07"},
        // Weekday 7.
        {{0x06, 0x6D, 0x00, 0x00, 0xE0, 0x01, 0x01, 0x00}, "Time Point Extended Date and Time Point (Type I)",
         "Sunday 01/01/00 00:00:00"},
        // Other data field codes: no text, the numeric value.
        {{0x01, 0x6D, 0x2A}, "", "42"},
        {{0x0C, 0x6C, 0x78, 0x56, 0x34, 0x12}, "", "12345678"},
    };
    for (const Case& c : cases) {
        TVariable_MBus r = decodeOne(c.area);
        EXPECT_EQ(r.Desc_Type_Data, c.desc) << c.value;
        EXPECT_EQ(r.ValueStr, c.value);
        EXPECT_EQ(r.type_data, 20);
    }
}

TEST(DecodeValue, PlainTextVif) {
    TVariable_MBus r = decodeOne({0x02, 0x7C, 0x00, 0x41, 0x42});
    EXPECT_EQ(r.ValueStr, "AB");
    EXPECT_EQ(r.type_data, 21);
    EXPECT_EQ(r.Desc_Type_Data, "Vif in following String");
    // Bytes 0x80..0xFF are the characters U+0080..U+00FF.
    r = decodeOne({0x0D, 0x7C, 0x01, 'V', 0x02, 0xB0, 0x43});
    EXPECT_EQ(r.ValueStr, "\xC2\xB0"
                          "C");
    EXPECT_EQ(r.VIF_ASCII, "V");
    // No data bytes: no text, so the numeric value.
    r = decodeOne({0x00, 0x7C, 0x00});
    EXPECT_EQ(r.ValueStr, "0");
}

TEST(DecodeValue, CombinableVifesInSequence) {
    struct Case {
        Bytes area;
        const char* desc;
        int type;
        int vifeCode;
        const char* value;
    };
    const Case cases[] = {
        // The extension table's code wins over the code of a later VIFE.
        {{0x01, 0xFD, 0xBA, 0x20, 0x07}, "Dimensionless / No VIF - Per Second", 19, 37, "7"},
        // Without its extension bit the first VIFE of 0xFD has no followers.
        {{0x01, 0xFD, 0x3A, 0x07}, "Dimensionless / No VIF", 19, 37, "7"},
        // A reserved extension key sets no code: the next VIFE's code is taken.
        {{0x01, 0xFB, 0x86, 0x20, 0x07}, "Reserved - Per Second", 19, 70, "7"},
        // Two factors: 10^-3 and then 10^-2.
        {{0x04, 0x93, 0x74, 0x39, 0x30, 0x00, 0x00}, "Volume m3 - Moltiplicative Correction Factor: 10^(-2)", 2, 103,
         "0.123450003104238"},
        // The first VIFE with a code wins; reserved VIFEs add text only.
        {{0x01, 0x93, 0x88, 0xA0, 0x7D, 0x02}, "Volume m3 - Reserved - Per Second - Multiplicative Cerrection Factor: 10^(3)",
         2, 70, "2.0000000949949"},
        // Qualifier after 0x7C, bit 7 masked off; its own bit 7 lets the next VIFE follow.
        {{0x01, 0xAB, 0xFC, 0x81, 0x7E, 0x05}, "Power W - At Phase L1 - Future Value", 6, 106, "5"},
        {{0x01, 0xAB, 0xFC, 0x10, 0x05}, "Power W - Accumulation of abs. Value for Both Positive and Negative Contribution (Absolute Count)",
         6, 0, "5"},
        {{0x01, 0xAB, 0xFC, 0x08, 0x05}, "Power W", 6, 0, "5"},
        // A manufacturer-specific VIF reads no combinable VIFEs.
        {{0x01, 0xFF, 0xA0, 0x20, 0x05}, "Manufacturer Specific", 65535, 0, "5"},
        // A date VIFE with a 16-bit field gives a type G date.
        {{0x02, 0x93, 0x6A, 0x5F, 0x1C}, "Volume m3 - Date(/Time) of Begin of First", 2, 102, "31/12/10"},
        // A date VIFE with another data field code leaves the value numeric.
        {{0x01, 0x93, 0x6A, 0x05}, "Volume m3 - Date(/Time) of Begin of First", 2, 102, "0.00500000023748726"},
    };
    for (const Case& c : cases) {
        TVariable_MBus r = decodeOne(c.area);
        EXPECT_EQ(r.Desc_Type_Data, c.desc);
        EXPECT_EQ(r.type_data, c.type) << c.desc;
        EXPECT_EQ(r.Type_Data_Vife, c.vifeCode) << c.desc;
        EXPECT_EQ(r.ValueStr, c.value) << c.desc;
    }
}

TEST(DecodeValue, QualifierAsTheTenthVifeIsNotRead) {
    // Nine " - Future Value" VIFEs, then 0x7C as the tenth: no qualifier after it.
    Bytes area{0x01, 0x93};
    for (int i = 0; i < 9; ++i) area.push_back(0xFE);
    area.push_back(0xFC); // tenth VIFE, still announcing one more
    area.push_back(0x05); // taken as the data byte
    TVariable_MBus r = decodeOne(area);
    std::string desc = "Volume m3";
    for (int i = 0; i < 9; ++i) desc += " - Future Value";
    EXPECT_EQ(r.Desc_Type_Data, desc);
    EXPECT_EQ(r.totdati, "05");
}

TEST(DecodeValue, DecimalSeparatorIsAParameter) {
    auto decoder = tessarel::test::fixedClockDecoder(TMBusMode::Wired, ',');
    TVariableList list;
    const Bytes area{0x04, 0x13, 0x39, 0x30, 0x00, 0x00};
    decoder.Decode_Records(list, static_cast<int>(area.size()) - 1, area);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ValueStr, "12,345000586356");
}
