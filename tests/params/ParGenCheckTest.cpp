/*
 * Checks firstRefusedRule, which returns the number of the first rule a ParSet breaks or 0 when
 * every rule passes, and cellularSettingsText, whose length one of those rules limits. Each table
 * case starts from a set that passes, makes one small edit and compares the returned number, so
 * the edge of a range sits beside its first refused value. The second test walks the cellular
 * length limit across its bound one character at a time.
 */
#include "params/ParGenCheck.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tessarel::params;

namespace {

// A new project's values with the one field a new project lacks.
ParSet valid() {
    // defaultParSet leaves NTP_Poll_Time empty, which the "empty poll time" case shows is refused;
    // "0" is accepted, so the untouched set returns 0.
    ParSet v = defaultParSet();
    v["NTP_Poll_Time"].text = "0";
    return v;
}

struct Case {
    const char* what;
    // Applied to a fresh copy of valid(), so each case sees only its own edits.
    std::function<void(ParSet&)> edit;
    int refused; // 0: accepted
};

} // namespace

TEST(ParGenCheck, RulesRefuseAndAcceptAtTheirBounds) {
    // WiFi_Type indexes as the cases write them; the cases named for the access point set no type
    // and run with the set's default index.
    enum { AP = 0, Client = 1, Direct = 2 };
    // The expectations read as rules: poll time up to 10000000 and not empty; cyclic delay 0 to
    // 65535 with no leading blank; an octet over 255 or not a number refused, while "007" passes;
    // gateway octets checked only with their box ticked; the WiFi IP skipped only for a client
    // with automatic IP; port 10000 refused alone within 0 to 65535; WiFi DHCP fields checked for
    // an access point even with DHCP off, but for a client only with DHCP on; "0xFF" counts as a
    // number.
    const Case cases[] = {
        {"valid new project", [](ParSet&) {}, 0},
        {"empty poll time", [](ParSet& v) { v["NTP_Poll_Time"].text = ""; }, 618},
        {"poll time max", [](ParSet& v) { v["NTP_Poll_Time"].text = "10000000"; }, 0},
        {"poll time over", [](ParSet& v) { v["NTP_Poll_Time"].text = "10000001"; }, 618},
        {"cyclic delay max", [](ParSet& v) { v["Meter_Req_Delay"].text = "65535"; }, 0},
        {"cyclic delay over", [](ParSet& v) { v["Meter_Req_Delay"].text = "65536"; }, 574},
        {"cyclic delay negative", [](ParSet& v) { v["Meter_Req_Delay"].text = "-1"; }, 574},
        {"cyclic delay blank", [](ParSet& v) { v["Meter_Req_Delay"].text = " 5"; }, 574},
        {"node state over", [](ParSet& v) { v["Meter_NS_Error_Code"].text = "256"; }, 575},
        {"ext timeout max", [](ParSet& v) { v["Meter_Extention_TimeOut"].text = "5000"; }, 0},
        {"ext timeout over", [](ParSet& v) { v["Meter_Extention_TimeOut"].text = "5001"; }, 4273},
        {"octet 007", [](ParSet& v) { v["Ethernet_IP1"].text = "007"; }, 0},
        {"eth IP 3", [](ParSet& v) { v["Ethernet_IP3"].text = "256"; }, 578},
        {"eth SM 4", [](ParSet& v) { v["Ethernet_SM4"].text = "x"; }, 583},
        {"eth gateway unused", [](ParSet& v) { v["Ethernet_GAT1"].text = "300"; }, 0},
        {"eth gateway used", [](ParSet& v) { v["Ethernet_GAT1"].text = "300"; v["Ethernet_EN_GAT"].checked = true; }, 584},
        {"eth DNS used", [](ParSet& v) { v["Ethernet_DNS2"].text = ""; v["Ethernet_EN_DNS"].checked = true; }, 589},
        {"wifi IP access point", [](ParSet& v) { v["WiFi_IP1"].text = "abc"; }, 592},
        {"wifi IP client auto", [](ParSet& v) { v["WiFi_IP1"].text = "abc"; v["WiFi_Type"].index = Client; v["WiFi_IP_Auto"].checked = true; }, 0},
        {"wifi IP client fixed", [](ParSet& v) { v["WiFi_IP1"].text = "abc"; v["WiFi_Type"].index = Client; }, 592},
        {"wifi IP direct", [](ParSet& v) { v["WiFi_IP4"].text = "abc"; v["WiFi_Type"].index = Direct; v["WiFi_IP_Auto"].checked = true; }, 595},
        {"wifi SM 4", [](ParSet& v) { v["WiFi_SM4"].text = "256"; }, 599},
        {"wifi gateway unused", [](ParSet& v) { v["WiFi_GAT2"].text = "x"; }, 0},
        {"wifi gateway used", [](ParSet& v) { v["WiFi_GAT2"].text = "x"; v["WiFi_EN_Gateway"].checked = true; }, 601},
        {"wifi DNS used, client auto", [](ParSet& v) { v["WiFi_DNS1"].text = "x"; v["WiFi_EN_DNS"].checked = true; v["WiFi_Type"].index = Client; v["WiFi_IP_Auto"].checked = true; }, 0},
        {"wifi DNS used", [](ParSet& v) { v["WiFi_DNS3"].text = "x"; v["WiFi_EN_DNS"].checked = true; }, 606},
        {"port 10000", [](ParSet& v) { v["WiFi_Port"].text = "10000"; }, 608},
        {"port 9999", [](ParSet& v) { v["WiFi_Port"].text = "9999"; }, 0},
        {"port 10001", [](ParSet& v) { v["WiFi_Port"].text = "10001"; }, 0},
        {"port 0", [](ParSet& v) { v["WiFi_Port"].text = "0"; }, 0},
        {"port 65535", [](ParSet& v) { v["WiFi_Port"].text = "65535"; }, 0},
        {"port 65536", [](ParSet& v) { v["WiFi_Port"].text = "65536"; }, 608},
        {"DHCP first IP, access point, DHCP off", [](ParSet& v) { v["WiFi_DHCP_First_IP2"].text = "x"; }, 610},
        {"DHCP SM, client, DHCP on", [](ParSet& v) { v["WiFi_DHCP_SM1"].text = "x"; v["WiFi_Type"].index = Client; v["WiFi_EN_DHCP"].checked = true; }, 613},
        {"lease 0, access point", [](ParSet& v) { v["WiFi_Lease_Time"].text = "0"; }, 617},
        {"lease 0, client, DHCP off", [](ParSet& v) { v["WiFi_Lease_Time"].text = "0"; v["WiFi_Type"].index = Client; }, 0},
        {"lease max", [](ParSet& v) { v["WiFi_Lease_Time"].text = "99999999"; }, 0},
        {"lease over", [](ParSet& v) { v["WiFi_Lease_Time"].text = "100000000"; }, 617},
        {"first failing rule only", [](ParSet& v) { v["Ethernet_IP1"].text = "x"; v["NTP_Poll_Time"].text = ""; }, 576},
        {"hex is an integer", [](ParSet& v) { v["Meter_NS_Error_Code"].text = "0xFF"; }, 0},
        {"MQTT port max", [](ParSet& v) { v["MQTT_Server_Port"].text = "65535"; }, 0},
        {"MQTT port 0", [](ParSet& v) { v["MQTT_Server_Port"].text = "0"; }, 0},
        {"MQTT port over", [](ParSet& v) { v["MQTT_Server_Port"].text = "70000"; }, 624},
        {"MQTT port empty", [](ParSet& v) { v["MQTT_Server_Port"].text = ""; }, 624},
        {"MQTT port after the seventeen", [](ParSet& v) { v["MQTT_Server_Port"].text = "x"; v["NTP_Poll_Time"].text = ""; }, 618},
    };
    // Where one case breaks two rules, the expected number shows the order: the Ethernet address
    // edit wins over the poll time's 618, and 618 wins over the MQTT port rule.
    for (const Case& c : cases) {
        ParSet v = valid();
        c.edit(v);
        // c.what names the failing case, since one test covers the whole table.
        EXPECT_EQ(firstRefusedRule(v), c.refused) << c.what;
    }
}

TEST(ParGenCheck, CellularSettingsTextIsMeasuredAgainst512Characters) {
    ParSet v = valid();
    v["GSM_GPRS_AUTHTYPE"].index = 3;
    // Five CRLF lines in this order even when empty, AUTHTYPE written as its index: 6 + 6 + 12 +
    // 11 + 11 = 46 characters.
    EXPECT_EQ(cellularSettingsText(v), "PIN=\r\nAPN=\r\nAUTHTYPE=3\r\nUSERNAME=\r\nPASSWORD=\r\n");
    EXPECT_EQ(cellularSettingsText(v).size(), 46u);
    // The SIM 2 lines count only when the second SIM is enabled.
    v["GSM_GPRS_APN_2"].text = std::string(600, 'a');
    // With the second SIM off, its 600-character APN is not counted, so the set is still accepted.
    EXPECT_EQ(firstRefusedRule(v), 0);
    v["GSM_GPRS_ENABLE_SECOND_SIM"].checked = true;
    // Ticking the second SIM brings its lines into the count, and the same value now breaks the
    // limit.
    EXPECT_EQ(firstRefusedRule(v), 4155);
    v["GSM_GPRS_APN_2"].text = std::string(415, 'a');
    // 46 for the first SIM and 415 for the APN leave 51 for the rest of the SIM 2 lines, reaching
    // 512 exactly, which is still accepted.
    EXPECT_EQ(cellularSettingsText(v).size(), 512u);
    EXPECT_EQ(firstRefusedRule(v), 0);
    v["GSM_GPRS_APN_2"].text += "a";
    // One more character makes 513, which is refused.
    EXPECT_EQ(firstRefusedRule(v), 4155);
    // Characters, not bytes: 466 two-byte characters fit with one SIM.
    v["GSM_GPRS_ENABLE_SECOND_SIM"].checked = false;
    v["GSM_GPRS_APN"].text.clear();
    // Each appended pair of bytes is one character: 46 + 466 = 512 characters, though the text
    // holds 932 bytes.
    for (int i = 0; i < 466; ++i) v["GSM_GPRS_APN"].text += "\xC3\xA9";
    EXPECT_EQ(firstRefusedRule(v), 0);
    v["GSM_GPRS_APN"].text += "e";
    // The 513th character is refused, so the count is in characters.
    EXPECT_EQ(firstRefusedRule(v), 4155);
}
