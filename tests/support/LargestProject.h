/*
 * Composes a project's three XML files as strings from fixed values and counted loops, plus
 * certificate text, and LargestProject writes them into a fresh folder. network() keeps a running
 * byte estimate against kMBusBlockCapacity and adds variables until the next would overflow it.
 * The other builders emit fixed counts. LargestProject's constructor does all the writing, and its
 * destructor deletes the folder.
 */
#pragma once
// The largest project the image allows: an M-Bus block near 128 KiB (200
// wired nodes sharing the variables), 32 wireless nodes, 1024 publish topics
// and four certificates. Written into a temporary folder for the life of the
// object; shared by the benchmarks and the tests.
#include "image/MBusBlock.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessarel::test::largest {
namespace fs = std::filesystem;

// Each element goes on its own indented line through the `el` lambda, appending to `x`. The text
// after the root closes is an SW_VERSION comment, the same tail as the other two XML files.
inline std::string parGen() {
    std::string x = "<Par_Gen>";
    auto el = [&](const std::string& n, const std::string& v) { x += "\n  <" + n + ">" + v + "</" + n + ">"; };
    el("Select_Device", "2");
    el("Working_Mode", "0");
    el("Meter_Present", "1");
    el("Meter_Baud", "3");
    el("Meter_Par", "2");
    el("Meter_Req_Delay", "100");
    el("Meter_NS_Error_Code", "0");
    el("Meter_Request_When_MQTT", "0");
    el("Meter_Extention_TimeOut", "0");
    el("wMBus_Present", "1");
    el("wMBus_Mode", "1");
    el("wMBus_Radio_Channel", "0");
    el("MQTT_Server_URL", "broker.example.net");
    el("MQTT_Server_Port", "8883");
    el("MQTT_Client_ID", "converter-0001");
    el("MQTT_Keep_Alive", "60");
    el("MQTT_Clean_Session", "1");
    el("MQTT_WillFlag", "1");
    el("MQTT_Will_Topic_Name", "site/converter/status");
    el("MQTT_Will_Message", "offline");
    el("MQTT_Will_Retained", "1");
    el("MQTT_Will_QoS", "1");
    el("MQTT_PublishTopicConnection", "0");
    el("MQTT_Connection_Topic_Name", "");
    el("MQTT_Connection_Message", "");
    el("MQTT_Connection_Retained", "0");
    el("MQTT_Username", "user");
    el("MQTT_Password", "secret");
    el("MQTT_Enable_Single_Subscribe", "0");
    el("MQTT_ASync_Send_Time", "10");
    for (int i = 1; i <= 4; ++i) el("Ethernet_IP" + std::to_string(i), std::to_string(10 + i));
    for (int i = 1; i <= 4; ++i) el("Ethernet_SM" + std::to_string(i), i < 4 ? "255" : "0");
    for (int i = 1; i <= 4; ++i) el("Ethernet_GAT" + std::to_string(i), std::to_string(i));
    el("Ethernet_EN_GAT", "1");
    for (int i = 1; i <= 4; ++i) el("Ethernet_DNS" + std::to_string(i), "8");
    el("Ethernet_EN_DNS", "1");
    el("Ethernet_Reset_24h", "0");
    for (const char* n : {"WiFi_Type", "WiFi_IP_Auto", "WiFi_EN_Gateway", "WiFi_EN_DNS", "WiFi_EN_WPS", "WiFi_Secure_Type",
                          "WiFi_EN_DHCP", "WiFi_Max_Client", "WiFi_Channel"})
        el(n, "0");
    el("TLS_Enable", "1");
    el("TLS_En_Server_Auth", "1");
    el("TLS_Server_Auth_Certificate", "server.pem");
    el("TLS_En_Client_Auth", "1");
    el("TLS_Client_CA_Certificate", "ca.pem");
    el("TLS_Client_Auth_Certificate", "client.pem");
    el("TLS_Client_Auth_Key", "client.key");
    el("TLS_Client_Auth_Key_Password", "pw");
    el("NTP_Server_URL", "pool.ntp.example");
    el("NTP_Poll_Time", "3600");
    el("GSM_GPRS_PIN", "1234");
    el("GSM_GPRS_APN", "internet");
    el("GSM_GPRS_AUTHTYPE", "PAP or CHAP");
    el("GSM_GPRS_USERNAME", "u");
    el("GSM_GPRS_PASSWORD", "p");
    el("GSM_GPRS_ENABLE_SECOND_SIM", "1");
    el("GSM_GPRS_MAIN_SIM", "SIM 1");
    return x + "\n</Par_Gen>\n<!--SW_VERSION = 1.023-->\n";
}

// ID_Primary is i % 250 + 1, so it stays within 1..250. Wired nodes 0..199 take 1..200, and
// wireless nodes 0..31 take 1..32 again. `wired` alone picks MBus_Type and wMBus_En_Key.
inline std::string nodeAttributes(int i, bool wired) {
    std::string a = "Enable_Node=\"1\" ID_Primary=\"" + std::to_string(i % 250 + 1) + "\" ID_Secondary=\"" +
                    std::to_string(10000000 + i) + "\" Descrizione=\"Meter " + std::to_string(i) +
                    "\" Send_SND_NKE=\"1\" Reset_App=\"0\" Node_State=\"0\" Ident_Num=\"0\" BCDtoINT_IN=\"0\" "
                    "Swap_IN=\"0\" Node_ID_Type=\"" + std::to_string(i % 2) +
                    "\" Var_List_Type=\"0\" Cut_After=\"4\" Reset_App_Code=\"\" NS_Topic=\"0\" IN_Topic=\"0\" "
                    "Access_Number=\"0\" AN_Topic=\"0\" IN_VarType=\"0\" MBus_Type=\"" + std::string(wired ? "1" : "0") +
                    "\" wMBus_ManID=\"0x2C2D\" wMBus_Add=\"" + std::to_string(20000000 + i) +
                    "\" wMBus_Ver=\"1\" wMBus_DevType=\"7\" wMBus_En_Key=\"" + std::string(wired ? "0" : "1") + "\"";
    // Sixteen key attributes, valued 7, 14, … 112.
    for (int k = 1; k <= 16; ++k) a += " wMBus_Key_" + std::to_string(k) + "=\"" + std::to_string(k * 7) + "\"";
    return a + " wMBus_RSSI=\"0\" wMBus_RSSI_Topic=\"0\"";
}

// Fields cycle with n. For n = 21: Fun_Field 1, Dim 5, StoNumber 5, Topic 21. Only `ascii`
// variables get Type 21 and the four-character VIF_ASCII "m3/h".
inline std::string variable(int n, bool ascii) {
    return "    <Variabile Enable=\"1\" Desc=\"Value " + std::to_string(n) + "\" Type=\"" + (ascii ? "21" : "2") +
           "\" Fun_Field=\"" + std::to_string(n % 4) + "\" Dim=\"" + std::to_string(n % 8) +
           "\" Unit=\"0\" StoNumber=\"" + std::to_string(n % 16) + "\" Tariff=\"0\" VIFE=\"0\" BCDtoINT=\"1\" VIF_ASCII=\"" +
           (ascii ? "m3/h" : "") + "\" Length=\"0\" Position=\"1\" Topic=\"" + std::to_string(n % 1024) +
           "\" Post_Operation=\"0\"/>\n";
}

// 200 wired nodes sharing the variables, 32 wireless nodes with one each:
// as many variables as keep the block within its 128 KiB.
inline std::string network() {
    // The starting estimate is 19 fixed bytes, 16 per wired node and 39 per wireless node (15 plus
    // 24 for its one variable): 19 + 3200 + 1248 = 4467.
    constexpr int kWired = 200, kWireless = 32;
    std::size_t length = 13 + 6 + kWired * 16 + kWireless * (15 + 24);
    std::vector<std::string> bodies(kWired);
    // Every tenth variable is ASCII and costs 4 bytes more, the length of "m3/h". The loop ends at
    // the first variable that would pass the capacity.
    for (int n = 0;; ++n) {
        const bool ascii = n % 10 == 0;
        const std::size_t grow = 24 + (ascii ? 4 : 0);
        if (length + grow > tessarel::image::kMBusBlockCapacity) break;
        length += grow;
        // Variable n goes to wired node n % 200, so node bodies differ by at most one variable.
        bodies[static_cast<std::size_t>(n % kWired)] += variable(n, ascii);
    }
    std::string x = "<M-Bus_Network>\n";
    // Wired node i gets the shared bodies built above. Each wireless node gets one variable
    // numbered i, already counted in the 39 bytes of the estimate.
    for (int i = 0; i < kWired; ++i) x += "  <Nodo " + nodeAttributes(i, true) + ">\n" + bodies[static_cast<std::size_t>(i)] + "  </Nodo>\n";
    for (int i = 0; i < kWireless; ++i) x += "  <Nodo " + nodeAttributes(i, false) + ">\n" + variable(i, false) + "  </Nodo>\n";
    return x + "</M-Bus_Network>\n<!--SW_VERSION = 1.023-->\n";
}

// Each of the 1024 rows names meter_i in its topic. The template carries escaped quotes and a CR
// LF pair as character entities, while Option_Allow_CR_LF is N.
inline std::string topics() {
    std::string x = "<MQTT_Set_Topic>\n  <MQTT_Publish>\n";
    for (int i = 0; i < 1024; ++i)
        x += "    <row Topic=\"site/plant/meter_" + std::to_string(i) +
             "/$ID$/value\" Retained=\"N\" QoS=\"1\" DataType=\"\" Dimension=\"\" Position=\"\" IPAddress=\"\" "
             "FormatHex=\"N\" InputTemplate=\"\" Template=\"{&quot;v&quot;:$VALUE$,&#13;&#10;&quot;t&quot;:&quot;$TIME$&quot;}\" "
             "OnChange=\"Y\" OnCMD=\"N\" OnTimer=\"Y\" Time=\"60000\" Mnemonic=\"Meter value " + std::to_string(i) + "\"/>\n";
    return x + "  </MQTT_Publish>\n  <MQTT_Subscribe/>\n  <MQTT_Options>\n    <Option_Allow_CR_LF>N</Option_Allow_CR_LF>\n"
               "  </MQTT_Options>\n</MQTT_Set_Topic>\n<!--SW_VERSION = 1.023-->\n";
}

// Each body line is 64 copies of one letter, cycling A to Z. certificate(20) gives lines A through
// T.
inline std::string certificate(int lines) {
    std::string c = "-----BEGIN CERTIFICATE-----\n";
    for (int i = 0; i < lines; ++i) c += std::string(64, static_cast<char>('A' + i % 26)) + "\n";
    return c + "-----END CERTIFICATE-----\n";
}

struct LargestProject {
    // Process id and object address together keep two live objects, or parallel test processes,
    // from sharing a folder.
    fs::path folder = fs::temp_directory_path() / ("tessarel-largest-" + std::to_string(::getpid()) + "-" +
                                                   std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    LargestProject() {
        // bin is created but nothing is written into it.
        fs::create_directories(folder / "bin");
        fs::create_directories(folder / "Certificates");
        auto put = [](const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; };
        put(folder / "ParGen.xml", parGen());
        put(folder / "M_Bus.xml", network());
        put(folder / "MQTT_Set_Topic.xml", topics());
        // All four certificate files hold the same text.
        for (const char* name : {"server.pem", "ca.pem", "client.pem", "client.key"})
            put(folder / "Certificates" / name, certificate(20));
    }
    // The error_code overload keeps the destructor from throwing when removal fails or the folder
    // is already gone.
    ~LargestProject() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

} // namespace tessarel::test::largest
