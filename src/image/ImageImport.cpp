/*
 * Turns a configuration image read back from bank files into a new project: a parameter set, a
 * topic table, a node network and certificate files. Project_From_Image fills an ImportedProject
 * from the image and records in notCarried each value the project files cannot hold. Import_Image
 * first refuses a folder that is not new or empty, then reads the banks and builds the project.
 * Only after that does it create the folders and write the certificates, parameters, topics and
 * network in that order, stopping at the first write that fails.
 */
#include "image/ImageImport.h"

#include "platform/Files.h"
#include "shell/Text.h"

#include <algorithm>

namespace tessarel::image {

namespace fs = std::filesystem;

namespace {

// The certificates as the "Certificates" folder gives them back: each line
// ended by CR LF, no byte-order mark and no NUL. Any other text came from
// an element naming no file, and goes back into the element.
bool readsBackFromFile(const std::string& text) {
    // "A\r\n" passes, while "A" and "A\n" fail here.
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return false;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0 || text.find('\0') != std::string::npos) return false;
    // Every CR must be followed by LF and every LF preceded by CR, so "A\r\nB\nC\r\n" fails at the
    // lone LF.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

// Ties each certificate's parameter element to the TMQTT member holding its text and to the file
// name used for it.
struct CertificateSource {
    const char* element;
    TMQTT_Text TMQTT::*text;
    const char* fileName;
};
constexpr CertificateSource kCertificates[] = {
    {"TLS_Server_Auth_Certificate", &TMQTT::Server_Certificate, "server_certificate.pem"},
    {"TLS_Client_Auth_Certificate", &TMQTT::Client_Certificate, "client_certificate.pem"},
    {"TLS_Client_Auth_Key", &TMQTT::Client_Key, "client_key.pem"},
    {"TLS_Client_CA_Certificate", &TMQTT::CA_Certificate, "ca_certificate.pem"},
};

void setCertificates(const TMQTT& mqtt, ImportedProject& project) {
    // A certificate that is a bare name stays a name; the file names chosen
    // for the others must not be one of these names.
    std::vector<std::string> names;
    // All bare names are collected before any file name is chosen, so each clash check sees every
    // one of them.
    for (const auto& c : kCertificates)
        if (!readsBackFromFile((mqtt.*(c.text)).text)) names.push_back((mqtt.*(c.text)).text);
    for (const auto& c : kCertificates) {
        const std::string& text = (mqtt.*(c.text)).text;
        if (!readsBackFromFile(text)) {
            project.parGen[c.element].text = text;
            continue;
        }
        std::string file = c.fileName;
        // Names are compared without regard to case, and the prefix repeats until the name is
        // unique. If a bare name is "server_certificate.pem", the file becomes
        // "imported_server_certificate.pem", and if that is taken too,
        // "imported_imported_server_certificate.pem".
        while (std::any_of(names.begin(), names.end(), [&](const std::string& n) { return shell::equalsNoCase(n, file); }))
            file = "imported_" + file;
        project.parGen[c.element].text = file;
        // The text itself is written later by Import_Image into the Certificates folder.
        project.certificates.emplace_back(file, text);
    }
}

void setAddress(params::ParSet& set, const char* prefix, const std::array<std::uint8_t, 4>& octets) {
    // The octets go to elements with suffixes 1 to 4, so "Ethernet_IP1" gets the first octet.
    for (int i = 0; i < 4; ++i) set[prefix + std::to_string(i + 1)].text = std::to_string(octets[static_cast<std::size_t>(i)]);
}

// An address whose use is switched: all 255 when it is off.
void setSwitchedAddress(params::ParSet& set, const char* prefix, const char* enable,
                        const std::array<std::uint8_t, 4>& octets) {
    // When switched off, the octet elements are not written and keep their defaults.
    const bool off = std::all_of(octets.begin(), octets.end(), [](std::uint8_t o) { return o == 255; });
    set[enable].checked = !off;
    if (!off) setAddress(set, prefix, octets);
}

void setParGen(const ImageContent& image, ImportedProject& project) {
    params::ParSet& set = project.parGen;
    const ImageParameters& p = image.parameters;
    const MBusSettings& port = image.mbusSettings;
    const TMQTT& q = image.mqtt;
    // Every element set below overwrites the default parameter set; any element not named keeps
    // its default.
    auto number = [&](const char* element, std::uint64_t v) { set[element].text = std::to_string(v); };
    // Only the value 1 ticks the box; 2 leaves it unticked and adds a note.
    auto flag = [&](const char* element, std::uint64_t v) {
        set[element].checked = v == 1;
        if (v > 1) project.notCarried.push_back(std::string(element) + ": the value " + std::to_string(v) + " is no switch");
    };

    // The low bits give the working mode, and bit 0x100 is the single-subscribe switch, so a Mode
    // of 0x102 gives index 2 with the box ticked.
    set["Working_Mode"].index = static_cast<int>(q.Mode & ~0x100u);
    set["MQTT_Enable_Single_Subscribe"].checked = (q.Mode & 0x100u) != 0;
    set["Meter_Present"].index = image.network.Wired.empty() ? 0 : 1;
    set["wMBus_Present"].index = image.network.Wireless.empty() ? 0 : 1;
    set["Meter_Baud"].index = port.baudIndex;
    set["Meter_Par"].index = port.parity;
    number("Meter_Req_Delay", port.requestDelay);
    number("Meter_NS_Error_Code", port.nodeStateError);
    set["Meter_Request_When_MQTT"].checked = p.requestWhenMqtt;
    number("Meter_Extention_TimeOut", p.extensionTimeout);
    const auto mode = Wireless_Mode_Index(p.wirelessMode);
    // An unknown radio mode falls back to index 0 and adds a note.
    if (!mode) project.notCarried.push_back("wMBus_Mode: the radio mode code " + std::to_string(p.wirelessMode) + " is none of the modes");
    set["wMBus_Mode"].index = mode.value_or(0);
    set["wMBus_Radio_Channel"].index = p.radioChannel;

    set["MQTT_Server_URL"].text = q.Broker.text;
    number("MQTT_Server_Port", q.Port);
    set["MQTT_Client_ID"].text = q.Client_ID.text;
    number("MQTT_Keep_Alive", q.Keep_Alive);
    flag("MQTT_Clean_Session", q.Clean_Session);
    flag("MQTT_WillFlag", q.Will_Flag);
    set["MQTT_Will_Topic_Name"].text = q.Will_Topic.text;
    set["MQTT_Will_Message"].text = q.Will_Message.text;
    flag("MQTT_Will_Retained", q.Will_Retained);
    set["MQTT_Will_QoS"].index = q.Will_QoS;
    set["MQTT_Username"].text = q.Username.text;
    set["MQTT_Password"].text = q.Password.text;
    number("MQTT_ASync_Send_Time", q.Send_Time);
    // Setting any one of the four connection-message fields is enough to add the note.
    if (q.Publish_On_Connection != 0 || !q.Connection_Topic.text.empty() || !q.Connection_Message.text.empty() ||
        q.Connection_Retained != 0)
        project.notCarried.push_back("the message published on connection: the parameter window keeps it off");

    setAddress(set, "Ethernet_IP", p.ip);
    setAddress(set, "Ethernet_SM", p.mask);
    setSwitchedAddress(set, "Ethernet_GAT", "Ethernet_EN_GAT", p.gateway);
    setSwitchedAddress(set, "Ethernet_DNS", "Ethernet_EN_DNS", p.dns);
    set["Ethernet_Reset_24h"].checked = p.reset24h;

    flag("TLS_Enable", q.TLS_Enable);
    flag("TLS_En_Server_Auth", q.TLS_Server_Auth);
    flag("TLS_En_Client_Auth", q.TLS_Client_Auth);
    setCertificates(q, project);
    set["TLS_Client_Auth_Key_Password"].text = q.Client_Key_Password.text;
    set["NTP_Server_URL"].text = q.Time_Server.text;
    number("NTP_Poll_Time", q.Time_Server_Poll);

    // Without parsed modem settings only the modem elements are skipped; everything above is
    // already set.
    if (!p.modem) {
        project.notCarried.push_back("the settings text of the cellular modem is not in the form the parameters give");
        return;
    }
    const ModemSettings& m = *p.modem;
    set["GSM_GPRS_PIN"].text = m.pin;
    set["GSM_GPRS_APN"].text = m.apn;
    set["GSM_GPRS_AUTHTYPE"].index = m.authType;
    set["GSM_GPRS_USERNAME"].text = m.username;
    set["GSM_GPRS_PASSWORD"].text = m.password;
    set["GSM_GPRS_ENABLE_SECOND_SIM"].checked = m.secondSim;
    // The second SIM's elements are filled only when it is enabled; otherwise they keep their
    // defaults.
    if (m.secondSim) {
        set["GSM_GPRS_PIN_2"].text = m.pin2;
        set["GSM_GPRS_APN_2"].text = m.apn2;
        set["GSM_GPRS_AUTHTYPE_2"].index = m.authType2;
        set["GSM_GPRS_USERNAME_2"].text = m.username2;
        set["GSM_GPRS_PASSWORD_2"].text = m.password2;
        // mainSim counts from 1 and the index from 0, so SIM 2 gives index 1.
        set["GSM_GPRS_MAIN_SIM"].index = m.mainSim - 1;
    }
}

void setTopics(const TMQTT& q, ImportedProject& project) {
    mqtt::TopicData& data = project.topics;
    const auto fields = mqtt::pubFields();
    for (std::size_t i = 0; i < q.Publish.size(); ++i) {
        const TMQTT_Publish& p = q.Publish[i];
        const std::string where = "publish record " + std::to_string(i + 1);
        mqtt::PubRow row;
        // Each cell starts from its field's "missing" value, so a cell left unset below keeps it;
        // for example, the time stays unset when the timer option is off.
        for (std::size_t f = 0; f < fields.size(); ++f) row[f] = fields[f].missing;
        // PubColumn counts from 1 and the row from 0.
        auto cell = [&](mqtt::PubColumn c) -> std::string& { return row[static_cast<std::size_t>(c - 1)]; };
        auto yes = [](bool b) { return std::string(b ? "Y" : "N"); };
        cell(mqtt::PubTopic) = p.Topic.text;
        cell(mqtt::PubRetained) = yes(p.Retained != 0);
        cell(mqtt::PubQoS) = std::to_string(p.QoS);
        cell(mqtt::PubTemplate) = p.Output_Template.text;
        // Options bit 1 means on change, bit 2 on command and bit 4 on timer, so 5 means on change
        // and on timer.
        cell(mqtt::PubOnChange) = yes(p.Options & 1);
        cell(mqtt::PubOnCMD) = yes(p.Options & 2);
        cell(mqtt::PubOnTimer) = yes(p.Options & 4);
        if (p.Options & 4) cell(mqtt::PubTime) = std::to_string(p.Timer);
        cell(mqtt::PubMnemonic) = p.Description.text;
        // One template holding CR or LF sets allowCrLf for the whole table.
        if (p.Output_Template.text.find_first_of("\r\n") != std::string::npos) data.allowCrLf = true;
        if (p.Retained > 1) project.notCarried.push_back(where + ": retained " + std::to_string(p.Retained) + " is no switch");
        if (p.Options > 7) project.notCarried.push_back(where + ": option bits beyond the three switches");
        if (!(p.Options & 4) && p.Timer != 0) project.notCarried.push_back(where + ": a timer without the timer option");
        if (!p.Input_Template.text.empty()) project.notCarried.push_back(where + ": its input template");
        // The record is still added; the note only says where the converter's table would end.
        if (shell::trim(p.Topic.text).empty())
            project.notCarried.push_back(where + " and the records after it: an empty topic ends the topic table");
        data.pub.push_back(std::move(row));
    }
}

mbus::TVariabile variableOf(const TMBus_Variabile& r, const std::string& where, ImportedProject& project) {
    mbus::TVariabile v;
    v.Enable = true;
    v.Type_Of_Data = r.Type_Of_Data;
    // The editor lists minimum before maximum; the function field has them the other way round.
    v.Function_Field = r.Function_Field == 1 ? 2 : r.Function_Field == 2 ? 1 : r.Function_Field;
    v.Dimension = Dimension_Index(r.Data_Field);
    v.Unita = r.Unita;
    v.Storage_Number = r.Storage_Num;
    v.Tariff = static_cast<std::int32_t>(r.Tarif);
    v.VIFE = r.VIFE;
    v.BCDtoINT = r.BCDtoINT != 0;
    v.Length = r.Length;
    v.VIF_ASCII = r.VIF_ASCII;
    v.Position = r.Position;
    // 0xFFFF means no topic and becomes -1.
    v.Topic = r.index_mqtt == 0xFFFF ? -1 : r.index_mqtt;
    v.Post_Operation = r.Post_Ope;
    if (r.BCDtoINT > 1) project.notCarried.push_back(where + ": BCDtoINT " + std::to_string(r.BCDtoINT) + " is no switch");
    if (r.Length != 0 && v.Dimension != mbus::kDimensionVariable)
        project.notCarried.push_back(where + ": a length without the variable-length dimension");
    if (!r.VIF_ASCII.empty() && r.Type_Of_Data != kVifInAsciiType)
        project.notCarried.push_back(where + ": a unit text on a type other than \"VIF is in ASCII\"");
    if (r.VIF_ASCII.find('\0') != std::string::npos)
        project.notCarried.push_back(where + ": a unit text holding a zero byte");
    return v;
}

void setNetwork(const ImageContent& image, ImportedProject& project) {
    const MBusNetwork& net = image.network;
    const bool raw = image.mbusSettings.rawMode;
    auto addVariables = [&](const TMBus_Nodo& node, mbus::TNodo& n, const std::string& where) {
        // In Raw Mode a node may have no variables without a note.
        if (!raw && node.Variabili.empty())
            project.notCarried.push_back(where + ": a node without variables outside Raw Mode");
        for (std::size_t k = 0; k < node.Variabili.size(); ++k)
            n.Var_List.push_back(variableOf(node.Variabili[k], where + ", variable " + std::to_string(k + 1), project));
    };
    for (std::size_t i = 0; i < net.Wired.size(); ++i) {
        const TMBus_Nodo& node = net.Wired[i];
        mbus::TNodo n;
        n.Enable = true;
        n.MBus_Type = mbus::kWired;
        n.Node_ID_Type = node.ID_Type;
        (node.ID_Type == 0 ? n.Node_ID_Primary : n.Node_ID_Secondary) = static_cast<std::int32_t>(node.ID);
        n.Send_SNK = node.SND_NKE;
        n.Reset_App = node.Reset_App;
        n.Var_List_Type = node.Var_Type;
        // The file keeps the index of the list "1" to "250": the number of frames minus one.
        n.Cut_After = static_cast<std::uint8_t>(node.Cut_After - 1);
        // 255 means no code and gives an empty text.
        n.Reset_App_Code = node.Reset_App_Code == 255 ? std::string() : std::to_string(node.Reset_App_Code);
        addVariables(node, n, "wired node " + std::to_string(i + 1));
        project.network.push_back(std::move(n));
    }
    for (std::size_t i = 0; i < net.Wireless.size(); ++i) {
        const TMBus_Nodo& node = net.Wireless[i];
        // Meters is indexed in step with Wireless, so the two lists must have the same length.
        const TWireless_Meter& m = net.Meters[i];
        const std::string where = "wireless node " + std::to_string(i + 1);
        mbus::TNodo n;
        n.Enable = true;
        n.MBus_Type = mbus::kWireless;
        n.Var_List_Type = node.Var_Type;
        // hexNumber adds a "0x" prefix and zero-pads, so an ID of 0x1A gives "0x0000001A".
        n.wMBus_Add = hexNumber(node.ID, 8);
        n.wMBus_ManID = hexNumber(m.ManID, 4);
        n.wMBus_Ver = std::to_string(m.Ver);
        n.wMBus_DevType = std::to_string(m.DevType);
        n.wMBus_En_Key = m.En_Key;
        const bool keyed = m.En_Key == 1;
        // Key bytes are shown only when En_Key is 1; otherwise every key cell is empty.
        for (std::size_t k = 0; k < m.Key.size(); ++k) n.wMBus_Key[k] = keyed ? hexNumber(m.Key[k], 2) : std::string();
        if (!keyed && std::any_of(m.Key.begin(), m.Key.end(), [](std::uint8_t b) { return b != 0; }))
            project.notCarried.push_back(where + ": a key that is not enabled");
        // These wired-only fields must all be zero on a wireless node, or a note is added.
        if (node.ID_Type != 0 || node.SND_NKE != 0 || node.Reset_App != 0 || node.Cut_After != 0)
            project.notCarried.push_back(where + ": wired-node settings on a wireless node");
        addVariables(node, n, where);
        project.network.push_back(std::move(n));
    }
}

} // namespace

ImportedProject Project_From_Image(const ImageContent& image) {
    ImportedProject project;
    // Starting from the defaults, elements the image does not set keep their default values.
    project.parGen = params::defaultParSet();
    project.hasParGen = image.mbusSettings.portSettings;
    // The M-Bus block's flag decides hasParGen; a disagreement from the parameter block only adds
    // a note.
    if (project.hasParGen != image.parameters.fromParameterFile)
        project.notCarried.push_back("the parameter block and the M-Bus block disagree on whether parameters were compiled");
    if (project.hasParGen) setParGen(image, project);
    setTopics(image.mqtt, project);
    setNetwork(image, project);
    return project;
}

ImportResult Import_Image(const fs::path& bankFolder, const fs::path& projectFolder) {
    ImportResult result;
    std::error_code ec;
    // The error_code overloads keep these checks from throwing, and an error from is_empty counts
    // as not empty.
    if (fs::exists(projectFolder, ec)) {
        if (!fs::is_directory(projectFolder, ec)) {
            result.error = projectFolder.string() + " exists and is not a folder";
            return result;
        }
        if (!fs::is_empty(projectFolder, ec) || ec) {
            result.error = projectFolder.string() + " exists and is not empty: the import writes only into a new or empty folder";
            return result;
        }
    }
    // The banks are read only after the folder checks and before anything is created, so a bad
    // image leaves no folder behind.
    const ImageRead read = Read_Bank_Files(bankFolder);
    if (!read.ok()) {
        result.error = read.error;
        return result;
    }
    ImportedProject project = Project_From_Image(*read.content);
    // The notes are copied before writing starts, so they are returned with a write error as well.
    result.notCarried = project.notCarried;

    fs::create_directories(projectFolder, ec);
    // The images and certificates hold passwords and keys: their folders are the owner's alone.
    if (!ec && !platform::createFolder(projectFolder / "bin", platform::kPrivateFolderMode) &&
        !fs::is_directory(projectFolder / "bin", ec))
        ec = std::make_error_code(std::errc::permission_denied);
    if (ec) {
        result.error = (projectFolder / "bin").string() + " cannot be created: " + ec.message();
        return result;
    }
    // The Certificates folder is created only when some certificate text was moved out of its
    // element.
    if (!project.certificates.empty()) {
        if (!platform::createFolder(projectFolder / "Certificates", platform::kPrivateFolderMode) &&
            !fs::is_directory(projectFolder / "Certificates", ec))
            ec = std::make_error_code(std::errc::permission_denied);
        if (ec) {
            result.error = (projectFolder / "Certificates").string() + " cannot be created: " + ec.message();
            return result;
        }
    }
    // Sets the error and returns the result so each caller can return it directly; files written
    // before the failure stay.
    auto failed = [&](const fs::path& file, const std::string& why) {
        result.error = "The file \"" + file.string() + "\" cannot be written: " + why + ".";
        return result;
    };
    for (const auto& [name, text] : project.certificates) {
        const fs::path file = projectFolder / "Certificates" / name;
        // Each certificate is written atomically with the private file mode.
        if (std::string why = platform::writeFileAtomic(file, text, platform::kPrivateFileMode, projectFolder); !why.empty())
            return failed(file, why);
    }
    // The parameter file is written only when parameters were compiled, but the topic and network
    // files are always written.
    if (project.hasParGen) {
        const fs::path file = projectFolder / kParGenName;
        if (std::string why = params::saveParGen(project.parGen, file); !why.empty()) return failed(file, why);
    }
    const fs::path topics = projectFolder / kTopicsName;
    if (std::string why = mqtt::saveTopicFile(project.topics, topics); !why.empty()) return failed(topics, why);
    const fs::path network = projectFolder / kNetworkName;
    if (std::string why = mbus::Save_Network(project.network, network); !why.empty()) return failed(network, why);
    return result;
}

} // namespace tessarel::image
