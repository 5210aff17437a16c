/*
 * Builds a JSON view of a configuration image and prints such a view as indented text. An
 * Inspector holds a reference to the image and the show-secrets flag; document() assembles four
 * blocks in a fixed order, each from its own method. The blocks cover bank sizes with the
 * checksum, the parameter block, the M-Bus network and the MQTT settings. Variable fields are
 * resolved to names through the network editor's lists, and each variable's topic index is
 * resolved into the MQTT publish list, so both blocks are read from the same image. printText then
 * walks the ordered JSON recursively, renaming top-level blocks and numbering list entries.
 */
#include "ImageJson.h"

#include "decode/UDecode_MBus.h"
#include "mbus/Network.h"

#include <map>
#include <string>

namespace tessarel::cli {
namespace {

using Json = nlohmann::ordered_json;

// A name of one of the network editor's lists; null for an index beyond it.
Json listItem(std::span<const std::string_view> list, std::size_t index) {
    // An index the list does not reach gives null instead of throwing, so an unexpected value from
    // the image still prints: with a list of three names, index 5 gives null.
    return index < list.size() ? Json(std::string(list[index])) : Json(nullptr);
}

std::string dotted(const std::array<std::uint8_t, 4>& a) {
    return std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) + "." + std::to_string(a[3]);
}

class Inspector {
public:
    // Only a reference is kept, so the image must outlive the Inspector; Image_Json uses it as a
    // temporary for a single document() call.
    Inspector(const image::ImageContent& image, bool showSecrets) : image_(image), showSecrets_(showSecrets) {}

    Json document() const {
        Json doc;
        // The JSON is ordered, so keys come out in assignment order: image, parameters, mbus,
        // mqtt.
        doc["image"] = {{"bank2_bytes", image_.bank2Size},
                        {"mbus_block_bytes", image_.mbusLength},
                        {"mqtt_block_bytes", image_.mqttLength},
                        {"checksum", image_.parameters.checksum}};
        doc["parameters"] = parameters();
        doc["mbus"] = mbus();
        doc["mqtt"] = mqtt();
        return doc;
    }

private:
    // Empty text stays empty, so an unset value can still be told apart from a hidden one; any
    // other text becomes "***" unless showSecrets_.
    Json secret(const std::string& text) const { return showSecrets_ || text.empty() ? text : "***"; }

    Json parameters() const {
        const image::ImageParameters& p = image_.parameters;
        Json j;
        j["compiled_from_parameters"] = p.fromParameterFile;
        j["Ethernet_IP"] = dotted(p.ip);
        j["Ethernet_SM"] = dotted(p.mask);
        j["Ethernet_GAT"] = dotted(p.gateway);
        j["Ethernet_DNS"] = dotted(p.dns);
        j["bit_rate"] = p.bitRate;
        j["parity"] = p.parity;
        // A mode code without an index gives null for the name, while the raw code is kept beside
        // it.
        const auto mode = image::Wireless_Mode_Index(p.wirelessMode);
        j["wMBus_Mode"] = mode ? Json(*mode) : Json(nullptr);
        j["radio_mode_code"] = p.wirelessMode;
        j["wMBus_Radio_Channel"] = p.radioChannel;
        j["Ethernet_Reset_24h"] = p.reset24h;
        j["Meter_Request_When_MQTT"] = p.requestWhenMqtt;
        j["Meter_Extention_TimeOut"] = p.extensionTimeout;
        j["wireless_nodes"] = p.wirelessCount;
        // Without modem settings only the modem text is written and no "cellular" object appears.
        if (!p.modem) {
            j["cellular_text"] = p.modemText;
            return j;
        }
        // Indexed by the stored authentication type, in this order: 0 None, 1 PAP, 2 CHAP, 3 PAP
        // or CHAP.
        static constexpr const char* kAuth[] = {"None", "PAP", "CHAP", "PAP or CHAP"};
        const image::ModemSettings& m = *p.modem;
        Json c;
        c["GSM_GPRS_PIN"] = m.pin;
        c["GSM_GPRS_APN"] = m.apn;
        c["GSM_GPRS_AUTHTYPE"] = kAuth[m.authType];
        c["GSM_GPRS_USERNAME"] = m.username;
        c["GSM_GPRS_PASSWORD"] = secret(m.password);
        c["GSM_GPRS_ENABLE_SECOND_SIM"] = m.secondSim;
        // The second SIM's fields are written only when it is enabled, so their absence means a
        // single SIM.
        if (m.secondSim) {
            c["GSM_GPRS_PIN_2"] = m.pin2;
            c["GSM_GPRS_APN_2"] = m.apn2;
            c["GSM_GPRS_AUTHTYPE_2"] = kAuth[m.authType2];
            c["GSM_GPRS_USERNAME_2"] = m.username2;
            c["GSM_GPRS_PASSWORD_2"] = secret(m.password2);
            // The main SIM number as text: 2 gives "SIM 2".
            c["GSM_GPRS_MAIN_SIM"] = "SIM " + std::to_string(m.mainSim);
        }
        j["cellular"] = std::move(c);
        return j;
    }

    Json variable(const image::TMBus_Variabile& v) const {
        Json j;
        // Function field values 1 and 2 are swapped and all others pass through: 1 gives 2, 2
        // gives 1, 3 stays 3. The swapped value is used both for Fun_Field and for the name
        // lookup.
        const int function = v.Function_Field == 1 ? 2 : v.Function_Field == 2 ? 1 : v.Function_Field;
        const std::uint8_t dim = image::Dimension_Index(v.Data_Field);
        j["Type"] = v.Type_Of_Data;
        j["type_name"] = listItem(mbus::typeList(), v.Type_Of_Data);
        j["Fun_Field"] = function;
        j["function_name"] = listItem(mbus::functionFieldList(), static_cast<std::size_t>(function));
        j["Dim"] = dim;
        j["dimension_name"] = listItem(mbus::dimensionList(), dim);
        j["Unit"] = v.Unita;
        j["StoNumber"] = v.Storage_Num;
        j["Tariff"] = v.Tarif;
        j["VIFE"] = v.VIFE;
        j["vife_name"] = listItem(mbus::vifeList(), v.VIFE);
        j["BCDtoINT"] = v.BCDtoINT;
        j["VIF_ASCII"] = v.VIF_ASCII;
        j["Length"] = v.Length;
        j["Position"] = v.Position;
        // 0xFFFF marks a variable without a topic and shows as -1; any other index is written as a
        // plain number.
        j["Topic"] = v.index_mqtt == 0xFFFF ? -1 : static_cast<int>(v.index_mqtt);
        // topic_text is added only when the index names an existing publish entry, so it is
        // missing for -1 and for indices past the list.
        if (v.index_mqtt < image_.mqtt.Publish.size()) j["topic_text"] = image_.mqtt.Publish[v.index_mqtt].Topic.text;
        j["Post_Operation"] = v.Post_Ope;
        j["post_operation_name"] = listItem(mbus::postOperationList(), v.Post_Ope);
        return j;
    }

    Json variables(const image::TMBus_Nodo& n) const {
        Json list = Json::array();
        for (const auto& v : n.Variabili) list.push_back(variable(v));
        return list;
    }

    Json mbus() const {
        const image::MBusSettings& s = image_.mbusSettings;
        Json j;
        j["raw_mode"] = s.rawMode;
        // Port settings are optional; without them "port" is null rather than absent.
        if (s.portSettings)
            j["port"] = {{"Meter_Baud", s.baudIndex},
                         {"Meter_Par", s.parity},
                         {"Meter_Req_Delay", s.requestDelay},
                         {"Meter_NS_Error_Code", s.nodeStateError},
                         {"wired_nodes", image_.network.Wired.size()}};
        else
            j["port"] = nullptr;
        Json wired = Json::array();
        for (const auto& n : image_.network.Wired)
            wired.push_back({{"Node_ID_Type", n.ID_Type},
                             {"address", n.ID},
                             {"Send_SND_NKE", n.SND_NKE},
                             {"Reset_App", n.Reset_App},
                             {"Var_List_Type", n.Var_Type},
                             {"Cut_After", n.Cut_After},
                             {"Reset_App_Code", n.Reset_App_Code},
                             {"variables", variables(n)}});
        j["wired"] = std::move(wired);
        Json wireless = Json::array();
        // Meters[i] is read for each Wireless[i], so Meters needs at least as many entries as
        // Wireless.
        for (std::size_t i = 0; i < image_.network.Wireless.size(); ++i) {
            const auto& n = image_.network.Wireless[i];
            const auto& m = image_.network.Meters[i];
            Json node{{"wMBus_Add", n.ID},
                      {"wMBus_ManID", m.ManID},
                      {"manufacturer", scan::Trova_Man(m.ManID)},
                      {"wMBus_Ver", m.Ver},
                      {"wMBus_DevType", m.DevType},
                      {"wMBus_En_Key", m.En_Key}};
            // Only when En_Key is 1 is the key shown, as uppercase hex with the high nibble first:
            // byte 0x3A gives "3A". It then passes through secret().
            if (m.En_Key == 1) {
                static constexpr char kHex[] = "0123456789ABCDEF";
                std::string key;
                for (std::uint8_t b : m.Key) key += {kHex[b >> 4], kHex[b & 15]};
                node["key"] = secret(key);
            } else {
                node["key"] = nullptr;
            }
            node["Var_List_Type"] = n.Var_Type;
            node["variables"] = variables(n);
            wireless.push_back(std::move(node));
        }
        j["wireless"] = std::move(wireless);
        return j;
    }

    Json mqtt() const {
        const image::TMQTT& q = image_.mqtt;
        Json j;
        // Bit 0x100 of Mode is the single-subscribe flag and the other bits are the working mode:
        // Mode 0x103 gives Working_Mode 3 with single subscribe true.
        j["Working_Mode"] = q.Mode & ~0x100u;
        j["MQTT_Enable_Single_Subscribe"] = (q.Mode & 0x100u) != 0;
        j["MQTT_ASync_Send_Time"] = q.Send_Time;
        j["MQTT_Server_URL"] = q.Broker.text;
        j["MQTT_Server_Port"] = q.Port;
        j["protocol_level"] = q.Protocol_Level;
        j["MQTT_Client_ID"] = q.Client_ID.text;
        j["MQTT_Keep_Alive"] = q.Keep_Alive;
        j["MQTT_Clean_Session"] = q.Clean_Session;
        j["MQTT_WillFlag"] = q.Will_Flag;
        j["MQTT_Will_Topic_Name"] = q.Will_Topic.text;
        j["MQTT_Will_Message"] = q.Will_Message.text;
        j["MQTT_Will_Retained"] = q.Will_Retained;
        j["MQTT_Will_QoS"] = q.Will_QoS;
        j["MQTT_Username"] = q.Username.text;
        j["MQTT_Password"] = secret(q.Password.text);
        j["TLS_Enable"] = q.TLS_Enable;
        j["TLS_En_Server_Auth"] = q.TLS_Server_Auth;
        j["TLS_Server_Auth_Certificate"] = q.Server_Certificate.text;
        j["TLS_En_Client_Auth"] = q.TLS_Client_Auth;
        j["TLS_Client_Auth_Certificate"] = q.Client_Certificate.text;
        j["TLS_Client_Auth_Key"] = secret(q.Client_Key.text);
        j["TLS_Client_Auth_Key_Password"] = secret(q.Client_Key_Password.text);
        j["TLS_Client_CA_Certificate"] = q.CA_Certificate.text;
        j["NTP_Server_URL"] = q.Time_Server.text;
        j["NTP_Poll_Time"] = q.Time_Server_Poll;
        j["MQTT_PublishTopicConnection"] = q.Publish_On_Connection;
        j["MQTT_Connection_Topic_Name"] = q.Connection_Topic.text;
        j["MQTT_Connection_Message"] = q.Connection_Message.text;
        j["MQTT_Connection_Retained"] = q.Connection_Retained;
        Json publish = Json::array();
        // Options bits are 1 for on change, 2 for on command and 4 for on timer: Options 5 sets
        // OnChange and OnTimer.
        for (const auto& p : q.Publish)
            publish.push_back({{"Topic", p.Topic.text},
                               {"Retained", p.Retained},
                               {"QoS", p.QoS},
                               {"Template", p.Output_Template.text},
                               {"InputTemplate", p.Input_Template.text},
                               {"OnChange", (p.Options & 1) != 0},
                               {"OnCMD", (p.Options & 2) != 0},
                               {"OnTimer", (p.Options & 4) != 0},
                               {"Time", p.Timer},
                               {"Mnemonic", p.Description.text}});
        j["publish"] = std::move(publish);
        return j;
    }

    const image::ImageContent& image_;
    bool showSecrets_;
};

// Each member goes on its own line at two spaces per depth. An array prints its size, then each
// element under a numbered heading two levels deeper.
void printText(std::ostream& out, const Json& j, int depth) {
    static const std::map<std::string, std::string> kEntryNames = {
        {"wired", "wired node"}, {"wireless", "wireless node"}, {"variables", "variable"}, {"publish", "publish topic"}};
    static const std::map<std::string, std::string> kBlockNames = {
        {"image", "Bank files"}, {"parameters", "Parameter block"}, {"mbus", "M-Bus block"}, {"mqtt", "MQTT block"}};
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    auto scalar = [](const Json& v) {
        if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            std::string shown;
            // CR and LF are shown as \r and \n, so a multi-line value such as a certificate stays
            // on one printed line.
            for (char c : s) shown += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
            return "\"" + shown + "\"";
        }
        // Numbers, booleans and null use their compact JSON form.
        return v.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (v.is_object()) {
            // Only top-level objects get a readable block name; nested objects keep their key.
            out << indent << (depth == 0 && kBlockNames.count(key) ? kBlockNames.at(key) : key) << "\n";
            printText(out, v, depth + 1);
        } else if (v.is_array()) {
            out << indent << key << ": " << v.size() << "\n";
            // Entries are named after their kind and numbered from 1: "variables" gives "variable
            // 1", "variable 2".
            const auto name = kEntryNames.count(key) ? kEntryNames.at(key) : key;
            for (std::size_t i = 0; i < v.size(); ++i) {
                out << indent << "  " << name << " " << (i + 1) << "\n";
                printText(out, v[i], depth + 2);
            }
        } else {
            out << indent << key << ": " << scalar(v) << "\n";
        }
    }
}

} // namespace

Json Image_Json(const image::ImageContent& image, bool showSecrets) { return Inspector(image, showSecrets).document(); }

void Print_Image_Text(std::ostream& out, const Json& json) { printText(out, json, 0); }

} // namespace tessarel::cli
