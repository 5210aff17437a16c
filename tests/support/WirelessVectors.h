#pragma once
// The wireless test vectors of tests/fixtures/wmbus/telegrams.tsv: one per
// line after the header, tab-separated name, telegram (hex, L field first),
// key (hex, may be empty), form, expected value, source.
#include "../decode/DecodeTestSupport.h"
#include "scan/Aes.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessarel::test {

struct TelegramVector {
    std::string name;
    std::string telegramHex;
    std::string keyHex;
    std::string form;     // plain, mode5, mode7
    std::string expected; // "field=value unit", may be empty

    std::vector<std::uint8_t> telegram() const { return hexBytes(telegramHex); }
    std::optional<scan::TAesKey> key() const {
        if (keyHex.empty()) return std::nullopt;
        scan::TAesKey k{};
        const auto bytes = hexBytes(keyHex);
        std::copy_n(bytes.begin(), std::min(bytes.size(), k.size()), k.begin());
        return k;
    }
};

inline std::vector<TelegramVector> Load_Telegram_Vectors(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::vector<TelegramVector> out;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::stringstream ss(line);
        std::string c;
        while (std::getline(ss, c, '\t')) cols.push_back(c);
        cols.resize(5);
        out.push_back({cols[0], cols[1], cols[2], cols[3], cols[4]});
    }
    return out;
}

} // namespace tessarel::test
