// Loading and saving a topic file of 1024 publish rows.
#include "mqtt/TopicFile.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <unistd.h>

namespace {

using namespace tessarel::mqtt;

// Fills every one of the kTopicRows publish rows; PubRow is indexed by each column constant minus
// one.
TopicData fullTable() {
    TopicData d;
    for (int i = 1; i <= kTopicRows; ++i) {
        PubRow r;
        r[PubTopic - 1] = "site/meters/$SECONDARY$/value" + std::to_string(i);
        r[PubRetained - 1] = "Y";
        r[PubQoS - 1] = "1";
        r[PubTemplate - 1] = "{\"id\":\"$SECONDARY$\",\"v\":$VALUE$,\"u\":\"$UNIT1$\",\"t\":\"$TIME$\"}";
        r[PubMnemonic - 1] = "Meter value " + std::to_string(i);
        d.pub.push_back(std::move(r));
    }
    return d;
}

struct File {
    // The process id in the name keeps simultaneous runs apart; the destructor removes the file
    // when the benchmark ends.
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("tessarel-bench-topics-" + std::to_string(::getpid()) + ".xml");
    ~File() { std::filesystem::remove(path); }
};

void BM_TopicFileLoad(benchmark::State& state) {
    File f;
    // Written once before timing, so only loading is measured.
    saveTopicFile(fullTable(), f.path);
    for (auto _ : state) {
        TopicLoad load = loadTopicFile(f.path);
        benchmark::DoNotOptimize(load.data.pub.data());
    }
}
BENCHMARK(BM_TopicFileLoad)->Unit(benchmark::kMillisecond);

void BM_TopicFileSave(benchmark::State& state) {
    File f;
    const TopicData d = fullTable();
    // Each iteration overwrites the same file; the result is kept from being optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(saveTopicFile(d, f.path));
}
BENCHMARK(BM_TopicFileSave)->Unit(benchmark::kMillisecond);

} // namespace
