// tessarel-cli update: the updater's end is the command's.
#include "image/ImageTestSupport.h"
#include "support/CliRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

namespace tessarel::test {
namespace {

// An updater ended by a signal has reported nothing: the command says so,
// naming the signal, instead of ending silently.
TEST(UpdateCommand, AnUpdaterEndedByASignalIsNamed) {
    ProjectDir project;
    project.parGen({{"MQTT_Server_URL", "broker.example"}});
    // Nothing answers at 127.0.0.9: the updater waits for replies until it is killed.
    auto run = std::async(std::launch::async,
                          [&] { return runCli("update '" + project.path().string() + "' --ip 127.0.0.9 --option 2"); });
    // The bracket keeps the pattern from matching the shell that runs pkill.
    const std::string pattern = "'[E]thernet_Update --no-window --file " + project.path().string() + "'";
    bool killed = false;
    for (int i = 0; i < 250 && !killed; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        killed = std::system(("pkill -KILL -f " + pattern).c_str()) == 0;
    }
    ASSERT_TRUE(killed) << "the updater was never seen running";
    const CliRun r = run.get();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the updater was ended by signal 9 (SIGKILL)"), std::string::npos) << r.err;
}

} // namespace
} // namespace tessarel::test
