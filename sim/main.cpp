// converter-sim: a converter on a loopback address for tests and
// demonstrations. Runs until interrupted (Ctrl-C).
#include "sim/ConverterSim.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <thread>

namespace {
std::atomic<bool> interrupted{false};
extern "C" void onSignal(int) { interrupted = true; }
} // namespace

int main(int argc, char** argv) {
    using namespace tessarel::sim;
    CLI::App app{"converter-sim: a simulated M-Bus / MQTT converter on a loopback address"};
    std::string address = "127.0.0.1";
    int port = 10000;
    std::string scenarioFile;
    Faults faults;
    app.add_option("--address", address, "loopback address to listen on (127.0.0.0/8)");
    app.add_option("--port", port, "UDP port of the converter's command interface")->check(CLI::Range(0, 65535));
    app.add_option("--scenario", scenarioFile, "JSON file of the simulated wired slaves")->required();
    app.add_option("--drop", faults.dropShare, "share of answers dropped (0..1)")->check(CLI::Range(0.0, 1.0));
    app.add_option("--garble", faults.garbleShare, "share of answers garbled (0..1)")->check(CLI::Range(0.0, 1.0));
    app.add_option("--delay", faults.delayMs, "delay of every answer in milliseconds")->check(CLI::Range(0, 60000));
    app.add_flag("--wrong-analyzer-reply", faults.wrongAnalyzerReply, "confirm analyzer mode without the line end");
    app.add_flag("--oversized", faults.oversized, "pad M-Bus answers to 8192-byte datagrams");
    app.add_option("--seed", faults.seed, "seed of the drop and garble choices");
    CLI11_PARSE(app, argc, argv);

    std::string error;
    auto scenario = loadScenario(scenarioFile, error);
    if (!scenario) {
        std::cerr << "converter-sim: " << error << "\n";
        return 1;
    }
    ConverterSim sim(std::move(*scenario), faults);
    if (!sim.start(address, static_cast<std::uint16_t>(port), error)) {
        std::cerr << "converter-sim: " << error << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::cerr << "converter-sim: listening on " << address << ":" << sim.port() << " (Ctrl-C ends)\n";
    while (!interrupted) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.stop();
    return 0;
}
