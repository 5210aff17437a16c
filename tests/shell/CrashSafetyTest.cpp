// resave and compile killed at random moments: every project file and the
// pair of bank files is afterwards whole old or whole new, and the next save
// leaves no temporary file behind.
#include "image/BankPair.h"
#include "platform/Files.h"

#include "support/LargestProject.h"
#include "support/Spawn.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <csignal>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using tessarel::test::largest::LargestProject;

namespace {

std::string read(const fs::path& p) {
    auto r = tessarel::platform::readFile(p);
    return r ? *r : std::string("<missing>");
}

void write(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary | std::ios::trunc) << s; }

pid_t start(const std::vector<std::string>& args) { return tessarel::test::Spawn_Quiet(args); }

// Runs the command to its end; how long it took.
std::chrono::microseconds runWhole(const std::vector<std::string>& args) {
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    waitpid(start(args), &status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
}

// Starts the command and kills it after a random part of its usual run time.
void runAndKill(const std::vector<std::string>& args, std::chrono::microseconds usual, std::mt19937& random) {
    std::uniform_int_distribution<long long> after(0, usual.count() + usual.count() / 4);
    const pid_t pid = start(args);
    std::this_thread::sleep_for(std::chrono::microseconds(after(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

// Files of the folder that are not the tool's own temporary files.
std::set<std::string> regularNames(const fs::path& folder) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && e.path().filename().string().find(".tmp") == std::string::npos)
            out.insert(e.path().filename().string());
    return out;
}

bool hasTemporaries(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".tmp") != std::string::npos) return true;
    return false;
}

} // namespace

TEST(CrashSafety, ResaveKilledLeavesEveryFileWholeOldOrWholeNew) {
    LargestProject project;
    const fs::path& p = project.folder;
    const char* files[] = {"ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml"};
    std::vector<std::string> before, after;
    for (const char* f : files) before.push_back(read(p / f));
    const std::vector<std::string> cmd{TESSAREL_CLI_PATH, "resave", p.string()};
    const auto usual = runWhole(cmd);
    for (const char* f : files) after.push_back(read(p / f));
    ASSERT_NE(before, after); // the resave rewrites the files in the window's form

    std::mt19937 random(12345);
    const auto names = regularNames(p);
    for (int i = 0; i < 100; ++i) {
        for (std::size_t k = 0; k < 3; ++k) write(p / files[k], before[k]);
        runAndKill(cmd, usual, random);
        for (std::size_t k = 0; k < 3; ++k) {
            const std::string now = read(p / files[k]);
            ASSERT_TRUE(now == before[k] || now == after[k]) << files[k] << " after kill " << i;
        }
        ASSERT_EQ(regularNames(p), names); // nothing else the tool would read
    }
    // The next save of each file removes what killed saves left behind.
    runWhole(cmd);
    EXPECT_FALSE(hasTemporaries(p));
}

TEST(CrashSafety, CompileKilledLeavesWholeBankFilesAndAMixedPairIsRefused) {
    LargestProject project;
    const fs::path& p = project.folder;
    const std::string networkA = read(p / "M_Bus.xml");
    // Variant B: one variable fewer in the first node, so every bank byte after it moves.
    std::string networkB = networkA;
    const auto first = networkB.find("<Variabile");
    networkB.erase(first, networkB.find("/>", first) + 2 - first);
    const std::vector<std::string> cmd{TESSAREL_CLI_PATH, "compile", p.string()};

    std::string a2, a3, b2, b3;
    write(p / "M_Bus.xml", networkB);
    runWhole(cmd);
    b2 = read(p / "bin/bank2.bin");
    b3 = read(p / "bin/bank3.bin");
    write(p / "M_Bus.xml", networkA);
    const auto usual = runWhole(cmd);
    a2 = read(p / "bin/bank2.bin");
    a3 = read(p / "bin/bank3.bin");
    ASSERT_NE(a2, b2);
    ASSERT_EQ(a3, a2.substr(0, 2048));

    std::mt19937 random(54321);
    for (int i = 0; i < 100; ++i) {
        write(p / "M_Bus.xml", i % 2 ? networkA : networkB);
        runAndKill(cmd, usual, random);
        const std::string n2 = read(p / "bin/bank2.bin"), n3 = read(p / "bin/bank3.bin");
        ASSERT_TRUE(n2 == a2 || n2 == b2) << "bank2.bin after kill " << i;
        ASSERT_TRUE(n3 == a3 || n3 == b3) << "bank3.bin after kill " << i;
        // A kill between the two replacements leaves files of two compiles: the update refuses them.
        const bool pair = (n2 == a2 && n3 == a3) || (n2 == b2 && n3 == b3);
        ASSERT_EQ(tessarel::image::Check_Bank_Files(p).empty(), pair) << "after kill " << i;
        ASSERT_EQ(regularNames(p / "bin"), (std::set<std::string>{"bank2.bin", "bank3.bin"}));
    }
    runWhole(cmd);
    EXPECT_FALSE(hasTemporaries(p / "bin"));
}
