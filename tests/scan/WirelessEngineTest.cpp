// The wireless reception end to end against the simulator's radio modules
// on loopback: set-up and key installation byte for byte, telegrams heard,
// decrypted once their key is installed.
#include "scan/HexText.h"
#include "scan/UMBusScanDecode.h"
#include "platform/Udp.h"
#include "sim/ConverterSim.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

using namespace tessarel;
using scan::Bytes;

namespace {

// A mode 5 telegram of the fixtures and its key.
const char* kMode5 = "4144361C0202020200028C209A7A9A003025661F7203C2B7AC6DD9BE856EC0FC5CE7805C49C082792206DFC941F26F20"
                     "32988C969727966AB23C7B096A500915F011";
const char* kMode5Key = "7CB55815EA26080028DDEFF13F1CE81B";
// A plain telegram of the fixtures.
const char* kPlain = "1E44496A677308500B167AD80010252F2F0F0000000080BF1B0000A6420000";

scan::TAesKey keyOf(const char* hex) {
    scan::TAesKey k{};
    auto b = *scan::parseHexBytes(hex);
    std::copy_n(b.begin(), 16, k.begin());
    return k;
}

class WirelessEngine : public ::testing::Test {
protected:
    void startSim(sim::RadioModule module, std::vector<Bytes> telegrams, int repeat = 1, double rate = 200,
                  bool lateTelegram = false) {
        sim::RadioOptions radio;
        radio.lateTelegram = lateTelegram;
        radio.module = module;
        radio.telegrams = std::move(telegrams);
        radio.repeat = repeat;
        radio.ratePerSecond = rate;
        simulator = std::make_unique<sim::ConverterSim>(sim::Scenario{}, sim::Faults{}, std::move(radio));
        std::string error;
        // The converter on 127.0.0.2, the tool on 127.0.0.1: both on the same port.
        ASSERT_TRUE(simulator->start("127.0.0.2", 0, error)) << error;
        port = simulator->port();
    }

    // The protocol's own time-outs by default: the simulator answers at once,
    // and a shortened wait could miss an answer on a busy machine.
    void makeEngine(double timeScale = 1.0) {
        engine = std::make_unique<scan::TMBusScanDecode>(results);
        engine->Set_Local_Address("127.0.0.1");
        engine->Set_Time_Scale(timeScale);
        engine->Event_Run().set();
    }

    bool start(std::int32_t mode = scan::Mode_T, std::int32_t channel = 0, bool remote = false) {
        return engine->Start_Scan_Wireless(scan::shEthernet, "127.0.0.2", port, mode, channel, remote,
                                           [this](int index, const scan::TSlave_wMBus& m) {
                                               std::lock_guard lock(mutex);
                                               heard.emplace_back(index, m.Cripted);
                                           });
    }

    template <class Pred> bool waitFor(Pred p, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!p()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    std::size_t heardCount() {
        std::lock_guard lock(mutex);
        return heard.size();
    }

    void stopAndWait() {
        engine->Stop_Scan();
        ASSERT_TRUE(waitFor([&] { return !engine->InScan(); }));
    }

    std::vector<std::string> textRequests() {
        std::vector<std::string> out;
        for (const auto& r : simulator->requests()) out.emplace_back(r.begin(), r.end());
        return out;
    }

    std::unique_ptr<sim::ConverterSim> simulator;
    std::uint16_t port = 0;
    scan::TScanResults results;
    std::mutex mutex;
    std::vector<std::pair<int, bool>> heard;
    // Declared last: its thread ends first.
    std::unique_ptr<scan::TMBusScanDecode> engine;
};

} // namespace

TEST_F(WirelessEngine, TelitSetUpByteForByteInEveryMode) {
    const std::vector<std::string> common = {"Tavlen_Enable_Configuration_Mode", "Tavlen_Type_Radio_Module", "+++",
                                             "ATR\r"};
    struct Case {
        std::int32_t mode;
        std::int32_t channel;
        std::vector<std::string> after; // after "ATR\r"
    } cases[] = {
        {scan::Mode_T, 0, {"ATS400=5\r", "ATS401=0\r", "ATS402=191\r", "ATS420=0\r", "ATS421=0\r", "ATS422=3\r",
                           "ATS430=5\r", "ATS431=5\r", "ATS440=0\r", "ATS441=0\r", "ATS442=0\r", "ATS452=0\r",
                           "ATS453=0\r", "ATS454=0\r", "ATO\r"}},
        {scan::Mode_N1, 3, {"ATS400=15\r", "ATS401=0\r", "ATS402=191\r", "ATS420=3\r", "ATS422=3\r", "ATS430=5\r",
                            "ATS431=5\r", "ATS440=0\r", "ATS441=0\r", "ATS452=0\r", "ATS453=0\r", "ATO\r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        startSim(sim::RadioModule::Telit, {});
        makeEngine();
        ASSERT_TRUE(start(c.mode, c.channel));
        ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
        auto expected = common;
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(textRequests(), expected);
        EXPECT_EQ(expected.size() - 3, c.mode == scan::Mode_N1 ? 13u : 16u); // AT commands after "+++"
        stopAndWait();
        EXPECT_EQ(textRequests().back(), "Tavlen_Disable_Configuration_Mode");
        EXPECT_EQ(engine->Result(), 1);
        engine.reset();
    }
}

TEST_F(WirelessEngine, TelitMetersAreHeardAndAKeyInstalledDecryptsLaterTelegrams) {
    // A telegram still on its way as the installation begins does not end the run.
    startSim(sim::RadioModule::Telit, {*scan::parseHexBytes(kMode5), *scan::parseHexBytes(kPlain)}, 400, 100, true);
    makeEngine();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(results.mutex);
        return results.Wireless.size() == 2;
    }));
    int encrypted = -1;
    {
        std::lock_guard lock(results.mutex);
        for (std::size_t i = 0; i < results.Wireless.size(); ++i)
            if (results.Wireless[i].Cripted) encrypted = static_cast<int>(i);
        ASSERT_GE(encrypted, 0);
        EXPECT_EQ(results.Wireless[static_cast<std::size_t>(encrypted)].RSSI, -72);
    }
    ASSERT_TRUE(engine->Insert_Wireless_Key(encrypted, keyOf(kMode5Key)));
    ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(results.mutex);
        return !results.Wireless[static_cast<std::size_t>(encrypted)].Cripted;
    }));
    // The module got the meter's identity and key.
    const auto keys = simulator->radioKeys();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].meter, (std::array<std::uint8_t, 8>{0x36, 0x1C, 0x02, 0x02, 0x02, 0x02, 0x00, 0x02}));
    EXPECT_EQ(keys[0].key, keyOf(kMode5Key));
    // The installation's commands, after the set-up's "ATO\r".
    auto all = textRequests();
    auto at = std::find(all.begin() + 5, all.end(), "+++");
    ASSERT_NE(at, all.end());
    std::vector<std::string> install(at, at + 27);
    EXPECT_EQ(install[1], "ATS461=54\r");
    EXPECT_EQ(install[2], "ATS462=28\r");
    EXPECT_EQ(install[3], "ATS463=2\r");
    EXPECT_EQ(install[8], "ATS468=2\r");
    EXPECT_EQ(install[9], "ATS470=124\r"); // 0x7C
    EXPECT_EQ(install[24], "ATS485=27\r");  // 0x1B
    EXPECT_EQ(install[25], "ATS460=5\r");
    EXPECT_EQ(install[26], "ATO\r");
    stopAndWait();
    EXPECT_GT(heardCount(), 2u);
}

TEST_F(WirelessEngine, RadioCraftsSetUpAndKeyInstallationReuseThePosition) {
    startSim(sim::RadioModule::RadioCrafts, {*scan::parseHexBytes(kMode5)}, 1000, 100, true);
    makeEngine();
    ASSERT_TRUE(start(scan::Mode_C));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(results.mutex);
        return results.Wireless.size() == 1;
    }));
    EXPECT_EQ(simulator->radioClearedPositions(), 63);
    EXPECT_EQ(simulator->radioMode(), scan::Mode_C);
    {
        std::lock_guard lock(results.mutex);
        EXPECT_EQ(results.Wireless[0].RSSI, -39);
    }
    simulator->clearRequests();
    ASSERT_TRUE(engine->Insert_Wireless_Key(0, keyOf(kMode5Key)));
    ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    std::vector<Bytes> expected = {{0x00}, {'B'}, {0x01}, {0x02, 0x02, 0x02, 0x02, 0x36, 0x1C, 0x00, 0x02}, {'K'}, {0x01}};
    Bytes key(16);
    const auto k = keyOf(kMode5Key);
    std::copy(k.begin(), k.end(), key.begin());
    expected.push_back(key);
    expected.insert(expected.end(), {{'A'}, {0x01}, {0x00, 0x40}, {'X'}});
    // "X" has no answer to wait for: the engine may be receiving before it arrives.
    ASSERT_TRUE(waitFor([&] { return simulator->requests().size() >= expected.size(); }));
    auto requests = simulator->requests();
    requests.resize(std::min(requests.size(), expected.size()));
    EXPECT_EQ(requests, expected);

    // Once more for the same meter: the same table position.
    ASSERT_TRUE(engine->Insert_Wireless_Key(0, keyOf(kMode5Key)));
    ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    const auto keys = simulator->radioKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].position, 1);
    EXPECT_EQ(keys[1].position, 1);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(results.mutex);
        return !results.Wireless[0].Cripted;
    }));
    stopAndWait();
}

TEST_F(WirelessEngine, KeysAreRefusedOutsideTheReceivingStepWithoutUsingAPosition) {
    startSim(sim::RadioModule::RadioCrafts, {});
    makeEngine();
    {
        std::lock_guard lock(results.mutex);
        results.Wireless.emplace_back();
    }
    EXPECT_FALSE(engine->Insert_Wireless_Key(0, {})); // no run
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    EXPECT_FALSE(engine->Insert_Wireless_Key(5, {})); // no such meter
    {
        std::lock_guard lock(results.mutex);
        EXPECT_EQ(results.Wireless[0].RadioCrafts_Ind_Tab_Decript, -1);
        EXPECT_FALSE(results.Wireless[0].Enable_Key);
    }
    stopAndWait();
}

TEST_F(WirelessEngine, AConverterThatDoesNotAnswerEndsWithResult2) {
    startSim(sim::RadioModule::None, {}); // answers no configuration command
    makeEngine(0.0); // every wait is a time-out: shortened
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return !engine->InScan(); }));
    EXPECT_EQ(engine->Result(), 2);
    const auto all = textRequests();
    ASSERT_EQ(all.size(), 4u); // the enable command, then three attempts to leave
    EXPECT_EQ(all[3], "Tavlen_Disable_Configuration_Mode");
}

TEST_F(WirelessEngine, RemoteOptionAddsTenSecondsToEveryWait) {
    startSim(sim::RadioModule::None, {});
    makeEngine(1.0);
    ASSERT_TRUE(start(scan::Mode_T, 0, true));
    ASSERT_TRUE(waitFor([&] { return engine->Step() == 1; }));
    EXPECT_EQ(engine->Current_TimeOut(), 11000);
    engine->Abort_Scan();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine->Set_InScan(false);
}

// Two keyed meters heard close together: the call for the second, refused
// while the first is being installed, must not change the key that goes to
// the module with the first meter's identity. Each reception of one converter
// sets its module up anew, and a stop needs one disable request when the
// converter answers it.
TEST_F(WirelessEngine, EachMeterGetsItsOwnKeyAndAConverterReceivesAgainAfterAStop) {
    const char* otherKey = "000102030405060708090A0B0C0D0E0F";
    struct Case {
        sim::RadioModule module;
        std::int32_t mode;
    } cases[] = {{sim::RadioModule::Telit, scan::Mode_T}, {sim::RadioModule::RadioCrafts, scan::Mode_C}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        heard.clear();
        results.Wireless.clear();
        startSim(c.module, {*scan::parseHexBytes(kMode5), *scan::parseHexBytes(kPlain)}, 1000, 100);
        makeEngine();
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            simulator->clearRequests();
            ASSERT_TRUE(start(c.mode));
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard lock(results.mutex);
                return engine->Receiving() && results.Wireless.size() == 2;
            }));
            stopAndWait();
            EXPECT_EQ(engine->Result(), 1);
            const auto all = textRequests();
            EXPECT_EQ(std::count(all.begin(), all.end(), "Tavlen_Disable_Configuration_Mode"), 1);
        }
        ASSERT_TRUE(start(c.mode));
        ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
        int mode5 = -1, plain = -1;
        {
            std::lock_guard lock(results.mutex);
            for (std::size_t i = 0; i < results.Wireless.size(); ++i)
                (results.Wireless[i].ALA_Address == 0x02020202 ? mode5 : plain) = static_cast<int>(i);
        }
        // Back to back, as `listen` retries a pending meter: the second call is
        // usually refused while the first installation runs, and then again
        // once it is back to receiving.
        ASSERT_TRUE(engine->Insert_Wireless_Key(mode5, keyOf(kMode5Key)));
        if (!engine->Insert_Wireless_Key(plain, keyOf(otherKey))) {
            ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
            ASSERT_TRUE(engine->Insert_Wireless_Key(plain, keyOf(otherKey)));
        }
        ASSERT_TRUE(waitFor([&] { return engine->Receiving() && simulator->radioKeys().size() == 2; }));
        const auto keys = simulator->radioKeys();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].key, keyOf(kMode5Key));
        EXPECT_EQ(keys[1].key, keyOf(otherKey));
        const auto idOf = [&](const sim::InstalledKey& k) {
            // The identification number's bytes, wherever the module keeps them.
            return c.module == sim::RadioModule::Telit ? std::vector<std::uint8_t>(k.meter.begin() + 2, k.meter.begin() + 6)
                                                        : std::vector<std::uint8_t>(k.meter.begin(), k.meter.begin() + 4);
        };
        EXPECT_EQ(idOf(keys[0]), (std::vector<std::uint8_t>{0x02, 0x02, 0x02, 0x02}));
        EXPECT_EQ(idOf(keys[1]), (std::vector<std::uint8_t>{0x67, 0x73, 0x08, 0x50}));
        stopAndWait();
        engine.reset();
    }
}

// Datagrams of a third host, frames and telegrams alike, are never taken.
TEST_F(WirelessEngine, DatagramsFromAnyOtherHostAreIgnored) {
    startSim(sim::RadioModule::Telit, {}); // the converter sends no telegram of its own
    makeEngine();
    ASSERT_TRUE(start());
    ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    platform::UdpSocket forger([](std::span<const std::uint8_t>) {});
    ASSERT_TRUE(forger.open(0, nullptr, "127.0.0.3"));
    Bytes telegram = *scan::parseHexBytes(kPlain);
    telegram.insert(telegram.end(), {0x00, 0x46});
    for (int i = 0; i < 50; ++i) {
        telegram[4] = static_cast<std::uint8_t>(i); // 50 meters that do not exist
        ASSERT_TRUE(forger.send("127.0.0.1", port, telegram));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard lock(results.mutex);
        EXPECT_EQ(results.Wireless.size(), 0u);
    }
    stopAndWait();
}

// The RadioCrafts set-up byte for byte, from the first 0x00 to "X": the
// configuration read, the mode block (mode C: 0x0A) and key table positions
// 1 to 63 cleared.
TEST_F(WirelessEngine, RadioCraftsSetUpByteForByte) {
    startSim(sim::RadioModule::RadioCrafts, {});
    makeEngine();
    ASSERT_TRUE(start(scan::Mode_C));
    ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    auto text = [](std::string_view t) { return Bytes(t.begin(), t.end()); };
    std::vector<Bytes> expected = {text("Tavlen_Enable_Configuration_Mode"), text("Tavlen_Type_Radio_Module"),
                                   {0x00}, {'0'}, {'M'},
                                   {0x03, 0x0A, 0x04, 0x00, 0x05, 0x01, 0x12, 0x01, 0x16, 0x17, 0x3A, 0x01, 0x3D, 0x02,
                                    0x37, 0x01},
                                   {0xFF}};
    for (std::uint8_t p = 1; p <= 63; ++p) {
        expected.push_back({'B'});
        expected.push_back({p});
        expected.push_back(Bytes(8, 0x00));
    }
    expected.push_back({'X'});
    // "X" has no answer to wait for: the engine may be receiving before it arrives.
    ASSERT_TRUE(waitFor([&] { return simulator->requests().size() >= expected.size(); }));
    EXPECT_EQ(simulator->requests(), expected);
    stopAndWait();
}

// A module that refuses a set-up command ends the run with result 2; the
// RadioCrafts key table hands out positions 1 to 64 and refuses the 65th.
TEST_F(WirelessEngine, SetUpRefusalsAndTheEndOfTheKeyTable) {
    startSim(sim::RadioModule::Telit, {});
    makeEngine();
    ASSERT_TRUE(start(2)); // no such mode: the module answers "ERROR" to ATS400=2
    ASSERT_TRUE(waitFor([&] { return !engine->InScan(); }));
    EXPECT_EQ(engine->Result(), 2);
    engine.reset();

    startSim(sim::RadioModule::RadioCrafts, {});
    makeEngine();
    ASSERT_TRUE(start(scan::Mode_C));
    ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    {
        std::lock_guard lock(results.mutex);
        for (int i = 0; i < 65; ++i) results.Wireless.emplace_back().ALA_Address = 1000 + i;
    }
    for (int i = 0; i < 64; ++i) {
        ASSERT_TRUE(engine->Insert_Wireless_Key(i, keyOf(kMode5Key))) << i;
        ASSERT_TRUE(waitFor([&] { return engine->Receiving(); }));
    }
    EXPECT_FALSE(engine->Insert_Wireless_Key(64, keyOf(kMode5Key)));
    {
        std::lock_guard lock(results.mutex);
        EXPECT_EQ(results.Wireless[63].RadioCrafts_Ind_Tab_Decript, 64);
        EXPECT_EQ(results.Wireless[64].RadioCrafts_Ind_Tab_Decript, -1);
        EXPECT_FALSE(results.Wireless[64].Enable_Key);
    }
    EXPECT_EQ(simulator->radioKeys().back().position, 64);
    stopAndWait();
}
