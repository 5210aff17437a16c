/*
 * Writes and reads the updater's operation file. Writing is table-driven: kSettingRows gives the
 * root's settings, and kOperationRows gives each element with one column per kind of operation.
 * Marker strings in both tables are replaced by values from the request or by the boot protocol's
 * constants. Reading walks the same element names, and need, number, flag and byteList throw
 * Malformed on the first bad element. Read_Update_File turns that into an error text, then loads
 * every operation's file and checks that bank 3 and bank 2 belong together.
 */
#include "update/UpdateFile.h"

#include <cstdio>
#include <optional>

#include "image/BankPair.h"

#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/XmlDoc.h"
#include "update/BootProtocol.h"

#include <algorithm>
#include <array>
#include <pugixml.hpp>

namespace tessarel::update {

namespace fs = std::filesystem;

namespace {

// Texts of one operation element for the firmware, bank 3 and bank 2
// operations. nullptr: the element is absent; the markers below are filled in.
struct OperationRow {
    const char* element;
    const char* firmware;
    const char* bank3;
    const char* bank2;
};
constexpr const char* kFile = "<file>";
constexpr const char* kReadBack = "<read back>";
constexpr const char* kAppAfterFirmware = "<firmware only>";
// Numbers of the boot protocol, written from its constants.
constexpr const char* kBootPortText = "<boot port>";
constexpr const char* kBootPortSecText = "<boot port sec>";
constexpr const char* kApplicationPortText = "<application port>";
constexpr const char* kProtectionAddressText = "<protection address>";

// The text of a marker of the boot protocol's numbers; nullopt for any other text.
std::optional<std::string> protocolNumber(const char* text) {
    // The markers are recognised by pointer identity, not by content. A table cell must therefore
    // be the marker constant itself; a literal with the same characters would be written verbatim.
    if (text == kBootPortText) return std::to_string(Boot_Port);
    if (text == kBootPortSecText) return std::to_string(Boot_Port_Sec);
    if (text == kApplicationPortText) return std::to_string(Application_Port);
    if (text == kProtectionAddressText) {
        char hex[16];
        // Upper-case hex padded to at least five digits, so 0x1F becomes "0x0001F".
        std::snprintf(hex, sizeof hex, "0x%05X", static_cast<unsigned>(Address_Protection));
        return std::string(hex);
    }
    return std::nullopt;
}

// One row per element, in file order. The firmware column has nullptr only in the four
// internal-data rows, so the firmware operation omits them. readOperation expects exactly these
// names, and reads the internal-data rows only when Ope_Write_Internal_Data is present, so the
// table and the reader must change together.
constexpr std::array<OperationRow, 20> kOperationRows{{
    {"Ope_Protection_Enabled", "", "", ""},
    {"Ope_GoToBoot_Before", "0", "0", "0"},
    {"Ope_GoToApp_Before", "0", "0", "0"},
    {"Ope_IP_Address", "", "", ""},
    {"Ope_Port", kBootPortText, kBootPortText, kBootPortText},
    {"Ope_Port_Sec", kBootPortSecText, kBootPortSecText, kBootPortSecText},
    {"Ope_Erase_Memory", "0", "0", "0"},
    {"Ope_FileName", kFile, kFile, kFile},
    {"Ope_Start_Address", "0x8000", "0x07000", "0x80000"},
    {"Ope_Memory_Type", "0", "0", "0"},
    {"Ope_Bank_Type", "1", "2", "2"},
    {"Ope_Read_Back", kReadBack, kReadBack, kReadBack},
    {"Ope_Write_CSS", "1", "0", "0"},
    {"Ope_Address_CSS", "0x07A00", "0x50100", "0x50100"},
    {"Ope_Command_CSS", "0x02", "0x0B", "0x0B"},
    {"Ope_Write_Internal_Data", nullptr, "1", "0"},
    {"Ope_WID_Address", nullptr, "0x78200", "0x78200"},
    {"Ope_WID_Command", nullptr, "0x0B", "0x0B"},
    {"Ope_WID_Data", nullptr, "0x00, 0x00, 0x00, 0x01", "0x00, 0x00, 0x00, 0x01"},
    {"Ope_GoToApp_After", kAppAfterFirmware, "0", "1"},
}};

enum class Which { Firmware, Bank3, Bank2 };

void appendOperation(pugi::xml_node operations, Which which, const UpdateRequest& r) {
    pugi::xml_node op = operations.append_child("Operation");
    for (const auto& row : kOperationRows) {
        // Picks the column for this kind of operation.
        const char* text = which == Which::Firmware ? row.firmware : which == Which::Bank3 ? row.bank3 : row.bank2;
        if (!text) continue;
        std::string value = text;
        // The firmware image comes from the master folder. Each bank file comes from the project
        // folder's bin subfolder.
        if (text == kFile)
            value = (which == Which::Firmware ? r.masterFolder / Firmware_File_Name
                                              : r.projectFolder / "bin" / (which == Which::Bank3 ? "bank3.bin" : "bank2.bin"))
                        .string();
        else if (text == kReadBack)
            value = r.readBack ? "1" : "0";
        else if (text == kAppAfterFirmware)
            value = r.option == Option_Firmware ? "1" : "0";
        else if (auto number = protocolNumber(text))
            value = std::move(*number);
        // pugixml copies the text, so `value` may go out of scope.
        op.append_child(row.element).text().set(value.c_str());
    }
}

// Settings of the root, in their order; the protections and operations follow.
struct SettingRow {
    const char* element;
    const char* text;
};
// A nullptr text stands for the request's IP address. The other texts are markers or written as
// they stand.
constexpr std::array<SettingRow, 7> kSettingRows{{
    {"Version", "1000"},
    {"Title", "Tavlen - ZQ5280 Ethernet Update"},
    {"IP_Address_Dev", nullptr}, // the device's address
    {"Application_Port", kApplicationPortText},
    {"Boot_Port", kBootPortText},
    {"Boot_Port_Sec", kBootPortSecText},
    {"Address_Protection", kProtectionAddressText},
}};

} // namespace

void Build_Update_Document(pugi::xml_document& doc, const UpdateRequest& request) {
    // reset empties a document that may be reused, so no earlier root survives.
    doc.reset();
    pugi::xml_node root = doc.append_child("Ethernet_Update");
    for (const auto& row : kSettingRows) {
        // Markers become the protocol's numbers; any other text passes through unchanged.
        const std::string text = !row.text ? request.ipAddress : protocolNumber(row.text).value_or(row.text);
        root.append_child(row.element).text().set(text.c_str());
    }
    pugi::xml_node protections = root.append_child("Protections");
    // One Protection per code in Protection_Codes. readPlan later demands exactly this count.
    for (std::uint16_t code : Protection_Codes)
        protections.append_child("Protection").text().set(protectionCodeText(code).c_str());
    pugi::xml_node operations = root.append_child("Operations");
    const int option = request.option;
    // Option 0 gives firmware, bank 3, bank 2 in that order. Option 1 gives firmware only, and
    // option 2 gives bank 3 then bank 2. Any other value writes no Operation, which
    // Read_Update_File then rejects.
    if (option == Option_Firmware_And_Configuration || option == Option_Firmware)
        appendOperation(operations, Which::Firmware, request);
    if (option == Option_Firmware_And_Configuration || option == Option_Configuration) {
        appendOperation(operations, Which::Bank3, request);
        appendOperation(operations, Which::Bank2, request);
    }
}

std::string Write_Update_File(const fs::path& file, const UpdateRequest& request, const fs::path& within) {
    pugi::xml_document doc;
    Build_Update_Document(doc, request);
    // Per the header, an empty string means success; otherwise the text is the reason.
    return shell::saveXml(doc, file, platform::kSharedFileMode, within);
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// A view over the vector's bytes without a copy; it is valid only while the vector lives.
std::string_view bytesText(const std::vector<std::uint8_t>& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

class Malformed : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Joins element names from the node up to the root, so an Operation gives
// "Ethernet_Update/Operations/Operation". The loop stops at the document node, which is not an
// element.
std::string path(pugi::xml_node n) {
    std::string p;
    for (; n && n.type() == pugi::node_element; n = n.parent()) p = n.name() + (p.empty() ? "" : "/" + p);
    return p;
}

pugi::xml_node need(pugi::xml_node parent, const char* name) {
    pugi::xml_node n = parent.child(name);
    // The message names the full path of the missing element for the error text.
    if (!n) throw Malformed("the element " + path(parent) + "/" + name + " is missing");
    return n;
}

std::string text(pugi::xml_node parent, const char* name) { return shell::elementText(need(parent, name)); }

// Bounds are inclusive. Text that does not parse, or lies outside them, throws with the offending
// text quoted.
std::int64_t number(pugi::xml_node parent, const char* name, std::int64_t low, std::int64_t high) {
    const std::string t = text(parent, name);
    auto v = shell::parseInteger(t);
    if (!v || *v < low || *v > high)
        throw Malformed(path(parent) + "/" + name + " \"" + t + "\" is not a number from " + std::to_string(low) +
                        " to " + std::to_string(high));
    return *v;
}

// "1" or "0"; an empty text is "0".
bool flag(pugi::xml_node parent, const char* name) {
    const std::string t = text(parent, name);
    if (t == "1") return true;
    // Any other text, such as "true", throws.
    if (t == "0" || t.empty()) return false;
    throw Malformed(path(parent) + "/" + name + " \"" + t + "\" is neither \"1\" nor \"0\"");
}

// "0x00, 0x00, 0x00, 0x01": bytes separated by commas.
std::vector<std::uint8_t> byteList(pugi::xml_node parent, const char* name) {
    const std::string t = text(parent, name);
    std::vector<std::uint8_t> out;
    std::size_t at = 0;
    // An empty text gives an empty list. Otherwise the text is split at each comma, surrounding
    // spaces are trimmed, and each item must be 0 to 255. "0x00, 0x00, 0x00, 0x01" gives {0, 0, 0,
    // 1}.
    while (at <= t.size() && !t.empty()) {
        std::size_t comma = t.find(',', at);
        std::string item = t.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // An item of only spaces becomes empty here: npos as a count erases everything.
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        auto v = shell::parseInteger(item);
        if (!v || *v < 0 || *v > 255)
            throw Malformed(path(parent) + "/" + name + " \"" + t + "\" is not a list of bytes");
        out.push_back(static_cast<std::uint8_t>(*v));
        // The last item has no comma after it, which ends the loop.
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return out;
}

// Elements are found by name, so their order within an Operation does not matter. Every element
// outside the internal-data group is required.
Operation readOperation(pugi::xml_node n) {
    Operation op;
    op.protectionEnabled = flag(n, "Ope_Protection_Enabled");
    op.goToBootBefore = flag(n, "Ope_GoToBoot_Before");
    op.goToAppBefore = flag(n, "Ope_GoToApp_Before");
    op.ipAddress = text(n, "Ope_IP_Address");
    op.port = static_cast<std::uint16_t>(number(n, "Ope_Port", 1, 65535));
    op.portSec = static_cast<std::uint16_t>(number(n, "Ope_Port_Sec", 1, 65535));
    op.eraseMemory = flag(n, "Ope_Erase_Memory");
    op.fileName = text(n, "Ope_FileName");
    // Only the file name may not be empty; an empty IP address falls back to the plan's address
    // when the updater runs.
    if (op.fileName.empty()) throw Malformed(path(n) + "/Ope_FileName is empty");
    op.startAddress = static_cast<std::uint32_t>(number(n, "Ope_Start_Address", 0, 0xFFFFFFFF));
    op.memoryType = static_cast<int>(number(n, "Ope_Memory_Type", 0, 255));
    op.bankType = static_cast<int>(number(n, "Ope_Bank_Type", 0, 255));
    op.readBack = flag(n, "Ope_Read_Back");
    op.writeCss = flag(n, "Ope_Write_CSS");
    op.addressCss = static_cast<std::uint32_t>(number(n, "Ope_Address_CSS", 0, 0xFFFFFFFF));
    op.commandCss = static_cast<std::uint8_t>(number(n, "Ope_Command_CSS", 0, 255));
    // The configuration operations carry the internal-data write; the firmware operation has none.
    if (n.child("Ope_Write_Internal_Data")) {
        op.writeInternalData = flag(n, "Ope_Write_Internal_Data");
        op.widAddress = static_cast<std::uint32_t>(number(n, "Ope_WID_Address", 0, 0xFFFFFFFF));
        op.widCommand = static_cast<std::uint8_t>(number(n, "Ope_WID_Command", 0, 255));
        op.widData = byteList(n, "Ope_WID_Data");
        // The Updater puts the command byte before this data, so with at most Max_Payload - 1 data
        // bytes the whole payload fits in Max_Payload.
        if (op.widData.size() > Max_Payload - 1) throw Malformed(path(n) + "/Ope_WID_Data is too long");
    }
    op.goToAppAfter = flag(n, "Ope_GoToApp_After");
    return op;
}

UpdatePlan readPlan(pugi::xml_node root) {
    // The root must be Ethernet_Update, the element Build_Update_Document writes.
    if (std::string_view(root.name()) != "Ethernet_Update")
        throw Malformed("the root element is \"" + std::string(root.name()) + "\", not \"Ethernet_Update\"");
    UpdatePlan plan;
    plan.title = text(root, "Title");
    plan.ipAddress = text(root, "IP_Address_Dev");
    plan.applicationPort = static_cast<std::uint16_t>(number(root, "Application_Port", 1, 65535));
    plan.bootPort = static_cast<std::uint16_t>(number(root, "Boot_Port", 1, 65535));
    plan.bootPortSec = static_cast<std::uint16_t>(number(root, "Boot_Port_Sec", 1, 65535));
    plan.addressProtection = static_cast<std::uint32_t>(number(root, "Address_Protection", 0, 0xFFFFFFFF));
    for (pugi::xml_node p = need(root, "Protections").child("Protection"); p; p = p.next_sibling("Protection")) {
        const std::string t = shell::elementText(p);
        auto v = shell::parseInteger(t);
        // Each code must parse and lie in 0 to 0xFFF before the count check that follows.
        if (!v || *v < 0 || *v > 0xFFF) throw Malformed("the protection code \"" + t + "\" is not a code from 0x000 to 0xFFF");
        plan.protections.push_back(static_cast<std::uint16_t>(*v));
    }
    if (plan.protections.size() != Protection_Codes.size())
        throw Malformed("Protections holds " + std::to_string(plan.protections.size()) + " codes, not " +
                        std::to_string(Protection_Codes.size()));
    for (pugi::xml_node o = need(root, "Operations").child("Operation"); o; o = o.next_sibling("Operation"))
        plan.operations.push_back(readOperation(o));
    // At least one Operation is required; the option chooses which ones Build_Update_Document
    // writes.
    if (plan.operations.empty()) throw Malformed("Operations holds no Operation");
    return plan;
}

} // namespace

// The checks run in order: the file exists, the XML is well-formed, its structure is valid, every
// operation's file reads and is not empty, and the bank pair matches. The first failure returns
// its text with no plan.
PlanRead Read_Update_File(const fs::path& file) {
    PlanRead result;
    std::error_code ec;
    // With error_code, a failed status query also counts as not existing instead of throwing.
    if (!fs::exists(file, ec)) {
        result.error = "The operation file \"" + file.string() + "\" does not exist.";
        return result;
    }
    pugi::xml_document doc;
    if (shell::XmlLoad load = shell::loadXml(doc, file); !load.ok) {
        result.error = "The operation file is not well-formed: " + load.error + ".";
        return result;
    }
    UpdatePlan plan;
    try {
        plan = readPlan(shell::rootElement(doc));
    } catch (const Malformed& e) {
        result.error = "The operation file \"" + file.string() + "\" is malformed: " + e.what() + ".";
        return result;
    }
    // Messages number operations from 1, in file order.
    for (std::size_t i = 0; i < plan.operations.size(); ++i) {
        Operation& op = plan.operations[i];
        auto bytes = platform::readFile(op.fileName);
        if (!bytes) {
            result.error = "Operation " + std::to_string(i + 1) + ": the file \"" + op.fileName.string() +
                           "\" is missing or cannot be read.";
            return result;
        }
        if (bytes->empty()) {
            result.error = "Operation " + std::to_string(i + 1) + ": the file \"" + op.fileName.string() + "\" is empty.";
            return result;
        }
        // Each file is loaded here, so the Updater gets the bytes without opening any file itself.
        op.bytes.assign(bytes->begin(), bytes->end());
    }
    // Bank 3 is the first part of bank 2: both must come from the same compile.
    const Operation* bank2 = nullptr;
    const Operation* bank3 = nullptr;
    // Files are matched by file name alone; if several operations share one, the last wins.
    for (const auto& op : plan.operations) {
        if (op.fileName.filename() == "bank2.bin") bank2 = &op;
        if (op.fileName.filename() == "bank3.bin") bank3 = &op;
    }
    // The check applies only when both files lie in the same folder, so banks from two different
    // folders are never compared.
    if (bank2 && bank3 && bank2->fileName.parent_path() == bank3->fileName.parent_path() &&
        !image::Banks_Belong_Together(bytesText(bank2->bytes), bytesText(bank3->bytes))) {
        result.error = "\"" + bank3->fileName.string() + "\" and \"" + bank2->fileName.string() + "\": " +
                       std::string(image::kBankPairMismatch) + ".";
        return result;
    }
    result.plan = std::move(plan);
    return result;
}

} // namespace tessarel::update
