#pragma once
// Replays a fuzz corpus folder (fuzz/corpus/<name>) through a fuzz entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace tessarel::test {

// Runs every input of the corpus through `entry`; returns how many there were.
template <class Entry> std::size_t Replay_Corpus(const std::string& name, Entry entry) {
    namespace fs = std::filesystem;
    const fs::path corpus = fs::path(TESSAREL_FIXTURES_DIR) / ".." / ".." / "fuzz" / "corpus" / name;
    EXPECT_TRUE(fs::is_directory(corpus)) << corpus;
    std::size_t inputs = 0;
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(corpus, ec)) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(name + "/" + file.path().filename().string());
        entry(std::span<const std::uint8_t>(bytes));
        ++inputs;
    }
    return inputs;
}

} // namespace tessarel::test
