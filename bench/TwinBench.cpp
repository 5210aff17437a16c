// The simulated converter running a large configuration: 250 wired meters
// with 10 variables each and 32 radio meters with 3, every variable
// published at every cycle (a timer of 0 at time scale 0). One iteration is
// one full cycle: the bus polled, the telegrams taken, the values found,
// the templates expanded, and every message handed to a local Mosquitto
// (written to the connection for QoS 0, acknowledged for QoS 1).
#include "platform/Mqtt.h"
#include "scan/HexText.h"
#include "sim/ConverterTwin.h"
#include "support/Broker.h"

#include <benchmark/benchmark.h>

namespace tessarel {
namespace {

// A heat meter's answer with 23 records, and a radio meter's plain telegram.
constexpr const char* kFrame =
    "68 A6 A6 68 08 03 72 10 00 38 10 C5 14 01 04 1E 00 00 00 04 78 EA 62 9E 00 04 6D 32 14 86 16 04 15 81 00 00 00 "
    "04 FB 00 08 00 00 00 84 20 FB 00 00 00 00 00 84 30 FB 00 00 00 00 00 04 3D 00 00 00 00 04 2D 00 00 00 00 02 5B "
    "5F 00 02 5F 2B 00 04 61 8A 14 00 00 02 27 FA 01 01 FD 17 00 04 90 28 A0 86 01 00 42 6C 7F 1C 44 15 81 00 00 00 "
    "44 FB 00 08 00 00 00 C4 20 FB 00 00 00 00 00 C4 30 FB 00 00 00 00 00 82 01 6C 5F 1C 84 01 15 54 00 00 00 84 01 "
    "FB 00 05 00 00 00 84 21 FB 00 00 00 00 00 84 31 FB 00 00 00 00 00 B7 16";
// telegrams() overwrites its bytes 4 to 7 for each meter, so each radio copy carries its own
// address.
constexpr const char* kTelegram =
    "4E4401061010101002027A000040052F2F0E035040691500000B2B300300066D00790C7423400C78371204860BABC8FC100000000E833C8"
    "074000000000BAB3C0000000AFDC9FC0136022F2F2F2F2F";
constexpr int kWired = 250, kWiredVariables = 10, kRadio = 32, kRadioVariables = 3, kTopics = 10;

// Builds what the twin runs: 250 wired nodes with IDs 1 to 250, and 32 wireless nodes whose IDs
// equal their meters' addresses. Each variable is assigned to one of the kTopics topics, all
// published every cycle at the given QoS.
image::ImageContent configuration(int qos) {
    image::ImageContent c;
    c.mbusSettings.wiredPresent = c.mbusSettings.wirelessPresent = true;
    c.mbusSettings.nodeStateError = 255;
    auto variables = [](image::TMBus_Nodo& n, int count, int node) {
        for (int p = 1; p <= count; ++p) {
            image::TMBus_Variabile v;
            v.Position = static_cast<std::uint8_t>(p);
            // Spreads variables over the topics, for example wired node 3, variable 2 gives (3 +
            // 2) % 10 = 5.
            v.index_mqtt = static_cast<std::uint16_t>((node + p) % kTopics);
            n.Variabili.push_back(v);
        }
        n.Var_Type = 1; // by position
    };
    for (int i = 1; i <= kWired; ++i) {
        image::TMBus_Nodo& n = c.network.Wired.emplace_back();
        n.ID = static_cast<std::uint32_t>(i);
        n.Cut_After = 1;
        variables(n, kWiredVariables, i);
    }
    for (int i = 0; i < kRadio; ++i) {
        image::TMBus_Nodo& n = c.network.Wireless.emplace_back();
        variables(n, kRadioVariables, i);
        image::TWireless_Meter& m = c.network.Meters.emplace_back();
        m.ManID = 0x0601;
        // 0x20000000 + i, the same value telegrams() writes into telegram i, so nodes, meters and
        // telegrams line up.
        m.Add = 0x20000000u + static_cast<std::uint32_t>(i);
        m.Ver = 0x02;
        m.DevType = 0x02;
        // Set from the meter's address, so node and meter share one ID.
        n.ID = m.Add;
    }
    for (int t = 0; t < kTopics; ++t) {
        image::TMQTT_Publish& p = c.mqtt.Publish.emplace_back();
        p.Topic.text = "bench/" + std::to_string(t) + "/$SECONDARY$/$POSITION$";
        p.Output_Template.text = R"({"value":$VALUE$,"unit":"$UNIT1$","state":$NODE_STATE$,"time":"$TIME$"})";
        p.QoS = static_cast<std::uint32_t>(qos);
        p.Options = 4; // on a timer of 0: at every cycle
    }
    return c;
}

// One wired slave per primary address 1 to 250, each answering with kFrame adjusted to that slave.
// Its id is 10000000 plus the address, so address 7 gets 10000007.
sim::Scenario scenario() {
    sim::Scenario s;
    const auto frame = *scan::parseHexBytes(kFrame);
    for (int i = 1; i <= kWired; ++i) {
        sim::SimSlave& slave = s.slaves.emplace_back();
        slave.primary = i;
        slave.id = std::to_string(10000000 + i);
        slave.manufacturer = "EFE";
        slave.medium = 4;
        slave.frames.push_back(sim::adjustFrame(frame, slave));
    }
    return s;
}

std::vector<sim::Bytes> telegrams() {
    std::vector<sim::Bytes> out;
    const auto telegram = *scan::parseHexBytes(kTelegram);
    for (int i = 0; i < kRadio; ++i) {
        sim::Bytes t = telegram;
        const std::uint32_t address = 0x20000000u + static_cast<std::uint32_t>(i);
        // Writes the address low byte first, for example i = 1 gives 01 00 00 20 in bytes 4 to 7.
        for (int b = 0; b < 4; ++b) t[4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(address >> (8 * b));
        out.push_back(t);
    }
    return out;
}

// The cycle alone: nothing sent.
void BM_TwinCycle(benchmark::State& state) {
    sim::ConverterTwin twin(configuration(0), scenario(), telegrams());
    // Kept outside the loop and cleared for each cycle, so after the loop it holds the last
    // cycle's messages.
    std::vector<sim::Publication> due;
    for (auto _ : state) {
        due.clear();
        twin.Cycle(sim::TwinClock::now(), 0.0, due);
        benchmark::DoNotOptimize(due.data());
    }
    // Items are iterations times the last cycle's message count, matching the total when every
    // cycle yields the same count.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * due.size()));
    state.counters["messages_per_cycle"] = static_cast<double>(due.size());
}
BENCHMARK(BM_TwinCycle)->Unit(benchmark::kMillisecond);

// The cycle with its messages handed to a local Mosquitto; argument: the QoS.
void BM_TwinCyclePublished(benchmark::State& state) {
    const int qos = static_cast<int>(state.range(0));
    test::TestBroker broker({});
    platform::MqttClient client;
    platform::MqttOptions options;
    options.host = "127.0.0.1";
    options.port = static_cast<std::uint16_t>(broker.port());
    options.clientId = "bench-converter";
    // Skips when the broker did not start or the client could not connect within five seconds.
    if (!broker.running() || !client.connect(options, std::chrono::seconds(5)).ok()) {
        state.SkipWithError("no local broker (install mosquitto)");
        return;
    }
    sim::ConverterTwin twin(configuration(qos), scenario(), telegrams());
    std::vector<sim::Publication> due;
    for (auto _ : state) {
        due.clear();
        twin.Cycle(sim::TwinClock::now(), 0.0, due);
        // Each message of the cycle is handed to the client. The wait then holds the iteration
        // until every message is handed over or 30 seconds pass.
        for (const sim::Publication& p : due) client.publish(p.topic, p.payload, p.qos, p.retained);
        if (!client.waitHandedOver(std::chrono::seconds(30))) {
            // An iteration that times out stops the run, and the counters below still use the
            // iterations done.
            state.SkipWithError("the broker did not take every message");
            break;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * due.size()));
    state.counters["messages_per_cycle"] = static_cast<double>(due.size());
    client.disconnect();
}
// Run once at QoS 0 and once at QoS 1. Wall-clock time is used because the work waits on the
// broker.
BENCHMARK(BM_TwinCyclePublished)->Arg(0)->Arg(1)->ArgName("qos")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace tessarel
