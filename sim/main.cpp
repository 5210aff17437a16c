// converter-sim: a converter on a loopback address for tests and
// demonstrations. Runs until interrupted (Ctrl-C).
#include "image/UCompile.h"
#include "mqtt/BrokerOptions.h"
#include "platform/Interrupt.h"
#include "sim/BootLoader.h"
#include "sim/ConverterSim.h"
#include "sim/TwinRuntime.h"

#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace {

// Every line for the user goes to stderr with the program name in front; it also serves as the
// twin's say callback.
void say(const std::string& line) { std::cerr << "converter-sim: " << line << "\n"; }

} // namespace

int main(int argc, char** argv) {
    using namespace tessarel::sim;
    CLI::App app{"converter-sim: a simulated M-Bus / MQTT converter on a loopback address"};
    std::string address = "127.0.0.1";
    int port = 10000;
    std::string scenarioFile;
    Faults faults;
    app.add_option("--address", address, "loopback address to listen on (127.0.0.0/8)");
    // Ports are range-checked as int and narrowed to uint16_t only when the servers start.
    app.add_option("--port", port, "UDP port of the converter's command interface")->check(CLI::Range(0, 65535));
    app.add_option("--scenario", scenarioFile, "JSON file of the simulated wired slaves (default: none)");
    std::string radio = "none";
    std::string telegramFile;
    RadioOptions radioOptions;
    app.add_option("--radio", radio, "radio module behind the configuration mode: none, telit or radiocrafts")
        ->check(CLI::IsMember({"none", "telit", "radiocrafts"}));
    app.add_option("--telegrams", telegramFile,
                   "tab-separated file with a column \"telegram\": sent in turn while the module receives");
    app.add_option("--rate", radioOptions.ratePerSecond, "telegrams per second")->check(CLI::Range(0.01, 10000.0));
    app.add_option("--repeat", radioOptions.repeat, "passes over the telegrams")->check(CLI::Range(0, 1000000));
    app.add_flag("--late-telegram", radioOptions.lateTelegram,
                 "forward one more telegram just before answering the command that ends receiving");
    app.add_option("--drop", faults.dropShare, "share of answers dropped (0..1)")->check(CLI::Range(0.0, 1.0));
    app.add_option("--garble", faults.garbleShare, "share of answers garbled (0..1)")->check(CLI::Range(0.0, 1.0));
    app.add_option("--delay", faults.delayMs, "delay of every answer in milliseconds")->check(CLI::Range(0, 60000));
    app.add_flag("--wrong-analyzer-reply", faults.wrongAnalyzerReply, "confirm analyzer mode without the line end");
    app.add_flag("--wrong-line-reply", faults.wrongLineReply, "answer the set-line command with another text");
    app.add_flag("--oversized", faults.oversized, "pad M-Bus answers to 8192-byte datagrams");
    app.add_option("--seed", faults.seed, "seed of the drop and garble choices");
    // The boot loader that receives updates.
    bool boot = false;
    // The boot ports default to the update protocol's own ports.
    int bootPort = tessarel::update::Boot_Port, bootPortSec = tessarel::update::Boot_Port_Sec;
    std::string dumpFolder;
    BootFaults bootFaults;
    app.add_flag("--boot", boot, "also run the boot loader on the boot ports");
    app.add_option("--boot-port", bootPort, "boot loader's command port")->check(CLI::Range(0, 65535));
    app.add_option("--boot-port-sec", bootPortSec, "boot loader's data port")->check(CLI::Range(0, 65535));
    app.add_option("--dump", dumpFolder,
                   "folder the boot loader writes its memory to (flash.bin and one file per written range) "
                   "whenever the application is started and at the end");
    app.add_option("--boot-drop", bootFaults.dropShare, "share of boot datagrams lost, each way (0..1)")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--boot-corrupt", bootFaults.corruptShare, "share of boot datagrams damaged, each way (0..1)")
        ->check(CLI::Range(0.0, 1.0));
    // Running the flashed configuration.
    bool run = false;
    std::string imageFolder;
    std::vector<std::string> resolves;
    tessarel::sim::TwinOptions twinOptions;
    std::string statusFile;
    app.add_flag("--run", run,
                 "run the configuration written into the converter: poll the scenario's meters, take the "
                 "telegrams and publish to the configuration's MQTT broker (from each start of the application, "
                 "or at once with --image)");
    app.add_option("--image", imageFolder, "run the bank files of this folder (or of a project's bin folder) at once");
    app.add_option("--resolve", resolves, "HOST=ADDRESS[:PORT]: connect to ADDRESS (loopback) for the broker named "
                                          "HOST; its certificate is still checked against HOST");
    app.add_option("--time-scale", twinOptions.timeScale, "factor of the cycle delay, the publish timers and the retries")
        ->check(CLI::Range(0.0, 1000.0));
    app.add_option("--status", statusFile, "JSON file rewritten with the connection and the problems as they change");
    app.add_option("--cycles", twinOptions.cycles, "stop after this many cycles (0: run until interrupted)");
    // On a parse error or a help request, CLI11_PARSE returns from main.
    CLI11_PARSE(app, argc, argv);
    // One --seed drives both the answer faults and the boot faults.
    bootFaults.seed = faults.seed;
    for (const std::string& r : resolves) {
        // Each --resolve must split into HOST and a target.
        const auto mapping = tessarel::mqtt::Parse_Resolve(r);
        if (!mapping) {
            std::cerr << "converter-sim: --resolve takes HOST=ADDRESS, not \"" << r << "\"\n";
            return 1;
        }
        const auto& [name, to] = *mapping;
        const std::string host = to.substr(0, to.rfind(':'));
        if (!isLoopback(host) && host != "localhost") {
            std::cerr << "converter-sim: --resolve " << name << ": " << to << " is not a loopback address (127.0.0.0/8)\n";
            return 1;
        }
        // A repeated HOST keeps its last mapping.
        twinOptions.resolve[name] = to;
    }
    // --run needs a source for the configuration: the boot loader's flash or a bank folder.
    if (run && !boot && imageFolder.empty()) {
        std::cerr << "converter-sim: --run needs --boot (an update writes the configuration) or --image FOLDER\n";
        return 1;
    }
    twinOptions.statusFile = statusFile;
    twinOptions.say = say;

    std::string error;
    Scenario scenario;
    // Without --scenario the simulator has no wired slaves.
    if (!scenarioFile.empty()) {
        auto loaded = loadScenario(scenarioFile, error);
        if (!loaded) {
            std::cerr << "converter-sim: " << error << "\n";
            return 1;
        }
        scenario = std::move(*loaded);
    }
    // Any value other than telit or radiocrafts becomes None; CLI11 has already limited --radio to
    // the three names.
    radioOptions.module = radio == "telit"         ? RadioModule::Telit
                          : radio == "radiocrafts" ? RadioModule::RadioCrafts
                                                   : RadioModule::None;
    if (!telegramFile.empty()) {
        auto telegrams = loadTelegrams(telegramFile, error);
        if (!telegrams) {
            std::cerr << "converter-sim: " << error << "\n";
            return 1;
        }
        radioOptions.telegrams = std::move(*telegrams);
    }
    // The twin gets its own copies, taken before scenario and radioOptions are moved into the
    // simulator.
    const Scenario twinScenario = scenario;
    const std::vector<Bytes> twinTelegrams = radioOptions.telegrams;
    // The twin knows only two module kinds, so none is run as rmTelit.
    const auto twinModule = radioOptions.module == RadioModule::RadioCrafts ? tessarel::scan::rmRadioCrafts
                                                                            : tessarel::scan::rmTelit;
    ConverterSim sim(std::move(scenario), faults, std::move(radioOptions));
    // A failure to start the command interface ends the program with status 1.
    if (!sim.start(address, static_cast<std::uint16_t>(port), error)) {
        std::cerr << "converter-sim: " << error << "\n";
        return 1;
    }
    // The boot loader object exists even without --boot; the wait loop and the shutdown use it
    // only with --boot.
    BootLoader bootLoader(bootFaults);
    if (boot) {
        if (!bootLoader.start(address, static_cast<std::uint16_t>(bootPort), static_cast<std::uint16_t>(bootPortSec), error)) {
            std::cerr << "converter-sim: boot loader: " << error << "\n";
            return 1;
        }
        // The dump folder is handed over only after a successful start.
        if (!dumpFolder.empty()) bootLoader.setDumpFolder(dumpFolder);
        std::cerr << "converter-sim: boot loader on " << address << ":" << bootLoader.port() << " and "
                  << bootLoader.portSec() << "\n";
    }
    TwinRuntime twin(twinOptions);
    // An image that cannot be read is reported and leaves any running twin in place. A readable
    // one restarts the twin with the copies made above.
    auto runImage = [&](const tessarel::image::ImageRead& read) {
        if (!read.ok()) {
            say("the configuration cannot be run: " + read.error);
            return;
        }
        twin.start(*read.content, twinScenario, twinTelegrams, twinModule);
    };
    // With --image the configuration runs at once from bank files. Bank_Folder returns empty when
    // neither the folder nor its bin folder holds bank2.bin.
    if (run && !imageFolder.empty()) {
        const auto folder = tessarel::image::Bank_Folder(imageFolder);
        if (folder.empty()) {
            std::cerr << "converter-sim: " << imageFolder << " holds no bank2.bin (nor does its bin folder)\n";
            return 1;
        }
        runImage(tessarel::image::Read_Bank_Files(folder));
    }
    // This is installed after start-up, so a Ctrl-C from here on ends the wait loop below.
    const tessarel::platform::InterruptGuard interrupt(true);
    std::cerr << "converter-sim: listening on " << address << ":" << sim.port() << " (Ctrl-C ends)\n";
    int starts = 0;
    // The loop also ends when the twin reaches its cycle limit.
    while (!tessarel::platform::InterruptGuard::requested() && !twin.finished()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Each new application start counted by the boot loader reruns the flashed configuration.
        // Bank 2 is read only as far as it was written from kBank2Address.
        if (run && boot && bootLoader.applicationStarts() != starts) {
            starts = bootLoader.applicationStarts();
            runImage(Read_Flashed_Image([&](std::uint32_t a, std::size_t n) { return bootLoader.read(a, n); },
                                        bootLoader.writtenFrom(tessarel::image::kBank2Address)));
        }
    }
    // Shutdown stops the twin first, then the simulator, then the boot loader, whose memory is
    // dumped last.
    twin.stop();
    sim.stop();
    if (boot) {
        bootLoader.stop();
        if (!dumpFolder.empty()) {
            // A failed final dump makes the exit status 1.
            if (auto why = bootLoader.dump(dumpFolder); !why.empty()) {
                std::cerr << "converter-sim: the memory cannot be written to " << dumpFolder << ": " << why << "\n";
                return 1;
            }
        }
    }
    return 0;
}
