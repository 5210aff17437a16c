// The wireless receive handler over every test vector, each meter known with
// its key: module framing, identity, decryption, records, texts.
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

std::vector<std::uint8_t> hex(const std::string& h) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

std::vector<Vector> vectors() {
    const auto file = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "wmbus" /
                      "telegrams.tsv";
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    std::vector<Vector> out;
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, '\t')) cols.push_back(c);
        cols.resize(3);
        Vector v{hex(cols[1]), std::nullopt};
        v.datagram.push_back(0x00);
        v.datagram.push_back(0x46);
        if (!cols[2].empty()) {
            TAesKey k{};
            auto b = hex(cols[2]);
            std::copy_n(b.begin(), 16, k.begin());
            v.key = k;
        }
        out.push_back(std::move(v));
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

} // namespace

BENCHMARK(BM_ReceiveEveryVector)->Unit(benchmark::kMillisecond);
