#pragma once
// The M-Bus network of a project: nodes (meters) and their variables, the
// lists their drop-downs choose from, and the file "M_Bus.xml".
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessarel::mbus {

struct TVariabile {
    bool Enable = false;
    std::string Description;
    std::int32_t Type_Of_Data = 0;
    std::int32_t Function_Field = 0;
    std::int32_t Dimension = 0;
    std::int32_t Unita = 0;
    std::uint32_t Storage_Number = 0;
    std::int32_t Tariff = 0;
    std::uint8_t VIFE = 0;
    bool BCDtoINT = false;
    std::int32_t Length = 0;
    std::string VIF_ASCII;
    std::uint8_t Position = 0;
    std::int32_t Topic = 0; // index among the publish topics, -1 for none
    std::uint8_t Post_Operation = 0;
    bool operator==(const TVariabile&) const = default;
};

inline constexpr std::uint8_t kWireless = 0; // MBus_Type
inline constexpr std::uint8_t kWired = 1;

struct TNodo {
    bool Enable = false;
    std::string Description;
    std::int32_t Node_ID_Primary = 0;
    std::int32_t Node_ID_Secondary = 0;
    std::uint8_t Send_SNK = 0;
    std::uint8_t Reset_App = 0;
    std::vector<TVariabile> Var_List;
    std::uint8_t Node_State = 0;
    std::uint8_t Ident_Num = 0;
    std::uint8_t BCDtoINT_IN = 0;
    std::int32_t Swap_Ident = 0;
    std::uint8_t Access_Number = 0;
    std::uint8_t Node_ID_Type = 0; // 0 primary address, 1 secondary
    std::uint8_t Var_List_Type = 0; // 0 by type, 1 by position
    std::uint8_t Cut_After = 0;
    std::int32_t NS_Topic = 0;
    std::int32_t IN_Topic = 0;
    std::int32_t AN_Topic = 0;
    std::string Reset_App_Code;
    std::uint8_t MBus_Type = 0;
    std::string wMBus_ManID;
    std::string wMBus_Add;
    std::string wMBus_Ver;
    std::string wMBus_DevType;
    std::uint8_t wMBus_En_Key = 0;
    std::array<std::string, 16> wMBus_Key{};
    std::uint8_t wMBus_RSSI = 0;
    std::int32_t wMBus_RSSI_Topic = 0;

    bool wired() const { return MBus_Type != kWireless; }
    // The address the converter uses: secondary when Node_ID_Type is 1, else primary.
    std::int32_t activeAddress() const { return Node_ID_Type == 1 ? Node_ID_Secondary : Node_ID_Primary; }
    bool operator==(const TNodo&) const = default;
};

using Network = std::vector<TNodo>;

// The drop-down lists of a variable, in their stored order.
std::span<const std::string_view> typeList();          // 26 types of data
std::span<const std::string_view> vifeList();          // 152 VIFE texts
std::span<const std::string_view> functionFieldList(); // 4
std::span<const std::string_view> dimensionList();     // 8
std::span<const std::string_view> postOperationList(); // 13

inline constexpr int kTypeVifInVife = 19;   // "Type of  Data in VIFE"
inline constexpr int kTypeTimePoint = 20;
inline constexpr int kTypeVifAscii = 21;    // "VIF is in ASCII"
inline constexpr int kDimensionVariable = 7; // "Variable Length"

// Wireless nodes the compiler takes into its 32-entry meter table: enabled,
// and with an enabled variable unless the converter works in Raw Mode.
inline constexpr int kMaxWirelessNodes = 32;
bool compiledWireless(const TNodo& node, int workingMode);
int compiledWirelessCount(const Network& network, int workingMode);

struct NetworkLoad {
    Network nodes;
    bool fileExists = false;
    // Why the file cannot be loaded: not a file that may be read (a folder,
    // a named pipe, too large), not well-formed, or a required
    // attribute missing or not a number ("node 2, variable 1: ..."); empty when loaded.
    std::string error;
};

NetworkLoad Load_Network(const std::filesystem::path& file);
std::string networkDocument(const Network& nodes);
// Writes the file atomically; empty on success, else the reason.
std::string Save_Network(const Network& nodes, const std::filesystem::path& file);

// Rewrites a network file as the editor's OK would. Empty on success or when
// there is no file; else why the file was left as it was.
std::string resaveNetworkFile(const std::filesystem::path& file);

} // namespace tessarel::mbus
