// tessarel-cli decode --wireless and tessarel-cli listen.
#include "scan/HexText.h"
#include "sim/ConverterSim.h"
#include "support/CliRun.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <string>

using namespace tessarel;
using tessarel::test::runCli;

namespace {
const std::string kMode5 = "4144361C0202020200028C209A7A9A003025661F7203C2B7AC6DD9BE856EC0FC5CE7805C49C082792206DFC941F"
                           "26F2032988C969727966AB23C7B096A500915F011";
const std::string kKey = "7CB55815EA26080028DDEFF13F1CE81B";
const std::string kPlain = "1E44496A677308500B167AD80010252F2F0F0000000080BF1B0000A6420000";

// A radio module that hears the mode 5 meter and the plain one in turn, 50 telegrams a second.
sim::RadioOptions twoMeters(sim::RadioModule module) {
    sim::RadioOptions radio;
    radio.module = module;
    radio.telegrams = {*scan::parseHexBytes(kMode5), *scan::parseHexBytes(kPlain)};
    radio.repeat = 100;
    radio.ratePerSecond = 50;
    return radio;
}
} // namespace

TEST(WirelessCli, DecodesOneDatagramAsEachModuleForwardsIt) {
    // Telit: the telegram and two bytes, the last one the signal.
    auto r = runCli("decode --wireless " + kPlain + "0046");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["accepted"], true);
    EXPECT_EQ(j["dropped"], false);
    EXPECT_EQ(j["meter"]["ALA_Manu_str"], "ZRI");
    EXPECT_EQ(j["meter"]["ALA_Address"], 0x50087367);
    EXPECT_EQ(j["meter"]["RSSI"], -72);
    EXPECT_EQ(j["meter"]["Cripted"], false);
    EXPECT_FALSE(j["records"].empty());
    std::vector<std::string> keys;
    for (auto& [k, v] : j["meter"].items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"Message_Type", "LLA_Manufacturer", "LLA_Manu_str", "LLA_Address",
                                              "LLA_Version", "LLA_DeviceType", "ALA_Manufacturer", "ALA_Manu_str",
                                              "ALA_Address", "ALA_Version", "ALA_DeviceType", "RSSI", "Cripted"}));

    // RadioCrafts: L raised by one, one signal byte.
    r = runCli("decode --wireless --module radiocrafts 1F" + kPlain.substr(2) + "B0");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["meter"]["RSSI"], -39);

    // Encrypted: listed without records, then read with the key.
    j = nlohmann::ordered_json::parse(runCli("decode --wireless " + kMode5 + "0046").out);
    EXPECT_EQ(j["meter"]["Cripted"], true);
    EXPECT_TRUE(j["records"].empty());
    j = nlohmann::ordered_json::parse(runCli("decode --wireless --key " + kKey + " " + kMode5 + "0046").out);
    EXPECT_EQ(j["meter"]["Cripted"], false);
    EXPECT_FALSE(j["records"].empty());
}

TEST(WirelessCli, RefusedDatagramsAndBadInput) {
    auto r = runCli("decode --wireless " + kPlain); // no module bytes: the length rule fails
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out).dump(),
              R"({"accepted":false,"dropped":false,"meter":null,"records":[]})");
    EXPECT_EQ(runCli("decode --wireless 12XZ").exitCode, 1);
    EXPECT_EQ(runCli("decode --wireless --key 1234 " + kMode5 + "0046").exitCode, 1);
    EXPECT_EQ(runCli("decode --wireless --key " + kKey + "00 " + kMode5 + "0046").exitCode, 1);
    EXPECT_EQ(runCli("decode --wireless --module lora " + kMode5).exitCode, 1);
}

// The cipher library is opened at the first decryption: without it the
// program still runs, and a decryption fails with its reason. Hidden from the
// program by covering it with an empty file in a mount namespace of its own.
TEST(WirelessCli, WithoutTheCipherLibraryOnlyADecryptionFailsWithItsReason) {
    const std::string library = "/usr/lib/x86_64-linux-gnu/libcrypto.so.3";
    if (std::system(("unshare -m sh -c 'mount --bind /dev/null " + library + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no mount namespace here to hide " << library << " in";
    const std::string hidden = "unshare -m sh -c 'mount --bind /dev/null " + library + " && exec \"$0\" \"$@\"'";

    auto r = runCli("decode --wireless " + kPlain + "0046", hidden);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out)["meter"]["ALA_Manu_str"], "ZRI");

    r = runCli("decode --wireless --key " + kKey + " " + kMode5 + "0046", hidden);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "tessarel-cli: The cipher library (libcrypto.so.3) cannot be loaded\n");
}

TEST(WirelessCli, ListenInstallsTheKeysGivenAndPrintsALinePerTelegram) {
    sim::ConverterSim simulator({}, {}, twoMeters(sim::RadioModule::Telit));
    std::string error;
    ASSERT_TRUE(simulator.start("127.0.0.2", 0, error)) << error;
    auto r = runCli("listen --ip 127.0.0.2 --local-address 127.0.0.1 --port " + std::to_string(simulator.port()) +
                    " --mode T --seconds 1.5 --time-scale 0 --key 02020202=" + kKey);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    std::string line;
    int encrypted = 0, readMode5 = 0, plain = 0;
    while (std::getline(lines, line)) {
        const auto j = nlohmann::ordered_json::parse(line);
        if (j["meter"]["ALA_Address"] == 0x02020202) {
            (j["meter"]["Cripted"] == true ? encrypted : readMode5) += 1;
        } else {
            ++plain;
        }
    }
    EXPECT_GE(encrypted, 1); // heard before its key was installed
    EXPECT_GE(readMode5, 1);
    EXPECT_GE(plain, 1);
    EXPECT_EQ(simulator.radioKeys().size(), 1u);
    EXPECT_FALSE(simulator.radioReceiving()); // configuration mode was left

    EXPECT_EQ(runCli("listen --ip 127.0.0.2 --mode X").exitCode, 1);
    EXPECT_EQ(runCli("listen --ip 127.0.0.2 --mode T --key 1234=00").exitCode, 1);
}

// Keys on the command line are seen by every local user; a key file of the
// owner's, or standard input, keeps them out of the process list. A key
// that is refused is never repeated.
TEST(WirelessCli, KeysComeFromAnOwnerOnlyFileOrStandardInputAndAreNeverEchoed) {
    test::TempDir dir;
    dir.write("keys.txt", "# meters of the site\n\n02020202=" + kKey + "\n");
    ::chmod((dir / "keys.txt").c_str(), 0600);
    dir.write("shared-keys.txt", "02020202=" + kKey + "\n");
    ::chmod((dir / "shared-keys.txt").c_str(), 0644);
    dir.write("bad-keys.txt", "02020202=" + kKey + "\n0303030=" + kKey + "\n");
    ::chmod((dir / "bad-keys.txt").c_str(), 0600);
    const std::string datagram = " " + kMode5 + "0046";
    struct Case {
        std::string args;
        int exitCode;
        bool decrypted;
        std::string message;
    };
    const Case cases[] = {
        {"--keys " + (dir / "keys.txt").string(), 0, true, ""},
        {"--keys - < " + (dir / "keys.txt").string(), 0, true, ""},
        {"--key 02020202=" + kKey, 0, true, ""},
        {"--keys " + (dir / "shared-keys.txt").string(), 1, false, "chmod 600"},
        {"--keys " + (dir / "bad-keys.txt").string(), 1, false, "bad-keys.txt, line 2 is not ADDRESS=KEY"},
        {"--key 02020202=" + kKey.substr(0, 30) + "ZZ", 1, false, "--key (1) is not ADDRESS=KEY"},
        {"--key " + kKey.substr(0, 31), 1, false, "--key (1): the key must be 32 hexadecimal digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The options come after the datagram when standard input is redirected.
        const bool redirected = c.args.find('<') != std::string::npos;
        const auto r = runCli("decode --wireless" + (redirected ? datagram + " " + c.args : " " + c.args + datagram));
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        if (c.exitCode == 0) EXPECT_EQ(nlohmann::ordered_json::parse(r.out)["meter"]["Cripted"], !c.decrypted);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(kKey.substr(0, 16)), std::string::npos) << "a key in a message: " << r.err;
    }
    const auto r = runCli("listen --ip 127.0.0.2 --mode T --keys " + (dir / "shared-keys.txt").string());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("chmod 600"), std::string::npos) << r.err;
}

// Mode 7 with no encrypted block: the data is taken only when it reads 2F 2F.
TEST(WirelessCli, AMode7TelegramWithoutEncryptedBlocksIsDroppedUnlessItReads2F2F) {
    const auto r = runCli("decode --wireless --key 000102030405060708090A0B0C0D0E0F "
                          "3344A5117856341201078C2055900F002C25010000009D2983AAD64B3AC37A550000071064687E5792A90B33DB16"
                          "087B50DDD2880044");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto j = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(j["accepted"], true);
    EXPECT_EQ(j["dropped"], true);
}

// Many datagrams in one call go through one meter list, one JSON line each;
// standard input takes the same, skips blank and "#" lines, and reports a bad
// line by its number without stopping.
TEST(WirelessCli, ManyDatagramsOneLineEachFromArgumentsOrStandardInput) {
    const std::string plain = kPlain + "0046", mode5 = kMode5 + "0046";
    test::TempDir dir;
    dir.write("keys.txt", "02020202=" + kKey + "\n");
    ::chmod((dir / "keys.txt").c_str(), 0600);
    dir.write("in.txt", "# a capture\n" + mode5 + "\n\n" + plain + "\nnot hex\n" + mode5 + "\n");
    struct Case {
        std::string args;
        int exitCode;
        std::size_t lines;
        std::string err;
    };
    const Case cases[] = {
        {"decode --wireless --keys " + (dir / "keys.txt").string() + " " + mode5 + " " + plain + " " + mode5, 0, 3, ""},
        {"decode --wireless --stdin --keys " + (dir / "keys.txt").string() + " < " + (dir / "in.txt").string(), 2, 3,
         "line 5: datagram: not hexadecimal bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = runCli(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        std::istringstream in(r.out);
        std::vector<nlohmann::ordered_json> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::ordered_json::parse(line));
        ASSERT_EQ(lines.size(), c.lines);
        std::vector<std::string> members;
        for (auto& [k, v] : lines[0].items()) members.push_back(k);
        EXPECT_EQ(members, (std::vector<std::string>{"index", "accepted", "dropped", "meter", "records"}));
        // The keyed meter reads at once; heard again, it is the same meter.
        EXPECT_EQ(lines[0]["index"], 0);
        EXPECT_EQ(lines[0]["meter"]["Cripted"], false);
        EXPECT_EQ(lines[1]["index"], 1);
        EXPECT_EQ(lines[2]["index"], 0);
        EXPECT_EQ(lines[2]["records"], lines[0]["records"]);
    }
    // A bare key names no meter when there are several datagrams.
    EXPECT_EQ(runCli("decode --wireless --key " + kKey + " " + mode5 + " " + plain).exitCode, 1);
}

// A capture of listen --raw replays through decode --wireless --stdin into
// the same lines, but for the module and datagram that --raw adds.
TEST(WirelessCli, AListenCaptureReplaysThroughDecode) {
    sim::ConverterSim simulator({}, {}, twoMeters(sim::RadioModule::RadioCrafts));
    std::string error;
    ASSERT_TRUE(simulator.start("127.0.0.2", 0, error)) << error;
    test::TempDir dir;
    const auto capture = runCli("listen --raw --ip 127.0.0.2 --local-address 127.0.0.1 --port " +
                                std::to_string(simulator.port()) + " --mode C --seconds 1");
    ASSERT_EQ(capture.exitCode, 0) << capture.err;
    dir.write("capture.jsonl", capture.out);
    const auto replay = runCli("decode --wireless --stdin < " + (dir / "capture.jsonl").string());
    ASSERT_EQ(replay.exitCode, 0) << replay.err;
    std::istringstream heard(capture.out), replayed(replay.out);
    std::string a, b;
    int lines = 0;
    while (std::getline(heard, a)) {
        ASSERT_TRUE(std::getline(replayed, b));
        auto j = nlohmann::ordered_json::parse(a);
        EXPECT_EQ(j["module"], "radiocrafts");
        j.erase("module");
        j.erase("datagram");
        EXPECT_EQ(j, nlohmann::ordered_json::parse(b));
        ++lines;
    }
    EXPECT_GE(lines, 2);
    EXPECT_FALSE(std::getline(replayed, b));
}
