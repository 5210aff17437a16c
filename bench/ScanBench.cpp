// A whole wired scan against the converter simulator in this process, over
// loopback, with the protocol's pauses scaled to zero: what the engine itself
// costs per address, and how many selects a secondary search needs.
#include "scan/UMBusScanDecode.h"
#include "../tests/support/SimSlave.h"
#include "sim/ConverterSim.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
using namespace tessarel;

// Twenty meters at addresses spread over the range, numbers spread over the digits.
sim::Scenario twentyMeters() {
    sim::Scenario scenario;
    for (int i = 0; i < 20; ++i) {
        char id[9];
        std::snprintf(id, sizeof id, "%08d", (i * 48271 + 1234567) % 100000000);
        sim::SimSlave s = test::Sim_Slave(i * 12 + 3, id);
        scenario.slaves.push_back(std::move(s));
    }
    return scenario;
}

void runScan(benchmark::State& state, scan::TScanType type) {
    sim::ConverterSim simulator(twentyMeters());
    std::string error;
    if (!simulator.start("127.0.0.1", 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    scan::TScanResults results;
    scan::TMBusScanDecode engine(results);
    engine.Set_Converter_Port(simulator.port());
    engine.Set_Time_Scale(0);
    engine.Event_Run().set();
    std::size_t found = 0, selects = 0;
    for (auto _ : state) {
        simulator.clearRequests();
        {
            std::lock_guard lock(results.mutex);
            results.Wired.clear();
        }
        if (!engine.Start_Scan(type, scan::shEthernet, "127.0.0.1", 2400, 1, false, false, 1, false, 0, false, -1,
                               nullptr)) {
            state.SkipWithError("not started");
            return;
        }
        while (engine.InScan()) std::this_thread::yield();
        std::lock_guard lock(results.mutex);
        found = results.Wired.size();
        selects = 0;
        for (const auto& r : simulator.requests())
            if (r.size() == 17 && r[0] == 0x68 && r[6] == 0x52) ++selects;
    }
    state.counters["slaves_found"] = static_cast<double>(found);
    if (type == scan::saSecondaryAddress) state.counters["selects"] = static_cast<double>(selects);
}

void BM_PrimaryScan251Addresses(benchmark::State& state) { runScan(state, scan::saPrimaryAddress); }
void BM_SecondaryScan20Slaves(benchmark::State& state) { runScan(state, scan::saSecondaryAddress); }

} // namespace

BENCHMARK(BM_PrimaryScan251Addresses)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SecondaryScan20Slaves)->Unit(benchmark::kMillisecond)->UseRealTime();
