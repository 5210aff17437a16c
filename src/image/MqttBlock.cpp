#include "image/MqttBlock.h"

#include "image/CompileError.h"
#include "image/ImageBytes.h"
#include "image/UCompile.h"
#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/Text.h"
#include "shell/XmlDoc.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace tessarel::image {

namespace fs = std::filesystem;

namespace {

template <class T>
T low(std::int64_t v) {
    return static_cast<T>(static_cast<std::uint64_t>(v));
}

std::string withoutLineBreaks(const char* text) {
    const char* brk = std::strpbrk(text, "\r\n");
    if (!brk) return text;
    std::string out(text, brk);
    while (brk) {
        text = brk + 1;
        brk = std::strpbrk(text, "\r\n");
        out.append(text, brk ? brk : text + std::strlen(text));
    }
    return out;
}

// Attributes of a publish row, in the order the topic file writes them.
enum RowAttr : std::size_t {
    R_Topic,
    R_Retained,
    R_QoS,
    R_DataType,
    R_Dimension,
    R_Position,
    R_IPAddress,
    R_FormatHex,
    R_InputTemplate,
    R_Template,
    R_OnChange,
    R_OnCMD,
    R_OnTimer,
    R_Time,
    R_Mnemonic,
    kRowAttrCount
};
constexpr std::array<const char*, kRowAttrCount> kRowAttrNames{
    "Topic",         "Retained", "QoS",      "DataType", "Dimension", "Position", "IPAddress", "FormatHex",
    "InputTemplate", "Template", "OnChange", "OnCMD",    "OnTimer",   "Time",     "Mnemonic"};

bool isYes(const char* text) { return text && shell::equalsNoCase(text, "Y"); }

// The texts of the string area in their order; `plain` texts are reached by
// a pointer (the empty text at 220), the others are MQTT strings (all zero when empty).
struct AreaText {
    TMQTT_Text TMQTT::*text;
    bool plain;
};
constexpr AreaText kStringArea[] = {
    {&TMQTT::Broker, true},
    {&TMQTT::Client_ID, false},
    {&TMQTT::Will_Topic, false},
    {&TMQTT::Will_Message, false},
    {&TMQTT::Username, false},
    {&TMQTT::Password, false},
    {&TMQTT::Server_Certificate, true},
    {&TMQTT::Client_Certificate, true},
    {&TMQTT::Client_Key, true},
    {&TMQTT::Client_Key_Password, true},
    {&TMQTT::Time_Server, true},
    {&TMQTT::Connection_Topic, false},
    {&TMQTT::Connection_Message, false},
    {&TMQTT::Answer_Topic, false},
    {&TMQTT::CA_Certificate, true},
};

// Finds the file `name` in `folder`: exactly that name, else the one file
// whose name differs from it only in letter case.
std::optional<fs::path> findNoCase(const fs::path& folder, const std::string& name, bool wantFolder) {
    std::error_code ec;
    auto fits = [&](const fs::path& p) {
        std::error_code e;
        return wantFolder ? fs::is_directory(p, e) : fs::is_regular_file(p, e);
    };
    if (fits(folder / name)) return folder / name;
    std::optional<fs::path> found;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!shell::equalsNoCase(it->path().filename().string(), name) || !fits(it->path())) continue;
        if (found) return std::nullopt; // more than one: none is taken
        found = it->path();
    }
    return found;
}

} // namespace

std::string Certificate_Text(const std::string& name, const fs::path& projectFolder) {
    if (name.empty()) return {};
    // Only a bare file name of the "Certificates" folder is looked up.
    if (name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos) return name;
    auto folder = findNoCase(projectFolder, "Certificates", true);
    if (!folder) return name;
    auto file = findNoCase(*folder, name, false);
    if (!file) return name;

    const std::string where = "The certificate file \"Certificates/" + file->filename().string() + "\"";
    std::error_code ec;
    const auto size = fs::file_size(*file, ec);
    if (!ec && size > kBank2Capacity)
        throw CompileError(where + " takes " + std::to_string(size) + " bytes, more than the whole image can hold (" +
                           std::to_string(kBank2Capacity) + " bytes).");
    const platform::FileRead read = platform::readRegularFile(*file, kBank2Capacity, projectFolder);
    if (!read.bytes) throw CompileError(where + " cannot be read" + (read.error.empty() ? "" : ": " + read.error) + ".");
    const std::optional<std::string>& bytes = read.bytes;
    std::string_view s = *bytes;
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    if (s.find('\0') != std::string_view::npos) throw CompileError(where + " holds a NUL byte; it is not a text file.");
    if (!isUtf8(s)) throw CompileError(where + " is not UTF-8 text.");

    // Each line, ended by CR LF, CR or LF, is followed by CR LF.
    std::string out;
    out.reserve(s.size() + s.size() / 32 + 2);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find_first_of("\r\n", i);
        if (j == std::string_view::npos) j = s.size();
        out.append(s.substr(i, j - i));
        out += "\r\n";
        if (j < s.size()) j += (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ? 2 : 1;
        i = j;
    }
    return out;
}

void Reset_MQTT_Record(TMQTT& record) { record = TMQTT{}; }

void Read_MQTT_Settings(TMQTT& r, const ParGenReader& p, const fs::path& projectFolder) {
    if (!p.present()) return;
    auto number = [&](const char* name, std::int64_t missing) { return p.integerOr(name, missing); };
    auto text = [&](const char* name) { return TMQTT_Text{p.textOrEmpty(name), 0}; };
    auto certificate = [&](const char* name) { return TMQTT_Text{Certificate_Text(p.textOrEmpty(name), projectFolder), 0}; };

    r.Mode = low<std::uint32_t>(number("Working_Mode", 0)) | (p.isOne("MQTT_Enable_Single_Subscribe") ? 0x100u : 0u);
    r.Send_Time = low<std::uint32_t>(number("MQTT_ASync_Send_Time", 10));
    r.Broker = text("MQTT_Server_URL");
    r.Port = low<std::uint16_t>(number("MQTT_Server_Port", 1883));
    r.Client_ID = text("MQTT_Client_ID");
    r.Keep_Alive = low<std::uint16_t>(number("MQTT_Keep_Alive", 0));
    r.Clean_Session = low<std::uint8_t>(number("MQTT_Clean_Session", 0));
    r.Will_Flag = low<std::uint8_t>(number("MQTT_WillFlag", 0));
    r.Will_Topic = text("MQTT_Will_Topic_Name");
    r.Will_Message = text("MQTT_Will_Message");
    r.Will_Retained = low<std::uint8_t>(number("MQTT_Will_Retained", 0));
    r.Will_QoS = low<std::uint8_t>(number("MQTT_Will_QoS", 0));
    r.Username = text("MQTT_Username");
    r.Password = text("MQTT_Password");
    r.TLS_Enable = low<std::uint32_t>(number("TLS_Enable", 0));
    r.TLS_Server_Auth = low<std::uint32_t>(number("TLS_En_Server_Auth", 0));
    r.Server_Certificate = certificate("TLS_Server_Auth_Certificate");
    r.TLS_Client_Auth = low<std::uint32_t>(number("TLS_En_Client_Auth", 0));
    r.Client_Certificate = certificate("TLS_Client_Auth_Certificate");
    r.Client_Key = certificate("TLS_Client_Auth_Key");
    r.Client_Key_Password = text("TLS_Client_Auth_Key_Password");
    r.Time_Server = text("NTP_Server_URL");
    r.Time_Server_Poll = low<std::uint32_t>(number("NTP_Poll_Time", 1000));
    r.Publish_On_Connection = low<std::uint8_t>(number("MQTT_PublishTopicConnection", 0));
    r.Connection_Topic = text("MQTT_Connection_Topic_Name");
    r.Connection_Message = text("MQTT_Connection_Message");
    r.Connection_Retained = low<std::uint8_t>(number("MQTT_Connection_Retained", 0));
    r.Connection_QoS = 0;
    r.Answer_Topic = {};
    r.CA_Certificate = certificate("TLS_Client_CA_Certificate");
}

void Read_MQTT_Topics(TMQTT& r, const ProjectXml& file) {
    r.Publish.clear();
    if (file.present) {
        pugi::xml_node publish = file.root.child("MQTT_Publish");
        if (!publish) throw CompileError(Missing_Element_Message(file.name, {}, "MQTT_Publish"));
        if (!file.root.child("MQTT_Subscribe"))
            throw CompileError(Missing_Element_Message(file.name, {}, "MQTT_Subscribe"));
        auto option = shell::childText(file.root.child("MQTT_Options"), "Option_Allow_CR_LF");
        const bool keepLineBreaks = option && *option == "Y";

        r.Publish.reserve(static_cast<std::size_t>(std::distance(publish.begin(), publish.end())));
        std::size_t rowNumber = 0;
        for (pugi::xml_node row = publish.first_child(); row; row = row.next_sibling()) {
            if (row.type() != pugi::node_element) continue;
            ++rowNumber;
            const AttributeScan<kRowAttrCount> a(row, kRowAttrNames);
            auto required = [&](RowAttr which) {
                if (!a[which])
                    throw CompileError(Missing_Attribute_Message(file.name, "publish row " + std::to_string(rowNumber),
                                                                 kRowAttrNames[which]));
                return a[which];
            };
            TMQTT_Publish p;
            p.Topic.text = withoutLineBreaks(required(R_Topic));
            p.Retained = isYes(required(R_Retained)) ? 1 : 0;
            const char* qos = required(R_QoS);
            auto qosValue = shell::parseInteger(qos);
            if (!qosValue)
                throw CompileError(Not_Integer_Message(file.name, "publish row " + std::to_string(rowNumber),
                                                       "the attribute \"QoS\"", qos));
            p.QoS = low<std::uint32_t>(*qosValue);
            const char* templ = a[R_Template];
            if (!templ) p.Output_Template.text = "$VALUE$";
            else if (keepLineBreaks) p.Output_Template.text = templ;
            else p.Output_Template.text = withoutLineBreaks(templ);
            if (isYes(a[R_OnChange])) p.Options |= 1;
            if (isYes(a[R_OnCMD])) p.Options |= 2;
            if (isYes(a[R_OnTimer])) {
                p.Options |= 4;
                const char* time = a[R_Time];
                p.Timer = time ? low<std::uint32_t>(shell::parseIntegerOr(shell::trim(time), 0)) : 0;
            }
            p.Description.text = required(R_Mnemonic);
            r.Publish.push_back(std::move(p));
        }
    }
    Layout_MQTT_Block(r);
}

void Layout_MQTT_Block(TMQTT& r) {
    std::size_t at = kStringAreaOffset;
    auto place = [&](TMQTT_Text& t, bool plain) {
        if (t.text.empty()) {
            t.offset = plain ? kEmptyTextOffset : 0;
            return;
        }
        if (at > kBank2Capacity)
            throw CompileError("The project exceeds a capacity of the device: the MQTT block would take more than " +
                               std::to_string(kBank2Capacity) + " bytes.");
        t.offset = static_cast<std::uint32_t>(at);
        at += t.text.size() + 1;
    };
    for (const auto& a : kStringArea) place(r.*(a.text), a.plain);
    r.Publish_Offset = static_cast<std::uint32_t>(at);
    at += kPublishRecordSize * r.Publish.size();
    for (auto& p : r.Publish) {
        place(p.Description, true);
        place(p.Topic, false);
        place(p.Output_Template, true);
    }
    if (at > kBank2Capacity)
        throw CompileError("The project exceeds a capacity of the device: the MQTT block would take " +
                           std::to_string(at) + " bytes, more than " + std::to_string(kBank2Capacity) + ".");
    r.Length = at;
}

void Serialise_MQTT_Block(const TMQTT& r, std::uint32_t base, std::uint8_t* out) {
    std::fill_n(out, r.Length, std::uint8_t{0});
    auto number = [&](std::size_t at, std::uint64_t v, std::size_t width) { putLE(out + at, v, width); };
    auto pointer = [&](std::size_t at, const TMQTT_Text& t) { number(at, base + t.offset, 4); };
    auto mqttString = [&](std::size_t at, const TMQTT_Text& t) {
        if (t.text.empty()) return; // twelve zero bytes
        number(at, base + t.offset, 4);
        number(at + 4, t.text.size(), 4);
        number(at + 8, base + t.offset, 4);
    };
    auto text = [&](const TMQTT_Text& t) {
        if (!t.text.empty()) std::memcpy(out + t.offset, t.text.data(), t.text.size()); // zero byte already there
    };

    number(0, r.Mode, 4);
    number(4, r.Send_Time, 4);
    pointer(8, r.Broker);
    number(12, r.Port, 2);
    number(14, r.Connect_Id, 4);
    number(18, r.Connect_Version, 4);
    number(22, r.Protocol_Level, 1);
    mqttString(23, r.Client_ID);
    number(35, r.Keep_Alive, 2);
    number(37, r.Clean_Session, 1);
    number(38, r.Will_Flag, 1);
    number(39, r.Will_Id, 4);
    number(43, r.Will_Version, 4);
    mqttString(47, r.Will_Topic);
    mqttString(59, r.Will_Message);
    number(71, r.Will_Retained, 1);
    number(72, r.Will_QoS, 1);
    mqttString(73, r.Username);
    mqttString(85, r.Password);
    number(97, 0, 4); // no subscribe topics
    number(101, base, 4);
    number(105, base, 4);
    number(109, base, 4);
    number(113, r.Publish.size(), 4);
    number(117, r.Publish.empty() ? base : base + r.Publish_Offset, 4);
    number(121, r.TLS_Enable, 4);
    number(125, r.TLS_Server_Auth, 4);
    pointer(129, r.Server_Certificate);
    number(133, r.Server_Certificate.text.size(), 4);
    number(137, r.TLS_Client_Auth, 4);
    pointer(141, r.Client_Certificate);
    number(145, r.Client_Certificate.text.size(), 4);
    pointer(149, r.Client_Key);
    number(153, r.Client_Key.text.size(), 4);
    number(157, 0, 4);
    pointer(161, r.Client_Key_Password);
    pointer(165, r.Time_Server);
    number(169, r.Time_Server_Poll, 4);
    number(173, r.Publish_On_Connection, 1);
    mqttString(174, r.Connection_Topic);
    mqttString(186, r.Connection_Message);
    number(198, r.Connection_Retained, 1);
    number(199, r.Connection_QoS, 1);
    mqttString(200, r.Answer_Topic);
    pointer(212, r.CA_Certificate);
    number(216, r.CA_Certificate.text.size(), 4);
    // Offset 220 stays zero: the empty text.

    for (const auto& a : kStringArea) text(r.*(a.text));

    std::size_t at = r.Publish_Offset;
    for (const auto& p : r.Publish) {
        pointer(at, p.Description);
        mqttString(at + 4, p.Topic);
        number(at + 16, p.Retained, 1);
        number(at + 17, p.QoS, 4);
        number(at + 21, base + kEmptyTextOffset, 4); // input template: always empty
        pointer(at + 25, p.Output_Template);
        number(at + 41, p.Timer, 4);
        number(at + 45, p.Options, 4);
        at += kPublishRecordSize;
    }
    for (const auto& p : r.Publish) {
        text(p.Description);
        text(p.Topic);
        text(p.Output_Template);
    }
}

} // namespace tessarel::image
