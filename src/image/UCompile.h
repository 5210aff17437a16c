#pragma once
// Compiling a configuration project into the configuration image: bank 2
// (parameter block, wireless meter table, M-Bus block, MQTT block) and
// bank 3 (the parameter block again), written as bin/bank2.bin and bin/bank3.bin.
#include "image/BankPair.h"
#include "image/ParameterBlock.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::shell {
struct Shell;
}

namespace tessarel::image {

inline constexpr std::uint32_t kBank2Address = 0x00080000; // converter address of bank-2 offset 0
inline constexpr std::size_t kBank2Capacity = 0x80000;
inline constexpr std::size_t kWirelessTableOffset = 0x0800;
inline constexpr std::size_t kMBusBlockOffset = 0x0C00;

// What a compile put into the image, and what it left out.
struct CompileFacts {
    std::size_t wiredNodes = 0;
    std::size_t wirelessNodes = 0;
    std::size_t variables = 0;          // variable records of all nodes
    std::size_t publishTopics = 0;
    std::size_t topicExtent = 1024;     // topics the working mode uses
    std::size_t mqttRecordsOffset = 0;  // offset of the publish records in the MQTT block
    std::vector<std::string> leftOut;   // what the project holds and the image does not carry
};

struct Image {
    std::vector<std::uint8_t> bank2; // exactly its used length
    ParameterBlock bank3{};
    std::size_t mbusLength = 0;      // L(M)
    std::size_t mqttLength = 0;      // L(Q)
    CompileFacts facts;
};

// The image, or the message of the stop that ended the compile.
struct CompileResult {
    std::optional<Image> image;
    std::string error;
    bool ok() const { return image.has_value(); }
};

// Compiles the three project files of `projectFolder` ("ParGen.xml",
// "MQTT_Set_Topic.xml", "M_Bus.xml" and the "Certificates" folder).
// Each compile starts from scratch.
CompileResult Compile_Image(const std::filesystem::path& projectFolder);

// Writes bin/bank2.bin and bin/bank3.bin, both flushed before either replaces
// its old file; empty on success, else the message.
std::string Write_Bank_Files(const Image& image, const std::filesystem::path& projectFolder);

// Step 5: compiles and writes the two bank files. A compile stop or a file
// that cannot be written is shown in an error box; the result tells whether
// the update may go on.
bool Compile_And_Write(shell::Shell& shell, const std::filesystem::path& projectFolder);

} // namespace tessarel::image
