#pragma once
// Reading a configuration image back: bank2.bin and bank3.bin into the
// configuration they hold, following the converter addresses of the
// parameter block and the offsets of the M-Bus block as the compiler wrote
// them. Whatever a converter would trip on (a size, a pointer outside its
// block or not reaching a zero-terminated text, a count over its limit, the
// checksum, two banks that do not belong together) ends the reading with one
// message naming the file, the offset in it and what is wrong.
#include "image/BankPair.h"
#include "image/MBusBlock.h"
#include "image/MqttBlock.h"
#include "image/ParameterBlock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tessarel::image {

struct ImageContent {
    ImageParameters parameters;
    MBusSettings mbusSettings; // port settings; rawMode from the MQTT mode
    MBusNetwork network;       // wired and wireless nodes, the wireless meters
    TMQTT mqtt;
    std::size_t bank2Size = 0;
    std::size_t mbusLength = 0; // L(M)
    std::size_t mqttLength = 0; // L(Q)
};

struct ImageRead {
    std::optional<ImageContent> content;
    std::string error;
    bool ok() const { return content.has_value(); }
};

// Reads the two banks from memory.
ImageRead Read_Image(std::span<const std::uint8_t> bank2, std::span<const std::uint8_t> bank3);

// Reads `folder`/bank2.bin and `folder`/bank3.bin.
ImageRead Read_Bank_Files(const std::filesystem::path& folder);

// The folder of the bank files for a folder that holds them or a project
// folder whose "bin" holds them; empty when neither has bank2.bin.
std::filesystem::path Bank_Folder(const std::filesystem::path& folderOrProject);

} // namespace tessarel::image
