// Replays the corpora of the file readers' fuzz targets through their entries
// (no clang needed): every reader survives every input, and what it loads it
// writes back the same.
#include "../../fuzz/ReaderEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryReaderSurvivesItsCorpus) {
    using Entry = void (*)(std::span<const std::uint8_t>);
    const struct {
        const char* corpus;
        Entry entry;
    } targets[] = {
        {"pargen", tessarel::fuzz::ParGen_Fuzz_Input},     {"topic", tessarel::fuzz::Topic_Fuzz_Input},
        {"network", tessarel::fuzz::Network_Fuzz_Input},   {"compile", tessarel::fuzz::Compile_Fuzz_Input},
        {"settings", tessarel::fuzz::Settings_Fuzz_Input}, {"language", tessarel::fuzz::Language_Fuzz_Input},
        {"scenario", tessarel::fuzz::Scenario_Fuzz_Input}, {"updatefile", tessarel::fuzz::Update_File_Fuzz_Input},
    };
    const fs::path root = fs::path(TESSAREL_FIXTURES_DIR) / ".." / ".." / "fuzz" / "corpus";
    for (const auto& t : targets) {
        const fs::path dir = root / t.corpus;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        std::size_t inputs = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(std::string(t.corpus) + "/" + entry.path().filename().string());
            t.entry(bytes);
            ++inputs;
        }
        EXPECT_GE(inputs, 1u) << t.corpus;
    }
    std::error_code ec;
    fs::remove_all(tessarel::fuzz::Fuzz_Folder(), ec);
}
