/*
 * Writes scanned wired slaves or wireless meters into the M-Bus network XML file, either appended
 * under the root of the existing file or into a new "M-Bus_Network" document. Each slave or meter
 * becomes a "Nodo" element and each exported record a "Variabile" child. A running register
 * counter starts at Mod_Start and advances by each variable's register count; with StartModnode 1
 * it restarts per node from SMN_Array and skips disabled records. Either way the document is saved
 * with owner-only permissions, and an empty input list leaves the file untouched.
 */
#include "scan/ScanExport.h"

#include "platform/Files.h"
#include "shell/XmlDoc.h"

#include <algorithm>
#include <cmath>

namespace tessarel::scan {
namespace {

// Data field code → "Dim" (0 8-bit, 1 16-bit, 2 32-bit, 3 64-bit, 4 24-bit,
// 5 48-bit, 6 32-bit real, 7 variable length; 255 none).
constexpr int kDimOfDataField[16] = {255, 0, 1, 4, 2, 6, 5, 3, 255, 0, 1, 4, 2, 7, 5, 255};

// "Cut_After" of the network file: the number of frames minus one, within
// the editor's list of 1 to 250 frames.
int storedCutAfter(int scanCutAfter) { return std::clamp(scanCutAfter - 1, 0, 249); }

// The document to export into: the existing file's root, or a new document.
bool openDocument(pugi::xml_document& doc, pugi::xml_node& root, const TSaveConfXML& conf, TExportResult& result) {
    if (conf.Append) {
        const auto load = shell::loadXml(doc, conf.File_Name, platform::folderOfFile(conf.File_Name));
        if (!load.ok) {
            result.error = load.error;
            return false;
        }
        // New nodes go under the loaded root, after the nodes already there.
        root = shell::rootElement(doc);
        if (!root) {
            result.error = conf.File_Name + ": no root element";
            return false;
        }
        return true;
    }
    // Without Append the file is rebuilt from scratch, so earlier contents are lost on save.
    root = shell::startProjectDocument(doc, "M-Bus_Network");
    return true;
}

void set(pugi::xml_node n, const char* name, const std::string& value) { n.append_attribute(name).set_value(value.c_str()); }
void set(pugi::xml_node n, const char* name, long long value) { set(n, name, std::to_string(value)); }
void setFlag(pugi::xml_node n, const char* name, bool value) { set(n, name, std::string(value ? "1" : "0")); }

// One "Variabile" element; returns the registers the record takes.
int appendVariable(pugi::xml_node node, const TVariable_MBus& r, bool enabled, int position, int reg, bool checkBcd) {
    pugi::xml_node v = node.append_child("Variabile");
    // Only data field code 13, variable length, carries a byte count; every other code writes
    // Length 0.
    const int dim = Dim_Of_Data_Field(r.dimension);
    const int length = r.dimension == 13 ? r.nbyte : 0;
    setFlag(v, "Enable", enabled);
    set(v, "Position", position);
    set(v, "Desc", Record_Description(r));
    set(v, "Type", static_cast<long long>(r.type_data));
    set(v, "VIF_ASCII", r.type_data == 21 ? r.VIF_ASCII.str() : std::string());
    set(v, "Fun_Field", static_cast<long long>(r.function_fild == 1 ? 2 : r.function_fild == 2 ? 1 : r.function_fild));
    set(v, "Length", length);
    set(v, "ModReg", reg);
    set(v, "Dim", dim);
    set(v, "Unit", static_cast<long long>(r.device));
    set(v, "StoNumber", r.storage_number);
    set(v, "Tariff", static_cast<long long>(r.tarif));
    set(v, "VIFE", r.Type_Data_Vife);
    set(v, "ModScale", 0);
    // BCD conversion is flagged only when the record is BCD and the caller asks for the check.
    setFlag(v, "BCDtoINT", r.Is_BCD && checkBcd);
    set(v, "SWAP", 0);
    return Registers_Of_Dim(dim, length);
}

int nodeStart(const TSaveConfXML& conf, std::size_t node) {
    // The per-node start list has 30 entries; later nodes start at 1.
    return node < conf.SMN_Array.size() ? conf.SMN_Array[node] : 1;
}

TExportResult save(const pugi::xml_document& doc, const TSaveConfXML& conf) {
    TExportResult result;
    // The network file holds the wireless meters' AES keys: owner only.
    result.error =
        shell::saveXml(doc, conf.File_Name, platform::kPrivateFileMode, platform::folderOfFile(conf.File_Name));
    // The save counts as written exactly when saveXml returns an empty error.
    result.written = result.error.empty();
    return result;
}

} // namespace

// Example: code 4 gives Dim 2 (32-bit), 13 gives 7, and 8 or anything outside 0..15 gives 255.
int Dim_Of_Data_Field(int code) { return code >= 0 && code < 16 ? kDimOfDataField[code] : 255; }

// Registers are 16-bit: Dim 6 (32-bit real) takes 2. For Dim 7, (length + 1) / 2 is rounded under
// the default rounding mode, so length 3 gives 2, length 4 gives 2.5 rounded to 2, and length 6
// gives 3.5 rounded to 4.
int Registers_Of_Dim(int dim, int length) {
    switch (dim) {
    case 0:
    case 1: return 1;
    case 2:
    case 4:
    case 6: return 2;
    case 5: return 3;
    case 3: return 4;
    case 7: return static_cast<int>(std::nearbyint((length + 1) / 2.0)); // halves to the even neighbour
    default: return 0;
    }
}

// Example: type text "Energy" with unit 0, storage 1 and tariff 2 gives "Energy (U0S1T2)".
std::string Record_Description(const TVariable_MBus& r) {
    return r.Desc_Type_Data + " (U" + std::to_string(r.device) + "S" + std::to_string(r.storage_number) + "T" +
           std::to_string(r.tarif) + ")";
}

TExportResult Save_XML_Conf_Wired(const TSlaveList& slaves, const TWiredChecks& checks, const TSaveConfXML& conf,
                                  bool Check_BCD) {
    TExportResult result;
    // An empty list returns written false with no error.
    if (slaves.empty()) return result;
    pugi::xml_document doc;
    pugi::xml_node root;
    if (!openDocument(doc, root, conf, result)) return result;
    int r = conf.Mod_Start;
    for (std::size_t i = 0; i < slaves.size(); ++i) {
        const TSlave_MBus& s = slaves[i];
        // With StartModnode 1, the counter takes the node's own start value and drops what earlier
        // nodes used.
        if (conf.StartModnode == 1) r = nodeStart(conf, i);
        // A slave with some records unchecked shows the mixed state: it counts as unchecked.
        const bool nodeEnabled = i >= checks.slaves.size() || !checks.slaves[i].has_value() ||
                                 checks.slaves[i].value() == form::CheckState::Checked;
        pugi::xml_node n = root.append_child("Nodo");
        // A slave beyond the tick list, or with nullopt, is enabled; only a state other than
        // Checked disables it.
        setFlag(n, "Enable_Node", nodeEnabled);
        set(n, "ID_Primary", static_cast<long long>(s.Primary_Addresss));
        set(n, "ID_Secondary", s.Secondary_Addresss);
        set(n, "Node_ID_Type", conf.Node_ID_Type);
        set(n, "Descrizione", s.descManufacture);
        setFlag(n, "Send_SND_NKE", conf.SND_NKE);
        setFlag(n, "Reset_App", conf.Reset_App);
        set(n, "Cut_After", storedCutAfter(conf.Cut_After));
        for (std::size_t k = 0; k < s.List_Var.size(); ++k) {
            // A record with no tick state is exported enabled.
            const auto check =
                i < checks.records.size() && k < checks.records[i].size() ? checks.records[i][k] : std::nullopt;
            const bool enabled = !check || *check == form::CheckState::Checked;
            const int registers = appendVariable(n, s.List_Var[k], enabled, static_cast<int>(k) + 1, r, Check_BCD);
            // Example with start 1 and records of 2, 1 and 2 registers, the middle one unticked:
            // StartModnode 0 writes ModReg 1, 3 and 4, while StartModnode 1 writes 1, 3 and 3,
            // because the unticked record does not advance the counter.
            if (conf.StartModnode != 1 || enabled) r += registers;
        }
    }
    return save(doc, conf);
}

TExportResult Save_XML_Conf_Wireless(const TWirelessList& meters, const TSaveConfXML& conf, bool Check_BCD) {
    TExportResult result;
    if (meters.empty()) return result;
    pugi::xml_document doc;
    pugi::xml_node root;
    if (!openDocument(doc, root, conf, result)) return result;
    int r = conf.Mod_Start;
    for (std::size_t i = 0; i < meters.size(); ++i) {
        const TSlave_wMBus& m = meters[i];
        if (conf.StartModnode == 1) r = nodeStart(conf, i);
        pugi::xml_node n = root.append_child("Nodo");
        // Wireless nodes carry fixed link values; only the enable flag, identity fields, key and
        // records come from the meter.
        setFlag(n, "Enable_Node", m.Enable);
        set(n, "ID_Primary", 1);
        set(n, "ID_Secondary", std::string("1"));
        set(n, "Node_ID_Type", 0);
        set(n, "Descrizione", m.ALA_Manu_str);
        set(n, "Send_SND_NKE", 0);
        set(n, "Reset_App", 0);
        set(n, "Cut_After", storedCutAfter(3));
        set(n, "MBus_Type", 0);
        set(n, "wMBus_ManID", static_cast<long long>(m.ALA_Manufacturer));
        set(n, "wMBus_Add", static_cast<long long>(m.ALA_Address));
        set(n, "wMBus_Ver", static_cast<long long>(m.ALA_Version));
        set(n, "wMBus_DevType", static_cast<long long>(m.ALA_DeviceType));
        // All 16 key bytes are written as decimal attributes wMBus_Key_1 to wMBus_Key_16, whether
        // or not the key is enabled.
        setFlag(n, "wMBus_En_Key", m.Enable_Key);
        for (std::size_t k = 0; k < 16; ++k)
            set(n, ("wMBus_Key_" + std::to_string(k + 1)).c_str(), static_cast<long long>(m.Key[k]));
        for (std::size_t k = 0; k < m.List_Var.size(); ++k) {
            const TVariable_MBus& v = m.List_Var[k];
            // Skipped records still use up their index, so Position values can have gaps.
            if (!v.Real_Wireless_Var) continue;
            const int registers = appendVariable(n, v, v.Enable, static_cast<int>(k) + 1, r, Check_BCD);
            if (conf.StartModnode != 1 || v.Enable) r += registers;
        }
    }
    return save(doc, conf);
}

} // namespace tessarel::scan
