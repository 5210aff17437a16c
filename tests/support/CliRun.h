#pragma once
// Runs tessarel-cli with arguments (through the shell) and keeps its exit
// code, standard output and standard error. `launcher`: a command line that
// runs the program given after it (empty: none).
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace tessarel::test {

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

inline CliRun runCli(const std::string& args, const std::string& launcher = {}) {
    static std::atomic<int> counter{0};
    const std::string errFile = ::testing::TempDir() + "cli-stderr-" + std::to_string(::getpid()) + "-" +
                                std::to_string(counter++) + ".txt";
    const std::string cmd =
        (launcher.empty() ? "" : launcher + " ") + std::string(TESSAREL_CLI_PATH) + " " + args + " 2>" + errFile;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = ::pclose(p);
    std::string err;
    if (FILE* e = std::fopen(errFile.c_str(), "rb")) {
        while (std::size_t n = std::fread(buf.data(), 1, buf.size(), e)) err.append(buf.data(), n);
        std::fclose(e);
    }
    std::remove(errFile.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, err};
}

} // namespace tessarel::test
