// Frame acceptance, the fixed header and the data record structure.
#include "DecodeTestSupport.h"

#include <gtest/gtest.h>

using namespace tessarel::scan;
using tessarel::test::Bytes;
using tessarel::test::decodeArea;
using tessarel::test::fixedClockDecoder;
using tessarel::test::longFrame;

namespace {
// The 12 bytes that follow CI 0x72 in a long frame. NewSlaveAndContinuation reads them back: bytes
// 0..3 give the secondary address "12345678", bytes 4..5 give manufacturer 0x0443 ("ABC"), byte 6
// gives version 1 and byte 7 gives medium 7 ("Water").
const Bytes kHeader{0x78, 0x56, 0x34, 0x12, 0x43, 0x04, 0x01, 0x07, 0x2A, 0x00, 0x00, 0x00};
} // namespace

// DIF 0x04 selects a 32-bit integer and VIF 0x13 selects volume. The data 39 30 00 00 is
// little-endian, so 0x3039 = 12345. The expected text equals 12345 times 10^-3 with the factor
// held in single precision (0.0010000000474975). Date and time come from the fixed clock of
// fixedClockDecoder.
TEST(DecodeRecords, PlainVolumeRecord) {
    auto list = decodeArea({0x04, 0x13, 0x39, 0x30, 0x00, 0x00});
    ASSERT_EQ(list.size(), 1u);
    const TVariable_MBus& r = list[0];
    EXPECT_EQ(r.DataFieldStr, "32 Bit Integer");
    EXPECT_EQ(r.FunctionFieldStr, "Istantaneous value");
    EXPECT_EQ(r.storage_number, 0);
    EXPECT_EQ(r.tarif, 0);
    EXPECT_EQ(r.device, 0);
    EXPECT_EQ(r.nbyte, 4);
    EXPECT_EQ(r.dimension, 4);
    EXPECT_EQ(r.dato_A, 12345);
    EXPECT_EQ(r.dato_B, 0);
    EXPECT_EQ(r.DIF, "$04");
    EXPECT_EQ(r.DIFE, "");
    EXPECT_EQ(r.numdife, 0);
    EXPECT_EQ(r.VIF, 0x13);
    EXPECT_EQ(r.VIFE, "");
    EXPECT_EQ(r.PrinVIFE, 0);
    EXPECT_EQ(r.casovif, 0);
    EXPECT_EQ(r.vifvalue, 0x13);
    EXPECT_EQ(r.totdati, "39300000");
    EXPECT_EQ(r.Desc_Type_Data, "Volume m3");
    EXPECT_EQ(r.type_data, 2);
    EXPECT_EQ(r.ValueStr, "12.345000586356");
    EXPECT_EQ(r.datagiorno, "12/12/25");
    EXPECT_EQ(r.tempo, "10:20:30");
    EXPECT_TRUE(r.Enable);
    EXPECT_TRUE(r.Real_Wireless_Var);
    EXPECT_FALSE(r.errata);
    EXPECT_FALSE(r.Is_BCD);
}

// Bit 6 of the DIF is the lowest storage bit. Each DIFE adds four storage bits, two tariff bits
// and one subunit bit. In the first case, 0xC4 gives storage 1 and DIFE 0x01 adds 1 << 1, which
// makes 3. In the fourth case, 0x8F and 0x7A add nibbles F and A above the DIF bit, and 0x7A
// carries tariff 3 and subunit 1 into the second slot.
TEST(DecodeRecords, StorageTariffAndSubunitFromDifes) {
    struct Case {
        Bytes area;
        std::int64_t storage;
        int tariff;
        int subunit;
        const char* dife;
    };
    const Case cases[] = {
        {{0xC4, 0x01, 0x13, 1, 0, 0, 0}, 3, 0, 0, "$01 "},
        {{0x44, 0x13, 1, 0, 0, 0}, 1, 0, 0, ""},
        {{0x84, 0x50, 0x06, 1, 0, 0, 0}, 0, 1, 1, "$50 "},
        // Second DIFE: storage bits above the first four, tariff bits 3..2, subunit bit 1.
        {{0x84, 0x8F, 0x7A, 0x13, 1, 0, 0, 0}, 2 * (0xF + (0xA << 4)), 3 << 2, 2, "$8F $7A "},
        {{0x8E, 0xB0, 0x40, 0x84, 0x00, 0, 0, 0, 0, 0, 0}, 0, 3, 2, "$B0 $40 "},
    };
    // Each "$XX " entry of the DIFE text is four characters long, so its length divided by 4 is
    // the expected DIFE count.
    for (const Case& c : cases) {
        auto list = decodeArea(c.area);
        ASSERT_EQ(list.size(), 1u) << c.dife;
        EXPECT_EQ(list[0].storage_number, c.storage) << c.dife;
        EXPECT_EQ(list[0].tarif, c.tariff) << c.dife;
        EXPECT_EQ(list[0].device, c.subunit) << c.dife;
        EXPECT_EQ(list[0].DIFE, c.dife);
        EXPECT_EQ(list[0].numdife, static_cast<int>(std::string(c.dife).size() / 4));
    }
}

// The DIF 0x81 is an 8-bit integer with bit 6 clear. Each 0xB1 adds storage nibble 1 and tariff 3.
// The twenty tariff bits are cut to 16 (0xFFFF), and the storage is shifted left by one because
// the DIF bit is zero.
TEST(DecodeRecords, TenDifesAtMostAndTheTariffKeepsSixteenBits) {
    // Ten DIFEs with tariff bits 3 and the extension bit; the byte after them is
    // the VIF even though the tenth still announces another DIFE.
    Bytes area{0x81};
    for (int i = 0; i < 10; ++i) area.push_back(0xB1);
    area.insert(area.end(), {0x13, 0x07});
    auto list = decodeArea(area);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].numdife, 10);
    EXPECT_EQ(list[0].VIF, 0x13);
    EXPECT_EQ(list[0].tarif, 0xFFFF);
    EXPECT_EQ(list[0].device, 0);
    std::int64_t s = 0;
    for (int i = 0; i < 10; ++i) s |= std::int64_t{1} << (4 * i);
    EXPECT_EQ(list[0].storage_number, 2 * s);
    // 7 times the single-precision 10^-3 factor.
    EXPECT_EQ(list[0].ValueStr, "0.00700000033248216");
}

// VIF 0x93 is volume with its extension bit set. After ten VIFEs the decoder stops reading VIFEs
// even though the last one still has bit 7 set. The next byte is then taken as the one data byte
// of DIF 0x01. Each 0xFE adds its text, and its code 106 becomes Type_Data_Vife.
TEST(DecodeRecords, TenVifesAtMostThenTheData) {
    Bytes area{0x01, 0x93};
    for (int i = 0; i < 10; ++i) area.push_back(0xFE); // " - Future Value", extension bit set
    area.push_back(0x05);                              // the data byte
    auto list = decodeArea(area);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].totdati, "05");
    std::string vife;
    std::string desc = "Volume m3";
    for (int i = 0; i < 10; ++i) {
        vife += "$FE ";
        desc += " - Future Value";
    }
    EXPECT_EQ(list[0].VIFE, vife);
    EXPECT_EQ(list[0].Desc_Type_Data, desc);
    EXPECT_EQ(list[0].Type_Data_Vife, 106);
}

// Each tail follows a decoded volume record, and the tail decides whether decoding stops and what
// Decode_Records returns. 0x0F, 0x3F, 0x7F, 0x08 and an any-VIF of 0x7E/0xFE end the area with
// true. 0x1F ends it with false. The wired 0x2F filler and the special-function record 0x8F 0x00
// 0x13 are passed over, and the record after them is still decoded.
TEST(DecodeRecords, EndingAndSkippingDifs) {
    const Bytes volume{0x04, 0x13, 0x01, 0, 0, 0};
    struct Case {
        const char* name;
        Bytes tail;
        std::size_t records; // records after the leading volume record
        bool result;
    };
    const Case cases[] = {
        {"manufacturer data", {0x0F, 0x04, 0x13, 1, 0, 0, 0}, 0, true},
        {"more records follow", {0x1F, 0x04, 0x13, 1, 0, 0, 0}, 0, false},
        {"DIF 3F", {0x3F, 0x04, 0x13, 1, 0, 0, 0}, 0, true},
        {"DIF 7F", {0x7F, 0x04, 0x13, 1, 0, 0, 0}, 0, true},
        {"idle filler, wired", {0x2F, 0x2F, 0x04, 0x13, 1, 0, 0, 0}, 1, true},
        {"special function with DIFE", {0x8F, 0x00, 0x13, 0x04, 0x13, 1, 0, 0, 0}, 1, true},
        {"selection for readout", {0x08, 0x13, 0x04, 0x13, 1, 0, 0, 0}, 0, true},
        {"any VIF 7E", {0x04, 0x7E, 1, 0, 0, 0, 0x04, 0x13, 1, 0, 0, 0}, 0, true},
        {"any VIF FE", {0x04, 0xFE, 0x00, 1, 0, 0, 0, 0x04, 0x13, 1, 0, 0, 0}, 0, true},
    };
    for (const Case& c : cases) {
        Bytes area = volume;
        area.insert(area.end(), c.tail.begin(), c.tail.end());
        bool result = true;
        // The wired mode is given explicitly because the 0x2F case behaves differently in wireless
        // mode.
        auto list = decodeArea(area, TMBusMode::Wired, &result);
        EXPECT_EQ(list.size(), 1 + c.records) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

// In wireless mode each 0x2F becomes an empty placeholder entry instead of being skipped. That
// gives three entries here, with only the middle one marked as a real variable.
TEST(DecodeRecords, IdleFillerInAWirelessTelegramIsAPlaceholder) {
    auto list = decodeArea({0x2F, 0x04, 0x13, 0x01, 0, 0, 0, 0x2F}, TMBusMode::Wireless);
    ASSERT_EQ(list.size(), 3u);
    for (std::size_t i : {0u, 2u}) {
        EXPECT_FALSE(list[i].Real_Wireless_Var);
        EXPECT_EQ(list[i].type_data, No_Type);
        EXPECT_EQ(list[i].Type_Data_Vife, 0);
        EXPECT_EQ(list[i].DIF, "$2F");
        EXPECT_EQ(list[i].Desc_Type_Data, "");
        EXPECT_EQ(list[i].ValueStr, "");
        EXPECT_EQ(list[i].FunctionFieldStr, "");
    }
    EXPECT_TRUE(list[1].Real_Wireless_Var);
    EXPECT_EQ(list[1].Desc_Type_Data, "Volume m3");
}

TEST(DecodeRecords, RecordCutShortEndsTheTelegram) {
    // The second record is DIF 0x84 with two DIFEs (0x81, 0x01), then VIF 0xFD and VIFEs 0x97,
    // 0x00, then four data bytes. Cuts from 6 to 15 each land inside it.
    const Bytes whole{0x04, 0x13, 0x01, 0, 0, 0, 0x84, 0x81, 0x01, 0xFD, 0x97, 0x00, 1, 2, 3, 4};
    EXPECT_EQ(decodeArea(whole).size(), 2u);
    // Every cut of the second record leaves only the first one.
    for (std::size_t cut = 6; cut < whole.size(); ++cut) {
        Bytes area(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
        auto list = decodeArea(area);
        ASSERT_EQ(list.size(), 1u) << cut;
        EXPECT_EQ(list[0].Desc_Type_Data, "Volume m3") << cut;
    }
    // A plain-text unit or an LVAR string running past the end.
    EXPECT_TRUE(decodeArea({0x01, 0x7C, 0x05, 'a', 'b'}).empty());
    EXPECT_TRUE(decodeArea({0x0D, 0x13, 0x10, 'a', 'b'}).empty());
    // The last index stops a record even when more bytes were received.
    auto decoder = fixedClockDecoder();
    TVariableList list;
    Bytes area{0x04, 0x13, 0x01, 0, 0, 0, 0x04, 0x13, 0x02, 0, 0, 0};
    // Index 10 falls inside the second record, which covers bytes 6..11, so only the first record
    // is complete.
    EXPECT_TRUE(decoder.Decode_Records(list, 10, area));
    EXPECT_EQ(list.size(), 1u);
    // A last index beyond the received bytes reads no further than them.
    list.clear();
    // The last index is limited to the received bytes, so both records decode and the call still
    // returns true.
    EXPECT_TRUE(decoder.Decode_Records(list, 5000, area));
    EXPECT_EQ(list.size(), 2u);
}

TEST(DecodeRecords, PlainTextUnit) {
    // DIF 0x02 is a 16-bit field. VIF 0xFC is the plain-text VIF with its extension bit, followed
    // by a length of 3 and the characters. The unit text is stored reversed, so "h/l" becomes
    // "l/h". VIFE 0x74 adds the 10^(4-6) correction text.
    auto list = decodeArea({0x02, 0xFC, 0x03, 'h', '/', 'l', 0x74, 0x05, 0x00});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].casovif, 101);
    EXPECT_EQ(list[0].vifvalue, -1);
    EXPECT_EQ(list[0].VIF_ASCII, "l/h");
    EXPECT_EQ(list[0].VIFE, "$74 ");
    EXPECT_EQ(list[0].Desc_Type_Data, "Vif in following String - Moltiplicative Correction Factor: 10^(-2)");
    EXPECT_EQ(list[0].type_data, 21);
    // The value of a plain-text VIF is its data bytes taken as characters.
    EXPECT_EQ(list[0].ValueStr, std::string("\x05\0", 2));

    // A unit text of 255 characters keeps the first 192 sent.
    Bytes area{0x01, 0x7C, 0xFF};
    for (int i = 0; i < 255; ++i) area.push_back(static_cast<std::uint8_t>(i < 63 ? 'x' : (i % 2 ? 'a' : 0xE9)));
    area.push_back(0x41);
    list = decodeArea(area);
    ASSERT_EQ(list.size(), 1u);
    std::string expected;
    // Builds the first 192 characters in reverse order, mirroring the reversal of the unit text.
    for (int i = 191; i >= 0; --i) expected += i < 63 ? "x" : (i % 2 ? "a" : "\xC3\xA9");
    EXPECT_EQ(list[0].VIF_ASCII, expected);
    EXPECT_EQ(list[0].ValueStr, "A");
}

// casovif splits the primary VIF into classes. 0xFD gives 1, 0xFB gives 2, 0x7F/0xFF give 100, and
// the rest give 0. vifvalue keeps bit 7, as in 0x93, but is -1 for 0x7B, 0x7D and the manufacturer
// VIF. PrinVIFE is the first VIFE, and it stays 0 when none is read.
TEST(DecodeRecords, VifClasses) {
    struct Case {
        Bytes area;
        int casovif;
        int vifvalue;
        int prinVife;
    };
    const Case cases[] = {
        {{0x01, 0x7A, 0x05}, 0, 0x7A, 0},
        {{0x01, 0x7B, 0x05}, 0, -1, 0},
        {{0x01, 0x7D, 0x05}, 0, -1, 0},
        {{0x01, 0xFB, 0x1A, 0x05}, 2, 0x1A, 0x1A},
        {{0x01, 0xFD, 0x97, 0x00, 0x05}, 1, 0x97, 0x97},
        {{0x01, 0x7F, 0x05}, 100, -1, 0},
        {{0x01, 0xFF, 0x01, 0x05}, 100, -1, 1},
        {{0x01, 0x93, 0x3B, 0x05}, 0, 0x93, 0x3B},
    };
    for (const Case& c : cases) {
        auto list = decodeArea(c.area);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].casovif, c.casovif) << int(c.area[1]);
        EXPECT_EQ(list[0].vifvalue, c.vifvalue) << int(c.area[1]);
        EXPECT_EQ(list[0].PrinVIFE, c.prinVife) << int(c.area[1]);
    }
}

// VIF 0x79 leaves values unscaled, so each value shows the raw decoding of its data field. In
// 16-bit 00 80 the top bit is the sign, giving -32768. 24-bit 01 02 03 gives 0x030201 = 197121. In
// 8-digit BCD, a top nibble of F makes 0xF2345678 negative: -2345678. In LVAR, 0xC0+n and 0xD0+n
// carry n bytes of positive and negative BCD, 0xE0+n carries binary and 0xF0+n carries float. The
// 64-bit maximum is printed with 15 significant digits.
TEST(DecodeRecords, DataFieldCodings) {
    struct Case {
        Bytes area;
        const char* text;
        int nbyte;
        bool bcd;
        const char* value;
    };
    const Case cases[] = {
        {{0x00, 0x13}, "", 0, false, "0"},
        {{0x01, 0x79, 0xFF}, "8 Bit Integer", 1, false, "-1"},
        {{0x02, 0x79, 0x00, 0x80}, "16 Bit Integer", 2, false, "-32768"},
        {{0x03, 0x79, 0x01, 0x02, 0x03}, "24 Bit Integer", 3, false, "197121"},
        {{0x04, 0x79, 0xFF, 0xFF, 0xFF, 0x7F}, "32 Bit Integer", 4, false, "2147483647"},
        {{0x05, 0x79, 0x00, 0x00, 0xC0, 0x3F}, "32 Bit Real", 4, false, "1.5"},
        {{0x06, 0x79, 0, 0, 0, 0, 0, 0x80}, "48 Bit Integer", 6, false, "-140737488355328"},
        {{0x07, 0x79, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, "64 Bit Integer", 8, false, "9.22337203685478E18"},
        {{0x09, 0x79, 0x42}, "2 Digit BCD", 1, true, "42"},
        {{0x0A, 0x79, 0x34, 0x12}, "4 Digit BCD", 2, true, "1234"},
        {{0x0B, 0x79, 0x56, 0x34, 0x12}, "6 Digit BCD", 3, true, "123456"},
        {{0x0C, 0x79, 0x78, 0x56, 0x34, 0xF2}, "8 Digit BCD", 4, true, "-2345678"},
        {{0x0E, 0x79, 0x12, 0x90, 0x78, 0x56, 0x34, 0x12}, "12 Digit BCD", 6, true, "123456789012"},
        {{0x0D, 0x79, 0x02, 0x41, 0x42}, "Variable Length - ASCII String with 2characters", 2, false, "0"},
        {{0x0D, 0x79, 0xC2, 0x34, 0x12}, "Variable Length - Positive BCD Number with 4 digits", 2, false, "1234"},
        {{0x0D, 0x79, 0xD2, 0x34, 0x12}, "Variable Length - Negative BCD Number with 4 digits", 2, false, "-1234"},
        {{0x0D, 0x79, 0xCA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12}, "Variable Length - Positive BCD Number with 20 digits", 10, false, "0"},
        {{0x0D, 0x79, 0xE3, 1, 2, 3}, "Variable Length - Binary Number with 3 Bytes", 3, false, "0"},
        {{0x0D, 0x79, 0xF4, 1, 2, 3, 4}, "Variable Length - Floating Point Number with 4 Bytes", 4, false, "0"},
    };
    for (const Case& c : cases) {
        auto list = decodeArea(c.area);
        ASSERT_EQ(list.size(), 1u) << c.text;
        EXPECT_EQ(list[0].DataFieldStr, c.text);
        EXPECT_EQ(list[0].nbyte, c.nbyte) << c.text;
        EXPECT_EQ(list[0].Is_BCD, c.bcd) << c.text;
        EXPECT_EQ(list[0].ValueStr, c.value) << c.text;
        // Only the identification VIF 0x79 and the volume VIF 0x13 appear in the cases, and each
        // yields its own description.
        EXPECT_EQ(list[0].Desc_Type_Data, c.area[1] == 0x79 ? "Identification" : "Volume m3");
    }
}

TEST(DecodeRecords, ReservedVariableLengthStaysFlagged) {
    // The LVAR byte 0xFB is consumed but reserved. The record is kept with the error flag and zero
    // data bytes, and decoding continues with the next record at 0x04.
    auto list = decodeArea({0x0D, 0x13, 0xFB, 0x04, 0x13, 0x01, 0, 0, 0});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].errata);
    EXPECT_EQ(list[0].sterror, "Non analizabile");
    EXPECT_EQ(list[0].DataFieldStr, "Variable Length - Reserved");
    EXPECT_EQ(list[0].nbyte, 0);
    EXPECT_EQ(list[0].totdati, "");
    EXPECT_EQ(list[1].dato_A, 1);
}

TEST(DecodeRecords, DataWordsAndFunctionTexts) {
    // DIF 0x07 takes eight data bytes. The low four form dato_A and the high four form dato_B,
    // both little-endian. Bits 5..4 of DIF 0x11, 0x21 and 0x31 select the function texts 1, 2 and
    // 3.
    auto list = decodeArea({0x07, 0x13, 0x01, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0x88, 0x11, 0x13, 0x01,
                            0x21, 0x13, 0x01, 0x31, 0x13, 0x01});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].dato_A, static_cast<std::int32_t>(0x84030201u));
    EXPECT_EQ(list[0].dato_B, static_cast<std::int32_t>(0x88070605u));
    EXPECT_EQ(list[0].totdati, "0102038405060788");
    EXPECT_EQ(list[1].FunctionFieldStr, "Maximum value");
    EXPECT_EQ(list[2].FunctionFieldStr, "Minimum value");
    EXPECT_EQ(list[3].FunctionFieldStr, "Value during error state");
    EXPECT_EQ(list[3].function_fild, 3);
}

// BCD_To_Int reads the first n bytes of App_Data_Val, with the highest byte holding the most
// significant digits. Only an F in the top nibble of the last byte means minus, so 0xF9 gives -9.
// Any other nibble above 9 counts as its value: F0 12 reads 1, 2, 15, 0, which is 1350. Nine bytes
// of 0x99 give 18 nines.
TEST(DecodeRecords, BcdToInt) {
    auto decoder = fixedClockDecoder();
    struct Case {
        Bytes bytes;
        std::int64_t value;
    };
    const Case cases[] = {
        {{0x78, 0x56, 0x34, 0xF2}, -2345678},
        {{0x78, 0x56, 0x34, 0x12}, 12345678},
        {{0xF9}, -9},
        {{0x1A}, 20},     // nibbles above 9 count as 10..15
        {{0xF0, 0x12}, 1350},
        {{}, 0},
        {{0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99, 0x99}, 999999999999999999},
    };
    for (const Case& c : cases) {
        // The buffer is cleared before each case so bytes from a longer earlier case cannot reach
        // a shorter one.
        decoder.App_Data_Val.fill(0);
        std::copy(c.bytes.begin(), c.bytes.end(), decoder.App_Data_Val.begin());
        EXPECT_EQ(decoder.BCD_To_Int(static_cast<int>(c.bytes.size())), c.value);
    }
}

TEST(DecodeFrame, Acceptance) {
    const Bytes good = longFrame(kHeader, {0x04, 0x13, 0x01, 0, 0, 0});
    EXPECT_TRUE(Is_Long_Frame(good));
    // 4 start bytes, C, A, CI, 12 header bytes, checksum and stop byte make 21, the smallest frame
    // accepted.
    EXPECT_TRUE(Is_Long_Frame(longFrame(kHeader, {}))); // 21 bytes: header only
    EXPECT_EQ(longFrame(kHeader, {}).size(), 21u);
    auto broken = [&](std::size_t at, std::uint8_t v) {
        Bytes f = good;
        f[at] = v;
        return f;
    };
    // The cases break start byte 0, start byte 3, the equality of the two L bytes, the stop byte
    // and the checksum.
    EXPECT_FALSE(Is_Long_Frame(broken(0, 0x10)));
    EXPECT_FALSE(Is_Long_Frame(broken(3, 0x10)));
    EXPECT_FALSE(Is_Long_Frame(broken(2, 0x99)));
    EXPECT_FALSE(Is_Long_Frame(broken(good.size() - 1, 0x17)));
    EXPECT_FALSE(Is_Long_Frame(broken(good.size() - 2, static_cast<std::uint8_t>(good[good.size() - 2] + 1))));
    // Index 20 is VIF 0x13 of the record, so changing it leaves the checksum wrong.
    EXPECT_FALSE(Is_Long_Frame(broken(20, 0x05))); // checksum no longer matches
    // The L field is not compared with the length.
    Bytes lengthOff = broken(1, 0x99);
    lengthOff[2] = 0x99;
    EXPECT_TRUE(Is_Long_Frame(lengthOff));
    // Twenty bytes is one short of the header-only minimum.
    EXPECT_FALSE(Is_Long_Frame(Bytes(good.begin(), good.begin() + 20)));
    EXPECT_FALSE(Is_Long_Frame({}));
}

TEST(DecodeFrame, NewSlaveAndContinuation) {
    auto decoder = fixedClockDecoder();
    TSlaveList slaves;
    bool more = false;
    // Index -1 asks for a new slave and returns its position, 0 here. The A field 0x21 becomes the
    // primary address. The trailing 0x1F leaves more false, just as it makes Decode_Records return
    // false in EndingAndSkippingDifs.
    const Bytes first = longFrame(kHeader, {0x04, 0x13, 0x01, 0, 0, 0, 0x1F}, 0x21);
    EXPECT_EQ(decoder.Decode_Wired_Frame(slaves, -1, first, more), 0);
    EXPECT_FALSE(more);
    ASSERT_EQ(slaves.size(), 1u);
    const TSlave_MBus& s = slaves[0];
    EXPECT_EQ(s.Primary_Addresss, 0x21);
    EXPECT_EQ(s.Secondary_Addresss, "12345678");
    EXPECT_EQ(s.Manufacture, 0x0443);
    EXPECT_EQ(s.descManufacture, "ABC");
    EXPECT_EQ(s.Version, 1);
    EXPECT_EQ(s.Medium, 7);
    EXPECT_EQ(s.descmedium, "Water");
    EXPECT_EQ(s.Status, 0);
    ASSERT_EQ(s.List_Var.size(), 1u);

    // The continuation adds records and leaves the header as it was.
    Bytes otherHeader = kHeader;
    // Manufacturer 0 and medium 2 would change the slave if the continuation header were applied,
    // so the assertions below show it is not.
    otherHeader[4] = 0;
    otherHeader[5] = 0;
    otherHeader[7] = 2;
    // Index 0 adds these records to the existing slave. 0xFD 0x3A is the dimensionless code, and
    // with no 0x1F in the area, more turns true.
    const Bytes second = longFrame(otherHeader, {0x02, 0xFD, 0x3A, 0x05, 0x00}, 0x30);
    EXPECT_EQ(decoder.Decode_Wired_Frame(slaves, 0, second, more), 0);
    EXPECT_TRUE(more);
    EXPECT_EQ(slaves[0].Primary_Addresss, 0x21);
    EXPECT_EQ(slaves[0].descManufacture, "ABC");
    EXPECT_EQ(slaves[0].descmedium, "Water");
    ASSERT_EQ(slaves[0].List_Var.size(), 2u);
    EXPECT_EQ(slaves[0].List_Var[1].Desc_Type_Data, "Dimensionless / No VIF");

    // A header-only frame adds a slave without records.
    EXPECT_EQ(decoder.Decode_Wired_Frame(slaves, -1, longFrame(kHeader, {}), more), 1);
    EXPECT_TRUE(more);
    EXPECT_TRUE(slaves[1].List_Var.empty());

    // Refused frames and unknown slaves decode nothing.
    Bytes bad = first;
    bad.back() = 0;
    // A zeroed checksum and an index of 7, which names no slave, both return -1 and leave the list
    // at two slaves.
    EXPECT_EQ(decoder.Decode_Wired_Frame(slaves, -1, bad, more), -1);
    EXPECT_EQ(decoder.Decode_Wired_Frame(slaves, 7, first, more), -1);
    EXPECT_EQ(slaves.size(), 2u);
}

// The ID bytes are read as little-endian BCD with leading zeros removed, while keeping at least
// two digits. 05 00 00 00 gives "05", and 00 01 00 00 gives "100".
TEST(DecodeFrame, SecondaryAddressHasAtLeastTwoDigits) {
    auto decoder = fixedClockDecoder();
    TSlaveList slaves;
    bool more = true;
    Bytes header = kHeader;
    header[0] = 0x05;
    header[1] = header[2] = header[3] = 0;
    decoder.Decode_Wired_Frame(slaves, -1, longFrame(header, {}), more);
    header[0] = 0x00;
    header[1] = 0x01;
    decoder.Decode_Wired_Frame(slaves, -1, longFrame(header, {}), more);
    ASSERT_EQ(slaves.size(), 2u);
    EXPECT_EQ(slaves[0].Secondary_Addresss, "05");
    EXPECT_EQ(slaves[1].Secondary_Addresss, "100");
}

TEST(DecodeTexts, ManufacturerMediumAndTwoDigits) {
    // Three 5-bit fields each plus 64 form the letters. For 0x0443 the fields are 1, 2 and 3,
    // giving "ABC". For 0x681A they are 26, 0 and 26. A field outside 1..26 becomes '?'.
    EXPECT_EQ(Trova_Man(0x0443), "ABC");
    EXPECT_EQ(Trova_Man(0x0000), "???");
    EXPECT_EQ(Trova_Man(0x2C2D), "KAM");
    EXPECT_EQ(Trova_Man(0xFFFF), "???"); // 31 + 64 is "_"
    EXPECT_EQ(Trova_Man(0x681A), "Z?Z");

    // Codes 16..21 and above 25 fall back to "Other", and the texts are matched exactly, including
    // the trailing space and the period.
    const std::pair<int, const char*> media[] = {
        {0, "Other"}, {1, "Oil"}, {2, "Electricity"}, {3, "Gas"}, {4, "Heat (outlet)"}, {5, "Steam"},
        {6, "Hot Water"}, {7, "Water"}, {8, "Heat Cost Allocator."}, {9, "Compressed Air"},
        {10, "Cooling load meter (outlet)"}, {11, "Cooling load meter (inlet)"}, {12, "Heat (inlet) "},
        {13, "Heat/Cooling load meter"}, {14, "Bus/System"}, {15, "Unknown Medium"}, {16, "Other"}, {21, "Other"},
        {22, "Cold Water"}, {23, "Dual Water"}, {24, "Pressure"}, {25, "A/D Converter"}, {26, "Other"},
        {255, "Other"}};
    for (auto [code, text] : media) EXPECT_EQ(Medium_Text(code), text) << code;

    EXPECT_EQ(Two_Digits(0), "00");
    EXPECT_EQ(Two_Digits(7), "07");
    EXPECT_EQ(Two_Digits(42), "42");
    // Values with more than two digits are not cut.
    EXPECT_EQ(Two_Digits(127), "127");
}
