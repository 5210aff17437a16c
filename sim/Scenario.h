#pragma once
// Scenario of the converter simulator: the wired slaves behind its analyzer
// mode, read from a JSON file:
//
//   {"slaves": [{"primary": 1, "id": "12345678", "manufacturer": "ABC",
//                "version": 1, "medium": 7, "frames": ["68 ...", ...],
//                "more_follows": false}]}
//
// "frames" are long frames (hexadecimal, blanks allowed) answered in turn on
// REQ_UD2. The simulator writes the slave's primary address and, for frames
// with the 12-byte header, its identification, manufacturer, version and
// medium into each frame, so frames and slave agree. "more_follows" makes
// every frame end with the record 0x1F (more records follow).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::sim {

using Bytes = std::vector<std::uint8_t>;

struct SimSlave {
    int primary = 0;
    std::string id = "00000000"; // eight decimal digits
    std::string manufacturer = "ABC";
    int version = 0;
    int medium = 0;
    std::vector<Bytes> frames;   // as answered, already adjusted
    bool moreFollows = false;
};

struct Scenario {
    std::vector<SimSlave> slaves;
};

// Reads a scenario; on failure returns nothing and says why in `error`.
std::optional<Scenario> parseScenario(std::string_view json, std::string& error);
std::optional<Scenario> loadScenario(const std::filesystem::path& file, std::string& error);

// The frame as slave `s` answers it: address, header fields and, with
// moreFollows, the 0x1F record; length and checksum made good.
Bytes adjustFrame(const Bytes& frame, const SimSlave& s);

// Manufacturer code of three letters A..Z.
std::uint16_t manufacturerCode(std::string_view letters);

} // namespace tessarel::sim
