// The shell is the ground floor the subsystems build on: none of its files
// includes a subsystem's header. The windows of every subsystem are created
// and wired by the composition root in app/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

TEST(Layering, TheShellIncludesNoSubsystem) {
    const fs::path shell = fs::path(TESSAREL_SOURCE_DIR) / "src" / "shell";
    ASSERT_TRUE(fs::is_directory(shell));
    // What the shell may build on: itself, the window framework and the platform services.
    const std::regex include(R"(^\s*#\s*include\s*"([^/"]+)/)");
    std::vector<std::string> found;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(shell)) {
        if (entry.path().extension() != ".h" && entry.path().extension() != ".cpp") continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, include) && m[1] != "shell" && m[1] != "form" && m[1] != "platform")
                found.push_back(entry.path().filename().string() + ": " + line);
    }
    EXPECT_GT(files, 10);
    EXPECT_EQ(found, std::vector<std::string>{});
}
