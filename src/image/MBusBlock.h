#pragma once
// The M-Bus block (wired and wireless nodes with their variables, the
// settings of the wired port) and the 32-entry wireless meter table.
#include "image/BlockView.h"
#include "image/ProjectXml.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tessarel::image {

inline constexpr std::size_t kMBusBlockCapacity = 0x20000;
inline constexpr std::size_t kWirelessTableEntries = 32;
inline constexpr std::size_t kWirelessEntrySize = 32;
inline constexpr std::size_t kWirelessTableSize = kWirelessTableEntries * kWirelessEntrySize;
inline constexpr std::size_t kMaxWiredNodes = 255;
inline constexpr std::size_t kMaxNodeVariables = 65535;
inline constexpr std::size_t kWiredEntrySize = 16;
inline constexpr std::size_t kWirelessNodeEntrySize = 15;
inline constexpr std::size_t kVariableRecordSize = 24;
inline constexpr std::size_t kPortSettingsSize = 6;
inline constexpr std::uint8_t kVifInAsciiType = 21;
inline constexpr std::uint8_t kMBusBlockMark = 0x20; // the block's first byte

// What the M-Bus block takes from "ParGen.xml".
struct MBusSettings {
    bool wiredPresent = false;    // Meter_Present is 1
    bool wirelessPresent = false; // wMBus_Present is 1
    bool rawMode = false;         // Working_Mode is 1: nodes without variables
    bool portSettings = false;    // "ParGen.xml" exists: the block carries the port settings
    std::uint8_t baudIndex = 0;
    std::uint8_t parity = 0;
    std::uint16_t requestDelay = 0;
    std::uint8_t nodeStateError = 255;
};

// Reads the settings; when the file exists, a missing or non-numeric
// Meter_Baud, Meter_Par or Meter_Req_Delay stops the compile.
MBusSettings Read_MBus_Settings(const ParGenReader& parGen);

struct TMBus_Variabile {
    std::uint8_t Type_Of_Data = 0;
    std::uint8_t Function_Field = 0;
    std::uint8_t Data_Field = 0; // data field code of the dimension
    std::uint8_t Unita = 0;
    std::uint32_t Storage_Num = 0;
    std::uint32_t Tarif = 0;
    std::uint8_t VIFE = 0;
    std::uint8_t BCDtoINT = 0;
    std::uint8_t Length = 0;
    std::uint8_t Len_VIF_ASCII = 0;
    std::uint32_t Address_VIF_ASCII = 0; // set by the layout
    std::uint8_t Position = 1;
    std::uint8_t Post_Ope = 0;
    std::uint16_t index_mqtt = 0;
    std::string VIF_ASCII; // kept only for type 21, as read (UTF-8)
};

struct TMBus_Nodo {
    std::uint8_t ID_Type = 0;
    std::uint32_t ID = 0;
    std::uint32_t Add = 0; // offset of the first variable record, set by the layout
    std::uint8_t SND_NKE = 0;
    std::uint8_t Reset_App = 0;
    std::uint8_t Var_Type = 0;
    std::uint8_t Cut_After = 0;
    std::uint8_t Reset_App_Code = 255;
    std::vector<TMBus_Variabile> Variabili;
};

// One entry of the wireless meter table.
struct TWireless_Meter {
    std::uint16_t ManID = 0;
    std::uint32_t Add = 0;
    std::uint8_t Ver = 0;
    std::uint8_t DevType = 0;
    std::uint8_t En_Key = 0;
    std::array<std::uint8_t, 16> Key{}; // zero unless the key is enabled
};

struct MBusNetwork {
    std::vector<TMBus_Nodo> Wired;
    std::vector<TMBus_Nodo> Wireless;
    std::vector<TWireless_Meter> Meters; // one per wireless node, same order
    // Enabled nodes of the file that the block does not carry, and why.
    std::vector<std::string> LeftOut;
};

// Selects the nodes and variables of "M_Bus.xml" (no nodes when the file
// does not exist). Stops the compile on a required attribute that is missing
// or not a number, and on a network beyond the capacities of the image.
MBusNetwork Read_Network(const ProjectXml& network, const MBusSettings& settings);

// Length of the block for this network.
std::size_t MBus_Block_Length(const MBusNetwork& network, const MBusSettings& settings);

// Lays out and writes the block (sets the offsets in the records).
std::vector<std::uint8_t> Build_MBus_Block(MBusNetwork& network, const MBusSettings& settings);

// Writes the 32 entries of the wireless meter table (1024 bytes); entries
// beyond the last meter are zero.
void Write_Wireless_Table(const std::vector<TWireless_Meter>& meters, std::uint8_t* table);

// Reads the block back, following its offsets: the port settings (when the
// block has them), the wired nodes and the `wirelessCount` wireless nodes
// with their variables and unit texts. `settings` gets the port settings and
// which buses have nodes. Throws ImageError.
void Read_MBus_Block(const BlockView& block, std::size_t wirelessCount, MBusSettings& settings, MBusNetwork& network);

// Reads the entries of the wireless meter table for the wireless nodes of
// `network`; each entry must carry its node's address. Throws ImageError.
void Read_Wireless_Table(const BlockView& table, MBusNetwork& network);

// The dimension index (position in the editor's list) of a data field code.
std::uint8_t Dimension_Index(std::uint8_t dataField);

} // namespace tessarel::image
