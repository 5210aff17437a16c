#pragma once
// The MQTT block: the converter's MQTT client settings and publish topics,
// every text reached through a converter address.
#include "image/BlockView.h"
#include "image/ProjectXml.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessarel::image {

inline constexpr std::uint32_t kEmptyTextOffset = 220; // the block's zero byte, the empty text
inline constexpr std::uint32_t kStringAreaOffset = 221;
inline constexpr std::size_t kPublishRecordSize = 49;
inline constexpr std::uint32_t kConnectDataId = 0x4354514D; // "MQTC"
inline constexpr std::uint32_t kWillId = 0x5754514D;        // "MQTW"

// A text of the block and its offset in it; the layout sets the offset.
struct TMQTT_Text {
    std::string text;
    std::uint32_t offset = 0;
};

struct TMQTT_Publish {
    TMQTT_Text Description;
    TMQTT_Text Topic;
    TMQTT_Text Input_Template; // always empty in a compiled image
    TMQTT_Text Output_Template;
    std::uint8_t Retained = 0;
    std::uint32_t QoS = 0;
    std::uint32_t Timer = 0;
    std::uint32_t Options = 0; // bit 0 on change, bit 1 on command, bit 2 on timer
};

// The MQTT record: the header fields and texts, the publish topics and the layout.
struct TMQTT {
    std::uint32_t Mode = 0;
    std::uint32_t Send_Time = 0;
    TMQTT_Text Broker;
    std::uint16_t Port = 0;
    std::uint32_t Connect_Id = kConnectDataId;
    std::uint32_t Connect_Version = 0;
    std::uint8_t Protocol_Level = 4;
    TMQTT_Text Client_ID;
    std::uint16_t Keep_Alive = 0;
    std::uint8_t Clean_Session = 0;
    std::uint8_t Will_Flag = 0;
    std::uint32_t Will_Id = kWillId;
    std::uint32_t Will_Version = 0;
    TMQTT_Text Will_Topic;
    TMQTT_Text Will_Message;
    std::uint8_t Will_Retained = 0;
    std::uint8_t Will_QoS = 0;
    TMQTT_Text Username;
    TMQTT_Text Password;
    std::uint32_t TLS_Enable = 0;
    std::uint32_t TLS_Server_Auth = 0;
    TMQTT_Text Server_Certificate;
    std::uint32_t TLS_Client_Auth = 0;
    TMQTT_Text Client_Certificate;
    TMQTT_Text Client_Key;
    TMQTT_Text Client_Key_Password;
    TMQTT_Text Time_Server;
    std::uint32_t Time_Server_Poll = 0;
    std::uint8_t Publish_On_Connection = 0;
    TMQTT_Text Connection_Topic;
    TMQTT_Text Connection_Message;
    std::uint8_t Connection_Retained = 0;
    std::uint8_t Connection_QoS = 0;
    TMQTT_Text Answer_Topic;
    TMQTT_Text CA_Certificate;

    std::vector<TMQTT_Publish> Publish;
    std::uint32_t Publish_Offset = 0; // offset of the first publish record
    std::size_t Length = kStringAreaOffset;
};

void Reset_MQTT_Record(TMQTT& record);

// Fills the record from "ParGen.xml" (nothing when it does not exist); the
// certificate texts are read from the project's "Certificates" folder.
void Read_MQTT_Settings(TMQTT& record, const ParGenReader& parGen, const std::filesystem::path& projectFolder);

// Reads the publish topics of "MQTT_Set_Topic.xml" (none when it does not
// exist) and lays out the block.
void Read_MQTT_Topics(TMQTT& record, const ProjectXml& topics);

// Assigns every text its offset and sets the block's length.
void Layout_MQTT_Block(TMQTT& record);

// Writes the block (record.Length bytes) at `out` for the converter address `base`.
void Serialise_MQTT_Block(const TMQTT& record, std::uint32_t base, std::uint8_t* out);

// Reads the block back: every field, text and publish record, each pointer
// checked to lie inside the block and to reach a zero-terminated text, each
// length checked against its text. Throws ImageError.
void Read_MQTT_Block(const BlockView& block, TMQTT& record);

// The certificate text for a name from "ParGen.xml": the lines of the file
// of that name in the project's "Certificates" folder, each followed by
// CR LF, or the name itself when there is no such file.
std::string Certificate_Text(const std::string& name, const std::filesystem::path& projectFolder);

} // namespace tessarel::image
