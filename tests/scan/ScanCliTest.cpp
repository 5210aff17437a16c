// tessarel-cli scan against the converter simulator on loopback.
#include "sim/ConverterSim.h"
#include "support/CliRun.h"
#include "support/Hex.h"
#include "support/SimSlave.h"
#include "support/Spawn.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <spawn.h>
#include <string>
#include <thread>

using namespace tessarel;
using tessarel::test::runCli;

namespace {

sim::SimSlave meter(int primary, const std::string& id) { return tessarel::test::Sim_Slave(primary, id); }

} // namespace

TEST(ScanCli, PrintsTheSlavesFoundAsDecodePrintsThem) {
    const auto m = meter(5, "12345678");
    sim::ConverterSim simulator({{m}});
    std::string error;
    // Port 0 lets the simulator take a free loopback port, which port() then passes on to the
    // command line.
    ASSERT_TRUE(simulator.start("127.0.0.1", 0, error)) << error;
    const std::string target = " --ip 127.0.0.1 --port " + std::to_string(simulator.port()) + " --time-scale 0";

    // Both searches must find the one slave, and scan must print its slave and records exactly as
    // decode prints them for the slave's first frame.
    for (const char* kind : {"--primary", "--secondary"}) {
        SCOPED_TRACE(kind);
        auto r = runCli(std::string("scan ") + kind + target);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto j = nlohmann::ordered_json::parse(r.out);
        EXPECT_EQ(j["result"], 1);
        ASSERT_EQ(j["slaves"].size(), 1u);
        const auto decoded = nlohmann::ordered_json::parse(runCli("decode " + tessarel::test::bytesHex(m.frames[0])).out);
        EXPECT_EQ(j["slaves"][0]["slave"], decoded["slave"]);
        EXPECT_EQ(j["slaves"][0]["records"], decoded["records"]);
        EXPECT_NE(r.err.find("found"), std::string::npos);
    }
}

TEST(ScanCli, ExitCodes) {
    sim::ConverterSim silent({});
    std::string error;
    ASSERT_TRUE(silent.start("127.0.0.1", 0, error)) << error;
    const std::string port = std::to_string(silent.port());
    silent.stop(); // the port is free now: nobody answers there

    // With no answer to the analyzer-mode command the run ends with result 2, both as the exit
    // code and in the printed JSON.
    auto r = runCli("scan --primary --ip 127.0.0.1 --time-scale 0 --port " + port);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(nlohmann::json::parse(r.out)["result"], 2);
    EXPECT_NE(r.err.find("did not confirm the analyzer mode"), std::string::npos);

    // Usage errors exit with 1: both search kinds or neither, an IP with an octet over 255, a
    // reset byte of 256 and parity mark.
    EXPECT_EQ(runCli("scan --primary --secondary --ip 127.0.0.1").exitCode, 1);
    EXPECT_EQ(runCli("scan --ip 127.0.0.1").exitCode, 1);
    EXPECT_EQ(runCli("scan --primary --ip 999.1.1.1").exitCode, 1);
    EXPECT_EQ(runCli("scan --primary --ip 127.0.0.1 --app-reset 256").exitCode, 1);
    EXPECT_EQ(runCli("scan --primary --ip 127.0.0.1 --parity mark").exitCode, 1);
}

TEST(ScanCli, InterruptLeavesAnalyzerModeAndExits130) {
    sim::ConverterSim simulator({{meter(200, "11111111")}});
    std::string error;
    ASSERT_TRUE(simulator.start("127.0.0.1", 0, error)) << error;
    const std::string port = std::to_string(simulator.port());
    // A time scale of 0.05 keeps a twentieth of the protocol's pauses, so the run is still
    // searching when the signal arrives.
    std::vector<std::string> args{TESSAREL_CLI_PATH, "scan", "--primary", "--ip", "127.0.0.1", "--port", port,
                                  "--time-scale", "0.05"};
    // A pid of 0 means the command could not be started. The wait below gives the search at most
    // 500 × 10 ms = 5 s to reach five requests, and the interrupt is sent either way.
    const pid_t pid = tessarel::test::Spawn_Quiet(args);
    ASSERT_NE(pid, 0);

    // Interrupt once the search is under way.
    for (int i = 0; i < 500 && simulator.requests().size() < 5; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(pid, SIGINT);
    // The child must exit by itself with 130 rather than die from SIGINT, and only after sending
    // the disable command, which must be the last request the simulator saw.
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_FALSE(simulator.analyzerMode());
    const auto last = simulator.requests().back();
    EXPECT_EQ(std::string(last.begin(), last.end()), "Tavlen_Disable_Analyzer_Mode");
}

// "nan" and the infinities pass a range check: they are refused as usage
// errors before anything is sent, so no converter is left in analyzer mode.
TEST(ScanCli, NotANumberAndInfinitiesAreUsageErrors) {
    sim::ConverterSim simulator({{meter(5, "11111111")}});
    std::string error;
    ASSERT_TRUE(simulator.start("127.0.0.1", 0, error)) << error;
    const std::string port = std::to_string(simulator.port());
    // The five runs cover --time-scale and --seconds on both scan and listen, with "-nan" as well
    // as "nan".
    for (const std::string args : {"scan --primary --ip 127.0.0.1 --port " + port + " --time-scale nan",
                                   "scan --primary --ip 127.0.0.1 --port " + port + " --time-scale inf",
                                   "listen --ip 127.0.0.1 --port " + port + " --mode T --seconds inf",
                                   "listen --ip 127.0.0.1 --port " + port + " --mode T --seconds nan",
                                   "listen --ip 127.0.0.1 --port " + port + " --mode T --time-scale -nan"}) {
        SCOPED_TRACE(args);
        const auto r = runCli(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("not a finite number"), std::string::npos) << r.err;
    }
    // No request reached the simulator across all five runs, so each refusal came before the first
    // send.
    EXPECT_TRUE(simulator.requests().empty());
}
