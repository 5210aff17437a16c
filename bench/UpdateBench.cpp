// Transfer of a 512 KiB configuration bank into the simulated boot loader
// over loopback, with read-back: bytes of the bank per second.
#include "sim/BootLoader.h"
#include "update/Updater.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {
using namespace tessarel;

void BM_Bank512KiBWithReadBack(benchmark::State& state) {
    sim::BootLoader boot;
    std::string error;
    // A boot loader that fails to start skips the benchmark with its error text, so no timing is
    // reported for a run that never transferred anything.
    if (!boot.start("127.0.0.1", 0, 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    update::UpdatePlan plan;
    plan.ipAddress = "127.0.0.1";
    plan.addressProtection = update::Address_Protection;
    plan.protections.assign(update::Protection_Codes.begin(), update::Protection_Codes.end());
    update::Operation op;
    op.port = boot.port();
    op.portSec = boot.portSec();
    op.fileName = "bank2.bin";
    op.startAddress = 0x80000;
    op.bankType = 2;
    op.readBack = true;
    // 0x80000 bytes is 524288, the 512 KiB bank written from start address 0x80000.
    op.bytes.resize(0x80000);
    // A fixed seed makes every run send the same bank contents, so results compare across runs.
    std::mt19937 random(2);
    for (auto& b : op.bytes) b = static_cast<std::uint8_t>(random());
    plan.operations.push_back(op);
    // The plan is built once; each iteration constructs a fresh Updater from it, so the timing
    // covers construction, transfer and read-back.
    for (auto _ : state) {
        const std::string failure = update::Updater(plan).run();
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            return;
        }
    }
    // Only bank bytes are counted (iterations × 524288), not read-back traffic, so the rate is
    // bytes of the bank per second.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(op.bytes.size()));
}
BENCHMARK(BM_Bank512KiBWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
