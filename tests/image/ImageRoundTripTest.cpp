// Reading images back, over generated projects: compile → import → compile
// gives the same bank files byte for byte, and the configuration read from
// the image (the JSON of tessarel-cli inspect) holds what the project's
// files say, field by field from one table per kind of record.
#include "ImageJson.h"
#include "image/ImageImport.h"
#include "image/MqttBlock.h"
#include "shell/IntegerText.h"
#include "image/UCompile.h"
#include "support/CliRun.h"
#include "support/LargestProject.h"
#include "support/ProjectGenerator.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace tessarel;
using Json = nlohmann::ordered_json;

// The project as its files say: loaded as the windows load them.
struct Project {
    // Folder the files were loaded from; certificate() resolves certificate entries against it.
    fs::path folder;
    params::ParSet par;
    mqtt::TopicData topics;
    mbus::Network network;

    // Loads the three project documents and copies their values even when a load failed, so a
    // broken file shows up as the expectation below plus mismatching fields rather than a crash.
    explicit Project(const fs::path& f) : folder(f) {
        const auto p = params::loadParGen(f / "ParGen.xml");
        const auto t = mqtt::loadTopicFile(f / "MQTT_Set_Topic.xml");
        const auto n = mbus::Load_Network(f / "M_Bus.xml");
        // The three error texts are joined, so the check passes only when every load reported an
        // empty error.
        EXPECT_EQ(p.error + t.error + n.error, "");
        par = p.values;
        topics = t.data;
        network = n.nodes;
    }
    const std::string& text(const char* e) const { return par[e].text; }
    // Parses the element's text as an integer and falls back to `missing` when it does not parse;
    // the table uses this for defaults such as 1883 for the MQTT port or 255 for the error code.
    std::int64_t integer(const char* e, std::int64_t missing = 0) const {
        return shell::parseIntegerOr(par[e].text, missing);
    }
    int index(const char* e) const { return par[e].index; }
    bool checked(const char* e) const { return par[e].checked; }
    std::string certificate(const char* e) const { return image::Certificate_Text(text(e), folder); }
    // Working_Mode index 1 is the Raw Mode that compiled() and the raw_mode field test against.
    bool raw() const { return index("Working_Mode") == 1; }
    // The nodes a compile takes: enabled, their bus present, and outside Raw
    // Mode with their enabled variables only and at least one of them.
    std::vector<mbus::TNodo> compiled(bool wired) const {
        std::vector<mbus::TNodo> nodes;
        // The bus must be marked present with index exactly 1; any other index gives an empty
        // list, so node counts and node lists expect zero entries.
        if (index(wired ? "Meter_Present" : "wMBus_Present") != 1) return nodes;
        // Each node is taken by value, so trimming its variables below leaves `network` itself
        // unchanged for later calls.
        for (mbus::TNodo n : network) {
            if (!n.Enable || n.wired() != wired) continue;
            // In Raw Mode every variable is dropped; otherwise only the disabled ones are.
            std::erase_if(n.Var_List, [&](const mbus::TVariabile& v) { return raw() || !v.Enable; });
            // A node left with no variables is skipped only outside Raw Mode; in Raw Mode every
            // enabled node on the bus is kept.
            if (!raw() && n.Var_List.empty()) continue;
            nodes.push_back(std::move(n));
        }
        return nodes;
    }
};

std::string dotted(const Project& p, const char* prefix, const char* enable = nullptr) {
    if (enable && !p.checked(enable)) return "255.255.255.255";
    std::string s;
    for (int k = 1; k <= 4; ++k) s += (k > 1 ? "." : "") + p.text((prefix + std::to_string(k)).c_str());
    return s;
}

// Gives 1 or 0 for members the JSON holds as numbers rather than booleans; the comparison in
// expectFields checks JSON values, and a JSON true does not equal the number 1.
Json flag(bool b) { return b ? 1 : 0; }

// A field: where the inspect JSON shows it, and what the project says it is
// (nullopt: the member is absent).
template <class Record>
struct Field {
    // JSON pointer relative to the record's base; expectFields prefixes the base before looking it
    // up.
    const char* pointer;
    // Computes the expected value from the record; returning nullopt means the member must not
    // appear at all.
    std::function<std::optional<Json>(const Record&)> expected;
};

const std::vector<Field<Project>>& projectFields() {
    // Indexed by the editor's list index, e.g. GSM_GPRS_AUTHTYPE index 3 expects "PAP or CHAP".
    static const char* kAuth[] = {"None", "PAP", "CHAP", "PAP or CHAP"};
    // Meter_Baud index to bit rate, e.g. index 5 expects bit_rate 9600 while /mbus/port/Meter_Baud
    // still expects the raw index 5.
    static const std::uint32_t kRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
    // wMBus_Mode index to the radio_mode_code member, e.g. index 2 expects 15.
    static const int kModes[] = {1, 5, 15, 17, 11};
    // Builds a field that copies an element's text but only when the second SIM is enabled;
    // otherwise the member must be absent.
    auto secondSim = [](const char* e) {
        return [e](const Project& p) -> std::optional<Json> {
            if (!p.checked("GSM_GPRS_ENABLE_SECOND_SIM")) return std::nullopt;
            return Json(p.text(e));
        };
    };
    using P = const Project&;
    // Built once on the first call; the lambdas capture nothing that lives on this call's stack,
    // since secondSim captures only string literals and the arrays above are static.
    static const std::vector<Field<Project>> fields = {
        {"/parameters/compiled_from_parameters", [](P) { return Json(true); }},
        {"/parameters/Ethernet_IP", [](P p) { return Json(dotted(p, "Ethernet_IP")); }},
        {"/parameters/Ethernet_SM", [](P p) { return Json(dotted(p, "Ethernet_SM")); }},
        {"/parameters/Ethernet_GAT", [](P p) { return Json(dotted(p, "Ethernet_GAT", "Ethernet_EN_GAT")); }},
        {"/parameters/Ethernet_DNS", [](P p) { return Json(dotted(p, "Ethernet_DNS", "Ethernet_EN_DNS")); }},
        {"/parameters/bit_rate", [](P p) { return Json(kRates[p.index("Meter_Baud")]); }},
        {"/parameters/parity", [](P p) { return Json(p.index("Meter_Par")); }},
        {"/parameters/wMBus_Mode", [](P p) { return Json(p.index("wMBus_Mode")); }},
        {"/parameters/radio_mode_code", [](P p) { return Json(kModes[p.index("wMBus_Mode")]); }},
        {"/parameters/wMBus_Radio_Channel", [](P p) { return Json(p.index("wMBus_Radio_Channel")); }},
        {"/parameters/Ethernet_Reset_24h", [](P p) { return Json(p.checked("Ethernet_Reset_24h")); }},
        {"/parameters/Meter_Request_When_MQTT", [](P p) { return Json(p.checked("Meter_Request_When_MQTT")); }},
        {"/parameters/Meter_Extention_TimeOut", [](P p) { return Json(p.integer("Meter_Extention_TimeOut")); }},
        {"/parameters/wireless_nodes", [](P p) { return Json(p.compiled(false).size()); }},
        {"/parameters/cellular/GSM_GPRS_PIN", [](P p) { return Json(p.text("GSM_GPRS_PIN")); }},
        {"/parameters/cellular/GSM_GPRS_APN", [](P p) { return Json(p.text("GSM_GPRS_APN")); }},
        {"/parameters/cellular/GSM_GPRS_AUTHTYPE", [](P p) { return Json(kAuth[p.index("GSM_GPRS_AUTHTYPE")]); }},
        {"/parameters/cellular/GSM_GPRS_USERNAME", [](P p) { return Json(p.text("GSM_GPRS_USERNAME")); }},
        {"/parameters/cellular/GSM_GPRS_PASSWORD", [](P p) { return Json(p.text("GSM_GPRS_PASSWORD")); }},
        {"/parameters/cellular/GSM_GPRS_ENABLE_SECOND_SIM", [](P p) { return Json(p.checked("GSM_GPRS_ENABLE_SECOND_SIM")); }},
        {"/parameters/cellular/GSM_GPRS_PIN_2", secondSim("GSM_GPRS_PIN_2")},
        {"/parameters/cellular/GSM_GPRS_APN_2", secondSim("GSM_GPRS_APN_2")},
        {"/parameters/cellular/GSM_GPRS_USERNAME_2", secondSim("GSM_GPRS_USERNAME_2")},
        {"/parameters/cellular/GSM_GPRS_PASSWORD_2", secondSim("GSM_GPRS_PASSWORD_2")},
        {"/parameters/cellular/GSM_GPRS_AUTHTYPE_2",
         [](P p) -> std::optional<Json> {
             // Like the secondSim fields, the second authentication type exists only with the
             // second SIM enabled, and it maps through the same kAuth list.
             if (!p.checked("GSM_GPRS_ENABLE_SECOND_SIM")) return std::nullopt;
             return Json(kAuth[p.index("GSM_GPRS_AUTHTYPE_2")]);
         }},
        {"/parameters/cellular/GSM_GPRS_MAIN_SIM",
         [](P p) -> std::optional<Json> {
             if (!p.checked("GSM_GPRS_ENABLE_SECOND_SIM")) return std::nullopt;
             // Index 1 expects "SIM 2"; every other index expects "SIM 1".
             return Json(p.index("GSM_GPRS_MAIN_SIM") == 1 ? "SIM 2" : "SIM 1");
         }},
        {"/mbus/raw_mode", [](P p) { return Json(p.raw()); }},
        {"/mbus/port/Meter_Baud", [](P p) { return Json(p.index("Meter_Baud")); }},
        {"/mbus/port/Meter_Par", [](P p) { return Json(p.index("Meter_Par")); }},
        {"/mbus/port/Meter_Req_Delay", [](P p) { return Json(p.integer("Meter_Req_Delay")); }},
        {"/mbus/port/Meter_NS_Error_Code", [](P p) { return Json(p.integer("Meter_NS_Error_Code", 255)); }},
        {"/mbus/port/wired_nodes", [](P p) { return Json(p.compiled(true).size()); }},
        {"/mqtt/Working_Mode", [](P p) { return Json(p.index("Working_Mode")); }},
        {"/mqtt/MQTT_Enable_Single_Subscribe", [](P p) { return Json(p.checked("MQTT_Enable_Single_Subscribe")); }},
        {"/mqtt/MQTT_ASync_Send_Time", [](P p) { return Json(p.integer("MQTT_ASync_Send_Time", 10)); }},
        {"/mqtt/MQTT_Server_URL", [](P p) { return Json(p.text("MQTT_Server_URL")); }},
        {"/mqtt/MQTT_Server_Port", [](P p) { return Json(p.integer("MQTT_Server_Port", 1883)); }},
        {"/mqtt/protocol_level", [](P) { return Json(4); }},
        {"/mqtt/MQTT_Client_ID", [](P p) { return Json(p.text("MQTT_Client_ID")); }},
        {"/mqtt/MQTT_Keep_Alive", [](P p) { return Json(p.integer("MQTT_Keep_Alive")); }},
        {"/mqtt/MQTT_Clean_Session", [](P p) { return flag(p.checked("MQTT_Clean_Session")); }},
        {"/mqtt/MQTT_WillFlag", [](P p) { return flag(p.checked("MQTT_WillFlag")); }},
        {"/mqtt/MQTT_Will_Topic_Name", [](P p) { return Json(p.text("MQTT_Will_Topic_Name")); }},
        {"/mqtt/MQTT_Will_Message", [](P p) { return Json(p.text("MQTT_Will_Message")); }},
        {"/mqtt/MQTT_Will_Retained", [](P p) { return flag(p.checked("MQTT_Will_Retained")); }},
        {"/mqtt/MQTT_Will_QoS", [](P p) { return Json(p.index("MQTT_Will_QoS")); }},
        {"/mqtt/MQTT_Username", [](P p) { return Json(p.text("MQTT_Username")); }},
        {"/mqtt/MQTT_Password", [](P p) { return Json(p.text("MQTT_Password")); }},
        {"/mqtt/TLS_Enable", [](P p) { return flag(p.checked("TLS_Enable")); }},
        {"/mqtt/TLS_En_Server_Auth", [](P p) { return flag(p.checked("TLS_En_Server_Auth")); }},
        {"/mqtt/TLS_En_Client_Auth", [](P p) { return flag(p.checked("TLS_En_Client_Auth")); }},
        {"/mqtt/TLS_Server_Auth_Certificate", [](P p) { return Json(p.certificate("TLS_Server_Auth_Certificate")); }},
        {"/mqtt/TLS_Client_Auth_Certificate", [](P p) { return Json(p.certificate("TLS_Client_Auth_Certificate")); }},
        {"/mqtt/TLS_Client_Auth_Key", [](P p) { return Json(p.certificate("TLS_Client_Auth_Key")); }},
        {"/mqtt/TLS_Client_CA_Certificate", [](P p) { return Json(p.certificate("TLS_Client_CA_Certificate")); }},
        {"/mqtt/TLS_Client_Auth_Key_Password", [](P p) { return Json(p.text("TLS_Client_Auth_Key_Password")); }},
        {"/mqtt/NTP_Server_URL", [](P p) { return Json(p.text("NTP_Server_URL")); }},
        {"/mqtt/NTP_Poll_Time", [](P p) { return Json(p.integer("NTP_Poll_Time", 1000)); }},
        {"/mqtt/MQTT_PublishTopicConnection", [](P) { return Json(0); }},
        {"/mqtt/MQTT_Connection_Topic_Name", [](P) { return Json(""); }},
        {"/mqtt/MQTT_Connection_Message", [](P) { return Json(""); }},
        {"/mqtt/MQTT_Connection_Retained", [](P) { return Json(0); }},
        {"/mqtt/publish", [](P p) { return Json(p.topics.pub.size()); }}, // compared as a count
        {"/mbus/wired", [](P p) { return Json(p.compiled(true).size()); }},
        {"/mbus/wireless", [](P p) { return Json(p.compiled(false).size()); }},
    };
    return fields;
}

// A publish row and the file's line-break option.
struct Topic {
    // Held by reference, so a Topic must not outlive the TopicData it points into;
    // expectProjectValues builds one per row for a single call.
    const mqtt::PubRow& row;
    // The topic file's option; when it is off, templates are expected without line breaks.
    bool allowCrLf;
};

const std::vector<Field<Topic>>& topicFields() {
    using R = const Topic&;
    // PubColumn values count from 1 while the row is indexed from 0, so column 1 reads row[0].
    auto cell = [](R r, mqtt::PubColumn c) { return r.row[static_cast<std::size_t>(c - 1)]; };
    // Builds a field that is true only when the column holds exactly "Y"; any other text,
    // including an empty cell, expects false.
    auto yes = [cell](mqtt::PubColumn c) { return [cell, c](R r) { return Json(cell(r, c) == "Y"); }; };
    static const std::vector<Field<Topic>> fields = {
        {"/Topic", [cell](R r) { return Json(cell(r, mqtt::PubTopic)); }},
        {"/Retained", [cell](R r) { return flag(cell(r, mqtt::PubRetained) == "Y"); }},
        {"/QoS", [cell](R r) { return Json(std::stoi(cell(r, mqtt::PubQoS))); }},
        {"/Template",
         [cell](R r) {
             std::string t = cell(r, mqtt::PubTemplate);
             // Without the option every CR and LF is removed, e.g. a template "a\r\nb" expects
             // "ab".
             if (!r.allowCrLf) std::erase_if(t, [](char c) { return c == '\r' || c == '\n'; });
             return Json(t);
         }},
        {"/InputTemplate", [](R) { return Json(""); }},
        {"/OnChange", yes(mqtt::PubOnChange)},
        {"/OnCMD", yes(mqtt::PubOnCMD)},
        {"/OnTimer", yes(mqtt::PubOnTimer)},
        {"/Time",
         [cell](R r) { return Json(cell(r, mqtt::PubOnTimer) == "Y" ? std::stoi(cell(r, mqtt::PubTime)) : 0); }},
        {"/Mnemonic", [cell](R r) { return Json(cell(r, mqtt::PubMnemonic)); }},
    };
    return fields;
}

// Gives nullopt when the text does not parse as an integer; callers either supply a default or
// dereference it.
std::optional<std::int64_t> integerOf(const std::string& text) { return shell::parseInteger(text); }

const std::vector<Field<mbus::TNodo>>& nodeFields() {
    using N = const mbus::TNodo&;
    // Wraps a field so it is expected only on wired nodes and must be absent from wireless ones.
    auto wiredOnly = [](std::function<Json(N)> f) {
        return [f](N n) -> std::optional<Json> { return n.wired() ? std::optional<Json>(f(n)) : std::nullopt; };
    };
    // The reverse wrapper: the member is expected only on wireless nodes.
    auto wirelessOnly = [](std::function<Json(N)> f) {
        return [f](N n) -> std::optional<Json> { return n.wired() ? std::nullopt : std::optional<Json>(f(n)); };
    };
    // Cut_After is expected one higher than the stored value, and a Reset_App_Code that does not
    // parse expects 255.
    static const std::vector<Field<mbus::TNodo>> fields = {
        {"/Var_List_Type", [](N n) { return Json(n.Var_List_Type); }},
        {"/Node_ID_Type", wiredOnly([](N n) { return Json(n.Node_ID_Type); })},
        {"/address", wiredOnly([](N n) { return Json(static_cast<std::uint32_t>(n.activeAddress())); })},
        {"/Send_SND_NKE", wiredOnly([](N n) { return Json(n.Send_SNK); })},
        {"/Reset_App", wiredOnly([](N n) { return Json(n.Reset_App); })},
        {"/Cut_After", wiredOnly([](N n) { return Json(n.Cut_After + 1); })},
        {"/Reset_App_Code", wiredOnly([](N n) { return Json(integerOf(n.Reset_App_Code).value_or(255)); })},
        {"/wMBus_Add", wirelessOnly([](N n) { return Json(*integerOf(n.wMBus_Add)); })},
        {"/wMBus_ManID", wirelessOnly([](N n) { return Json(*integerOf(n.wMBus_ManID)); })},
        {"/wMBus_Ver", wirelessOnly([](N n) { return Json(*integerOf(n.wMBus_Ver)); })},
        {"/wMBus_DevType", wirelessOnly([](N n) { return Json(*integerOf(n.wMBus_DevType)); })},
        {"/wMBus_En_Key", wirelessOnly([](N n) { return Json(n.wMBus_En_Key); })},
        {"/key", wirelessOnly([](N n) {
             // Without encryption enabled (wMBus_En_Key other than 1) the key member is expected
             // to be JSON null.
             if (n.wMBus_En_Key != 1) return Json(nullptr);
             std::string hex;
             // Each key entry is text parsed to an integer and written as two uppercase hex
             // digits, e.g. "171" becomes "AB", so the expected key is one continuous hex string.
             for (const auto& k : n.wMBus_Key) {
                 char b[3];
                 std::snprintf(b, sizeof b, "%02X", static_cast<unsigned>(*integerOf(k)));
                 hex += b;
             }
             return Json(hex);
         })},
        {"/variables", [](N n) { return Json(n.Var_List.size()); }}, // compared as a count
    };
    return fields;
}

const std::vector<Field<mbus::TVariabile>>& variableFields() {
    using V = const mbus::TVariabile&;
    // The *_name members look the numeric code up in the editor's lists, and VIF_ASCII and Length
    // are expected only for the ASCII VIF type and the variable dimension respectively, else ""
    // and 0.
    static const std::vector<Field<mbus::TVariabile>> fields = {
        {"/Type", [](V v) { return Json(v.Type_Of_Data); }},
        {"/type_name", [](V v) { return Json(std::string(mbus::typeList()[static_cast<std::size_t>(v.Type_Of_Data)])); }},
        {"/Fun_Field", [](V v) { return Json(v.Function_Field); }},
        {"/Dim", [](V v) { return Json(v.Dimension); }},
        {"/Unit", [](V v) { return Json(v.Unita); }},
        {"/StoNumber", [](V v) { return Json(v.Storage_Number); }},
        {"/Tariff", [](V v) { return Json(v.Tariff); }},
        {"/VIFE", [](V v) { return Json(v.VIFE); }},
        {"/vife_name", [](V v) { return Json(std::string(mbus::vifeList()[v.VIFE])); }},
        {"/BCDtoINT", [](V v) { return flag(v.BCDtoINT); }},
        {"/VIF_ASCII", [](V v) { return Json(v.Type_Of_Data == mbus::kTypeVifAscii ? v.VIF_ASCII : ""); }},
        {"/Length", [](V v) { return Json(v.Dimension == mbus::kDimensionVariable ? v.Length : 0); }},
        {"/Position", [](V v) { return Json(v.Position); }},
        {"/Topic", [](V v) { return Json(v.Topic); }},
        {"/Post_Operation", [](V v) { return Json(v.Post_Operation); }},
        {"/post_operation_name",
         [](V v) { return Json(std::string(mbus::postOperationList()[v.Post_Operation])); }},
    };
    return fields;
}

template <class Record>
void expectFields(const std::vector<Field<Record>>& fields, const Record& record, const Json& doc,
                  const std::string& base, const std::string& where) {
    for (const auto& f : fields) {
        // The record's base and the field's pointer are concatenated, e.g. "/mbus/wired/0" and
        // "/address" give "/mbus/wired/0/address".
        const auto pointer = Json::json_pointer(base + f.pointer);
        const std::optional<Json> want = f.expected(record);
        // A nullopt expectation is met only by the member being missing from the document.
        if (!want) {
            EXPECT_FALSE(doc.contains(pointer)) << where << base << f.pointer;
            continue;
        }
        // ASSERT returns from expectFields alone, so the remaining fields of this record are
        // skipped while the caller goes on to the next record.
        ASSERT_TRUE(doc.contains(pointer)) << where << base << f.pointer;
        const Json& got = doc.at(pointer);
        // An array is compared by its length, which is how the "compared as a count" entries work,
        // e.g. three publish rows expect /mqtt/publish to hold 3 elements.
        if (got.is_array()) EXPECT_EQ(Json(got.size()), *want) << where << base << f.pointer;
        else EXPECT_EQ(got, *want) << where << base << f.pointer;
    }
}

// What the inspect JSON of the compiled project must hold.
void expectProjectValues(const Project& p, const Json& doc, const std::string& where) {
    // Top-level fields use an empty base, so their pointers are absolute.
    expectFields(projectFields(), p, doc, "", where);
    // Rows are matched by position, so the JSON's publish array must keep the file's row order.
    for (std::size_t i = 0; i < p.topics.pub.size(); ++i)
        expectFields(topicFields(), Topic{p.topics.pub[i], p.topics.allowCrLf}, doc, "/mqtt/publish/" + std::to_string(i), where);
    // Node lists are recomputed with the same filtering a compile applies, so node i in the JSON
    // must be the i-th enabled node that survives that filtering.
    for (const bool wired : {true, false}) {
        const auto nodes = p.compiled(wired);
        const std::string list = wired ? "/mbus/wired/" : "/mbus/wireless/";
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const std::string node = list + std::to_string(i);
            expectFields(nodeFields(), nodes[i], doc, node, where);
            // Variables come from the already filtered node, so disabled variables do not shift
            // the indices.
            for (std::size_t k = 0; k < nodes[i].Var_List.size(); ++k)
                expectFields(variableFields(), nodes[i].Var_List[k], doc, node + "/variables/" + std::to_string(k),
                             where);
        }
    }
}

// Compiles the project folder and records a failure with the caller's label.
image::Image compileOk(const fs::path& folder, const std::string& where) {
    image::CompileResult r = image::Compile_Image(folder);
    EXPECT_TRUE(r.ok()) << where << r.error;
    // On failure an empty Image is returned so the caller continues, and later byte or read checks
    // report the mismatch.
    return r.ok() ? *r.image : image::Image{};
}

// Selects bank 2 when asked and bank 3 otherwise, viewing the vector without copying.
std::span<const std::uint8_t> bytes(const image::Image& img, bool bank2) {
    return bank2 ? std::span<const std::uint8_t>(img.bank2) : std::span<const std::uint8_t>(img.bank3);
}

// compile → import → compile; returns the content read from the first image.
// `throughFiles`: the bank files are written and imported by Import_Image;
// else the image is read in memory and the imported project's documents
// written as the generator writes its projects.
std::optional<image::ImageContent> roundTrip(const fs::path& project, const fs::path& imported, const std::string& where,
                                             bool throughFiles) {
    const image::Image first = compileOk(project, where);
    // Read_Image takes bank 2 first and bank 3 second.
    const image::ImageRead read = image::Read_Image(bytes(first, true), bytes(first, false));
    EXPECT_EQ(read.error, "") << where;
    // Without readable content nothing further can be compared; the callers ASSERT on the result.
    if (!read.ok()) return std::nullopt;
    std::vector<std::string> notCarried;
    if (throughFiles) {
        // The bank files are written under the project folder and imported from its "bin"
        // subfolder, so the import reads exactly what was just written.
        EXPECT_EQ(image::Write_Bank_Files(first, project), "") << where;
        const image::ImportResult import = image::Import_Image(project / "bin", imported);
        EXPECT_EQ(import.error, "") << where;
        notCarried = import.notCarried;
    } else {
        // The in-memory path builds the project straight from the read content and writes it with
        // the generator, skipping Import_Image and the bank files.
        const image::ImportedProject p = image::Project_From_Image(*read.content);
        EXPECT_TRUE(p.hasParGen) << where;
        notCarried = p.notCarried;
        test::ProjectGenerator::write({p.parGen, p.topics, p.network, p.certificates}, imported);
    }
    // Any item the import reports as not carried fails the check, since the second compile could
    // then differ for a reason other than a reading fault.
    EXPECT_EQ(notCarried, std::vector<std::string>{}) << where;
    const image::Image second = compileOk(imported, where);
    // Compares whole banks, so a single differing byte in either bank fails the project.
    EXPECT_TRUE(second.bank2 == first.bank2) << where << ": bank 2 differs after the import";
    EXPECT_TRUE(second.bank3 == first.bank3) << where << ": bank 3 differs after the import";
    // Returns the content read from the first image, which the caller checks against the original
    // project's files.
    return read.content;
}

TEST(ImageRoundTrip, GeneratedProjectsCompileImportAndCompileToTheSameBytes) {
    // A fixed seed makes every run generate the same 1000 projects, so a failure names a
    // reproducible project number.
    test::ProjectGenerator generator(20261213);
    // Distinct codes seen in compiled wired variables; compared with the editor's list sizes once
    // the loop ends.
    std::set<int> types, vifes, postOperations;
    bool raw = false, standard = false, primary = false, secondary = false, keyed = false, unkeyed = false,
         certificateFile = false;
    for (int i = 0; i < 1000; ++i) {
        const std::string where = "project " + std::to_string(i) + ": ";
        // A fresh temporary folder each iteration keeps projects from reading each other's files.
        test::TempDir dir;
        const test::GeneratedProject generated = generator.next();
        test::ProjectGenerator::write(generated, dir / "project");
        // One project in fifty (i = 0, 50, ..., 950, twenty in all) goes through the bank files
        // and Import_Image; the rest use the in-memory path.
        const auto content = roundTrip(dir / "project", dir / "imported", where, i % 50 == 0);
        ASSERT_TRUE(content) << where;
        const Project project(dir / "project");
        expectProjectValues(project, cli::Image_Json(*content, true), where);
        // HasFailure covers the whole test, so the loop ends at the first project that failed
        // anything.
        if (::testing::Test::HasFailure()) FAIL() << where << "stopped at the first failing project";

        (project.raw() ? raw : standard) = true;
        for (const auto& n : project.compiled(true)) (n.Node_ID_Type == 0 ? primary : secondary) = true;
        for (const auto& n : project.compiled(false)) (n.wMBus_En_Key == 1 ? keyed : unkeyed) = true;
        // Codes are taken from the read image's wired nodes rather than the project files, so they
        // count only what actually reached the image.
        for (const auto& n : content->network.Wired)
            for (const auto& v : n.Variabili) types.insert(v.Type_Of_Data), vifes.insert(v.VIFE), postOperations.insert(v.Post_Ope);
        certificateFile = certificateFile || !generated.certificates.empty();
    }
    // The projects met every value the generator is to cover.
    EXPECT_EQ(types.size(), mbus::typeList().size());
    EXPECT_EQ(vifes.size(), mbus::vifeList().size());
    EXPECT_EQ(postOperations.size(), mbus::postOperationList().size());
    EXPECT_TRUE(raw && standard && primary && secondary && keyed && unkeyed && certificateFile);
}

TEST(ImageRoundTrip, TheLargestProjectCompilesImportsAndCompilesToTheSameBytes) {
    const test::largest::LargestProject largest;
    test::TempDir dir;
    // The largest project is imported through files, so its bank files are written under its own
    // folder.
    const auto content = roundTrip(largest.folder, dir / "imported", "largest project: ", true);
    ASSERT_TRUE(content);
    expectProjectValues(Project(largest.folder), cli::Image_Json(*content, true), "largest project: ");
    // The content read from the largest image must hold 1024 publish rows and 32 wireless nodes.
    EXPECT_EQ(content->mqtt.Publish.size(), 1024u);
    EXPECT_EQ(content->network.Wireless.size(), 32u);
}

// The command line prints the same document as the library, masks the
// secrets unless asked, and shows the names from the editor's lists as text.
TEST(ImageRoundTrip, TheBankReadingCommandShowsTheImage) {
    test::ProjectGenerator generator(7);
    test::TempDir dir;
    test::GeneratedProject generated = generator.next();
    // Known secret texts let the masked output be searched for them below.
    generated.parGen["MQTT_Password"].text = "mqtt-secret";
    generated.parGen["GSM_GPRS_PASSWORD"].text = "sim-secret";
    generated.parGen["TLS_Client_Auth_Key_Password"].text = "key-secret";
    // Index 0 keeps the project out of Raw Mode, so the meter's enabled variable is compiled.
    generated.parGen["Working_Mode"].index = 0;
    // The wireless bus must be present (index 1) or compiled() and the compile would drop the
    // meter.
    generated.parGen["wMBus_Present"].index = 1;
    mbus::TNodo meter;
    meter.Enable = true;
    meter.MBus_Type = mbus::kWireless;
    meter.wMBus_Add = "0x12345678";
    meter.wMBus_ManID = "0x2C2D";
    meter.wMBus_Ver = "1";
    meter.wMBus_DevType = "7";
    // Encryption enabled, so the key is written to the image and must later be masked.
    meter.wMBus_En_Key = 1;
    for (auto& k : meter.wMBus_Key) k = "171"; // 0xAB
    mbus::TVariabile v;
    v.Enable = true;
    v.Type_Of_Data = 3;
    v.Position = 1;
    meter.Var_List.push_back(v);
    // Appended after the generated nodes, so it becomes the last wireless node in the image.
    generated.network.push_back(meter);
    test::ProjectGenerator::write(generated, dir.path());
    // Banks go into dir/bin, which both the read below and the masked inspect use.
    ASSERT_EQ(image::Write_Bank_Files(compileOk(dir.path(), ""), dir.path()), "");
    const image::ImageRead read = image::Read_Bank_Files(dir / "bin");
    ASSERT_TRUE(read.ok()) << read.error;

    // Inspecting the project folder with secrets shown must print exactly the library's document
    // for the same banks.
    const auto shown = test::runCli("inspect " + dir.path().string() + " --json --show-secrets");
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_EQ(Json::parse(shown.out), cli::Image_Json(*read.content, true));

    // Inspecting the bin folder without the flag gives the masked document.
    const auto masked = test::runCli("inspect " + (dir / "bin").string() + " --json");
    ASSERT_EQ(masked.exitCode, 0) << masked.err;
    const Json doc = Json::parse(masked.out);
    // Each password member must read "***" rather than its value.
    for (const char* secret : {"/mqtt/MQTT_Password", "/mqtt/TLS_Client_Auth_Key_Password",
                               "/parameters/cellular/GSM_GPRS_PASSWORD"})
        EXPECT_EQ(doc.at(Json::json_pointer(secret)), "***") << secret;
    const Json& wireless = doc.at("/mbus/wireless"_json_pointer);
    // back() is the meter added above, whose key member must be masked too.
    EXPECT_EQ(wireless.back().at("key"), "***");
    // "ABABABAB" is how the meter's key begins as hex, so finding none of these texts shows no
    // secret leaked anywhere in the output.
    for (const std::string_view secret : {"mqtt-secret", "sim-secret", "key-secret", "ABABABAB"})
        EXPECT_EQ(masked.out.find(secret), std::string::npos) << secret;

    // Without --json the command prints a text listing, checked for its section headings and
    // entries.
    const auto text = test::runCli("inspect " + dir.path().string());
    ASSERT_EQ(text.exitCode, 0) << text.err;
    for (const char* part : {"Parameter block", "M-Bus block", "MQTT block", "wireless node 1", "variable 1",
                             "type_name: \"" /* the type's name from the editor's list */, "manufacturer: \"KAM\""})
        EXPECT_NE(text.out.find(part), std::string::npos) << part << "\n" << text.out;
    // The text listing must mask secrets as well.
    EXPECT_EQ(text.out.find("mqtt-secret"), std::string::npos);
}

TEST(ImageRoundTrip, ImportRefusesAFolderThatIsNotEmpty) {
    test::TempDir dir;
    // A minimal parameter file holding only the three port elements is enough to compile.
    dir.write("project/ParGen.xml", "<Par_Gen><Meter_Baud>0</Meter_Baud><Meter_Par>2</Meter_Par>"
                                    "<Meter_Req_Delay>100</Meter_Req_Delay></Par_Gen>");
    fs::create_directories(dir / "project" / "bin");
    ASSERT_EQ(image::Write_Bank_Files(compileOk(dir / "project", ""), dir / "project"), "");
    // The target folder holds a file, so the import must refuse it.
    dir.write("taken/notes.txt", "mine");
    const auto refused = test::runCli("import " + (dir / "project" / "bin").string() + " " + (dir / "taken").string());
    // Refusal means exit code 1, a "not empty" message, the existing file unchanged and no project
    // file written.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not empty"), std::string::npos) << refused.err;
    EXPECT_EQ(dir.read("taken/notes.txt"), "mine");
    EXPECT_FALSE(fs::exists(dir / "taken" / "ParGen.xml"));

    // An existing empty folder is accepted and receives the three project documents and a bin
    // folder.
    fs::create_directories(dir / "empty");
    const auto done = test::runCli("import " + (dir / "project" / "bin").string() + " " + (dir / "empty").string());
    EXPECT_EQ(done.exitCode, 0) << done.err;
    for (const char* file : {"ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml"}) EXPECT_TRUE(fs::exists(dir / "empty" / file)) << file;
    EXPECT_TRUE(fs::is_directory(dir / "empty" / "bin"));
}

} // namespace
