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

// The operating system is reached through src/platform/ alone: the core and
// the programs build for another system by replacing that folder.
TEST(Layering, OnlyThePlatformLayerIncludesOperatingSystemHeaders) {
    const fs::path root = fs::path(TESSAREL_SOURCE_DIR);
    const std::regex posix(
        R"(^\s*#\s*include\s*<(unistd\.h|fcntl\.h|spawn\.h|pwd\.h|dlfcn\.h|signal\.h|csignal|sys/[^>]+|netinet/[^>]+|arpa/[^>]+|termios\.h|poll\.h)>)");
    std::vector<std::string> found;
    int files = 0;
    for (const char* folder : {"src", "cli", "updater", "sim", "app"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const auto ext = entry.path().extension();
            if (ext != ".h" && ext != ".cpp") continue;
            if (entry.path().parent_path() == root / "src" / "platform") continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line))
                if (std::regex_search(line, posix))
                    found.push_back(fs::relative(entry.path(), root).generic_string() + ": " + line);
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_EQ(found, std::vector<std::string>{});
}
