#include <array>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>

namespace {
struct CliRun {
    int exitCode;
    std::string out;
};
CliRun runCli(const std::string& args) {
    std::string cmd = std::string(TESSAREL_CLI_PATH) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 256> buf{};
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = ::pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
} // namespace

TEST(Cli, PrintsTheSoftwareVersion) {
    CliRun r = runCli("--version");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "1.023\n");
    EXPECT_NE(runCli("--no-such-option").exitCode, 0);
}
