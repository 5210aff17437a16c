#pragma once
// Fuzz inputs driven through the readers of the files a user hands the tool:
// the project files, the settings file, language files and the simulator's
// scenarios. Each input is written to a file in a folder of the process's
// own and read as the program reads it; what loads is written back and read
// again, and must give the same document. The libFuzzer targets and the
// corpus replay test both call these.
#include "image/ImageImport.h"
#include "image/UCompile.h"
#include "mbus/Network.h"
#include "mqtt/TopicFile.h"
#include "params/ParGenFile.h"
#include "shell/LanguageTable.h"
#include "shell/SettingsFile.h"
#include "scan/HexText.h"
#include "sim/ConverterTwin.h"
#include "sim/RadioSim.h"
#include "sim/Scenario.h"
#include "update/UpdateFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace tessarel::fuzz {

// A folder of this process, made once.
inline const std::filesystem::path& Fuzz_Folder() {
    static const std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() / ("tessarel-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f / "bin");
        return f;
    }();
    return folder;
}

inline std::filesystem::path Put_File(const char* name, std::span<const std::uint8_t> data) {
    const auto path = Fuzz_Folder() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data.data()),
                                                                  static_cast<std::streamsize>(data.size()));
    return path;
}

inline std::filesystem::path Put_Text(const char* name, std::string_view text) {
    return Put_File(name, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

inline void ParGen_Fuzz_Input(std::span<const std::uint8_t> data) {
    const auto load = params::loadParGen(Put_File("ParGen.xml", data));
    if (!load.error.empty()) return;
    const std::string doc = params::parGenDocument(load.values);
    const auto again = params::loadParGen(Put_Text("ParGen.xml", doc));
    if (!again.error.empty() || params::parGenDocument(again.values) != doc) std::abort();
}

inline void Topic_Fuzz_Input(std::span<const std::uint8_t> data) {
    const auto load = mqtt::loadTopicFile(Put_File("MQTT_Set_Topic.xml", data));
    if (!load.error.empty()) return;
    const std::string doc = mqtt::topicDocument(load.data);
    const auto again = mqtt::loadTopicFile(Put_Text("MQTT_Set_Topic.xml", doc));
    if (!again.error.empty() || mqtt::topicDocument(again.data) != doc) std::abort();
}

inline void Network_Fuzz_Input(std::span<const std::uint8_t> data) {
    const auto load = mbus::Load_Network(Put_File("M_Bus.xml", data));
    if (!load.error.empty()) return;
    const std::string doc = mbus::networkDocument(load.nodes);
    const auto again = mbus::Load_Network(Put_Text("M_Bus.xml", doc));
    if (!again.error.empty() || mbus::networkDocument(again.nodes) != doc) std::abort();
}

// The input holds the three project files, separated by zero bytes.
inline void Compile_Fuzz_Input(std::span<const std::uint8_t> data) {
    const char* names[] = {"ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml"};
    std::size_t start = 0;
    for (const char* name : names) {
        if (start > data.size()) { // fewer parts than files: the project lacks this one
            std::filesystem::remove(Fuzz_Folder() / name);
            continue;
        }
        std::size_t end = start;
        while (end < data.size() && data[end] != 0) ++end;
        Put_File(name, data.subspan(start, end - start));
        start = end + 1;
    }
    const auto result = image::Compile_Image(Fuzz_Folder());
    if (result.ok()) {
        const auto& img = *result.image;
        // Bank 3 is the first 2048 bytes of bank 2; bank 2 holds its blocks and no more.
        if (img.bank2.size() != image::kMBusBlockOffset + img.mbusLength + img.mqttLength ||
            !std::equal(img.bank3.begin(), img.bank3.end(), img.bank2.begin()))
            std::abort();
    } else if (result.error.empty()) {
        std::abort();
    }
}

// Both bank files from one input. Byte 0 chooses how:
//  - bit 0 clear: bank 2 is the rest of the input and bank 3 its first 2048
//    bytes; with bit 1 set, the checksum of the parameter block is made
//    right first, so that the blocks behind it are reached;
//  - bit 0 set: bytes 1 and 2 give the length of bank 3 (little-endian),
//    bank 3 follows, and bank 2 is the rest.
// What reads is turned into the project files' documents.
inline void Image_Fuzz_Input(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    std::vector<std::uint8_t> bank2, bank3;
    if (data[0] & 1) {
        const std::size_t length = data.size() >= 3 ? data[1] | std::size_t{data[2]} << 8 : 0;
        const auto rest = data.subspan(std::min<std::size_t>(3, data.size()));
        const std::size_t n = std::min(length, rest.size());
        bank3.assign(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n));
        bank2.assign(rest.begin() + static_cast<std::ptrdiff_t>(n), rest.end());
    } else {
        bank2.assign(data.begin() + 1, data.end());
        if ((data[0] & 2) && bank2.size() >= image::kParameterBlockSize) {
            std::uint32_t sum = 0;
            for (std::size_t i = 0; i < image::kChecksumOffset; ++i) sum += bank2[i];
            image::putLE(bank2.data() + image::kChecksumOffset, sum, 4);
        }
        bank3.assign(bank2.begin(), bank2.begin() + static_cast<std::ptrdiff_t>(std::min(bank2.size(), image::kBank3Length)));
    }
    const image::ImageRead read = image::Read_Image(bank2, bank3);
    if (read.ok() == !read.error.empty()) std::abort();
    if (!read.ok()) return;
    const image::ImportedProject project = image::Project_From_Image(*read.content);
    if (project.hasParGen && params::parGenDocument(project.parGen).empty()) std::abort();
    if (mqtt::topicDocument(project.topics).empty() || mbus::networkDocument(project.network).empty()) std::abort();
    // What reads also runs: two cycles of the converter on a small bus
    // (three meters answering a heat meter's frame) with one radio telegram.
    static const sim::Scenario bus = [] {
        sim::Scenario s;
        const auto frame = *scan::parseHexBytes(
            "68 1F 1F 68 08 01 72 10 00 38 10 C5 14 01 04 1E 00 00 00 04 78 EA 62 9E 00 04 15 81 00 00 00 0C 13 45 23 01 "
            "00 01 FD 17 00 2E 16");
        for (int i = 1; i <= 3; ++i) {
            sim::SimSlave& slave = s.slaves.emplace_back();
            slave.primary = i;
            slave.id = "1038001" + std::to_string(i);
            slave.frames.push_back(sim::adjustFrame(frame, slave));
        }
        return s;
    }();
    static const std::vector<sim::Bytes> telegrams = {*scan::parseHexBytes(
        "4E4401061010101002027A000040052F2F0E035040691500000B2B300300066D00790C7423400C78371204860BABC8FC100000000E833C8"
        "074000000000BAB3C0000000AFDC9FC0136022F2F2F2F2F")};
    sim::ConverterTwin twin(*read.content, bus, telegrams);
    std::vector<sim::Publication> out;
    twin.Cycle(sim::TwinClock::now(), 0.0, out);
    twin.Cycle(sim::TwinClock::now(), 0.0, out);
    for (const sim::Publication& p : out)
        if (p.node >= (p.wireless ? read.content->network.Wireless : read.content->network.Wired).size()) std::abort();
}

inline void Settings_Fuzz_Input(std::span<const std::uint8_t> data) {
    const auto read = shell::readSettingsFile(Put_File("Tessarel.xml", data));
    const std::string doc = shell::settingsDocument(read.values);
    const auto again = shell::readSettingsFile(Put_Text("Tessarel.xml", doc));
    if (!again.error.empty() || shell::settingsDocument(again.values) != doc) std::abort();
}

inline void Language_Fuzz_Input(std::span<const std::uint8_t> data) {
    shell::LanguageTable table;
    table.resetToBuiltIn();
    table.Read_Language_File(Put_File("Fuzz.lng", data));
}

// Byte 0 chooses the reader: even, a scenario; odd, a telegram file.
inline void Scenario_Fuzz_Input(std::span<const std::uint8_t> data) {
    if (data.empty()) return;
    const std::string_view text(reinterpret_cast<const char*>(data.data()) + 1, data.size() - 1);
    std::string error;
    if (data[0] % 2 == 0) {
        auto s = sim::parseScenario(text, error);
        if (!s && error.empty()) std::abort();
        if (s)
            for (const auto& slave : s->slaves)
                for (const auto& f : slave.frames)
                    if (f.size() < 9 || f[0] != 0x68 || f.back() != 0x16) std::abort();
    } else {
        auto t = sim::loadTelegrams(Put_Text("telegrams.tsv", text), error);
        if (!t && error.empty()) std::abort();
        if (t)
            for (const auto& telegram : *t)
                if (telegram.empty() || telegram[0] + 1u != telegram.size()) std::abort();
    }
}

// The updater's operation file; the files it names are looked for beside it.
inline void Update_File_Fuzz_Input(std::span<const std::uint8_t> data) {
    const auto read = update::Read_Update_File(Put_File("Ethernet_Update.xml", data));
    if (!read.plan && read.error.empty()) std::abort();
}

} // namespace tessarel::fuzz
