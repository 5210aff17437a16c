/*
 * Reads a simulator scenario from JSON and makes each slave's frames agree with it. loadScenario
 * checks the path and the file size, then hands the text to parseScenario. parseScenario validates
 * every slave field by field and collects its frames only if each is a well-formed long frame. It
 * then passes each frame through adjustFrame, which writes the address, the optional 0x1F record
 * and, for long-header frames, the identification fields, then recomputes length and checksum.
 * manufacturerCode packs the three letters that adjustFrame writes.
 */
#include "scan/HexText.h"
#include "sim/Scenario.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <numeric>
#include <sstream>

namespace tessarel::sim {
namespace {

// Scenario files above 16 MiB are refused before any byte is read.
constexpr std::uintmax_t Max_Scenario_Size = 16u << 20;

// A long frame has start byte 0x68 twice, two equal L bytes with L = size - 6, and stop byte 0x16
// last. The nine-byte minimum covers the four start bytes, C, A, CI, checksum and stop, so a
// 9-byte frame needs L = 3.
bool isLongFrame(const Bytes& f) {
    return f.size() >= 9 && f[0] == 0x68 && f[3] == 0x68 && f[1] == f[2] &&
           static_cast<std::size_t>(f[1]) + 6 == f.size() && f.back() == 0x16;
}

} // namespace

std::uint16_t manufacturerCode(std::string_view l) {
    // Any length other than three yields 0.
    if (l.size() != 3) return 0;
    std::uint16_t code = 0;
    // Each letter becomes its alphabet position (A = 1) in five bits, first letter highest, after
    // folding to upper case: ABC gives 1 << 10 | 2 << 5 | 3 = 0x0443.
    for (char c : l) code = static_cast<std::uint16_t>(code << 5 | ((std::toupper(static_cast<unsigned char>(c)) - 64) & 0x1F));
    return code;
}

Bytes adjustFrame(const Bytes& frame, const SimSlave& s) {
    Bytes f = frame;
    // Anything that is not a long frame is returned unchanged.
    if (!isLongFrame(f)) return f;
    // The 0x1F record goes just before the checksum and stop byte. The size limit keeps the new L
    // (size - 6) within 255, and L is rewritten in both places.
    if (s.moreFollows && f.size() < 255 + 6) {
        f.insert(f.end() - 2, 0x1F);
        f[1] = f[2] = static_cast<std::uint8_t>(f.size() - 6);
    }
    // Byte 5 is the A field.
    f[5] = static_cast<std::uint8_t>(s.primary);
    const std::uint8_t ci = f[6];
    // Identification fields are written only for CI 0x72 or 0x76 with room for the 12-byte header:
    // 19 bytes plus checksum and stop gives 21.
    if ((ci == 0x72 || ci == 0x76) && f.size() >= 21) {
        // Identification number: BCD, least significant byte first.
        for (int i = 0; i < 4; ++i) {
            // Id "12345678" is stored as 0x78 0x56 0x34 0x12 in bytes 7 to 10; parseScenario has
            // already ensured eight decimal digits.
            const char hi = s.id[static_cast<std::size_t>(6 - 2 * i)];
            const char lo = s.id[static_cast<std::size_t>(7 - 2 * i)];
            f[7 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((hi - '0') << 4 | (lo - '0'));
        }
        const std::uint16_t man = manufacturerCode(s.manufacturer);
        // The manufacturer code goes low byte first: ABC puts 0x43 in byte 11 and 0x04 in byte 12.
        f[11] = static_cast<std::uint8_t>(man);
        f[12] = static_cast<std::uint8_t>(man >> 8);
        f[13] = static_cast<std::uint8_t>(s.version);
        f[14] = static_cast<std::uint8_t>(s.medium);
    }
    // The checksum is the sum from the C field up to the byte before the checksum, cut to its low
    // eight bits. It is computed last so it covers every change above.
    f[f.size() - 2] = static_cast<std::uint8_t>(std::accumulate(f.begin() + 4, f.end() - 2, 0u));
    return f;
}

std::optional<Scenario> parseScenario(std::string_view text, std::string& error) {
    // Parsing without exceptions: a syntax error yields a discarded value instead of throwing.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        error = "not a JSON document";
        return std::nullopt;
    }
    if (!json.is_object() || !json.contains("slaves") || !json["slaves"].is_array()) {
        error = "no \"slaves\" list";
        return std::nullopt;
    }
    Scenario scenario;
    int n = 0;
    for (const auto& j : json["slaves"]) {
        ++n;
        // Slaves are numbered from 1 in error messages.
        const std::string where = "slave " + std::to_string(n) + ": ";
        if (!j.is_object()) {
            error = where + "not an object";
            return std::nullopt;
        }
        SimSlave s;
        // An absent key keeps the SimSlave default. A present one must be an integer within
        // lo..hi, compared as long long before narrowing to int.
        auto integer = [&](const char* key, int lo, int hi, int& out) {
            if (!j.contains(key)) return true;
            const auto& v = j[key];
            if (!v.is_number_integer() || v.get<long long>() < lo || v.get<long long>() > hi) {
                error = where + "\"" + key + "\" must be a number from " + std::to_string(lo) + " to " +
                        std::to_string(hi);
                return false;
            }
            out = static_cast<int>(v.get<long long>());
            return true;
        };
        if (!integer("primary", 0, 250, s.primary) || !integer("version", 0, 255, s.version) ||
            !integer("medium", 0, 255, s.medium))
            return std::nullopt;
        if (j.contains("id")) {
            const auto& v = j["id"];
            if (!v.is_string() || v.get<std::string>().size() != 8 ||
                v.get<std::string>().find_first_not_of("0123456789") != std::string::npos) {
                error = where + "\"id\" must be eight decimal digits";
                return std::nullopt;
            }
            s.id = v.get<std::string>();
        }
        if (j.contains("manufacturer")) {
            const auto& v = j["manufacturer"];
            const std::string m = v.is_string() ? v.get<std::string>() : std::string();
            if (m.size() != 3 || !std::all_of(m.begin(), m.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
                error = where + "\"manufacturer\" must be three letters";
                return std::nullopt;
            }
            s.manufacturer = m;
        }
        if (j.contains("more_follows")) {
            if (!j["more_follows"].is_boolean()) {
                error = where + "\"more_follows\" must be true or false";
                return std::nullopt;
            }
            s.moreFollows = j["more_follows"].get<bool>();
        }
        // A slave whose frame list is missing, not an array or empty is rejected.
        if (!j.contains("frames") || !j["frames"].is_array() || j["frames"].empty()) {
            error = where + "\"frames\" must list at least one frame";
            return std::nullopt;
        }
        int k = 0;
        for (const auto& fj : j["frames"]) {
            ++k;
            // Non-string entries and text that parseHexBytes rejects fail here, as do bytes that
            // are not a long frame.
            auto bytes = fj.is_string() ? scan::parseHexBytes(fj.get<std::string>()) : std::nullopt;
            if (!bytes || !isLongFrame(*bytes)) {
                error = where + "frame " + std::to_string(k) + " is not a long frame in hexadecimal";
                return std::nullopt;
            }
            s.frames.push_back(std::move(*bytes));
        }
        // Adjusting waits until all fields are read, so every frame carries the slave's final
        // address, id and header values.
        for (auto& f : s.frames) f = adjustFrame(f, s);
        scenario.slaves.push_back(std::move(s));
    }
    // An empty slave list is accepted and gives a scenario with no slaves.
    return scenario;
}

std::optional<Scenario> loadScenario(const std::filesystem::path& file, std::string& error) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // A status error is reported the same way as a missing file.
    if (ec || !std::filesystem::exists(status)) {
        error = file.string() + ": no such file";
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error = file.string() + ": not a regular file";
        return std::nullopt;
    }
    // The size is checked before opening, so an oversized file is never read into memory.
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > Max_Scenario_Size) {
        error = file.string() + ": too large (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ": cannot be opened";
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto scenario = parseScenario(text.str(), error);
    // Parse errors get the file path put in front.
    if (!scenario) error = file.string() + ": " + error;
    return scenario;
}

} // namespace tessarel::sim
