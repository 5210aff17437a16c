// Damaged, truncated and foreign bank files: the reader stops with one
// message naming the file, the offset and what is wrong, and reads nothing
// outside the buffers (the tests run under the sanitizers too).
#include "ImageTestSupport.h"
#include "image/BlockView.h"
#include "image/ImageReader.h"
#include "support/CliRun.h"

#include <functional>

namespace {

using namespace tessarel;
using test::le32;

struct Banks {
    std::vector<std::uint8_t> bank2, bank3;
    std::size_t mbus = 0; // bank-2 offset of the M-Bus block
    std::size_t mqtt = 0; // bank-2 offset of the MQTT block

    // Changes the parameter block in both banks and keeps the checksum right.
    void parameters(std::size_t at, std::uint32_t value, std::size_t width) {
        for (auto* b : {&bank2, &bank3}) {
            image::putLE(b->data() + at, value, width);
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < image::kChecksumOffset; ++i) sum += (*b)[i];
            image::putLE(b->data() + image::kChecksumOffset, sum, 4);
        }
    }
    // Writes into bank 2 only and leaves the checksum alone. That fits offsets past the first 2048
    // bytes, such as those in the M-Bus and MQTT blocks.
    void put(std::size_t at, std::uint32_t value, std::size_t width) { image::putLE(bank2.data() + at, value, width); }
    std::uint32_t address(std::size_t bank2Offset) const {
        // Turns a bank-2 offset into the device address the image stores, for example 0xC00 into
        // kBank2Address + 0xC00.
        return static_cast<std::uint32_t>(image::kBank2Address + bank2Offset);
    }
};

// A project with a bit of everything: a wired node with a unit text, a
// wireless meter with its key, texts and a publish topic.
Banks sample() {
    test::ProjectDir dir;
    dir.parGen({{"Meter_Present", "1"}, {"wMBus_Present", "1"}, {"MQTT_Server_URL", "broker.example"},
                {"MQTT_Client_ID", "client-7"}});
    std::string key;
    dir.network(test::wiredNode({{"ID_Primary", "5"}}, test::variable({{"VIF_ASCII", "kWh"}}, "21") + test::variable()) +
                test::wirelessNode({{"wMBus_Add", "305419896"}, {"wMBus_En_Key", "1"}, {"wMBus_Key_1", "7"}},
                                   test::variable()));
    dir.topics(test::publishRow("site/meter", {{"Template", "$VALUE$"}}, "m"));
    const image::Image img = dir.compile();
    // The reader tests start from the M-Bus and MQTT block offsets of this compile; the MQTT
    // offset depends on the M-Bus block's length.
    Banks b{img.bank2, {img.bank3.begin(), img.bank3.end()}, image::kMBusBlockOffset, test::mqttOffset(img)};
    // The undamaged sample must read, so any refusal in a damage case comes from that damage
    // alone.
    EXPECT_TRUE(image::Read_Image(b.bank2, b.bank3).ok());
    return b;
}

// Formats the position part of a reader message: 3000 gives ", offset 0x00BB8: ".
std::string at(std::size_t offset) { return ", offset " + image::hexNumber(offset, 5) + ": "; }

TEST(ImageReader, ReadsWhatTheCompilerWrote) {
    const Banks b = sample();
    const image::ImageRead read = image::Read_Image(b.bank2, b.bank3);
    ASSERT_TRUE(read.ok()) << read.error;
    const image::ImageContent& c = *read.content;
    ASSERT_EQ(c.network.Wired.size(), 1u);
    EXPECT_EQ(c.network.Wired[0].ID, 5u);
    ASSERT_EQ(c.network.Wired[0].Variabili.size(), 2u);
    EXPECT_EQ(c.network.Wired[0].Variabili[0].VIF_ASCII, "kWh");
    ASSERT_EQ(c.network.Meters.size(), 1u);
    EXPECT_EQ(c.network.Meters[0].Add, 305419896u);
    EXPECT_EQ(c.network.Meters[0].Key[0], 7);
    EXPECT_EQ(c.mqtt.Broker.text, "broker.example");
    EXPECT_EQ(c.mqtt.Client_ID.text, "client-7");
    ASSERT_EQ(c.mqtt.Publish.size(), 1u);
    EXPECT_EQ(c.mqtt.Publish[0].Topic.text, "site/meter");
    EXPECT_EQ(c.mqtt.Publish[0].Output_Template.text, "$VALUE$");
}

// One damage case. offset is computed after apply has run, since some positions depend on the
// damaged sizes. what only needs to occur somewhere in the message.
struct Damage {
    const char* name;
    std::function<void(Banks&)> apply;
    const char* file;
    std::function<std::size_t(const Banks&)> offset;
    const char* what;
};

// The wired entries start right after the 13-byte M-Bus header. Bytes 7 to 10 of an entry hold the
// block offset of its variable records.
std::size_t wiredEntry(const Banks& b) { return b.mbus + 13; }
std::size_t firstVariable(const Banks& b) { return b.mbus + le32(b.bank2, wiredEntry(b) + 7); }

// The last text of bank 2 is "$VALUE$\0". Dropping its final byte leaves the text at size - 7, and
// overwriting that zero in TextWithoutTerminator leaves it at size - 8. WrongChecksum changes both
// banks so they still agree, and the error is reported at bank3.bin. BanksOfTwoCompiles adds 1 and
// takes away 1, which keeps the sum, so the checksum passes but the 2048-byte prefix no longer
// matches.
const Damage kDamages[] = {
    {"Bank2Truncated", [](Banks& b) { b.bank2.resize(3000); }, "bank2.bin", [](const Banks&) { return 3000; },
     "the file ends after 3000 bytes"},
    {"Bank2CutInsideTheLastText", [](Banks& b) { b.bank2.pop_back(); }, "bank2.bin",
     [](const Banks& b) { return b.bank2.size() - 7; }, "has no terminating zero"},
    {"Bank2OverTheCapacity", [](Banks& b) { b.bank2.resize(0x80001); }, "bank2.bin",
     [](const Banks&) { return 0x80000; }, "more than the 524288 of bank 2"},
    {"Bank3Truncated", [](Banks& b) { b.bank3.resize(2000); }, "bank3.bin", [](const Banks&) { return 2000; },
     "the file has 2000 bytes; bank 3 has exactly 2048"},
    {"BanksSwapped", [](Banks& b) { std::swap(b.bank2, b.bank3); }, "bank2.bin", [](const Banks&) { return 0; },
     "the two files are swapped"},
    {"WrongChecksum", [](Banks& b) { ++b.bank2[0x100], ++b.bank3[0x100]; }, "bank3.bin",
     [](const Banks&) { return image::kChecksumOffset; }, "the checksum is"},
    {"BanksOfTwoCompiles",
     [](Banks& b) { ++b.bank3[0], --b.bank3[1]; }, // the same sum
     "bank3.bin", [](const Banks&) { return 0; }, "the bank files do not belong together"},
    {"ModemTextWithoutTerminator",
     [](Banks& b) {
         // Going through parameters keeps the checksum right, so the reader reaches the check on
         // the modem text itself.
         for (std::size_t i = 0; i < image::kModemTextSize; ++i) b.parameters(image::kModemTextOffset + i, 'A', 1);
     },
     "bank3.bin", [](const Banks&) { return image::kModemTextOffset; }, "has no terminating zero in its 512 bytes"},
    {"WirelessCountOverTheLimit", [](Banks& b) { b.parameters(image::kWirelessCountOffset, 33, 1); }, "bank2.bin",
     [](const Banks&) { return image::kWirelessCountOffset; }, "the wireless node count 33 is over the limit of 32"},
    {"WirelessTableAddressElsewhere", [](Banks& b) { b.parameters(image::kWirelessTableAddressOffset, 0x68800, 4); },
     "bank2.bin", [](const Banks&) { return image::kWirelessTableAddressOffset; }, "the wireless meter table address"},
    {"MBusBlockAddressElsewhere", [](Banks& b) { b.parameters(image::kMBusBlockAddressOffset, 0x80000, 4); },
     "bank2.bin", [](const Banks&) { return image::kMBusBlockAddressOffset; }, "the M-Bus block address is"},
    {"MqttBlockAddressBeyondTheFile", [](Banks& b) { b.parameters(image::kMqttBlockAddressOffset, 0x100000, 4); },
     "bank2.bin", [](const Banks&) { return image::kMqttBlockAddressOffset; }, "the MQTT block address 0x00100000 lies outside"},
    {"ForeignMBusBlock", [](Banks& b) { b.bank2[b.mbus] = 0x68; }, "bank2.bin", [](const Banks& b) { return b.mbus; },
     "the M-Bus block begins with 0x68, not 0x20"},
    {"PortSettingsOutOfTheBlock", [](Banks& b) { b.put(b.mbus + 5, 100000, 4); }, "bank2.bin",
     [](const Banks& b) { return b.mbus + 5; }, "the offset of the port settings, 100000, lies outside the M-Bus block"},
    {"WirelessSectionBeforeThePortSettings", [](Banks& b) { b.put(b.mbus + 9, 14, 4); }, "bank2.bin",
     [](const Banks& b) { return b.mbus + 9; }, "the offset of the wireless section, 14"},
    {"WiredCountOverItsTable", [](Banks& b) { b.bank2[b.mbus + le32(b.bank2, b.mbus + 5) + 5] = 200; }, "bank2.bin",
     [](const Banks& b) { return b.mbus + le32(b.bank2, b.mbus + 5) + 5; }, "200 wired node entries do not fit"},
    {"VariableRecordsOutOfTheBlock", [](Banks& b) { b.put(wiredEntry(b) + 7, 0xFFFF, 4); }, "bank2.bin",
     [](const Banks& b) { return wiredEntry(b) + 7; }, "the 2 variable records of wired node 1 (48 bytes at block offset 65535)"},
    {"VariableRecordsInTheHeader", [](Banks& b) { b.put(wiredEntry(b) + 7, 2, 4); }, "bank2.bin",
     [](const Banks& b) { return wiredEntry(b) + 7; }, "point into the block's header"},
    {"UnitTextOutOfTheBlock", [](Banks& b) { b.put(firstVariable(b) + 16, 0x10000, 4); }, "bank2.bin",
     [](const Banks& b) { return firstVariable(b) + 16; }, "the unit text of wired node 1, variable 1"},
    {"UnknownDataFieldCode", [](Banks& b) { b.bank2[firstVariable(b) + 2] = 0x0E; }, "bank2.bin",
     [](const Banks& b) { return firstVariable(b) + 2; }, "the data field code 0x0E of wired node 1, variable 1"},
    {"WirelessMeterOfAnotherNode", [](Banks& b) { b.put(image::kWirelessTableOffset + 2, 1, 4); }, "bank2.bin",
     [](const Banks&) { return image::kWirelessTableOffset + 2; }, "wireless meter 1 has the address 0x00000001"},
    {"ForeignMqttBlock", [](Banks& b) { b.put(b.mqtt + 14, 0, 4); }, "bank2.bin", [](const Banks& b) { return b.mqtt + 14; },
     "the connect options do not begin with \"MQTC\""},
    {"BrokerPointerOutOfTheBlock", [](Banks& b) { b.put(b.mqtt + 8, b.address(b.mbus), 4); }, "bank2.bin",
     [](const Banks& b) { return b.mqtt + 8; }, "the broker address points at"},
    {"TextWithoutTerminator", [](Banks& b) { b.bank2.back() = 'x'; }, "bank2.bin",
     [](const Banks& b) { return b.bank2.size() - 8; }, "the text of the output template of publish record 1 has no terminating zero"},
    {"MqttStringLengthWrong", [](Banks& b) { b.put(b.mqtt + 23 + 4, 3, 4); }, "bank2.bin",
     [](const Banks& b) { return b.mqtt + 27; }, "the length of the client identifier is 3, its text has 8 bytes"},
    {"MqttStringPointersDiffer", [](Banks& b) { b.put(b.mqtt + 23 + 8, b.address(b.mqtt + 220), 4); }, "bank2.bin",
     [](const Banks& b) { return b.mqtt + 31; }, "the two pointers of the client identifier differ"},
    {"SubscribeTopicsCounted", [](Banks& b) { b.put(b.mqtt + 97, 2, 4); }, "bank2.bin",
     [](const Banks& b) { return b.mqtt + 97; }, "the subscribe topic count is 2"},
    {"PublishCountOverTheBlock", [](Banks& b) { b.put(b.mqtt + 113, 100000, 4); }, "bank2.bin",
     [](const Banks& b) { return b.mqtt + 113; }, "100000 publish records"},
    {"PublishRecordsPointerOutOfTheBlock", [](Banks& b) { b.put(b.mqtt + 117, 0xFFFFFFFF, 4); }, "bank2.bin",
     [](const Banks& b) { return b.mqtt + 117; }, "the publish records pointer points at 0xFFFFFFFF"},
};

// gtest calls this to print a case by its name, not as raw bytes.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

class DamagedImage : public ::testing::TestWithParam<Damage> {};

// Each case starts from a fresh sample. rfind with position 0 only matches at the start, so the
// message must begin with the file name and then the exact offset.
TEST_P(DamagedImage, IsRefusedWithFileOffsetAndReason) {
    const Damage& d = GetParam();
    Banks b = sample();
    d.apply(b);
    const std::size_t offset = d.offset(b);
    const image::ImageRead read = image::Read_Image(b.bank2, b.bank3);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error.rfind(std::string(d.file) + at(offset), 0), 0u) << read.error;
    EXPECT_NE(read.error.find(d.what), std::string::npos) << read.error;
}

// The case name becomes the test's suffix, which is why names must be unique and made of plain
// identifier characters.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedImage, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageReader, InspectExitsWithTheReasonOnADamagedImage) {
    test::TempDir dir;
    Banks b = sample();
    b.bank2.resize(3000);
    dir.write("bank2.bin", std::string(b.bank2.begin(), b.bank2.end()));
    dir.write("bank3.bin", std::string(b.bank3.begin(), b.bank3.end()));
    // Even with --json nothing goes to standard output. The reason goes to standard error with
    // exit code 1, and the offset 3000 appears as 0x00BB8.
    const auto run = test::runCli("inspect " + dir.path().string() + " --json");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("bank2.bin, offset 0x00BB8: the file ends after 3000 bytes"), std::string::npos) << run.err;

    // Pointing inspect at a folder that does not exist must also exit with 1, naming the bank2.bin
    // file it expected to find.
    const auto missing = test::runCli("inspect " + (dir / "nothing").string());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("holds bank2.bin"), std::string::npos) << missing.err;
}

} // namespace
