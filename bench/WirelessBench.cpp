// The wireless receive handler over every test vector, each meter known with
// its key: module framing, identity, decryption, records, texts.
#include "../tests/support/WirelessVectors.h"
#include "DecodeJson.h"
#include "scan/Wireless.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {
using namespace tessarel::scan;

struct Vector {
    std::vector<std::uint8_t> datagram; // as a Telit module forwards it
    std::optional<TAesKey> key;
};

std::vector<Vector> vectors() {
    const auto file = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "wmbus" /
                      "telegrams.tsv";
    std::vector<Vector> out;
    for (const auto& v : tessarel::test::Load_Telegram_Vectors(file)) {
        Vector d{v.telegram(), v.key()};
        d.datagram.push_back(0x00);
        d.datagram.push_back(0x46);
        out.push_back(std::move(d));
    }
    return out;
}

void BM_ReceiveEveryVector(benchmark::State& state) {
    const auto all = vectors();
    TWirelessReceiver receiver;
    TWirelessList meters;
    // Every meter heard once and given its key.
    for (const auto& v : all) {
        const auto r = receiver.Receive(v.datagram, rmTelit, meters);
        if (r.accepted && v.key) {
            meters[static_cast<std::size_t>(r.index)].Enable_Key = true;
            meters[static_cast<std::size_t>(r.index)].Key = *v.key;
        }
    }
    std::size_t records = 0;
    for (auto _ : state) {
        for (const auto& v : all) {
            const auto r = receiver.Receive(v.datagram, rmTelit, meters);
            records += meters[static_cast<std::size_t>(r.index)].List_Var.size();
        }
    }
    benchmark::DoNotOptimize(records);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}

// What `decode --wireless --stdin` does per line once the line is read: the
// receiver, then one compact JSON line into the output buffer.
void BM_ReceiveEveryVectorAsJsonLines(benchmark::State& state) {
    const auto all = vectors();
    TWirelessReceiver receiver;
    TWirelessList meters;
    std::ostringstream sink;
    std::size_t bytes = 0;
    for (auto _ : state) {
        tessarel::cli::JsonWriter w(-1, &sink);
        for (const auto& v : all) {
            const auto r = receiver.Receive(v.datagram, rmTelit, meters);
            tessarel::cli::writeHeardLine(
                w, {r.index, r.accepted, r.dropped, r.accepted ? &meters[static_cast<std::size_t>(r.index)] : nullptr,
                    rmTelit, {}});
        }
        w.flush();
        bytes += sink.str().size();
        sink.str({});
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * all.size()));
}

} // namespace

BENCHMARK(BM_ReceiveEveryVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveEveryVectorAsJsonLines)->Unit(benchmark::kMillisecond);
