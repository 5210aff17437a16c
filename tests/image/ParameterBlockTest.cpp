// The parameter block: defaults, the values read from "ParGen.xml", the
// cellular modem text, the links and the checksum.
#include "image/ParameterBlock.h"

#include "ImageTestSupport.h"

#include <numeric>

namespace tessarel::test {
namespace {

using image::ParameterBlock;

// One expected byte run: its offset and its bytes, low byte first for numbers.
struct Field {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

// Compares each run and reports the failing offset in hex.
void expectFields(const ParameterBlock& block, const std::vector<Field>& fields) {
    for (const auto& f : fields)
        EXPECT_EQ(slice(block, f.offset, f.bytes.size()), f.bytes) << "offset 0x" << std::hex << f.offset;
}

// This is the reference checksum: the sum of bytes 0 to 2043, since the four bytes from 0x7FC =
// 2044 hold the checksum itself. The largest possible sum, 2044 × 255 = 521220, fits in 32 bits.
std::uint32_t byteSum(const ParameterBlock& b) { return std::accumulate(b.begin(), b.begin() + 2044, 0u); }

// The block is first filled with 0xAA, so any byte Reset leaves alone stays non-zero. The non-zero
// count must then equal the table's non-zero bytes, so every byte outside the table is zeroed.
// Multi-byte values are little-endian: 125000 = 0x0001E848 is stored as 48 E8 01 00.
TEST(ParameterBlock, ResetSetsEveryDefaultAndNothingElse) {
    ParameterBlock block;
    block.fill(0xAA);
    image::Reset_Parameter_Block(block);
    const std::vector<Field> defaults{
        {0x000, {0x48, 0xE8, 0x01, 0x00}}, // 125000
        {0x004, {0x48, 0xE8, 0x01, 0x00}},
        {0x008, {0x80, 0x25, 0x00, 0x00}}, // 9600
        {0x028, {192, 168, 2, 205}},
        {0x02C, {255, 255, 255, 0}},
        {0x030, {255, 255, 255, 255}},
        {0x034, {0x10, 0x27}}, // 10000
        {0x036, {0x11, 0x27}}, // 10001
        {0x038, {0x11, 0x27}},
        {0x03A, {10}},
        {0x03C, {0x80, 0x25, 0x00, 0x00}},
        {0x1FC, {0x60, 0x09, 0x00, 0x00}}, // 2400
        {0x211, {1}},
        {0x214, {8, 8, 8, 8, 8, 8, 8, 8}},
        {0x22F, {1, 1, 1, 1}},
        {0x23A, {191}},
        {0x24E, {1}},
        {0x254, {0x00, 0x88, 0x06, 0x00}},
        {0x2E8, {0x00, 0x00, 0x08, 0x00}},
        {0x2EC, {0x00, 0x00, 0x08, 0x00}},
    };
    expectFields(block, defaults);
    std::size_t nonZero = 0;
    for (auto b : block) nonZero += b != 0;
    std::size_t expected = 0;
    for (const auto& f : defaults)
        for (auto b : f.bytes) expected += b != 0;
    EXPECT_EQ(nonZero, expected) << "a byte outside the default table is set";
}

// Without ParGen.xml the compile still sets the links and the checksum. 0x254 and 0x2EC move from
// their reset values 0x00068800 and 0x00080000, and 0x2E8 becomes 0x00080C00 + 13. Fields that
// reading ParGen fills, such as 0x1F8 (19200 in FixedByTheCompile) and 0x248, stay 0 here.
TEST(ParameterBlock, WithoutParGenOnlyDefaultsLinksCountAndChecksum) {
    ProjectDir p;
    image::Image img = p.compile();
    const ParameterBlock& b = img.bank3;
    expectFields(b, {
                        {0x1F8, {0, 0, 0, 0}},
                        {0x210, {0}},
                        {0x211, {1}},
                        {0x248, {0, 0, 0}},
                        {0x234, {0}},
                        {0x254, {0x00, 0x08, 0x08, 0x00}}, // 0x00080800
                        {0x2EC, {0x00, 0x0C, 0x08, 0x00}}, // 0x00080C00
                        {0x2E8, {0x0D, 0x0C, 0x08, 0x00}}, // after the 13-byte M-Bus block
                        {0x370, {0, 0, 0, 0}},
                    });
    EXPECT_EQ(le32(b, 0x7FC), byteSum(b));
}

struct ReadCase {
    const char* name;
    ParGenElements elements;
    std::vector<Field> expected;
};

// A failure names the case, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReadParameters : public ::testing::TestWithParam<ReadCase> {};

// Each case loads a ParGen.xml of its elements, resets the block, reads the parameters and checks
// only the listed runs.
TEST_P(ReadParameters, StoresTheCompiledValue) {
    image::ProjectXml file;
    image::Load_Project_Text(file, parGenXml(GetParam().elements), image::kParGenName);
    ParameterBlock block;
    image::Reset_Parameter_Block(block);
    image::Read_Parameters(block, image::ParGenReader(file));
    expectFields(block, GetParam().expected);
}

// "0xA8" reads as 168 and "$7" as 7, but " 7" and "x" are not numbers and keep 192. 300 keeps its
// low byte, 300 − 256 = 44, and -1 becomes 255. Baud indexes 5, 7 and 9 give 9600, 38400 and 2400
// (0x2580, 0x9600, 0x0960), and -1 also gives 2400. A missing or non-numeric index gives 300
// (0x012C). Switches and the gateway or DNS enables need exactly "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadParameters,
    ::testing::Values(
        ReadCase{"GatewayDisabled",
                 {{"Ethernet_GAT1", "10"}, {"Ethernet_GAT2", "0"}, {"Ethernet_GAT3", "0"}, {"Ethernet_GAT4", "1"},
                  {"Ethernet_EN_GAT", "0"}},
                 {{0x030, {255, 255, 255, 255}}}},
        ReadCase{"GatewayEnabled",
                 {{"Ethernet_GAT1", "10"}, {"Ethernet_GAT2", "0"}, {"Ethernet_GAT3", "0"}, {"Ethernet_GAT4", "1"},
                  {"Ethernet_EN_GAT", "1"}},
                 {{0x030, {10, 0, 0, 1}}}},
        ReadCase{"GatewayEnableNotExactlyOne", {{"Ethernet_EN_GAT", "01"}}, {{0x030, {255, 255, 255, 255}}}},
        ReadCase{"GatewayMissingOctetsEnabled", {{"Ethernet_EN_GAT", "1"}}, {{0x030, {192, 168, 0, 1}}}},
        ReadCase{"DnsMissingEnabled", {{"Ethernet_EN_DNS", "1"}}, {{0x2E4, {8, 8, 8, 8}}}},
        ReadCase{"DnsDisabled", {{"Ethernet_DNS1", "1"}}, {{0x2E4, {255, 255, 255, 255}}}},
        ReadCase{"IpLowBitsMissingAndNotANumber",
                 {{"Ethernet_IP1", "x"}, {"Ethernet_IP2", "0xA8"}, {"Ethernet_IP4", "300"}},
                 {{0x028, {192, 168, 0, 44}}}},
        ReadCase{"IpBlanksAreNotANumber", {{"Ethernet_IP1", " 7"}, {"Ethernet_IP2", "$7"}}, {{0x028, {192, 7, 0, 10}}}},
        ReadCase{"SubnetMask", {{"Ethernet_SM3", "-1"}, {"Ethernet_SM4", "128"}}, {{0x02C, {255, 255, 255, 128}}}},
        ReadCase{"BaudIndexFive", {{"Meter_Baud", "5"}}, {{0x1FC, {0x80, 0x25, 0, 0}}}},
        ReadCase{"BaudIndexSeven", {{"Meter_Baud", "7"}}, {{0x1FC, {0x00, 0x96, 0, 0}}}},
        ReadCase{"BaudIndexNine", {{"Meter_Baud", "9"}}, {{0x1FC, {0x60, 0x09, 0, 0}}}},
        ReadCase{"BaudIndexNegative", {{"Meter_Baud", "-1"}}, {{0x1FC, {0x60, 0x09, 0, 0}}}},
        ReadCase{"BaudNotANumber", {{"Meter_Baud", "x"}}, {{0x1FC, {0x2C, 0x01, 0, 0}}}},
        ReadCase{"BaudMissing", {{"Meter_Baud", std::nullopt}}, {{0x1FC, {0x2C, 0x01, 0, 0}}}},
        ReadCase{"Parity", {{"Meter_Par", "1"}}, {{0x20A, {0, 1}}}},
        ReadCase{"ParityNotANumber", {{"Meter_Par", "x"}}, {{0x20B, {2}}}},
        ReadCase{"ParityMissing", {{"Meter_Par", std::nullopt}}, {{0x20B, {2}}}},
        ReadCase{"WirelessModeN2", {{"wMBus_Mode", "3"}}, {{0x238, {17}}}},
        ReadCase{"WirelessModeC", {{"wMBus_Mode", "4"}}, {{0x238, {11}}}},
        ReadCase{"WirelessModeT", {{"wMBus_Mode", "1"}}, {{0x238, {5}}}},
        ReadCase{"WirelessModeOther", {{"wMBus_Mode", "5"}}, {{0x238, {1}}}},
        ReadCase{"WirelessModeMissing", {}, {{0x238, {1}}}},
        ReadCase{"RadioChannel", {{"wMBus_Radio_Channel", "8"}}, {{0x246, {8}}}},
        ReadCase{"RadioChannelNotANumber", {{"wMBus_Radio_Channel", "x"}}, {{0x246, {0}}}},
        ReadCase{"Switches", {{"Ethernet_Reset_24h", "1"}, {"Meter_Request_When_MQTT", "1"}}, {{0x252, {1, 1}}}},
        ReadCase{"SwitchesNotExactlyOne", {{"Ethernet_Reset_24h", "01"}, {"Meter_Request_When_MQTT", "1 "}},
                 {{0x252, {0, 0}}}},
        ReadCase{"ExtensionTimeOut", {{"Meter_Extention_TimeOut", "5000"}}, {{0x368, {0x88, 0x13, 0, 0}}}},
        ReadCase{"ExtensionTimeOutNotANumber", {{"Meter_Extention_TimeOut", "5 s"}}, {{0x368, {0, 0, 0, 0}}}},
        ReadCase{"FixedByTheCompile", {},
                 {{0x1F8, {0x00, 0x4B, 0, 0}}, // 19200
                  {0x20A, {0}},
                  {0x210, {1, 0}},
                  {0x216, {8, 8}},
                  {0x248, {3, 5, 5}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Returns the 512-byte modem text field starting at 0x370, zeros included.
std::string modemBytes(const ParameterBlock& b) {
    return std::string(reinterpret_cast<const char*>(b.data()) + 0x370, 512);
}

// Follows the same path as StoresTheCompiledValue but returns only the modem field.
std::string modemText(const ParGenElements& elements) {
    image::ProjectXml file;
    image::Load_Project_Text(file, parGenXml(elements), image::kParGenName);
    ParameterBlock block;
    image::Reset_Parameter_Block(block);
    image::Read_Parameters(block, image::ParGenReader(file));
    return modemBytes(block);
}

// Builds the expected field: the text followed by zeros up to 512 bytes.
std::string padded(std::string text) {
    text.resize(512, '\0');
    return text;
}

// An empty PIN and APN stay empty, and an empty AUTHTYPE becomes 0. USERNAME and PASSWORD still
// get their lines when absent. No second-SIM lines appear without GSM_GPRS_ENABLE_SECOND_SIM.
TEST(ModemText, EmptyElementsWithoutSecondSim) {
    EXPECT_EQ(modemText({{"GSM_GPRS_PIN", ""}, {"GSM_GPRS_APN", ""}, {"GSM_GPRS_AUTHTYPE", ""}}),
              padded("PIN=\r\nAPN=\r\nAUTHTYPE=0\r\nUSERNAME=\r\nPASSWORD=\r\n"));
}

// "pap OR chap" gives 3 and "Chap" gives 2. With the second SIM enabled, five more lines follow,
// with absent values left empty. SIM=2 comes last because the main SIM is "SIM 2".
TEST(ModemText, SecondSimAndAuthenticationCodes) {
    EXPECT_EQ(modemText({{"GSM_GPRS_PIN", "1234"},
                         {"GSM_GPRS_APN", "web.apn"},
                         {"GSM_GPRS_AUTHTYPE", "pap OR chap"},
                         {"GSM_GPRS_USERNAME", "u"},
                         {"GSM_GPRS_PASSWORD", "p w"},
                         {"GSM_GPRS_ENABLE_SECOND_SIM", "1"},
                         {"GSM_GPRS_PIN_2", "9"},
                         {"GSM_GPRS_AUTHTYPE_2", "Chap"},
                         {"GSM_GPRS_MAIN_SIM", "SIM 2"}}),
              padded("PIN=1234\r\nAPN=web.apn\r\nAUTHTYPE=3\r\nUSERNAME=u\r\nPASSWORD=p w\r\n"
                     "PIN2=9\r\nAPN2=\r\nAUTHTYPE2=2\r\nUSERNAME2=\r\nPASSWORD2=\r\nSIM=2\r\n"));
}

TEST(ModemText, MainSimOtherThanExactlySim2IsSim1) {
    // Only exactly "SIM 2" selects 2. Other letter case, another number, a bare "2" or no element
    // all give SIM=1, and an enable of "01" writes no second-SIM lines.
    for (const char* sim : {"sim 2", "SIM 1", "2"}) {
        std::string text = modemText({{"GSM_GPRS_ENABLE_SECOND_SIM", "1"}, {"GSM_GPRS_MAIN_SIM", sim}});
        EXPECT_NE(text.find("SIM=1\r\n"), std::string::npos) << sim;
    }
    EXPECT_NE(modemText({{"GSM_GPRS_ENABLE_SECOND_SIM", "1"}}).find("SIM=1\r\n"), std::string::npos);
    EXPECT_EQ(modemText({{"GSM_GPRS_ENABLE_SECOND_SIM", "01"}}).find("PIN2="), std::string::npos);
}

TEST(ModemText, OneBytePerCharacterLowBits) {
    // "é" is U+00E9, "€" U+20AC: one byte each, the low 8 bits of the code.
    std::string text = modemText({{"GSM_GPRS_APN", "\xC3\xA9\xE2\x82\xAC"}});
    // "PIN=\r\n" takes 6 bytes and "APN=" takes 4, so the two converted characters land at bytes
    // 10 and 11.
    EXPECT_EQ(text.substr(0, 12), std::string("PIN=\r\nAPN=\xE9\xAC", 12));
}

TEST(ModemText, MustFitItsFieldWithTheTerminator) {
    // "PIN=", "APN=", "AUTHTYPE=0", "USERNAME=", "PASSWORD=" and five CR LF take 46 characters, the zero one more.
    std::string fits(512 - 47, 'a');
    std::string text = modemText({{"GSM_GPRS_APN", fits}});
    EXPECT_EQ(text[510], '\n');
    EXPECT_EQ(text[511], '\0');

    ProjectDir p;
    // A two-byte UTF-8 character counts as one, so 512 characters plus the zero need 513, which
    // the message reports. The stopped compile writes no bin/bank2.bin.
    p.parGen({{"GSM_GPRS_APN", fits + "\xC3\xA9"}}); // one character (two UTF-8 bytes) too many
    std::string message = p.stop();
    EXPECT_NE(message.find("ParGen.xml"), std::string::npos) << message;
    EXPECT_NE(message.find("513"), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(p / "bin/bank2.bin"));
}

TEST(ParameterBlock, ChecksumIsTheByteSumOfOffsetsZeroTo2043) {
    // With every byte 0xFF the sum is 2044 × 255 = 521220, because the four checksum bytes are
    // left out. Afterwards bytes 0 and 2043, the two ends of the range, sum to 8.
    ParameterBlock block{};
    block.fill(0xFF);
    image::Store_Checksum(block);
    EXPECT_EQ(le32(block, 0x7FC), 2044u * 255u);
    block.fill(0);
    block[2043] = 7;
    block[0] = 1;
    image::Store_Checksum(block);
    EXPECT_EQ(le32(block, 0x7FC), 8u);
}

} // namespace
} // namespace tessarel::test
