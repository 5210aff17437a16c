#pragma once
// Requests of the wired scan, the converter's analyzer-mode texts and the
// classes of the answers.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tessarel::scan {

using Bytes = std::vector<std::uint8_t>;

// Converter commands and their expected replies; "\n\r" is 0x0A 0x0D.
inline constexpr std::string_view Cmd_Enable_Analyzer = "Tavlen_Enable_Analyzer_Mode";
inline constexpr std::string_view Cmd_Disable_Analyzer = "Tavlen_Disable_Analyzer_Mode";
inline constexpr std::string_view Cmd_Set_Line_Prefix = "Tavlen_S_M:";
inline constexpr std::string_view Reply_Analyzer_Enabled = "\n\rAnalyzer_Mode Enabled!\n\r";
inline constexpr std::string_view Reply_Analyzer_Disabled = "\n\rAnalyzer_Mode Disabled!\n\r";
inline constexpr std::string_view Reply_Line_Done = "\n\rDone!";
inline constexpr std::string_view Reply_No_Slave = "NO_SLAVE\n\r";

// Configuration mode and the radio module behind it.
inline constexpr std::string_view Cmd_Enable_Configuration = "Tavlen_Enable_Configuration_Mode";
inline constexpr std::string_view Cmd_Disable_Configuration = "Tavlen_Disable_Configuration_Mode";
inline constexpr std::string_view Cmd_Type_Radio_Module = "Tavlen_Type_Radio_Module";
inline constexpr std::string_view Reply_Configuration_Enabled = "\n\rConfiguration_Mode Enabled!\n\r";
inline constexpr std::string_view Reply_Configuration_Disabled = "\n\rConfiguration_Mode Disabled!\n\r";
inline constexpr std::string_view Reply_Telit = "\n\rTELIT\n\r";
inline constexpr std::string_view Reply_RadioCrafts = "\n\rRADIOCRAFTS\n\r";
inline constexpr std::string_view Reply_OK = "OK\r";
inline constexpr std::string_view Reply_Error = "ERROR\r";
inline constexpr std::uint8_t Prompt = 0x3E; // ">", the RadioCrafts module's answer

// M-Bus addresses with a meaning of their own.
inline constexpr std::uint8_t Address_Selected = 0xFD;  // the slave chosen by a select
inline constexpr std::uint8_t Address_Broadcast = 0xFF; // every slave, no answer

// The eight digits of a secondary-address pattern, most significant first;
// -1 is a wildcard.
using TSecondaryPattern = std::array<int, 8>;

// The set-line command: "Tavlen_S_M:", the baud rate big-endian, ",", the
// parity byte (0 none, 2 even, 1 odd) for the parity setting (0 none, 1 even, 2 odd).
Bytes Set_Line_Command(std::int32_t baudrate, std::int32_t parity);

// C field of a SND_UD (application reset, select).
std::uint8_t Snd_Ud_C(bool fixCField, std::uint8_t fixCFieldValue);
// C field of a REQ_UD2: alternating FCB from the frames read so far, or fixed.
std::uint8_t Req_Ud2_C(int framesRead, bool fixCField, std::uint8_t fixCFieldValue);

Bytes Snd_Nke_Frame(std::uint8_t address);
Bytes Req_Ud2_Frame(std::uint8_t c, std::uint8_t address);
// Application reset; `resetByte` -1 leaves the byte out.
Bytes App_Reset_Frame(std::uint8_t c, std::uint8_t address, std::int32_t resetByte);
Bytes Select_Frame(std::uint8_t c, const TSecondaryPattern& digits);

// Answer classes.
bool Is_Single_Ack(std::span<const std::uint8_t> answer);   // exactly 0xE5
bool Is_No_Slave(std::span<const std::uint8_t> answer);     // "NO_SLAVE" + 0x0A 0x0D
bool Is_Text(std::span<const std::uint8_t> answer, std::string_view text); // the whole datagram

} // namespace tessarel::scan
