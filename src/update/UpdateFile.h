#pragma once
// The updater's operation file "Ethernet_Update.xml": written by the update
// window into the program folder, read by the updater from its own folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
}

namespace tessarel::update {

inline constexpr std::string_view Update_File_Name = "Ethernet_Update.xml";
inline constexpr std::string_view Firmware_File_Name = "Sim5280.sim";

// Update options, by index of the window's drop-down.
enum Update_Option : int {
    Option_Firmware_And_Configuration = 0,
    Option_Firmware = 1,
    Option_Configuration = 2,
};

// What the window hands to the updater.
struct UpdateRequest {
    std::string ipAddress; // the four edits joined with "."
    int option = Option_Firmware_And_Configuration;
    bool readBack = true;
    std::filesystem::path masterFolder;  // holds the firmware image
    std::filesystem::path projectFolder; // holds bin/bank2.bin and bin/bank3.bin
};

// Builds the whole document: root `Ethernet_Update`, its settings, and the
// operations the option chooses (firmware; bank 3 then bank 2).
void Build_Update_Document(pugi::xml_document& doc, const UpdateRequest& request);
// Writes it to `file`; empty on success, else the reason.
// With `within`, the file must stay inside that folder (a project folder).
std::string Write_Update_File(const std::filesystem::path& file, const UpdateRequest& request,
                              const std::filesystem::path& within = {});

// One memory write, as the updater reads it.
struct Operation {
    bool protectionEnabled = false; // lock the flash again after the operation
    bool goToBootBefore = false;
    bool goToAppBefore = false;
    std::string ipAddress;          // empty: the device's address
    std::uint16_t port = 0;         // commands
    std::uint16_t portSec = 0;      // data blocks
    bool eraseMemory = false;
    std::filesystem::path fileName;
    std::uint32_t startAddress = 0;
    int memoryType = 0;
    int bankType = 0;
    bool readBack = false;
    bool writeCss = false;
    std::uint32_t addressCss = 0;
    std::uint8_t commandCss = 0;
    bool writeInternalData = false;
    std::uint32_t widAddress = 0;
    std::uint8_t widCommand = 0;
    std::vector<std::uint8_t> widData;
    bool goToAppAfter = false;

    std::vector<std::uint8_t> bytes; // the file's content, once loaded
};

struct UpdatePlan {
    std::string title;
    std::string ipAddress;
    std::uint16_t applicationPort = 0;
    std::uint16_t bootPort = 0;
    std::uint16_t bootPortSec = 0;
    std::uint32_t addressProtection = 0;
    std::vector<std::uint16_t> protections;
    std::vector<Operation> operations;
};

struct PlanRead {
    std::optional<UpdatePlan> plan;
    std::string error; // names the file and what is wrong with it
};

// Reads the operation file and the files its operations name. Any missing or
// malformed element, or a file that cannot be read, is an error: the
// updater then sends nothing.
PlanRead Read_Update_File(const std::filesystem::path& file);


} // namespace tessarel::update
