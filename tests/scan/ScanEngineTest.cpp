// The wired scan engine end to end against the converter simulator on
// loopback, with the protocol's pauses scaled away.
#include "scan/UMBusScanDecode.h"
#include "sim/ConverterSim.h"
#include "support/SimSlave.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace tessarel;
using scan::Bytes;

namespace {

sim::SimSlave slave(int primary, const std::string& id, bool moreFollows = false) {
    return tessarel::test::Sim_Slave(primary, id, moreFollows);
}

using Event = std::array<int, 4>;

struct ScanArgs {
    scan::TScanType type = scan::saPrimaryAddress;
    std::int32_t parity = 1;
    bool appReset = false;
    std::int32_t resetByte = -1;
    bool sndNke = false;
    std::int32_t cutAfter = 1;
    bool fixC = false;
    std::uint8_t fixCValue = 0;
    bool remote = false;
    // Stop the search once this primary address has been tried, or the slave
    // of this secondary number (as its event gives it) found (-1: never).
    int stopAfterAddress = -1;
    bool throwingCallback = false;
};

class ScanEngine : public ::testing::Test {
protected:
    void startSim(sim::Scenario scenario, sim::Faults faults = {}) {
        simulator = std::make_unique<sim::ConverterSim>(std::move(scenario), faults);
        std::string error;
        ASSERT_TRUE(simulator->start("127.0.0.1", 0, error)) << error;
        port = simulator->port();
    }

    void makeEngine(double timeScale = 0.0) {
        engine = std::make_unique<scan::TMBusScanDecode>(results);
        engine->Set_Converter_Port(port);
        engine->Set_Time_Scale(timeScale);
        engine->Event_Run().set();
    }

    bool start(const ScanArgs& a) {
        args = a;
        return engine->Start_Scan(a.type, scan::shEthernet, "127.0.0.1", 2400, a.parity, a.appReset, a.sndNke,
                                  a.cutAfter, a.fixC, a.fixCValue, a.remote, a.resetByte,
                                  [this](int e, int v, int f, int k) { onEvent(e, v, f, k); });
    }

    // Waits for the run's end, at most `limit`.
    bool waitIdle(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (engine->InScan()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Waits until the run is in one of the steps `first` to `last`, at most `limit`.
    bool waitSteps(int first, int last, std::chrono::milliseconds limit = std::chrono::seconds(15)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (int step = engine->Step(); step < first || step > last; step = engine->Step()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool waitStep(int step) { return waitSteps(step, step); }

    void scan(const ScanArgs& a) {
        ASSERT_TRUE(start(a));
        ASSERT_TRUE(waitIdle());
    }

    void onEvent(int e, int v, int f, int k) {
        {
            std::lock_guard lock(mutex);
            events.push_back({e, v, f, k});
        }
        if (e == 2 && v == args.stopAfterAddress) engine->Stop_Scan();
        if (args.throwingCallback) throw std::runtime_error("window gone");
    }

    std::vector<Event> eventsSeen() {
        std::lock_guard lock(mutex);
        return events;
    }

    // The M-Bus frames the simulator received, without the converter commands.
    std::vector<Bytes> busRequests() {
        std::vector<Bytes> out;
        for (auto& r : simulator->requests())
            if (!r.empty() && (r[0] == 0x10 || r[0] == 0x68)) out.push_back(r);
        return out;
    }
    std::vector<Bytes> requestsTo(std::uint8_t address) {
        std::vector<Bytes> out;
        for (auto& r : busRequests())
            if ((r[0] == 0x10 && r[2] == address) || (r[0] == 0x68 && r[5] == address)) out.push_back(r);
        return out;
    }

    std::unique_ptr<sim::ConverterSim> simulator;
    std::uint16_t port = 0;
    scan::TScanResults results;
    ScanArgs args;
    std::mutex mutex;
    std::vector<Event> events;
    // Declared last: its thread ends first.
    std::unique_ptr<scan::TMBusScanDecode> engine;
};

Bytes text(std::string_view t) { return Bytes(t.begin(), t.end()); }

} // namespace

TEST_F(ScanEngine, PrimarySearchWithoutOptionsSendsOneBroadcastThenOnlyReqUd2) {
    startSim({{slave(0, "11111111"), slave(7, "22222222"), slave(250, "33333333")}});
    makeEngine();
    scan({});
    EXPECT_EQ(engine->Result(), 1);

    const auto all = simulator->requests();
    ASSERT_EQ(all.size(), 2u + 1u + 251u + 1u);
    EXPECT_EQ(all[0], text("Tavlen_Enable_Analyzer_Mode"));
    EXPECT_EQ(all[1], scan::Set_Line_Command(2400, 1));
    EXPECT_EQ(all[2], scan::Snd_Nke_Frame(0xFF));
    for (int a = 0; a <= 250; ++a)
        EXPECT_EQ(all[3 + static_cast<std::size_t>(a)], scan::Req_Ud2_Frame(0x7B, static_cast<std::uint8_t>(a)));
    EXPECT_EQ(all.back(), text("Tavlen_Disable_Analyzer_Mode"));
    EXPECT_FALSE(simulator->analyzerMode());

    const auto ev = eventsSeen();
    ASSERT_EQ(ev.size(), 1u + 251u + 1u);
    EXPECT_EQ(ev.front(), (Event{1, 0, 0, 1}));
    for (int a = 0; a <= 250; ++a) {
        const int found = a == 0 || a == 7 || a == 250;
        EXPECT_EQ(ev[1 + static_cast<std::size_t>(a)], (Event{2, a, found, 1})) << "address " << a;
    }
    EXPECT_EQ(ev.back(), (Event{3, 0, 0, 1}));

    std::lock_guard lock(results.mutex);
    ASSERT_EQ(results.Wired.size(), 3u);
    EXPECT_EQ(results.Wired[1].Primary_Addresss, 7);
    EXPECT_EQ(results.Wired[1].Secondary_Addresss, "22222222");
    EXPECT_EQ(results.Wired[1].List_Var.size(), 2u);
}

TEST_F(ScanEngine, OptionsDecideTheRequestsOfEachAddress) {
    struct Case {
        const char* name;
        ScanArgs args;
        std::vector<Bytes> expected; // to address 0
    } cases[] = {
        {"reset without byte", {.appReset = true}, {scan::App_Reset_Frame(0x73, 0, -1), scan::Req_Ud2_Frame(0x7B, 0)}},
        {"reset with byte, SND_NKE",
         {.appReset = true, .resetByte = 0x10, .sndNke = true},
         {scan::App_Reset_Frame(0x73, 0, 0x10), scan::Snd_Nke_Frame(0), scan::Req_Ud2_Frame(0x7B, 0)}},
        {"SND_NKE, fixed C 0", {.sndNke = true, .fixC = true, .fixCValue = 0},
         {scan::Snd_Nke_Frame(0), scan::Req_Ud2_Frame(0x5B, 0)}},
        {"reset, fixed C 0", {.appReset = true, .fixC = true, .fixCValue = 0},
         {scan::App_Reset_Frame(0x53, 0, -1), scan::Req_Ud2_Frame(0x5B, 0)}},
        {"fixed C 1", {.fixC = true, .fixCValue = 1}, {scan::Req_Ud2_Frame(0x7B, 0)}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSim({{slave(0, "11111111")}});
        makeEngine();
        c.args.stopAfterAddress = 0;
        scan(c.args);
        EXPECT_EQ(requestsTo(0), c.expected);
        // A stopped primary search still closes with the end event.
        ASSERT_FALSE(eventsSeen().empty());
        EXPECT_EQ(eventsSeen().back(), (Event{3, 0, 0, 1}));
        engine.reset();
        events.clear();
        std::lock_guard lock(results.mutex);
        results.Wired.clear();
    }
}

TEST_F(ScanEngine, CutAfterLimitsTheFramesOfASlaveThatAlwaysHasMore) {
    struct Case {
        int cutAfter;
        std::vector<std::uint8_t> cFields;
    } cases[] = {{0, {0x7B}}, {1, {0x7B}}, {3, {0x7B, 0x5B, 0x7B}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutAfter);
        startSim({{slave(4, "44444444", true)}});
        makeEngine();
        scan({.cutAfter = c.cutAfter, .stopAfterAddress = 4});
        std::vector<std::uint8_t> cFields;
        for (const auto& r : requestsTo(4)) cFields.push_back(r[1]);
        EXPECT_EQ(cFields, c.cFields);
        const auto ev = eventsSeen();
        EXPECT_NE(std::find(ev.begin(), ev.end(), Event{2, 4, 1, 1}), ev.end());
        {
            std::lock_guard lock(results.mutex);
            ASSERT_EQ(results.Wired.size(), 1u); // one slave, continued by every further frame
            EXPECT_EQ(results.Wired[0].List_Var.size(), 2u * c.cFields.size()); // two records a frame
            results.Wired.clear();
        }
        engine.reset();
        events.clear();
    }
}

// An answer that the engine looks at only after its time-out has lapsed (the
// engine thread held up on a busy machine) counts as it arrived: in time. The
// address is reported once, a slave with more frames is read on, and a slave
// found by the secondary search is kept.
TEST_F(ScanEngine, AnAnswerLookedAtAfterTheTimeOutCountsAsItArrived) {
    using Steps = scan::TMBusScanDecode;
    struct Case {
        const char* what;
        sim::Scenario scenario;
        ScanArgs args;
        int sending; // the step that sends the request whose answer is held
        std::vector<Event> events;
        std::uint8_t address;
        long reads; // REQ_UD2 to `address`
    } cases[] = {
        {"an empty address", {}, {.cutAfter = 3, .stopAfterAddress = 0}, Steps::Primary_Read,
         {{1, 0, 0, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}}, 0, 1},
        {"a slave with more frames", {{slave(0, "11111111", true)}}, {.cutAfter = 3, .stopAfterAddress = 0},
         Steps::Primary_Read, {{1, 0, 0, 1}, {2, 0, 1, 1}, {3, 0, 0, 1}}, 0, 3},
        {"a slave of the secondary search", {{slave(5, "12345678")}},
         {.type = scan::saSecondaryAddress, .stopAfterAddress = 0x12345678}, Steps::Secondary_Read,
         {{1, 0, 0, 2}, {2, 0x12345678, 1, 2}}, 0xFD, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startSim(c.scenario);
        makeEngine(0.5); // the protocol's pauses, halved: the sending step is seen
        ASSERT_TRUE(start(c.args));
        ASSERT_TRUE(waitStep(c.sending));
        // The engine sends, takes the answer in and is held before it looks at it.
        engine->Event_Run().reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // past the 901 ms time-out
        ASSERT_EQ(engine->Step(), c.sending + 1);
        engine->Event_Run().set();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(eventsSeen(), c.events);
        const auto requests = requestsTo(c.address);
        EXPECT_EQ(std::count_if(requests.begin(), requests.end(), [](const Bytes& r) { return r[0] == 0x10; }), c.reads);
        engine.reset();
        events.clear();
        std::lock_guard lock(results.mutex);
        results.Wired.clear();
    }
}

TEST_F(ScanEngine, ConverterNotConfirmingAnalyzerModeEndsWithResult2) {
    sim::Faults faults;
    faults.wrongAnalyzerReply = true; // "\n\rAnalyzer_Mode Enabled!" without 0x0A 0x0D
    startSim({{slave(0, "11111111")}}, faults);
    makeEngine();
    scan({});
    EXPECT_EQ(engine->Result(), 2);
    EXPECT_TRUE(eventsSeen().empty());
    const auto all = simulator->requests();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1], text("Tavlen_Disable_Analyzer_Mode"));
}

TEST_F(ScanEngine, AWrongReplyToTheSetLineCommandEndsWithResult2) {
    sim::Faults faults;
    faults.wrongLineReply = true;
    startSim({{slave(0, "11111111")}}, faults);
    makeEngine();
    scan({});
    EXPECT_EQ(engine->Result(), 2);
    EXPECT_TRUE(eventsSeen().empty()); // no search began
    const auto all = simulator->requests();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), text("Tavlen_Disable_Analyzer_Mode"));
}

TEST_F(ScanEngine, SilentConverterGetsThreeAttemptsToLeaveAnalyzerMode) {
    startSim({});
    simulator->stop(); // nobody listens at the port
    makeEngine();
    scan({});
    EXPECT_EQ(engine->Result(), 2);
    EXPECT_TRUE(eventsSeen().empty());
}

TEST_F(ScanEngine, AbortDuringAWaitClosesAtTheNextStepAndIgnoresTheLateAnswer) {
    sim::Faults faults;
    faults.delayMs = 100; // every answer arrives late, still within the time-outs
    startSim({{slave(0, "11111111")}}, faults);
    makeEngine(0.2);
    ASSERT_TRUE(start({}));
    ASSERT_TRUE(waitStep(scan::TMBusScanDecode::Primary_Read_Reply)); // the answer to REQ_UD2 at address 0
    engine->Abort_Scan();
    ASSERT_TRUE(waitIdle(std::chrono::seconds(10)));
    EXPECT_EQ(engine->Result(), 1);
    const auto ev = eventsSeen();
    ASSERT_EQ(ev.size(), 1u); // the search started; no address reported, no end event
    EXPECT_EQ(ev[0], (Event{1, 0, 0, 1}));
    std::lock_guard lock(results.mutex);
    EXPECT_TRUE(results.Wired.empty());
    const auto all = simulator->requests();
    EXPECT_EQ(all.back(), text("Tavlen_Disable_Analyzer_Mode"));
}

TEST_F(ScanEngine, SecondarySearchRefinesCollisionsDigitByDigit) {
    // The two numbers share their first two digits and differ in the third.
    startSim({{slave(1, "12345678"), slave(2, "12445678"), slave(3, "87000000")}});
    makeEngine();
    scan({.type = scan::saSecondaryAddress});
    EXPECT_EQ(engine->Result(), 1);

    // The select after a pattern, or the REQ_UD2 that reads the selected slave.
    auto selectOf = [](scan::TSecondaryPattern p) { return scan::Select_Frame(0x73, p); };
    auto after = [&](const Bytes& request) -> Bytes {
        auto all = busRequests();
        auto it = std::find(all.begin(), all.end(), request);
        return it == all.end() || it + 1 == all.end() ? Bytes{} : *(it + 1);
    };
    const int w = -1;
    EXPECT_EQ(after(selectOf({1, w, w, w, w, w, w, w})), selectOf({1, 0, w, w, w, w, w, w})); // collision
    EXPECT_EQ(after(selectOf({1, 2, w, w, w, w, w, w})), selectOf({1, 2, 0, w, w, w, w, w})); // collision
    EXPECT_EQ(after(selectOf({1, 2, 3, w, w, w, w, w})), scan::Req_Ud2_Frame(0x7B, 0xFD));    // one slave
    EXPECT_EQ(after(selectOf({1, 2, 4, w, w, w, w, w})), scan::Req_Ud2_Frame(0x7B, 0xFD));
    EXPECT_EQ(after(selectOf({8, w, w, w, w, w, w, w})), scan::Req_Ud2_Frame(0x7B, 0xFD));
    EXPECT_EQ(after(selectOf({9, w, w, w, w, w, w, w})), Bytes{}); // the last select of the search

    const auto ev = eventsSeen();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0], (Event{1, 0, 0, 2}));
    EXPECT_EQ(ev[1], (Event{2, 0x12345678, 1, 2}));
    EXPECT_EQ(ev[2], (Event{2, 0x12445678, 1, 2}));
    EXPECT_EQ(ev[3], (Event{2, static_cast<int>(0x87000000u), 1, 2}));
    EXPECT_EQ(ev[4], (Event{3, 0, 0, 2}));

    // Preamble: SND_NKE to the broadcast address only (no options).
    const auto bus = busRequests();
    ASSERT_FALSE(bus.empty());
    EXPECT_EQ(bus[0], scan::Snd_Nke_Frame(0xFF));
}

TEST_F(ScanEngine, SecondaryPreambleFollowsTheOptions) {
    startSim({});
    makeEngine();
    scan({.type = scan::saSecondaryAddress, .appReset = true, .resetByte = 7, .sndNke = true});
    const auto bus = busRequests();
    ASSERT_GE(bus.size(), 4u);
    EXPECT_EQ(bus[0], scan::Snd_Nke_Frame(0xFD));
    EXPECT_EQ(bus[1], scan::App_Reset_Frame(0x73, 0xFF, 7));
    EXPECT_EQ(bus[2], scan::Snd_Nke_Frame(0xFF));
    EXPECT_EQ(bus.size(), 3u + 10u); // ten selects at the first level, all silent
}

TEST_F(ScanEngine, FaultyAnswersReadAsNotFoundWithoutHarm) {
    struct Case {
        const char* name;
        sim::Faults faults;
    } cases[] = {
        {"dropped", {.dropShare = 1.0}},
        {"garbled", {.garbleShare = 1.0}},
        {"oversized datagrams", {.oversized = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startSim({{slave(0, "11111111")}}, c.faults);
        makeEngine();
        scan({.stopAfterAddress = 1});
        EXPECT_EQ(engine->Result(), 1);
        const auto ev = eventsSeen();
        ASSERT_GE(ev.size(), 3u);
        EXPECT_EQ(ev[1], (Event{2, 0, 0, 1}));
        std::lock_guard lock(results.mutex);
        EXPECT_TRUE(results.Wired.empty());
        engine.reset();
        events.clear();
    }
}

TEST_F(ScanEngine, ExceptionsOfTheCallbackDoNotEndTheRun) {
    startSim({{slave(3, "11111111")}});
    makeEngine();
    scan({.stopAfterAddress = 3, .throwingCallback = true});
    EXPECT_EQ(eventsSeen().back(), (Event{3, 0, 0, 1}));
    std::lock_guard lock(results.mutex);
    EXPECT_EQ(results.Wired.size(), 1u);
}

TEST_F(ScanEngine, RunsOnlyWhileTheRunEventIsSet) {
    startSim({{slave(0, "11111111")}});
    makeEngine();
    engine->Event_Run().reset();
    ASSERT_TRUE(start({.stopAfterAddress = 0}));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_LE(simulator->requests().size(), 1u); // at most the step before the gate
    engine->Event_Run().set();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(eventsSeen().back(), (Event{3, 0, 0, 1}));
}

TEST_F(ScanEngine, StartIsRefusedWhileRunningAndForTheSerialTransport) {
    startSim({});
    makeEngine(1.0);
    EXPECT_FALSE(engine->Start_Scan(scan::saPrimaryAddress, scan::shSerial, "COM1", 2400, 1, false, false, 1, false,
                                    0, false, -1, nullptr));
    ASSERT_TRUE(start({}));
    EXPECT_FALSE(start({}));
    engine->Abort_Scan();
    ASSERT_TRUE(waitIdle());
}

TEST_F(ScanEngine, RemoteOptionAddsTenSecondsAndClosingTheWindowEndsTheRun) {
    startSim({});
    simulator->stop(); // no answer: the engine waits for the whole time-out
    makeEngine(1.0);
    ASSERT_TRUE(start({.remote = true}));
    ASSERT_TRUE(waitStep(scan::TMBusScanDecode::Analyzer_Reply));
    EXPECT_EQ(engine->Current_TimeOut(), 11000);
    // What the scan window does when it closes during a run.
    engine->Abort_Scan();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    engine->Set_InScan(false);
    engine->Event_Run().reset();
    EXPECT_FALSE(engine->InScan());
    // Destroying the engine ends its thread at once.
    const auto t0 = std::chrono::steady_clock::now();
    engine.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(ConverterSim, AnswersSelectsCollisionsAndSilence) {
    sim::SimSlave a = slave(1, "12345678");
    sim::SimSlave b = slave(2, "12445678");
    sim::AnalyzerCore core({{a, b}}, {});
    auto handle = [&](const Bytes& r) { return core.handle(r).value_or(Bytes{}); };
    EXPECT_EQ(handle(scan::Req_Ud2_Frame(0x7B, 1)), Bytes{}); // not in analyzer mode: ignored
    EXPECT_EQ(handle(text("Tavlen_Enable_Analyzer_Mode")), text("\n\rAnalyzer_Mode Enabled!\n\r"));
    EXPECT_EQ(handle(scan::Set_Line_Command(2400, 1)), text("\n\rDone!"));
    EXPECT_EQ(handle(scan::Req_Ud2_Frame(0x7B, 9)), text("NO_SLAVE\n\r"));
    EXPECT_EQ(handle(scan::Req_Ud2_Frame(0x7B, 1)), a.frames[0]);
    EXPECT_EQ(handle(scan::Snd_Nke_Frame(2)), Bytes{0xE5});
    EXPECT_EQ(handle(scan::Snd_Nke_Frame(0xFF)), text("NO_SLAVE\n\r")); // broadcast: nobody answers
    const int w = -1;
    const Bytes both = handle(scan::Select_Frame(0x73, {1, 2, w, w, w, w, w, w}));
    EXPECT_FALSE(scan::Is_Single_Ack(both));
    EXPECT_FALSE(scan::Is_No_Slave(both));
    EXPECT_EQ(handle(scan::Select_Frame(0x73, {1, 2, 4, w, w, w, w, w})), Bytes{0xE5});
    EXPECT_EQ(handle(scan::Req_Ud2_Frame(0x7B, 0xFD)), b.frames[0]);
    EXPECT_EQ(handle(scan::Select_Frame(0x73, {9, w, w, w, w, w, w, w})), text("NO_SLAVE\n\r"));
    EXPECT_EQ(handle(scan::Req_Ud2_Frame(0x7B, 0xFD)), text("NO_SLAVE\n\r")); // nobody selected now
    EXPECT_EQ(handle(text("Tavlen_Disable_Analyzer_Mode")), text("\n\rAnalyzer_Mode Disabled!\n\r"));
}

TEST(ConverterSim, ScenarioErrorsAreNamed) {
    struct Case {
        const char* json;
        const char* error;
    } cases[] = {
        {"{", "not a JSON document"},
        {"{}", "no \"slaves\" list"},
        {R"({"slaves":[{"primary":300,"frames":["68 03 03 68 08 01 72 7B 16"]}]})",
         "slave 1: \"primary\" must be a number from 0 to 250"},
        {R"({"slaves":[{"id":"1234","frames":["68 03 03 68 08 01 72 7B 16"]}]})",
         "slave 1: \"id\" must be eight decimal digits"},
        {R"({"slaves":[{"frames":[]}]})", "slave 1: \"frames\" must list at least one frame"},
        {R"({"slaves":[{"frames":["68 05 03 68 08 01 72 7B 16"]}]})",
         "slave 1: frame 1 is not a long frame in hexadecimal"},
        {R"({"slaves":[{"manufacturer":"A1C","frames":["68 03 03 68 08 01 72 7B 16"]}]})",
         "slave 1: \"manufacturer\" must be three letters"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(sim::parseScenario(c.json, error)) << c.json;
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    auto demo = sim::loadScenario(std::string(TESSAREL_SCENARIOS_DIR) + "/wired-demo.json", error);
    ASSERT_TRUE(demo) << error;
    EXPECT_EQ(demo->slaves.size(), 10u);
    EXPECT_FALSE(sim::loadScenario(TESSAREL_SCENARIOS_DIR, error)); // a folder
    EXPECT_NE(error.find("not a regular file"), std::string::npos);
}

TEST(ConverterSim, ListensOnlyOnLoopback) {
    sim::ConverterSim s({});
    std::string error;
    EXPECT_FALSE(s.start("0.0.0.0", 0, error));
    EXPECT_FALSE(s.start("192.0.2.1", 0, error));
    EXPECT_TRUE(s.start("127.0.0.2", 0, error)) << error;
}

// Rules of the wired run that nothing else pins down: which time-out each
// wait uses, the frames read of a slave with one frame, the FCB of a
// multi-frame secondary read, and a stopped secondary search.
TEST_F(ScanEngine, WaitsReadsAndStopsFollowTheirRules) {
    {
        SCOPED_TRACE("time-outs of the waits");
        // The time-out a wait uses stays set until the next one is set: read
        // it while the run is in the steps of that wait.
        // Every answer comes 300 ms late, so the wait for a REQ_UD2's answer
        // lasts long enough to be seen on a busy machine too.
        startSim({}, {.delayMs = 300});
        makeEngine(1.0);
        ASSERT_TRUE(start({}));
        ASSERT_TRUE(waitStep(scan::TMBusScanDecode::Primary_Read_Reply));
        EXPECT_EQ(engine->Current_TimeOut(), scan::TimeOut_Long(2400, 0));
        engine->Abort_Scan();
        ASSERT_TRUE(waitIdle());
        engine.reset();
        events.clear();

        startSim({});
        makeEngine(0.1);
        ASSERT_TRUE(start({.type = scan::saSecondaryAddress}));
        ASSERT_TRUE(waitSteps(scan::TMBusScanDecode::Select_Level_A, scan::TMBusScanDecode::Select_Level_H_Reply));
        EXPECT_EQ(engine->Current_TimeOut(), scan::TimeOut_Short(2400, 0));
        // Stopped during the search: it closes without the end event.
        engine->Stop_Scan();
        ASSERT_TRUE(waitIdle());
        const auto ev = eventsSeen();
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0], (Event{1, 0, 0, 2}));
        engine.reset();
        events.clear();
    }
    {
        SCOPED_TRACE("Cut_After 3 with a slave of one frame");
        startSim({{slave(4, "44444444", false)}});
        makeEngine();
        scan({.cutAfter = 3, .stopAfterAddress = 4});
        EXPECT_EQ(requestsTo(4).size(), 1u);
        std::lock_guard lock(results.mutex);
        ASSERT_EQ(results.Wired.size(), 1u);
        EXPECT_EQ(results.Wired[0].List_Var.size(), 2u);
        results.Wired.clear();
    }
    engine.reset();
    events.clear();
    {
        SCOPED_TRACE("FCB of a multi-frame secondary read");
        startSim({{slave(6, "66666666", true)}});
        makeEngine();
        scan({.type = scan::saSecondaryAddress, .cutAfter = 3});
        std::vector<std::uint8_t> cFields;
        for (const auto& r : requestsTo(0xFD))
            if (r[0] == 0x10) cFields.push_back(r[1]);
        EXPECT_EQ(cFields, (std::vector<std::uint8_t>{0x7B, 0x5B, 0x7B}));
    }
}
