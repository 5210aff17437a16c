/*
 * Draws random but reproducible projects for the tests from one seeded Mersenne Twister, so a seed
 * always yields the same sequence of projects. next() fills the parameter set, then writes the
 * certificate names and contents into it, then builds the topic table, then the meter network,
 * whose variables refer to publish rows by index and so need the row count. The parameter and
 * variable steps check their own output against the shared validators. write() then saves the
 * three documents, plus any certificate files, into a folder. The variables_ counter lives across
 * calls to next(), so types, VIFEs and post-operations keep cycling over the whole run instead of
 * restarting per project.
 */
#pragma once
// Valid configuration projects drawn at random over every field's range, as
// the windows hold them and write them: both working modes, wired nodes by
// primary and secondary address, wireless nodes with and without keys,
// disabled nodes and variables, every variable type, VIFE and post-operation
// (taken in turn, so a run of projects meets them all), certificate files and
// certificate names, topics with and without timers, subscribe rows.
#include "mbus/Network.h"
#include "mbus/NetworkCheck.h"
#include "mqtt/TopicFile.h"
#include "params/ParGenCheck.h"
#include "params/ParGenFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tessarel::test {

// One project as the windows hold it; parGen starts from params::defaultParSet(), so any entry the
// generator never sets keeps the value that call gives.
struct GeneratedProject {
    params::ParSet parGen = params::defaultParSet();
    mqtt::TopicData topics;
    mbus::Network network;
    // Pairs of file name and file text; only "cert<i>" names get an entry, never the "missing-"
    // names.
    std::vector<std::pair<std::string, std::string>> certificates; // "Certificates" files
};

class ProjectGenerator {
public:
    // Same seed and same order of calls give the same projects, which lets a failing run be
    // repeated.
    explicit ProjectGenerator(std::uint32_t seed) : rng_(seed) {}

    GeneratedProject next() {
        GeneratedProject p;
        // chance(4) is true one time in four, so mode 1 comes up in about a quarter of the
        // projects; topics() then allows at most one publish row.
        const int mode = chance(4) ? 1 : 0;
        parGen(p.parGen, mode);
        // Runs after parGen because it overwrites the four certificate entries of p.parGen with
        // its own names.
        certificates(p);
        topics(p.topics, mode);
        // Passes the publish row count so each variable's Topic lands in -1..count-1: with 3 rows
        // that is -1, 0, 1 or 2; with none, only -1.
        network(p.network, static_cast<int>(p.topics.pub.size()));
        return p;
    }

    // Writes the documents the windows save (without their flush to disk:
    // a thousand projects would wait for the disk most of the time).
    static void write(const GeneratedProject& p, const std::filesystem::path& folder) {
        // The bin subfolder is made alongside; nothing in this method writes into it.
        std::filesystem::create_directories(folder / "bin");
        auto put = [](const std::filesystem::path& file, const std::string& text) {
            std::ofstream out(file, std::ios::binary);
            out << text;
            // ASSERT_TRUE inside the lambda returns from the lambda only, so a failed write
            // records a fatal failure yet write() goes on with the next file.
            ASSERT_TRUE(out.good()) << file;
        };
        put(folder / "ParGen.xml", params::parGenDocument(p.parGen));
        put(folder / "MQTT_Set_Topic.xml", mqtt::topicDocument(p.topics));
        put(folder / "M_Bus.xml", mbus::networkDocument(p.network));
        // The folder exists only when at least one file is written; a project whose names are all
        // empty or "missing-" gets none.
        if (!p.certificates.empty()) std::filesystem::create_directories(folder / "Certificates");
        for (const auto& [name, text] : p.certificates) put(folder / "Certificates" / name, text);
    }

private:
    // Both ends inclusive, as std::uniform_int_distribution is: in(0, 2) yields 0, 1 or 2, all
    // drawn from the shared rng_ state.
    std::int64_t in(std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(rng_);
    }
    // True with probability 1/oneIn: chance(2) is a coin flip, chance(5) one in five.
    bool chance(int oneIn) { return in(1, oneIn) == 1; }
    // Decimal text of the drawn value, for example "17" from number(0, 255).
    std::string number(std::int64_t low, std::int64_t high) { return std::to_string(in(low, high)); }

    // A text of up to `length` characters: letters, digits, blanks, XML's
    // special characters; with `wide`, characters beyond one byte too, else
    // only characters of one byte in the image (up to U+00FF).
    std::string text(int length, bool wide, bool mayBeEmpty = true) {
        // 23 entries; the length counts picks, not bytes, so an accented entry adds one character
        // but more than one byte.
        static const std::vector<std::string> kNarrow = {"a", "Z", "0", "9", " ", "-", "_", "/", ".", "=", "&", "<",
                                                         ">", "\"", "'", "$", "#", "%", "é", "ü", "ß", "°", "µ"};
        // Used for a pick one time in eight when `wide` is set; the last entry lies beyond the
        // Basic Multilingual Plane.
        static const std::vector<std::string> kWide = {"€", "漢", "Ω", "ł", "🙂"};
        // With mayBeEmpty false the count starts at 1, so the text always has at least one
        // character.
        const std::int64_t n = in(mayBeEmpty ? 0 : 1, length);
        std::string s;
        for (std::int64_t i = 0; i < n; ++i) {
            if (wide && chance(8)) s += kWide[static_cast<std::size_t>(in(0, static_cast<std::int64_t>(kWide.size()) - 1))];
            else s += kNarrow[static_cast<std::size_t>(in(0, static_cast<std::int64_t>(kNarrow.size()) - 1))];
        }
        return s;
    }
    // A text whose first character is no blank (a topic, a name).
    std::string word(int length, bool wide) { return "t" + text(length - 1, wide); }
    // "$" comes in pairs in a template.
    std::string templ(bool lineBreaks) {
        std::string t = text(6, true);
        // Every "$" the text drew turns into "#", so the only "$" left are the two of "$VALUE$"
        // and they stay paired.
        for (char& c : t)
            if (c == '$') c = '#';
        if (chance(2)) t += "$VALUE$";
        // Line breaks only when the topic table allows CR LF; then half the time either CR LF plus
        // "{" or a lone LF plus "}".
        if (lineBreaks && chance(2)) t += chance(2) ? "\r\n{" : "\n}";
        return t;
    }

    // Each entry gets a value inside the range drawn here; combo entries get an index, check boxes
    // a flag, edits a text.
    void parGen(params::ParSet& v, int mode) {
        v["Working_Mode"].index = mode;
        v["Meter_Present"].index = chance(5) ? 0 : 1;
        v["wMBus_Present"].index = chance(5) ? 0 : 1;
        v["Meter_Baud"].index = static_cast<int>(in(0, 7));
        v["Meter_Par"].index = static_cast<int>(in(0, 2));
        v["Meter_Req_Delay"].text = number(0, 65535);
        v["Meter_NS_Error_Code"].text = number(0, 255);
        v["Meter_Request_When_MQTT"].checked = chance(2);
        v["Meter_Extention_TimeOut"].text = number(0, 5000);
        v["wMBus_Mode"].index = static_cast<int>(in(0, 4));
        v["wMBus_Radio_Channel"].index = static_cast<int>(in(0, 8));
        v["MQTT_Server_URL"].text = text(30, true);
        v["MQTT_Server_Port"].text = number(0, 65535);
        v["MQTT_Client_ID"].text = text(20, true);
        // Empty one time in five, so the empty keep-alive field is covered too.
        v["MQTT_Keep_Alive"].text = chance(5) ? "" : number(0, 65535);
        v["MQTT_Clean_Session"].checked = chance(2);
        v["MQTT_WillFlag"].checked = chance(2);
        v["MQTT_Will_Topic_Name"].text = text(20, true);
        v["MQTT_Will_Message"].text = text(20, true);
        v["MQTT_Will_Retained"].checked = chance(2);
        v["MQTT_Will_QoS"].index = static_cast<int>(in(0, 2));
        v["MQTT_Username"].text = text(12, true);
        v["MQTT_Password"].text = text(12, true);
        v["MQTT_Enable_Single_Subscribe"].checked = chance(2);
        v["MQTT_ASync_Send_Time"].text = number(0, 100000);
        // Sixteen entries, Ethernet_IP1 to Ethernet_DNS4, each one octet in 0..255.
        for (const char* address : {"Ethernet_IP", "Ethernet_SM", "Ethernet_GAT", "Ethernet_DNS"})
            for (int k = 1; k <= 4; ++k) v[address + std::to_string(k)].text = number(0, 255);
        v["Ethernet_EN_GAT"].checked = chance(2);
        v["Ethernet_EN_DNS"].checked = chance(2);
        v["Ethernet_Reset_24h"].checked = chance(2);
        v["TLS_Enable"].checked = chance(2);
        v["TLS_En_Server_Auth"].checked = chance(2);
        v["TLS_En_Client_Auth"].checked = chance(2);
        v["TLS_Client_Auth_Key_Password"].text = text(12, true);
        v["NTP_Server_URL"].text = text(20, true);
        v["NTP_Poll_Time"].text = number(0, 10000000);
        // The GSM fields draw narrow text only.
        v["GSM_GPRS_PIN"].text = text(8, false);
        v["GSM_GPRS_APN"].text = text(20, false);
        v["GSM_GPRS_AUTHTYPE"].index = static_cast<int>(in(0, 3));
        v["GSM_GPRS_USERNAME"].text = text(16, false);
        v["GSM_GPRS_PASSWORD"].text = text(16, false);
        v["GSM_GPRS_ENABLE_SECOND_SIM"].checked = chance(2);
        v["GSM_GPRS_PIN_2"].text = text(8, false);
        v["GSM_GPRS_APN_2"].text = text(20, false);
        v["GSM_GPRS_AUTHTYPE_2"].index = static_cast<int>(in(0, 3));
        v["GSM_GPRS_USERNAME_2"].text = text(16, false);
        v["GSM_GPRS_PASSWORD_2"].text = text(16, false);
        v["GSM_GPRS_MAIN_SIM"].index = static_cast<int>(in(0, 1));
        v["WiFi_SSID"].text = text(10, true); // not in the image
        // EXPECT, not ASSERT: a refused set is reported, yet the project is still returned.
        EXPECT_EQ(params::firstRefusedRule(v), 0);
    }

    // Each certificate: none, a file of the "Certificates" folder (lines
    // ended by LF, CR LF or nothing at the end), or a name with no file.
    void certificates(GeneratedProject& p) {
        const char* elements[] = {"TLS_Server_Auth_Certificate", "TLS_Client_Auth_Certificate", "TLS_Client_Auth_Key",
                                  "TLS_Client_CA_Certificate"};
        // Each of the four names draws one of three cases with equal odds.
        for (int i = 0; i < 4; ++i) {
            std::string& name = p.parGen[elements[i]].text;
            switch (in(0, 2)) {
            case 0: name.clear(); break;
            // No entry goes into p.certificates for this name, so the folder never holds its file.
            case 1: name = "missing-" + std::to_string(i) + ".pem"; break;
            default: {
                // The index keeps the four names distinct, e.g. element 2 gives "cert2.pem" or
                // "cert2.crt".
                name = "cert" + std::to_string(i) + (chance(2) ? ".pem" : ".crt");
                std::string content = "-----BEGIN CERTIFICATE-----";
                // 1 to 12 body lines of 1 to 64 narrow characters, each preceded by CR LF or LF at
                // random, so one file can mix line endings.
                for (std::int64_t l = in(1, 12); l > 0; --l) content += (chance(2) ? "\r\n" : "\n") + text(64, false, false);
                content += "\n-----END CERTIFICATE-----";
                // A final LF half the time, so files both with and without a trailing line ending
                // are written.
                if (chance(2)) content += "\n";
                p.certificates.emplace_back(name, content);
            }
            }
        }
    }

    void topics(mqtt::TopicData& t, int mode) {
        t.allowCrLf = chance(2);
        // Mode 1 allows 0 or 1 publish rows, mode 0 up to 8.
        const std::int64_t rows = mode == 1 ? in(0, 1) : in(0, 8);
        for (std::int64_t r = 0; r < rows; ++r) {
            mqtt::PubRow row;
            const auto fields = mqtt::pubFields();
            // Every column starts at its field's missing value, so columns not set below keep it.
            for (std::size_t f = 0; f < fields.size(); ++f) row[f] = fields[f].missing;
            // Columns count from 1, so cell(c) reads row[c - 1].
            auto cell = [&](mqtt::PubColumn c) -> std::string& { return row[static_cast<std::size_t>(c - 1)]; };
            auto yes = [&] { return std::string(chance(2) ? "Y" : "N"); };
            cell(mqtt::PubTopic) = word(24, true);
            cell(mqtt::PubRetained) = yes();
            cell(mqtt::PubQoS) = number(0, 2);
            cell(mqtt::PubTemplate) = templ(t.allowCrLf);
            cell(mqtt::PubOnChange) = yes();
            cell(mqtt::PubOnCMD) = yes();
            cell(mqtt::PubOnTimer) = yes();
            // A time only when the timer flag is "Y"; otherwise that column keeps its missing
            // value.
            if (cell(mqtt::PubOnTimer) == "Y") cell(mqtt::PubTime) = number(0, 86400);
            cell(mqtt::PubMnemonic) = text(12, true);
            t.pub.push_back(row);
        }
        // 0 to 2 subscribe rows; only the first column is drawn, the next two are fixed to "N" and
        // "0".
        for (std::int64_t r = in(0, 2); r > 0; --r) {
            mqtt::SubRow row;
            const auto fields = mqtt::subFields();
            for (std::size_t f = 0; f < fields.size(); ++f) row[f] = fields[f].missing;
            row[0] = word(10, false);
            row[1] = "N";
            row[2] = "0";
            t.sub.push_back(row);
        }
    }

    mbus::TVariabile variable(int topics) {
        mbus::TVariabile v;
        v.Enable = !chance(6);
        v.Description = text(10, true);
        // Types, VIFEs and post-operations in turn over the variables made.
        const int k = variables_++;
        // From the running count k: type k % 26, VIFE k % 152, post (k / 26) % 13; k = 30 gives
        // type 4, VIFE 30, post 1, and after 26 × 13 = 338 variables every type has met every
        // post-operation.
        v.Type_Of_Data = k % 26;
        v.VIFE = static_cast<std::uint8_t>(k % 152);
        const int post = (k / 26) % 13;
        // Only types below mbus::kTypeVifInVife get a post-operation; the others keep the default
        // of TVariabile.
        if (v.Type_Of_Data < mbus::kTypeVifInVife) v.Post_Operation = static_cast<std::uint8_t>(post);
        v.Function_Field = static_cast<std::int32_t>(in(0, 3));
        v.Dimension = static_cast<std::int32_t>(in(0, 7));
        v.Unita = static_cast<std::int32_t>(in(0, 10));
        // The full unsigned 32-bit range, which fits the 64-bit draw.
        v.Storage_Number = static_cast<std::uint32_t>(in(0, 0xFFFFFFFF));
        v.Tariff = static_cast<std::int32_t>(in(0, 0xFFFFF));
        v.BCDtoINT = chance(2);
        v.Length = static_cast<std::int32_t>(in(0, 191));
        v.VIF_ASCII = text(10, false);
        v.Position = static_cast<std::uint8_t>(in(1, 100));
        v.Topic = static_cast<std::int32_t>(in(-1, topics - 1));
        // EXPECT: a variable the field check refuses is reported but still returned.
        EXPECT_EQ(mbus::checkVarFields(mbus::inputOf(v)), 0);
        return v;
    }

    void network(mbus::Network& net, int topics) {
        int wireless = 0;
        std::vector<std::int64_t> primaries, secondaries;
        // Zero to seven nodes per network.
        for (std::int64_t n = in(0, 7); n > 0; --n) {
            mbus::TNodo node;
            node.Enable = !chance(8);
            node.Description = text(12, true);
            node.MBus_Type = chance(2) ? mbus::kWired : mbus::kWireless;
            node.Var_List_Type = static_cast<std::uint8_t>(in(0, 1));
            if (node.wired()) {
                node.Node_ID_Type = static_cast<std::uint8_t>(in(0, 1));
                // Active addresses differ between wired nodes.
                std::int64_t primary, secondary;
                // Redraws until the address is unused; with at most seven nodes the 256 primaries
                // never run out.
                do primary = in(0, 255);
                while (std::find(primaries.begin(), primaries.end(), primary) != primaries.end());
                do secondary = in(0, 99999999);
                while (std::find(secondaries.begin(), secondaries.end(), secondary) != secondaries.end());
                primaries.push_back(primary);
                secondaries.push_back(secondary);
                node.Node_ID_Primary = static_cast<std::int32_t>(primary);
                node.Node_ID_Secondary = static_cast<std::int32_t>(secondary);
                node.Send_SNK = static_cast<std::uint8_t>(in(0, 1));
                node.Reset_App = static_cast<std::uint8_t>(in(0, 1));
                node.Reset_App_Code = chance(3) ? "" : number(0, 255);
                node.Cut_After = static_cast<std::uint8_t>(in(0, 249));
            } else {
                // continue still runs the loop's --n, so a node beyond 32 wireless ones is dropped
                // rather than redrawn.
                if (wireless == 32) continue;
                ++wireless;
                // Either decimal text or the fixed hexadecimal text shown, so both spellings reach
                // the document.
                node.wMBus_ManID = chance(2) ? number(0, 0xFFFF) : "0x2C2D";
                node.wMBus_Add = number(0, 0xFFFFFFFF);
                node.wMBus_Ver = number(0, 255);
                node.wMBus_DevType = number(0, 255);
                node.wMBus_En_Key = chance(2) ? 1 : 0;
                // Each key entry holds a decimal byte when the key is enabled, an empty string
                // otherwise.
                for (auto& key : node.wMBus_Key) key = node.wMBus_En_Key ? number(0, 255) : std::string();
            }
            // Zero to five variables per node; each call advances variables_.
            for (std::int64_t k = in(0, 5); k > 0; --k) node.Var_List.push_back(variable(topics));
            net.push_back(std::move(node));
        }
    }

    std::mt19937 rng_;
    // Counts every variable made by this generator, across all calls to next().
    int variables_ = 0;
};

} // namespace tessarel::test
