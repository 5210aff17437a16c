// Replays the corpora of the file readers' fuzz targets through their entries
// (no clang needed): every reader survives every input, and what it loads it
// writes back the same.
#include "../../fuzz/ReaderEntries.h"
#include "support/Corpus.h"

#include <gtest/gtest.h>

#include <filesystem>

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
        {"image", tessarel::fuzz::Image_Fuzz_Input},
    };
    for (const auto& t : targets) EXPECT_GE(tessarel::test::Replay_Corpus(t.corpus, t.entry), 1u) << t.corpus;
    std::error_code ec;
    fs::remove_all(tessarel::fuzz::Fuzz_Folder(), ec);
}
