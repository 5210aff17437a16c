/*
 * Checks a parameter set before it is written. It applies a table of range rules, each only when
 * its condition holds, then a length limit on the modem settings, then the MQTT port range. The
 * first failure gives the language entry of its message, and 0 means every check passed.
 * checkParGenFile runs the same check on a file, and resaveParGenFile rewrites a file without it.
 */
#include "params/ParGenCheck.h"

#include "shell/IntegerText.h"
#include "shell/LanguageTable.h"
#include "shell/Text.h"
#include "shell/UComon.h"

namespace tessarel::params {
namespace {

enum WiFiType { AccessPoint = 0, ClientMode = 1, WiFiDirect = 2 };

// One row of the check: a field, or four octet fields tested in order with
// consecutive messages; a condition; the accepted range.
struct Rule {
    std::string_view field;   // element name; for octets, the name without its digit
    bool octets;
    std::int64_t low, high;
    int message;              // first message; octet k uses message + k - 1
    int condition;            // see holds()
};

enum Condition { Always, EthGateway, EthDns, WiFiAddress, WiFiGateway, WiFiDns, Dhcp };

// The rules are tested in this order and the first refusal wins; a bad third octet of Ethernet_IP
// gives 576 + 2 = 578.
constexpr Rule kRules[] = {
    {"Meter_Req_Delay", false, 0, 65535, 574, Always},
    {"Meter_NS_Error_Code", false, 0, 255, 575, Always},
    {"Meter_Extention_TimeOut", false, 0, 5000, 4273, Always},
    {"Ethernet_IP", true, 0, 255, 576, Always},
    {"Ethernet_SM", true, 0, 255, 580, Always},
    {"Ethernet_GAT", true, 0, 255, 584, EthGateway},
    {"Ethernet_DNS", true, 0, 255, 588, EthDns},
    {"WiFi_IP", true, 0, 255, 592, WiFiAddress},
    {"WiFi_SM", true, 0, 255, 596, WiFiAddress},
    {"WiFi_GAT", true, 0, 255, 600, WiFiGateway},
    {"WiFi_DNS", true, 0, 255, 604, WiFiDns},
    {"WiFi_Port", false, 0, 65535, 608, Always},
    {"WiFi_DHCP_First_IP", true, 0, 255, 609, Dhcp},
    {"WiFi_DHCP_SM", true, 0, 255, 613, Dhcp},
    {"WiFi_Lease_Time", false, 1, 99999999, 617, Dhcp},
    {"NTP_Poll_Time", false, 0, 10000000, 618, Always},
};

constexpr int kCellularMessage = 4155;
constexpr std::size_t kCellularLimit = 512;
// The converter keeps the broker port in 16 bits: a larger number would be cut down to another port.
constexpr int kMqttPortMessage = 624;

bool holds(int condition, const ParSet& v) {
    const int type = v["WiFi_Type"].index;
    // A Wi-Fi address is entered by hand, and so checked, in every case except client mode with
    // automatic IP.
    const bool wifiAddress = type == AccessPoint || (type == ClientMode && !v["WiFi_IP_Auto"].checked) || type == WiFiDirect;
    switch (condition) {
    case EthGateway: return v["Ethernet_EN_GAT"].checked;
    case EthDns: return v["Ethernet_EN_DNS"].checked;
    case WiFiAddress: return wifiAddress;
    case WiFiGateway: return wifiAddress && v["WiFi_EN_Gateway"].checked;
    case WiFiDns: return wifiAddress && v["WiFi_EN_DNS"].checked;
    // An access point always checks its DHCP range; other types check it only when DHCP is
    // enabled.
    case Dhcp: return type == AccessPoint || v["WiFi_EN_DHCP"].checked;
    default: return true;
    }
}

// The stored text of an item parameter, for example "PAP" for index 1 of the authentication list.
std::string authItem(const ParSet& v, std::string_view element) {
    const std::size_t i = parIndex(element);
    return writtenText(parDefs()[i], v.values[i]);
}

} // namespace

// -1 stands for any text that is not an integer, so such text never equals the reserved port
// tested below.
std::int64_t ruleNumber(std::string_view text) { return shell::parseIntegerOr(text, -1); }

std::string cellularSettingsText(const ParSet& v) {
    std::string s;
    auto line = [&s](std::string_view key, std::string_view value) {
        s.append(key).append(value).append("\r\n");
    };
    line("PIN=", v["GSM_GPRS_PIN"].text);
    line("APN=", v["GSM_GPRS_APN"].text);
    line("AUTHTYPE=", shell::PPP_Auth_Code(authItem(v, "GSM_GPRS_AUTHTYPE")));
    line("USERNAME=", v["GSM_GPRS_USERNAME"].text);
    line("PASSWORD=", v["GSM_GPRS_PASSWORD"].text);
    if (v["GSM_GPRS_ENABLE_SECOND_SIM"].checked) {
        line("PIN2=", v["GSM_GPRS_PIN_2"].text);
        line("APN2=", v["GSM_GPRS_APN_2"].text);
        line("AUTHTYPE2=", shell::PPP_Auth_Code(authItem(v, "GSM_GPRS_AUTHTYPE_2")));
        line("USERNAME2=", v["GSM_GPRS_USERNAME_2"].text);
        line("PASSWORD2=", v["GSM_GPRS_PASSWORD_2"].text);
    }
    return s;
}

int firstRefusedRule(const ParSet& v) {
    for (const Rule& r : kRules) {
        if (!holds(r.condition, v)) continue;
        if (!r.octets) {
            const std::string& text = v[r.field].text;
            if (!shell::integerInRange(text, r.low, r.high)) return r.message;
            // The converter reserves port 10000.
            if (r.field == "WiFi_Port" && ruleNumber(text) == 10000) return r.message;
            continue;
        }
        // Octets are tested from 1 to 4, and the first bad one decides the message.
        for (int k = 1; k <= 4; ++k) {
            const std::string element = std::string(r.field) + std::to_string(k);
            if (!shell::integerInRange(v[element].text, r.low, r.high)) return r.message + k - 1;
        }
    }
    // Reached only when every rule has passed; the broker port is tested after it.
    if (shell::characterCount(cellularSettingsText(v)) > kCellularLimit) return kCellularMessage;
    if (!shell::integerInRange(v["MQTT_Server_Port"].text, 0, 65535)) return kMqttPortMessage;
    return 0;
}

} // namespace tessarel::params

namespace tessarel::params {

std::string checkParGenFile(const std::filesystem::path& file, const shell::LanguageTable& texts) {
    const ParLoad load = loadParGen(file);
    // A missing file leaves nothing to check; an unreadable file gives the load's own problem text
    // rather than a rule message.
    if (!load.fileExists) return {};
    if (!load.error.empty()) return load.problem;
    const int refused = firstRefusedRule(load.values);
    return refused == 0 ? std::string() : texts[refused];
}

std::string resaveParGenFile(const std::filesystem::path& file) {
    const ParLoad load = loadParGen(file);
    if (!load.fileExists) return {};
    if (!load.error.empty()) return load.problem;
    // The load fills absent elements with defaults, so the rewrite also adds any element the file
    // lacked.
    return saveParGen(load.values, file);
}

} // namespace tessarel::params
