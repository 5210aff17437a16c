/*
 * Describes every general parameter in one table, and reads and writes the parameter file from it.
 * Each definition names the XML element and its control, says how its text is kept (index, flag,
 * numeric flag, text, item text or fixed), and gives its default and list items. ParSet holds one
 * value per definition in table order, found by element name. loadParGen starts from the defaults
 * and replaces each element it can read; parGenDocument writes every element in table order;
 * readWorkingMode reads the working mode alone.
 */
#include "params/ParGenFile.h"

#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/Text.h"
#include "shell/XmlDoc.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace tessarel::params {
namespace {

using K = ParKind;

// A list item holds either a fixed text or an empty text with a number; only the fixed texts are
// matched by itemIndexOf and written for ItemText parameters.
constexpr ListItem kSelectDevice[] = {{"Only Ethernet Cable "}, {"Ethernet Cable + Wi-Fi"}, {"Ethernet Cable + Mobile Connection"}};
constexpr ListItem kWorkMode[] = {{{}, 621}, {{}, 622}};
constexpr ListItem kMBusPresent[] = {{{}, 408}, {{}, 409}};
constexpr ListItem kBaud[] = {{"300"}, {"600"}, {"1200"}, {"2400"}, {"4800"}, {"9600"}, {"19200"}, {"38400"}};
constexpr ListItem kParity[] = {{"NONE"}, {"ODD"}, {"EVEN"}};
constexpr ListItem kWPresent[] = {{{}, 421}, {{}, 422}};
constexpr ListItem kWMode[] = {{"S"}, {"T"}, {"N1"}, {"N2"}, {"C"}};
constexpr ListItem kRadioChannel[] = {{"1a @ 4800 bps"}, {"1b @ 4800 bps"}, {"2a @ 2400 bps"},
                                      {"2b @ 2400 bps"}, {"3a @ 4800 bps"}, {"3b @ 4800 bps"},
                                      {"0 @ 19200 bps"}, {"2a @ 4800 bps"}, {"2b @ 4800 bps"}};
constexpr ListItem kQoS[] = {{"0"}, {"1"}, {"2"}};
constexpr ListItem kWiFiType[] = {{{}, 481}, {{}, 482}, {{}, 483}};
constexpr ListItem kSecure[] = {{{}, 518}, {{}, 519}, {{}, 520}, {{}, 521}};
constexpr ListItem kMaxClient[] = {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}, {"6"}, {"7"}, {"8"}, {"9"}, {"10"}};
constexpr ListItem kChannel[] = {{{}, 542}, {{}, 543}, {{}, 544}, {{}, 545}, {{}, 546}, {{}, 547},
                                 {{}, 548}, {{}, 549}, {{}, 550}, {{}, 551}, {{}, 552}, {{}, 553}};
constexpr ListItem kAuth[] = {{"None"}, {"PAP"}, {"CHAP"}, {"PAP or CHAP"}};
constexpr ListItem kMainSim[] = {{"SIM 1"}, {"SIM 2"}};

constexpr bool H = true; // never shown

// This order is the element order of the written file and the index into ParSet::values; the last
// field, H, marks parameters that are never shown.
constexpr ParDef kDefs[] = {
    {"Select_Device", "CB_Select_Device_Device", K::Index, "0", kSelectDevice},
    {"Working_Mode", "CB_WorkMode_WorkMode", K::Index, "0", kWorkMode},
    {"Meter_Present", "CB_MBus_OnWire_Present", K::Index, "0", kMBusPresent},
    {"Meter_Baud", "CB_MBus_Baud", K::Index, "0", kBaud},
    {"Meter_Par", "CB_MBus_Parity", K::Index, "2", kParity},
    {"Meter_Req_Delay", "E_MBus_Cyclic_Delay", K::Text, "100"},
    {"Meter_NS_Error_Code", "E_MBus_NodeState", K::Text, "0"},
    {"Meter_Request_When_MQTT", "CB_MBus_Request_on_MQTT", K::Flag, "0"},
    {"Meter_Extention_TimeOut", "E_MBus_Ext_TimeOut", K::Text, "0"},
    {"wMBus_Present", "CB_wMBus_Wireless_Present", K::Index, "0", kWPresent},
    {"wMBus_Mode", "CB_wMBus_Mode", K::Index, "0", kWMode},
    {"wMBus_Radio_Channel", "CB_wMBus_Radio_Channel", K::Index, "0", kRadioChannel},
    {"MQTT_Server_URL", "E_MQTT_Server", K::Text, ""},
    {"MQTT_Server_Port", "E_MQTT_Server_Port", K::Text, "1883"},
    {"MQTT_Client_ID", "E_MQTT_Client_ID", K::Text, ""},
    {"MQTT_Keep_Alive", "E_MQTT_Keep_Alive", K::Text, ""},
    {"MQTT_Clean_Session", "CB_MQTT_Clean_Session", K::Flag, "0"},
    {"MQTT_WillFlag", "CB_MQTT_WillFlag", K::Flag, "0"},
    {"MQTT_Will_Topic_Name", "E_MQTT_Will_TopicName", K::Text, ""},
    {"MQTT_Will_Message", "E_MQTT_Will_Message", K::Text, ""},
    {"MQTT_Will_Retained", "CB_MQTT_Will_Retained", K::Flag, "0"},
    {"MQTT_Will_QoS", "CB_MQTT_Will_QoS", K::Index, "0", kQoS},
    {"MQTT_PublishTopicConnection", "CB_MQTT_PublishTopicConnection", K::Fixed, "0", {}, H},
    {"MQTT_Connection_Topic_Name", "E_MQTT_Connection_TopicName", K::Fixed, "", {}, H},
    {"MQTT_Connection_Message", "E_MQTT_Connection_Message", K::Fixed, "", {}, H},
    {"MQTT_Connection_Retained", "CB_MQTT_Connection_Retained", K::Fixed, "0", {}, H},
    {"MQTT_Username", "E_MQTT_Username", K::Text, ""},
    {"MQTT_Password", "E_MQTT_Password", K::Text, ""},
    {"MQTT_Enable_Single_Subscribe", "CB_MQTT_Single_Subsribe_for_Topics", K::Flag, "0"},
    {"MQTT_ASync_Send_Time", "E_MQTT_ASync_Send_Time", K::Text, "10", {}, H},
    {"MQTT_Topic_DALI_Answer", "E_MQTT_TopicDALIAns", K::Text, "", {}, H},
    {"MQTT_Enable_Reprogram", "CB_MQTT_Enable_ReProgram", K::Flag, "0", {}, H},
    {"MQTT_Reprogram_Topic", "E_MQTT_Reprogram_Topic", K::Text, "", {}, H},
    {"MQTT_Reprogram_Value", "E_MQTT_Reproram_Value", K::Text, "", {}, H},
    {"Ethernet_IP1", "E_Ethernet_IP1", K::Text, "192"},
    {"Ethernet_IP2", "E_Ethernet_IP2", K::Text, "168"},
    {"Ethernet_IP3", "E_Ethernet_IP3", K::Text, "0"},
    {"Ethernet_IP4", "E_Ethernet_IP4", K::Text, "10"},
    {"Ethernet_SM1", "E_Ethernet_SM1", K::Text, "255"},
    {"Ethernet_SM2", "E_Ethernet_SM2", K::Text, "255"},
    {"Ethernet_SM3", "E_Ethernet_SM3", K::Text, "255"},
    {"Ethernet_SM4", "E_Ethernet_SM4", K::Text, "0"},
    {"Ethernet_GAT1", "E_Ethernet_GAT1", K::Text, "192"},
    {"Ethernet_GAT2", "E_Ethernet_GAT2", K::Text, "168"},
    {"Ethernet_GAT3", "E_Ethernet_GAT3", K::Text, "0"},
    {"Ethernet_GAT4", "E_Ethernet_GAT4", K::Text, "1"},
    {"Ethernet_EN_GAT", "CB_Ethernet_En_GAT", K::Flag, "0"},
    {"Ethernet_DNS1", "E_Ethernet_DNS1", K::Text, "8"},
    {"Ethernet_DNS2", "E_Ethernet_DNS2", K::Text, "8"},
    {"Ethernet_DNS3", "E_Ethernet_DNS3", K::Text, "8"},
    {"Ethernet_DNS4", "E_Ethernet_DNS4", K::Text, "8"},
    {"Ethernet_EN_DNS", "CB_Ethernet_En_DNS", K::Flag, "0"},
    {"Ethernet_Reset_24h", "CB_Ethernet_Reset_24h", K::Flag, "0"},
    {"WiFi_Type", "CB_WiFi_Type", K::Index, "0", kWiFiType},
    {"WiFi_IP_Auto", "CB_WiFi_IP_Auto", K::NumFlag, "0"},
    {"WiFi_IP1", "E_WiFi_IP1", K::Text, "192"},
    {"WiFi_IP2", "E_WiFi_IP2", K::Text, "168"},
    {"WiFi_IP3", "E_WiFi_IP3", K::Text, "0"},
    {"WiFi_IP4", "E_WiFi_IP4", K::Text, "11"},
    {"WiFi_SM1", "E_WiFi_SM1", K::Text, "255"},
    {"WiFi_SM2", "E_WiFi_SM2", K::Text, "255"},
    {"WiFi_SM3", "E_WiFi_SM3", K::Text, "255"},
    {"WiFi_SM4", "E_WiFi_SM4", K::Text, "0"},
    {"WiFi_EN_Gateway", "CB_WiFi_En_Gat", K::NumFlag, "0"},
    {"WiFi_GAT1", "E_WiFi_GAT1", K::Text, "192"},
    {"WiFi_GAT2", "E_WiFi_GAT2", K::Text, "168"},
    {"WiFi_GAT3", "E_WiFi_GAT3", K::Text, "0"},
    {"WiFi_GAT4", "E_WiFi_GAT4", K::Text, "1"},
    {"WiFi_EN_DNS", "CB_WiFi_En_DNS", K::NumFlag, "0"},
    {"WiFi_DNS1", "E_WiFi_DNS1", K::Text, "8"},
    {"WiFi_DNS2", "E_WiFi_DNS2", K::Text, "8"},
    {"WiFi_DNS3", "E_WiFi_DNS3", K::Text, "8"},
    {"WiFi_DNS4", "E_WiFi_DNS4", K::Text, "8"},
    {"WiFi_Port", "E_WiFi_Port", K::Text, "502"},
    {"WiFi_EN_WPS", "CB_WiFi_En_WPS", K::NumFlag, "0", {}, H},
    {"WiFi_SSID", "E_WiFi_SSID", K::Text, ""},
    {"WiFi_PWD", "E_WiFi_Password", K::Text, ""},
    {"WiFi_Secure_Type", "CB_WiFi_Secure_Type", K::Index, "0", kSecure},
    {"WiFi_EN_DHCP", "CB_WiFi_En_DHCP", K::NumFlag, "0"},
    {"WiFi_DHCP_First_IP1", "E_WiFi_DHCP_First_IP1", K::Text, "192"},
    {"WiFi_DHCP_First_IP2", "E_WiFi_DHCP_First_IP2", K::Text, "168"},
    {"WiFi_DHCP_First_IP3", "E_WiFi_DHCP_First_IP3", K::Text, "0"},
    {"WiFi_DHCP_First_IP4", "E_WiFi_DHCP_First_IP4", K::Text, "200"},
    {"WiFi_DHCP_SM1", "E_WiFi_DHCP_SM1", K::Text, "255"},
    {"WiFi_DHCP_SM2", "E_WiFi_DHCP_SM2", K::Text, "255"},
    {"WiFi_DHCP_SM3", "E_WiFi_DHCP_SM3", K::Text, "255"},
    {"WiFi_DHCP_SM4", "E_WiFi_DHCP_SM4", K::Text, "0"},
    {"WiFi_Lease_Time", "E_WiFi_Lease_Time", K::Text, "86400"},
    {"WiFi_Name", "E_WiFi_Name", K::Text, ""},
    {"WiFi_Max_Client", "CB_WiFi_Max_Client", K::Index, "0", kMaxClient},
    {"WiFi_Channel", "CB_WiFi_Channel", K::Index, "1", kChannel},
    {"TLS_Enable", "CB_TLS_Enable", K::NumFlag, "0"},
    {"TLS_En_Server_Auth", "CB_TLS_En_Server_Auth", K::NumFlag, "0"},
    {"TLS_Server_Auth_Certificate", "E_TLS_Server_Cert", K::Text, ""},
    {"TLS_En_Client_Auth", "CB_TLS_En_Client_Auth", K::NumFlag, "0"},
    {"TLS_Client_CA_Certificate", "E_TLS_CA_Cert", K::Text, ""},
    {"TLS_Client_Auth_Certificate", "E_TLS_Client_Cert", K::Text, ""},
    {"TLS_Client_Auth_Key", "E_TLS_Client_Cert_Key", K::Text, ""},
    {"TLS_Client_Auth_Key_Password", "E_TLS_Client_Cert_Key_Pass", K::Text, ""},
    {"NTP_Server_URL", "E_NTP_Server_URL", K::Text, ""},
    {"NTP_Poll_Time", "E_NTP_Poll_Time", K::Text, ""},
    {"GSM_GPRS_PIN", "E_GSM_GPRS_PIN", K::Text, ""},
    {"GSM_GPRS_APN", "E_GSM_GPRS_APN", K::Text, ""},
    {"GSM_GPRS_AUTHTYPE", "CB_GSM_GPRS_AuthType", K::ItemText, "None", kAuth},
    {"GSM_GPRS_USERNAME", "E_GSM_GPRS_UserName", K::Text, ""},
    {"GSM_GPRS_PASSWORD", "E_GSM_GPRS_Password", K::Text, ""},
    {"GSM_GPRS_ENABLE_SECOND_SIM", "CB_GSM_GPRS_En_Second_SIM", K::Flag, "0"},
    {"GSM_GPRS_PIN_2", "E_GSM_GPRS_PIN2", K::Text, ""},
    {"GSM_GPRS_APN_2", "E_GSM_GPRS_APN2", K::Text, ""},
    {"GSM_GPRS_AUTHTYPE_2", "CB_GSM_GPRS_AuthType2", K::ItemText, "None", kAuth},
    {"GSM_GPRS_USERNAME_2", "E_GSM_GPRS_UserName2", K::Text, ""},
    {"GSM_GPRS_PASSWORD_2", "E_GSM_GPRS_Password2", K::Text, ""},
    {"GSM_GPRS_MAIN_SIM", "CB_GSM_GPRS_Main_SIM", K::ItemText, "SIM 1", kMainSim},
};
// Keeps the table at kParCount entries, the length that parIndex and the value array are indexed
// by.
static_assert(std::size(kDefs) == kParCount);

// Matches the fixed text without regard to case; -1 when no item matches.
int itemIndexOf(const ParDef& def, std::string_view text) {
    for (std::size_t i = 0; i < def.items.size(); ++i)
        if (shell::equalsNoCase(def.items[i].fixed, text)) return static_cast<int>(i);
    return -1;
}

// Fills only the member the kind uses. Index parses its default (WiFi_Channel "1" gives index 1),
// ItemText looks it up ("SIM 1" gives 0), and Fixed keeps both the text and whether it is "1".
ParValue valueOfDefault(const ParDef& def) {
    ParValue v;
    switch (def.kind) {
    case K::Index: std::from_chars(def.defaultValue.data(), def.defaultValue.data() + def.defaultValue.size(), v.index); break;
    case K::Flag:
    case K::NumFlag: v.checked = def.defaultValue == "1"; break;
    case K::Text:
    case K::Fixed: v.text = def.defaultValue; break;
    case K::ItemText: v.index = itemIndexOf(def, def.defaultValue); break;
    }
    if (def.kind == K::Fixed) v.checked = def.defaultValue == "1";
    return v;
}

} // namespace

// A fixed-extent view of the table, so callers can index it by position as ParSet does.
std::span<const ParDef, kParCount> parDefs() { return std::span<const ParDef, kParCount>(kDefs); }

// A linear search by element name; kParCount when the name is unknown.
std::size_t parIndex(std::string_view element) {
    for (std::size_t i = 0; i < kParCount; ++i)
        if (kDefs[i].element == element) return i;
    return kParCount;
}

ParValue& ParSet::operator[](std::string_view element) {
    const std::size_t i = parIndex(element);
    // An unknown name throws rather than reading some other value, so a misspelt name in a caller
    // fails at once.
    if (i == kParCount) throw std::out_of_range("unknown parameter " + std::string(element));
    return values[i];
}

const ParValue& ParSet::operator[](std::string_view element) const {
    // Reuses the non-const lookup, which modifies nothing.
    return const_cast<ParSet&>(*this)[element];
}

ParSet defaultParSet() {
    ParSet set;
    for (std::size_t i = 0; i < kParCount; ++i) set.values[i] = valueOfDefault(kDefs[i]);
    return set;
}

ParValue missingValue(const ParDef& def) {
    // A missing or unreadable MQTT_ASync_Send_Time gets an empty value instead of its default
    // "10"; every other parameter gets its default.
    if (def.element == "MQTT_ASync_Send_Time") return ParValue{};
    return valueOfDefault(def);
}

// Turns an element's text into a value according to the kind; Text keeps the text as it is, empty
// included.
ParValue readValue(const ParDef& def, std::string_view text) {
    ParValue v;
    switch (def.kind) {
    case K::Index: {
        // Text that is not an integer gives the first item (WiFi_Channel: channel 1).
        const auto n = shell::parseInteger(text);
        const std::int64_t fallback = def.element == "WiFi_Channel" ? 1 : 0;
        std::int64_t i = n ? *n : fallback;
        // An index out of range falls back to 0: WiFi_Channel "12" gives index 0, because its list
        // has 12 items, while "x" gives 1.
        if (i < 0 || i >= static_cast<std::int64_t>(def.items.size())) i = 0;
        v.index = static_cast<int>(i);
        break;
    }
    // Flag needs the exact text "1", while NumFlag takes any text that shell::parseInteger reads
    // as 1.
    case K::Flag: v.checked = text == "1"; break;
    case K::NumFlag: v.checked = shell::parseInteger(text) == 1; break;
    case K::Text: v.text = text; break;
    // Text that matches no item gives the first item.
    case K::ItemText: v.index = std::max(0, itemIndexOf(def, text)); break;
    case K::Fixed:
        // Read into a hidden control that the writer ignores.
        v.text = text;
        v.checked = text == "1";
        break;
    }
    return v;
}

// The inverse of readValue, except for Fixed parameters and item indices out of range.
std::string writtenText(const ParDef& def, const ParValue& value) {
    switch (def.kind) {
    case K::Index: return std::to_string(value.index);
    case K::Flag:
    case K::NumFlag: return value.checked ? "1" : "0";
    case K::Text: return value.text;
    case K::ItemText:
        if (value.index >= 0 && value.index < static_cast<int>(def.items.size()))
            return std::string(def.items[static_cast<std::size_t>(value.index)].fixed);
        // An index outside the list writes the first item's text.
        return std::string(def.items.front().fixed);
    // A Fixed parameter always writes its default, whatever was read.
    case K::Fixed: return std::string(def.defaultValue);
    }
    return {};
}

ParLoad loadParGen(const std::filesystem::path& file) {
    ParLoad result;
    // Defaults come first, so a missing or unreadable file leaves every value at its default.
    result.values = defaultParSet();
    pugi::xml_document doc;
    const shell::OptionalXmlLoad load = shell::loadOptionalXml(doc, file, platform::folderOfFile(file));
    result.fileExists = load.exists;
    if (!load.exists) return result;
    if (!load.ok) {
        result.error = load.error;
        result.problem = load.problem;
        return result;
    }
    const pugi::xml_node root = shell::rootElement(doc);
    // Each element is looked up by name under the root, so the order of elements in the file and
    // any extra elements do not matter.
    for (std::size_t i = 0; i < kParCount; ++i) {
        const ParDef& def = kDefs[i];
        const pugi::xml_node element = root.child(std::string(def.element).c_str());
        // An element holding anything but plain text counts as unreadable.
        bool plain = static_cast<bool>(element);
        for (pugi::xml_node child : element.children())
            if (child.type() != pugi::node_pcdata && child.type() != pugi::node_cdata) plain = false;
        result.values.values[i] = plain ? readValue(def, shell::elementText(element)) : missingValue(def);
    }
    return result;
}

// Builds the file text in memory; saveParGen writes it.
std::string parGenDocument(const ParSet& values) {
    pugi::xml_document doc;
    pugi::xml_node root = shell::startProjectDocument(doc, "Par_Gen");
    for (std::size_t i = 0; i < kParCount; ++i) {
        pugi::xml_node e = root.append_child(std::string(kDefs[i].element).c_str());
        const std::string text = writtenText(kDefs[i], values.values[i]);
        // Empty text leaves an empty element, so every parameter is written even when it has no
        // value.
        if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(text.c_str());
    }
    return shell::serializeXml(doc);
}

// Reads only the Working_Mode element. A missing file gives the default result; an unreadable
// file, a missing element or a non-integer gives mode 0 with a reason.
WorkingModeRead readWorkingModeWithReason(const std::filesystem::path& parGenFile) {
    pugi::xml_document doc;
    const shell::OptionalXmlLoad load = shell::loadOptionalXml(doc, parGenFile, platform::folderOfFile(parGenFile));
    if (!load.exists) return {};
    if (!load.ok) return {0, load.problem};
    const auto text = shell::childText(shell::rootElement(doc), "Working_Mode");
    if (!text) return {0, "the element \"Working_Mode\" is missing"};
    const auto n = shell::parseInteger(*text);
    // Integers beyond the int range are reported as not a number, so the cast below cannot
    // overflow.
    if (!n || *n < INT32_MIN || *n > INT32_MAX)
        return {0, "the element \"Working_Mode\" holds \"" + *text + "\", which is not a number"};
    return {static_cast<int>(*n), {}};
}

// Drops the reason and returns the mode alone.
int readWorkingMode(const std::filesystem::path& parGenFile) { return readWorkingModeWithReason(parGenFile).mode; }

std::string saveParGen(const ParSet& values, const std::filesystem::path& file) {
    // Writes the whole document through platform::writeFileAtomic with the private file mode and
    // returns its result text.
    return platform::writeFileAtomic(file, parGenDocument(values), platform::kPrivateFileMode, platform::folderOfFile(file));
}

} // namespace tessarel::params
