// Replays the decoder's fuzz corpus through the fuzz entry (no clang needed).
#include "../../fuzz/DecodeEntry.h"
#include "../../fuzz/WirelessEntry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(FuzzCorpus, EveryInputDecodes) {
    const fs::path corpus = fs::path(TESSAREL_FIXTURES_DIR) / ".." / ".." / "fuzz" / "corpus" / "decode";
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    std::size_t inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        tessarel::fuzz::Decode_Fuzz_Input(bytes);
        ++inputs;
    }
    EXPECT_GE(inputs, 70u);
}

TEST(FuzzCorpus, EveryWirelessInputIsHandled) {
    const fs::path corpus = fs::path(TESSAREL_FIXTURES_DIR) / ".." / ".." / "fuzz" / "corpus" / "wireless";
    ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
    std::size_t inputs = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        tessarel::fuzz::Wireless_Fuzz_Input(bytes);
        ++inputs;
    }
    EXPECT_GE(inputs, 298u);
}
