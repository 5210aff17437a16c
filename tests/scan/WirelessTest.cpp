// The receive handler's rules on hand-made telegrams: module length rule,
// identity, signal level, decryption bounds, readable or encrypted.
#include "scan/Wireless.h"
#include "support/Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tessarel::scan;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const std::string& h) { return tessarel::test::hexBytes(h); }

std::string hexText(std::span<const std::uint8_t> b) { return tessarel::test::bytesHex(b, true); }

// A telegram with its L field made good, framed for Telit (two bytes after it).
Bytes telit(Bytes t, std::uint8_t signal = 0x46) {
    t[0] = static_cast<std::uint8_t>(t.size() - 1);
    t.push_back(0x00);
    t.push_back(signal);
    return t;
}

// Link layer: C 0x44, manufacturer 0x2C2D, id 0x12345678, version 1, device 7.
const std::string kLink = "00 44 2D2C 78563412 01 07";
// A record: 4-byte volume in litres, 0x12345 l.
const std::string kRecord = "0413 45230100";

} // namespace

TEST(Wireless, ModuleLengthRule) {
    Bytes t(47, 0x00);
    t[0] = 0x2C;
    t[10] = 0x7A;
    TWirelessReceiver r;
    TWirelessList meters;
    EXPECT_TRUE(r.Receive(t, rmTelit, meters).accepted);    // 0x2C + 3
    EXPECT_FALSE(r.Receive(t, rmRadioCrafts, meters).accepted);
    t.resize(45);
    EXPECT_TRUE(r.Receive(t, rmRadioCrafts, meters).accepted); // 0x2C + 1
    EXPECT_FALSE(r.Receive(t, rmTelit, meters).accepted);
    EXPECT_FALSE(r.Receive(Bytes{}, rmTelit, meters).accepted);
    EXPECT_FALSE(r.Receive(Bytes{0x00}, rmRadioCrafts, meters).accepted);
}

TEST(Wireless, TelegramsTooShortForTheirIdentityAreIgnored) {
    TWirelessReceiver r;
    TWirelessList meters;
    // Ten bytes: no CI field.
    EXPECT_FALSE(r.Receive(telit(hex("00 44 2D2C 78563412 01")), rmTelit, meters).accepted);
    // CI 0x72 needs the long header's identity up to t[18].
    EXPECT_FALSE(r.Receive(telit(hex(kLink + " 72 11223344 2D2C 01")), rmTelit, meters).accepted);
    EXPECT_TRUE(r.Receive(telit(hex(kLink + " 7A")), rmTelit, meters).accepted);
    EXPECT_TRUE(meters.at(0).List_Var.empty());
}

TEST(Wireless, SignalLevels) {
    struct Case {
        std::uint8_t b;
        int telit;
        int radioCrafts;
    } cases[] = {{0, -2, 1}, {70, -72, 36}, {125, -127, 63}, {126, -128, 64}, {127, -128, 64},
                 {200, -128, -27}, {255, -128, 1}, {0x81, -128, -62}};
    for (const auto& c : cases) {
        EXPECT_EQ(Telit_RSSI(c.b), c.telit) << int(c.b);
        EXPECT_EQ(RadioCrafts_RSSI(c.b), c.radioCrafts) << int(c.b);
    }
}

TEST(Wireless, IdentityFromTheLinkLayerOrTheLongHeader) {
    TWirelessReceiver r;
    TWirelessList meters;
    // CI 0x78: no transport header; the link layer names the meter and the records follow it.
    ASSERT_TRUE(r.Receive(telit(hex(kLink + " 78 " + kRecord)), rmTelit, meters).accepted);
    // CI 0x72 with mode 0: the long header names the meter.
    ASSERT_TRUE(r.Receive(telit(hex(kLink + " 72 21436587 A511 02 03 10 00 0000 " + kRecord)), rmTelit, meters)
                    .accepted);
    ASSERT_EQ(meters.size(), 2u);
    const auto& a = meters[0];
    EXPECT_EQ(a.Message_Type, 0x44);
    EXPECT_EQ(a.LLA_Address, 0x12345678);
    EXPECT_EQ(a.ALA_Address, 0x12345678);
    EXPECT_EQ(a.ALA_Manufacturer, 0x2C2D);
    EXPECT_EQ(a.ALA_Manu_str, "KAM");
    EXPECT_FALSE(a.Cripted);
    ASSERT_EQ(a.List_Var.size(), 1u);
    EXPECT_EQ(a.List_Var[0].dato_A, 0x12345);
    const auto& b = meters[1];
    EXPECT_EQ(b.LLA_Address, 0x12345678);
    EXPECT_EQ(b.ALA_Address, static_cast<std::int32_t>(0x87654321));
    EXPECT_LT(b.ALA_Address, 0); // the top bit set: a negative number
    EXPECT_EQ(b.ALA_Manufacturer, 0x11A5);
    EXPECT_EQ(b.ALA_Version, 2);
    EXPECT_EQ(b.ALA_DeviceType, 3);
    EXPECT_FALSE(b.Cripted);
    EXPECT_EQ(b.List_Var.size(), 1u);
    // The same meter again is found, not listed twice.
    EXPECT_EQ(r.Receive(telit(hex(kLink + " 78 " + kRecord)), rmTelit, meters).index, 0);
    EXPECT_EQ(meters.size(), 2u);
}

TEST(Wireless, ReadableOrEncryptedByTheTable) {
    struct Case {
        const char* name;
        std::string telegram;
        bool readable;
        std::size_t records = 1;
    } cases[] = {
        {"7A mode 0", kLink + " 7A 01 00 0000 " + kRecord, true},
        // The two 0x2F bytes are read as idle fillers before the record.
        {"7A mode 5 decrypted", kLink + " 7A 01 00 1005 2F2F " + kRecord, true, 3},
        {"7A mode 5 encrypted", kLink + " 7A 01 00 1005 1234 " + kRecord, false},
        {"72 mode 5 encrypted", kLink + " 72 21436587 A511 02 03 10 00 1005 " + kRecord, false},
        {"8C then 78", kLink + " 8C 20 01 78 " + kRecord, true},
        {"8C then 7A mode 0", kLink + " 8C 20 01 7A 01 00 0000 " + kRecord, true},
        {"8D then 78", kLink + " 8D 20 01 00000000 0000 78 " + kRecord, true},
        {"8D then 90", kLink + " 8D 20 01 00000000 0000 90 " + kRecord, false},
        {"8E", kLink + " 8E 20 01 " + kRecord, false},
        {"A0 with a long identity", kLink + " A0 21436587 A511 02 03 " + kRecord, false},
        {"78 without records", kLink + " 78", true, 0},
    };
    for (const auto& c : cases) {
        TWirelessReceiver r;
        TWirelessList meters;
        ASSERT_TRUE(r.Receive(telit(hex(c.telegram)), rmTelit, meters).accepted) << c.name;
        EXPECT_EQ(meters[0].Cripted, !c.readable) << c.name;
        EXPECT_EQ(meters[0].List_Var.size(), c.readable ? c.records : 0u) << c.name;
    }
}

TEST(Wireless, KeyAffectsOnlyLaterTelegramsAndAWrongMode7KeyDrops) {
    // A mode 7 vector of the fixtures, with its key.
    const Bytes t = hex("434474262957702231078C2095900F002C25D744B09E92F4D8251A4041E37AD70020071047D1BF83686CB2EA0B55"
                        "828E585732D62D8A764779A2AE8F9A9F0A5D9E43FE78");
    const Bytes key = hex("EEB1877FA3F6367BA5CEF2BF524B6279");
    Bytes d = t;
    d.push_back(0x00);
    d.push_back(0x46);
    TWirelessReceiver r;
    TWirelessList meters;
    ASSERT_TRUE(r.Receive(d, rmTelit, meters).accepted);
    EXPECT_TRUE(meters[0].Cripted);

    // A wrong key: dropped, the meter stays as it was.
    meters[0].Enable_Key = true;
    meters[0].Key.fill(0x11);
    meters[0].RSSI = 5;
    auto dropped = r.Receive(d, rmTelit, meters);
    EXPECT_TRUE(dropped.accepted);
    EXPECT_TRUE(dropped.dropped);
    EXPECT_EQ(meters[0].RSSI, 5);
    EXPECT_TRUE(meters[0].Cripted);

    std::copy(key.begin(), key.end(), meters[0].Key.begin());
    auto read = r.Receive(d, rmTelit, meters);
    EXPECT_FALSE(read.dropped);
    EXPECT_FALSE(meters[0].Cripted);
    EXPECT_FALSE(meters[0].List_Var.empty());

    // Cut short inside the encrypted blocks: nothing is decrypted, the telegram stays encrypted.
    Bytes cut(t.begin(), t.end() - 20);
    cut[0] = static_cast<std::uint8_t>(cut.size() - 1);
    cut.push_back(0x00);
    cut.push_back(0x46);
    auto shortened = r.Receive(cut, rmTelit, meters);
    EXPECT_TRUE(shortened.accepted);
    EXPECT_FALSE(shortened.dropped);
    EXPECT_TRUE(meters[0].Cripted);
    EXPECT_TRUE(meters[0].List_Var.empty());
}

TEST(Aes, CbcRefusesPartialBlocksAndCmacMatchesTheStandardExamples) {
    TAesKey key{};
    const Bytes k = hex("2b7e151628aed2a6abf7158809cf4f3c");
    std::copy(k.begin(), k.end(), key.begin());
    Bytes fifteen(15, 0);
    try {
        Decrypt_AES128_CBC(key, {}, fifteen);
        FAIL() << "a partial block was decrypted";
    } catch (const TDecryptError& e) {
        EXPECT_STREQ(e.what(), "Invalid buffer size for decryption");
    }
    EXPECT_EQ(hexText(AES_CMAC(key, {})), "bb1d6929e95937287fa37d129b756746");
    EXPECT_EQ(hexText(AES_CMAC(key, hex("6bc1bee22e409f96e93d7e117393172a"))), "070a16b46b4d4144f79bdd9dd04a287c");
    // CBC: the first block of the standard's example, and back.
    Bytes block = hex("6bc1bee22e409f96e93d7e117393172a");
    TAesBlock iv{};
    const Bytes ivBytes = hex("000102030405060708090a0b0c0d0e0f");
    std::copy(ivBytes.begin(), ivBytes.end(), iv.begin());
    Encrypt_AES128_CBC(key, iv, block);
    EXPECT_EQ(hexText(block), "7649abac8119b246cee98e9b12e9197d");
    Decrypt_AES128_CBC(key, iv, block);
    EXPECT_EQ(hexText(block), "6bc1bee22e409f96e93d7e117393172a");
}

// A flood of forged identities fills the list up to its bound and no further;
// meters already listed are still found and read, and the refusals are counted.
TEST(Wireless, TheMeterListIsBoundedAndFindsItsMetersByIdentity) {
    TWirelessReceiver r;
    TWirelessList meters;
    Bytes t(47, 0x00);
    t[0] = 0x2C;
    t[10] = 0x7A;
    auto withAddress = [&](std::uint32_t a) {
        for (int i = 0; i < 4; ++i) t[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
        return r.Receive(t, rmTelit, meters);
    };
    for (std::uint32_t a = 0; a < TWirelessList::Max_Meters; ++a) ASSERT_TRUE(withAddress(a).newMeter);
    const TTelegramResult refused = withAddress(0x12345678);
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.listFull);
    EXPECT_EQ(meters.size(), TWirelessList::Max_Meters);
    EXPECT_EQ(meters.Dropped(), 1u);
    const TTelegramResult known = withAddress(4321);
    EXPECT_TRUE(known.accepted);
    EXPECT_FALSE(known.newMeter);
    EXPECT_EQ(known.index, 4321);
    // A meter added by hand is found as well.
    meters.clear();
    meters.emplace_back().ALA_Address = 77;
    EXPECT_EQ(meters.Find({0, 77, 0, 0}), 0);
    EXPECT_EQ(meters.Dropped(), 0u);
}

namespace {
// A mode 7 telegram behind the authentication and fragmentation layer, its
// optional fields chosen by the control word, encrypted with the key derived
// from `key`, the message counter and the identification number.
struct AflLayout {
    const char* name;
    bool messageControl; // with the authentication type in its low nibble
    int authType;
    bool keyInfo;
    bool counter;
    bool mac;
    bool messageLength;
};

Bytes mode7Telegram(const AflLayout& f, const TAesKey& key) {
    const std::array<std::uint8_t, 4> counter = f.counter ? std::array<std::uint8_t, 4>{0x11, 0x22, 0x33, 0x44}
                                                          : std::array<std::uint8_t, 4>{};
    Bytes afl;
    unsigned control = 0;
    if (f.messageControl) {
        control |= 0x2000;
        afl.push_back(static_cast<std::uint8_t>(0x10 | f.authType));
    }
    if (f.keyInfo) {
        control |= 0x0200;
        afl.insert(afl.end(), {0x01, 0x00});
    }
    if (f.counter) {
        control |= 0x0800;
        afl.insert(afl.end(), counter.begin(), counter.end());
    }
    if (f.mac) {
        control |= 0x0400;
        static constexpr int kLength[16] = {0, 0, 0, 2, 4, 8, 12, 16, 12};
        afl.insert(afl.end(), static_cast<std::size_t>(kLength[f.authType & 15]), 0xAB);
    }
    if (f.messageLength) {
        control |= 0x1000;
        afl.insert(afl.end(), {0x20, 0x00});
    }
    Bytes plain = hex("2F2F " + kRecord);
    plain.resize(16, 0x2F);
    std::array<std::uint8_t, 16> block{};
    std::copy(counter.begin(), counter.end(), block.begin() + 1);
    const Bytes id = hex("78563412");
    std::copy(id.begin(), id.end(), block.begin() + 5);
    std::fill(block.begin() + 9, block.end(), 0x07);
    Encrypt_AES128_CBC(AES_CMAC(key, block), TAesBlock{}, plain);

    Bytes t = hex(kLink + " 8C 20 01 90");
    t.push_back(static_cast<std::uint8_t>(2 + afl.size())); // the layer's length after this byte
    t.push_back(static_cast<std::uint8_t>(control & 0xFF));
    t.push_back(static_cast<std::uint8_t>(control >> 8));
    t.insert(t.end(), afl.begin(), afl.end());
    // Short transport header: access number, status, configuration word (one
    // block, mode 7) and its extension byte.
    t.insert(t.end(), {0x7A, 0x02, 0x00, 0x10, 0x07, 0x00});
    t.insert(t.end(), plain.begin(), plain.end());
    return telit(t);
}
} // namespace

// Every arrangement of the optional fields decrypts with the right key, and
// is dropped (the meter unchanged) with a wrong one.
TEST(Wireless, Mode7DecryptsWhateverOptionalFieldsItsLayerCarries) {
    const AflLayout layouts[] = {
        {"all fields, MAC type 5", true, 5, true, true, true, true},
        {"no key information", true, 5, false, true, true, true},
        {"no message length", true, 5, true, true, true, false},
        {"MAC type 3", true, 3, false, true, true, false},
        {"MAC type 4", true, 4, false, true, true, false},
        {"MAC type 6", true, 6, false, true, true, false},
        {"MAC type 7", true, 7, false, true, true, false},
        {"MAC type 8", true, 8, false, true, true, false},
        {"no message counter", true, 5, false, false, true, false},
        {"no message control", false, 0, false, true, false, false},
    };
    TAesKey key{}, wrong{};
    for (std::uint8_t i = 0; i < 16; ++i) {
        key[i] = i;
        wrong[i] = static_cast<std::uint8_t>(0xF0 | i);
    }
    for (const AflLayout& f : layouts) {
        SCOPED_TRACE(f.name);
        const Bytes d = mode7Telegram(f, key);
        TWirelessReceiver r;
        TWirelessList meters;
        ASSERT_TRUE(r.Receive(d, rmTelit, meters).newMeter);
        EXPECT_TRUE(meters[0].Cripted);
        meters[0].Enable_Key = true;
        meters[0].Key = wrong;
        EXPECT_TRUE(r.Receive(d, rmTelit, meters).dropped);
        meters[0].Key = key;
        const TTelegramResult taken = r.Receive(d, rmTelit, meters);
        EXPECT_FALSE(taken.dropped);
        EXPECT_FALSE(meters[0].Cripted);
        ASSERT_FALSE(meters[0].List_Var.empty());
        const auto volume = std::find_if(meters[0].List_Var.begin(), meters[0].List_Var.end(),
                                         [](const TVariable_MBus& v) { return v.DIF == "$04"; });
        ASSERT_NE(volume, meters[0].List_Var.end());
        EXPECT_EQ(volume->totdati, "45230100"); // the record as it was before encryption
    }
}

// An authentication layer whose length reaches past its fields into the
// encrypted data: the transport header found there was cipher text, and once
// decrypted the telegram is read as its new bytes say (here: no header, so it
// stays encrypted), not as the header read before decryption said.
TEST(Wireless, ALayerLengthIntoTheEncryptedDataIsReadAfterDecryption) {
    const Bytes d = hex("36442D2C7856341201078C2001900A00007A0200200700B4E07A32A68B3F48B26A8495D33B4BFAC1E28C864F43"
                        "B15A7D21613A082725CC0046");
    TWirelessReceiver r;
    TWirelessList meters;
    ASSERT_TRUE(r.Receive(d, rmTelit, meters).newMeter);
    EXPECT_TRUE(meters[0].Cripted);
    meters[0].Enable_Key = true;
    for (std::uint8_t i = 0; i < 16; ++i) meters[0].Key[i] = i;
    const TTelegramResult taken = r.Receive(d, rmTelit, meters);
    EXPECT_FALSE(taken.dropped);
    EXPECT_TRUE(meters[0].Cripted);
    EXPECT_TRUE(meters[0].List_Var.empty());
}
