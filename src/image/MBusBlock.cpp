/*
 * Carries the M-Bus network both ways: from the project's parameter and network files into the
 * compiled M-Bus block and wireless meter table, and from a bank image back into nodes, variables
 * and meters. Read_MBus_Settings and Read_Network build an MBusNetwork from the files and check
 * the device capacities as they go. Build_MBus_Block then lays the network out, filling in each
 * node's record offset and each unit's offset, and Write_Wireless_Table writes the meters.
 * Read_MBus_Block and Read_Wireless_Table undo this, the second needing the wireless nodes the
 * first returns. The NumberField tables give byte positions shared by writer and reader.
 */
#include "image/MBusBlock.h"

#include "image/CompileError.h"
#include "image/ImageBytes.h"
#include "image/ImageFields.h"
#include "shell/IntegerText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tessarel::image {

namespace {

// Dimension index to the M-Bus data field code: 8, 16, 32, 64, 24, 48-bit
// integer, 32-bit real, variable length; any other index gives 2.
constexpr std::array<std::uint8_t, 8> kDataFieldCodes{1, 2, 4, 7, 3, 6, 5, 0x0D};
// Index 7 of the table above, code 0x0D; only a variable of this dimension keeps its Length
// attribute.
constexpr std::int64_t kVariableLengthDimension = 7;

// A node entry; the address (bytes 1 to 4, most significant first) and the
// variable count (bytes 5 and 6) are written apart. A wireless entry ends
// before the reset code.
constexpr NumberField<TMBus_Nodo> kNodeNumbers[] = {
    numberAt<&TMBus_Nodo::ID_Type>(0),   numberAt<&TMBus_Nodo::Add>(7),
    numberAt<&TMBus_Nodo::SND_NKE>(11),  numberAt<&TMBus_Nodo::Reset_App>(12),
    numberAt<&TMBus_Nodo::Var_Type>(13), numberAt<&TMBus_Nodo::Cut_After>(14),
};
// Only wired entries reach byte 15; writer and reader both test the entry size before using this
// field.
constexpr NumberField<TMBus_Nodo> kResetCodeNumber[] = {numberAt<&TMBus_Nodo::Reset_App_Code>(15)};
constexpr std::size_t kNodeIdAt = 1;
constexpr std::size_t kNodeCountAt = 5;

constexpr NumberField<TMBus_Variabile> kVariableNumbers[] = {
    numberAt<&TMBus_Variabile::Type_Of_Data>(0),   numberAt<&TMBus_Variabile::Function_Field>(1),
    numberAt<&TMBus_Variabile::Data_Field>(2),     numberAt<&TMBus_Variabile::Unita>(3),
    numberAt<&TMBus_Variabile::Storage_Num>(4),    numberAt<&TMBus_Variabile::Tarif>(8),
    numberAt<&TMBus_Variabile::VIFE>(12),          numberAt<&TMBus_Variabile::BCDtoINT>(13),
    numberAt<&TMBus_Variabile::Length>(14),        numberAt<&TMBus_Variabile::Len_VIF_ASCII>(15),
    numberAt<&TMBus_Variabile::Address_VIF_ASCII>(16), numberAt<&TMBus_Variabile::Position>(20),
    numberAt<&TMBus_Variabile::Post_Ope>(21),      numberAt<&TMBus_Variabile::index_mqtt>(22),
};

// An entry of the wireless meter table; the key (bytes 8 to 23) is written apart.
constexpr NumberField<TWireless_Meter> kMeterNumbers[] = {
    numberAt<&TWireless_Meter::ManID>(0),   numberAt<&TWireless_Meter::Add>(2),
    numberAt<&TWireless_Meter::Ver>(6),     numberAt<&TWireless_Meter::DevType>(7),
    numberAt<&TWireless_Meter::En_Key>(24),
};
constexpr std::size_t kMeterKeyAt = 8;

// The port settings; byte 5, the number of wired nodes, is written apart.
constexpr NumberField<MBusSettings> kPortNumbers[] = {
    numberAt<&MBusSettings::baudIndex>(0),
    numberAt<&MBusSettings::parity>(1),
    numberAt<&MBusSettings::requestDelay>(2),
    numberAt<&MBusSettings::nodeStateError>(4),
};
constexpr std::size_t kPortWiredCountAt = 5;
// Header offsets of three four-byte little-endian block offsets after the mark at byte 0: wired
// table, port settings, wireless section; 1 + 3 × 4 gives the 13-byte header.
constexpr std::size_t kWiredTableAt = 1;
constexpr std::size_t kPortSettingsAt = 5;
constexpr std::size_t kWirelessSectionAt = 9;

// Attributes of a variable, in the order the network file writes them.
enum VarAttr : std::size_t {
    V_Enable,
    V_Desc,
    V_Type,
    V_Fun_Field,
    V_Dim,
    V_Unit,
    V_StoNumber,
    V_Tariff,
    V_VIFE,
    V_BCDtoINT,
    V_VIF_ASCII,
    V_Length,
    V_Position,
    V_Topic,
    V_Post_Operation,
    kVarAttrCount
};
// Indexed by VarAttr, so names and enum must stay in the same order; an attribute absent from the
// element reads as null.
constexpr std::array<const char*, kVarAttrCount> kVarAttrNames{
    "Enable", "Desc",     "Type",      "Fun_Field", "Dim",      "Unit",  "StoNumber",     "Tariff",
    "VIFE",   "BCDtoINT", "VIF_ASCII", "Length",    "Position", "Topic", "Post_Operation"};
using VarAttributes = AttributeScan<kVarAttrCount>;

// Attributes of a node, in the order the network file writes them; "ID"
// comes from files of earlier versions.
enum NodeAttr : std::size_t {
    N_Enable_Node,
    N_ID_Primary,
    N_ID_Secondary,
    N_Descrizione,
    N_Send_SND_NKE,
    N_Reset_App,
    N_Node_State,
    N_Ident_Num,
    N_BCDtoINT_IN,
    N_Swap_IN,
    N_Node_ID_Type,
    N_Var_List_Type,
    N_Cut_After,
    N_Reset_App_Code,
    N_NS_Topic,
    N_IN_Topic,
    N_Access_Number,
    N_AN_Topic,
    N_IN_VarType,
    N_MBus_Type,
    N_wMBus_ManID,
    N_wMBus_Add,
    N_wMBus_Ver,
    N_wMBus_DevType,
    N_wMBus_En_Key,
    N_wMBus_Key_1, // the 16 key bytes follow in order
    // Sixteen names follow wMBus_Key_1 in the names table, so RSSI comes 16 places later;
    // readWirelessNode reads key byte i at N_wMBus_Key_1 + i.
    N_wMBus_RSSI = N_wMBus_Key_1 + 16,
    N_wMBus_RSSI_Topic,
    N_ID,
    kNodeAttrCount
};
// Same order as NodeAttr; the 44 names match its 44 values.
constexpr std::array<const char*, kNodeAttrCount> kNodeAttrNames{
    "Enable_Node",   "ID_Primary",     "ID_Secondary", "Descrizione",   "Send_SND_NKE",  "Reset_App",
    "Node_State",    "Ident_Num",      "BCDtoINT_IN",  "Swap_IN",       "Node_ID_Type",  "Var_List_Type",
    "Cut_After",     "Reset_App_Code", "NS_Topic",     "IN_Topic",      "Access_Number", "AN_Topic",
    "IN_VarType",    "MBus_Type",      "wMBus_ManID",  "wMBus_Add",     "wMBus_Ver",     "wMBus_DevType",
    "wMBus_En_Key",  "wMBus_Key_1",    "wMBus_Key_2",  "wMBus_Key_3",   "wMBus_Key_4",   "wMBus_Key_5",
    "wMBus_Key_6",   "wMBus_Key_7",    "wMBus_Key_8",  "wMBus_Key_9",   "wMBus_Key_10",  "wMBus_Key_11",
    "wMBus_Key_12",  "wMBus_Key_13",   "wMBus_Key_14", "wMBus_Key_15",  "wMBus_Key_16",  "wMBus_RSSI",
    "wMBus_RSSI_Topic", "ID"};
using NodeAttributes = AttributeScan<kNodeAttrCount>;

// Optional attributes go through here; requiredAttribute is the strict form, which throws instead
// of falling back.
std::int64_t integerOr(const char* text, std::int64_t fallback) {
    return text ? shell::parseIntegerOr(text, fallback) : fallback;
}

// Keeps the low bits, modulo the width of T. Example: 300 as uint8_t gives 44 and -1 gives 255, so
// out-of-range attributes are truncated, not refused.
template <class T>
T low(std::int64_t v) {
    return static_cast<T>(static_cast<std::uint64_t>(v));
}

std::string nodePlace(std::size_t node) { return "node " + std::to_string(node); }
std::string variablePlace(std::size_t node, std::size_t variable) {
    return nodePlace(node) + ", variable " + std::to_string(variable);
}

// Throws a CompileError naming the file, node and variable when the attribute is missing or not an
// integer.
std::int64_t requiredAttribute(const VarAttributes& attrs, VarAttr which, const ProjectXml& file, std::size_t node,
                               std::size_t variable) {
    const char* text = attrs[which];
    if (!text) throw CompileError(Missing_Attribute_Message(file.name, variablePlace(node, variable), kVarAttrNames[which]));
    auto v = shell::parseInteger(text);
    if (!v)
        throw CompileError(Not_Integer_Message(file.name, variablePlace(node, variable),
                                               "the attribute \"" + std::string(kVarAttrNames[which]) + "\"", text));
    return *v;
}

TMBus_Variabile readVariable(const VarAttributes& a, const ProjectXml& file, std::size_t node, std::size_t variable) {
    TMBus_Variabile v;
    v.Type_Of_Data = low<std::uint8_t>(requiredAttribute(a, V_Type, file, node, variable));
    std::uint8_t fun = low<std::uint8_t>(requiredAttribute(a, V_Fun_Field, file, node, variable));
    // The editor lists minimum before maximum; the M-Bus function field has them the other way round.
    v.Function_Field = fun == 1 ? 2 : fun == 2 ? 1 : fun;
    // Dimension index 0 to 7 picks the data field code; for example, 2 gives 4 (32-bit integer).
    // Any other index falls back to code 2.
    const std::int64_t dim = requiredAttribute(a, V_Dim, file, node, variable);
    v.Data_Field = dim >= 0 && dim < static_cast<std::int64_t>(kDataFieldCodes.size())
                       ? kDataFieldCodes[static_cast<std::size_t>(dim)]
                       : 2;
    v.Unita = low<std::uint8_t>(integerOr(a[V_Unit], 0));
    v.Storage_Num = low<std::uint32_t>(integerOr(a[V_StoNumber], 0));
    v.Tarif = low<std::uint32_t>(integerOr(a[V_Tariff], 0));
    v.VIFE = low<std::uint8_t>(integerOr(a[V_VIFE], 0));
    v.BCDtoINT = low<std::uint8_t>(integerOr(a[V_BCDtoINT], 0));
    // A unit text is kept only for the plain-text unit type. Its length counts characters,
    // matching writeSection, which stores one byte per character.
    if (v.Type_Of_Data == kVifInAsciiType && a[V_VIF_ASCII]) {
        v.VIF_ASCII = a[V_VIF_ASCII];
        const std::size_t length = characterCount(v.VIF_ASCII);
        if (length > 255)
            throw CompileError(file.name + ", " + variablePlace(node, variable) +
                               ": the attribute \"VIF_ASCII\" holds " + std::to_string(length) +
                               " characters; a unit text has at most 255. Its value: \"" + v.VIF_ASCII + "\".");
        v.Len_VIF_ASCII = static_cast<std::uint8_t>(length);
    }
    // Only the variable-length dimension keeps its Length; any other dimension gets 0.
    v.Length = dim == kVariableLengthDimension ? low<std::uint8_t>(integerOr(a[V_Length], 0)) : 0;
    // A missing Position gives 1; the other optional fields give 0.
    v.Position = low<std::uint8_t>(integerOr(a[V_Position], 1));
    v.index_mqtt = low<std::uint16_t>(integerOr(a[V_Topic], 0));
    v.Post_Ope = low<std::uint8_t>(integerOr(a[V_Post_Operation], 0));
    return v;
}

TMBus_Nodo readWiredNode(const NodeAttributes& a) {
    TMBus_Nodo node;
    // ID_Type 0 selects ID_Primary below, any other value ID_Secondary, unless the older "ID"
    // attribute is present.
    node.ID_Type = low<std::uint8_t>(integerOr(a[N_Node_ID_Type], 0));
    if (a[N_ID]) // files of earlier versions
        node.ID = low<std::uint32_t>(integerOr(a[N_ID], 0));
    else
        node.ID = low<std::uint32_t>(integerOr(a[node.ID_Type == 0 ? N_ID_Primary : N_ID_Secondary], 0));
    node.SND_NKE = low<std::uint8_t>(integerOr(a[N_Send_SND_NKE], 0));
    node.Reset_App = low<std::uint8_t>(integerOr(a[N_Reset_App], 0));
    node.Var_Type = low<std::uint8_t>(integerOr(a[N_Var_List_Type], 0));
    // The file keeps the index of the list "1" to "250": the number of frames minus one.
    auto cutIndex = a[N_Cut_After] ? shell::parseInteger(a[N_Cut_After]) : std::nullopt;
    // Example: index 0 gives 1 frame and index 249 gives 250; an absent or unparsable attribute
    // also gives 250.
    node.Cut_After = cutIndex ? static_cast<std::uint8_t>(static_cast<std::uint64_t>(*cutIndex) + 1) : 250;
    node.Reset_App_Code = low<std::uint8_t>(integerOr(a[N_Reset_App_Code], 255));
    return node;
}

TMBus_Nodo readWirelessNode(const NodeAttributes& a, TWireless_Meter& meter) {
    TMBus_Nodo node;
    // The wireless address serves as both the node's ID and the meter's Add; Read_Wireless_Table
    // later requires the two to agree.
    node.ID = low<std::uint32_t>(integerOr(a[N_wMBus_Add], 0));
    node.Var_Type = low<std::uint8_t>(integerOr(a[N_Var_List_Type], 0));
    node.Cut_After = 0;
    meter.ManID = low<std::uint16_t>(integerOr(a[N_wMBus_ManID], 0));
    meter.Add = node.ID;
    meter.Ver = low<std::uint8_t>(integerOr(a[N_wMBus_Ver], 0));
    meter.DevType = low<std::uint8_t>(integerOr(a[N_wMBus_DevType], 0));
    meter.En_Key = low<std::uint8_t>(integerOr(a[N_wMBus_En_Key], 0));
    // Key bytes are read only when En_Key is 1; otherwise the key keeps the value TWireless_Meter
    // starts with.
    if (meter.En_Key == 1)
        for (std::size_t i = 0; i < meter.Key.size(); ++i)
            meter.Key[i] = low<std::uint8_t>(integerOr(a[N_wMBus_Key_1 + i], 0));
    return node;
}

std::size_t unitBytes(const std::vector<TMBus_Nodo>& nodes) {
    std::size_t total = 0;
    for (const auto& n : nodes)
        for (const auto& v : n.Variabili) total += v.Len_VIF_ASCII;
    return total;
}

std::size_t variableCount(const std::vector<TMBus_Nodo>& nodes) {
    std::size_t total = 0;
    for (const auto& n : nodes) total += n.Variabili.size();
    return total;
}

// Bytes one section takes: entries, then variable records, then unit text. Example: 2 nodes with 3
// variables in all and one 4-character unit take 2 × entrySize + 3 × kVariableRecordSize + 4.
std::size_t sectionLength(const std::vector<TMBus_Nodo>& nodes, std::size_t entrySize) {
    return nodes.size() * entrySize + variableCount(nodes) * kVariableRecordSize + unitBytes(nodes);
}

constexpr std::size_t kHeaderSize = 13;

// Every capacity overflow ends the compile with a CompileError that opens with this sentence.
[[noreturn]] void tooLarge(std::string_view what) {
    throw CompileError("The project exceeds a capacity of the device: " + std::string(what) + ".");
}

// Lays out and writes one section (node table, variable records, ASCII units)
// from offset `at` of the block; returns the offset after it.
std::size_t writeSection(std::vector<TMBus_Nodo>& nodes, std::size_t entrySize, std::uint8_t* block, std::size_t at) {
    // First pass: each node's Add becomes the block offset of its variable records, which are
    // packed after the whole node table in node order.
    std::size_t add = at + entrySize * nodes.size();
    for (auto& n : nodes) {
        n.Add = static_cast<std::uint32_t>(add);
        add += kVariableRecordSize * n.Variabili.size();
    }
    // Second pass: unit texts follow all variable records in the same order. These offsets must be
    // set before the records are written below, because each record carries its Address_VIF_ASCII.
    std::size_t ascii = add;
    for (auto& n : nodes)
        for (auto& v : n.Variabili) {
            v.Address_VIF_ASCII = static_cast<std::uint32_t>(ascii);
            ascii += v.Len_VIF_ASCII;
        }
    for (const auto& n : nodes) {
        std::uint8_t* e = block + at;
        writeNumbers<TMBus_Nodo>(kNodeNumbers, n, e);
        putBE32(e + kNodeIdAt, n.ID);
        putLE(e + kNodeCountAt, n.Variabili.size(), 2);
        // Wireless entries end before byte 15, so only wired entries get the reset code.
        if (entrySize == kWiredEntrySize) writeNumbers<TMBus_Nodo>(kResetCodeNumber, n, e);
        at += entrySize;
    }
    for (const auto& n : nodes)
        for (const auto& v : n.Variabili) {
            writeNumbers<TMBus_Variabile>(kVariableNumbers, v, block + at);
            at += kVariableRecordSize;
        }
    for (const auto& n : nodes)
        for (const auto& v : n.Variabili) {
            // Last character first, the order in which a meter sends a plain-text unit.
            std::uint8_t* end = block + at + v.Len_VIF_ASCII;
            // end starts one past the unit's last byte and steps back, so "kWh" is stored as 'h',
            // 'W', 'k'; each character keeps only its low eight bits.
            forEachCharacter(v.VIF_ASCII, [&](char32_t c) { *--end = static_cast<std::uint8_t>(c); });
            at += v.Len_VIF_ASCII;
        }
    // The offset after the unit texts; Build_MBus_Block uses it as the port settings offset.
    return at;
}

} // namespace

// Port settings are taken only when p.present() holds. Then baud, parity and request delay are
// required, while the node state error code defaults to 255.
MBusSettings Read_MBus_Settings(const ParGenReader& p) {
    MBusSettings s;
    s.wiredPresent = p.integerOr("Meter_Present", 0) == 1;
    s.wirelessPresent = p.integerOr("wMBus_Present", 0) == 1;
    s.rawMode = p.integerOr("Working_Mode", 0) == 1;
    s.portSettings = p.present();
    if (s.portSettings) {
        s.baudIndex = low<std::uint8_t>(p.required("Meter_Baud"));
        s.parity = low<std::uint8_t>(p.required("Meter_Par"));
        s.requestDelay = low<std::uint16_t>(p.required("Meter_Req_Delay"));
        s.nodeStateError = low<std::uint8_t>(p.integerOr("Meter_NS_Error_Code", 255));
    }
    return s;
}

MBusNetwork Read_Network(const ProjectXml& file, const MBusSettings& settings) {
    MBusNetwork net;
    // An absent network file gives an empty network.
    if (!file.present) return net;
    // Running length of the block, checked as the network grows so that an
    // oversized file is refused before it is held in memory.
    std::size_t length = kHeaderSize + (settings.portSettings ? kPortSettingsSize : 0);
    auto grow = [&](std::size_t bytes) {
        length += bytes;
        if (length > kMBusBlockCapacity)
            tooLarge("the M-Bus block would take more than " + std::to_string(kMBusBlockCapacity) + " bytes");
    };
    // nodeNumber counts every Nodo element, disabled ones included, so messages number nodes as
    // they stand in the file.
    std::size_t nodeNumber = 0;
    for (pugi::xml_node n = file.root.child("Nodo"); n; n = n.next_sibling("Nodo")) {
        ++nodeNumber;
        const NodeAttributes attrs(n, kNodeAttrNames);
        // A node without Enable_Node counts as enabled, and one without MBus_Type counts as wired.
        if (integerOr(attrs[N_Enable_Node], 1) != 1) continue;
        const bool wired = integerOr(attrs[N_MBus_Type], 1) == 1;
        // A node on a bus the parameters leave absent is not compiled; it is listed in LeftOut.
        if (wired ? !settings.wiredPresent : !settings.wirelessPresent) {
            net.LeftOut.push_back(nodePlace(nodeNumber) + " (" + (wired ? "wired" : "wireless") +
                                  "): its bus is not present in the parameters");
            continue;
        }

        // meter is filled only for a wireless node and pushed beside it, so Meters[i] always
        // belongs to Wireless[i].
        TWireless_Meter meter;
        TMBus_Nodo node = wired ? readWiredNode(attrs) : readWirelessNode(attrs, meter);
        const std::size_t entrySize = wired ? kWiredEntrySize : kWirelessNodeEntrySize;
        // In raw mode variables are not read at all, and the node is kept without any.
        if (!settings.rawMode) {
            std::size_t children = 0;
            // children counts every child, text nodes included; it only sizes the reservation,
            // which is capped at kMaxNodeVariables.
            for (pugi::xml_node v = n.first_child(); v; v = v.next_sibling()) ++children;
            node.Variabili.reserve(std::min(children, kMaxNodeVariables));
            std::size_t variableNumber = 0;
            for (pugi::xml_node v = n.first_child(); v; v = v.next_sibling()) {
                if (v.type() != pugi::node_element) continue;
                // Disabled variables are counted too, so messages number variables as they stand
                // in the file.
                ++variableNumber;
                const VarAttributes attrs(v, kVarAttrNames);
                // Enable must be exactly the text "1", whereas Enable_Node is parsed as an
                // integer.
                if (!attrs[V_Enable] || std::strcmp(attrs[V_Enable], "1") != 0) continue;
                if (node.Variabili.size() == kMaxNodeVariables)
                    tooLarge(nodePlace(nodeNumber) + " of \"" + file.name + "\" has more than " +
                             std::to_string(kMaxNodeVariables) + " enabled variables");
                node.Variabili.push_back(readVariable(attrs, file, nodeNumber, variableNumber));
                // Each variable adds its record and its unit characters to the running length, as
                // sectionLength counts them.
                grow(kVariableRecordSize + node.Variabili.back().Len_VIF_ASCII);
            }
            if (node.Variabili.empty()) { // no enabled variable: the node is not compiled
                net.LeftOut.push_back(nodePlace(nodeNumber) + " (" + (wired ? "wired" : "wireless") +
                                      "): no enabled variable");
                continue;
            }
        }
        // The entry counts toward the length only once the node is kept.
        grow(entrySize);
        if (wired) {
            if (net.Wired.size() == kMaxWiredNodes)
                tooLarge("more than " + std::to_string(kMaxWiredNodes) + " wired nodes are enabled");
            net.Wired.push_back(std::move(node));
        } else {
            if (net.Wireless.size() == kWirelessTableEntries)
                tooLarge("more than " + std::to_string(kWirelessTableEntries) + " wireless nodes are enabled");
            net.Wireless.push_back(std::move(node));
            net.Meters.push_back(meter);
        }
    }
    return net;
}

// Header, wired section, port settings when present, then wireless section: the order
// Build_MBus_Block lays them out.
std::size_t MBus_Block_Length(const MBusNetwork& net, const MBusSettings& settings) {
    return kHeaderSize + sectionLength(net.Wired, kWiredEntrySize) + (settings.portSettings ? kPortSettingsSize : 0) +
           sectionLength(net.Wireless, kWirelessNodeEntrySize);
}

// Writes each node's Add and each unit's offset back into net while laying it out, which is why
// net is not const. The limits are checked again here, whatever built net.
std::vector<std::uint8_t> Build_MBus_Block(MBusNetwork& net, const MBusSettings& settings) {
    const std::size_t length = MBus_Block_Length(net, settings);
    if (length > kMBusBlockCapacity)
        tooLarge("the M-Bus block would take " + std::to_string(length) + " bytes, more than " +
                 std::to_string(kMBusBlockCapacity));
    if (net.Wired.size() > kMaxWiredNodes) tooLarge("more than 255 wired nodes are enabled");
    if (net.Wireless.size() > kWirelessTableEntries) tooLarge("more than 32 wireless nodes are enabled");

    // Zero-filled, so entry bytes that no field table covers stay 0.
    std::vector<std::uint8_t> block(length, 0);
    std::uint8_t* b = block.data();
    b[0] = kMBusBlockMark;
    putLE(b + kWiredTableAt, kHeaderSize, 4);
    std::size_t at = writeSection(net.Wired, kWiredEntrySize, b, kHeaderSize);
    // Written even without port settings; it then equals the wireless offset, which is how
    // Read_MBus_Block sees that they are absent. Example: no wired nodes with port settings give
    // 13, 13 and 13 + kPortSettingsSize.
    putLE(b + kPortSettingsAt, at, 4);
    if (settings.portSettings) {
        writeNumbers<MBusSettings>(kPortNumbers, settings, b + at);
        // Byte 5 of the port settings carries the wired node count, which the reader needs to find
        // the wired table.
        b[at + kPortWiredCountAt] = static_cast<std::uint8_t>(net.Wired.size());
        at += kPortSettingsSize;
    }
    putLE(b + kWirelessSectionAt, at, 4);
    // The wireless section's end is the block's end, as MBus_Block_Length computed.
    writeSection(net.Wireless, kWirelessNodeEntrySize, b, at);
    return block;
}

void Write_Wireless_Table(const std::vector<TWireless_Meter>& meters, std::uint8_t* table) {
    // Zeroed first, so unused entries, and the key of any meter whose En_Key is not 1, stay zero.
    // Meters past kWirelessTableEntries are not written.
    std::fill_n(table, kWirelessTableSize, std::uint8_t{0});
    const std::size_t count = std::min(meters.size(), kWirelessTableEntries);
    for (std::size_t i = 0; i < count; ++i) {
        const TWireless_Meter& m = meters[i];
        std::uint8_t* e = table + i * kWirelessEntrySize;
        writeNumbers<TWireless_Meter>(kMeterNumbers, m, e);
        if (m.En_Key == 1) std::copy(m.Key.begin(), m.Key.end(), e + kMeterKeyAt);
    }
}

namespace {

// Data field code to the dimension index of the editor's list.
std::optional<std::uint8_t> dimensionOf(std::uint8_t dataField) {
    // Linear search of the eight codes; a code not in the table gives no index, which readSection
    // refuses.
    for (std::size_t i = 0; i < kDataFieldCodes.size(); ++i)
        if (kDataFieldCodes[i] == dataField) return static_cast<std::uint8_t>(i);
    return std::nullopt;
}

// Reads `count` node entries from `at` with their variable records and units.
std::vector<TMBus_Nodo> readSection(const BlockView& block, std::uint64_t at, std::size_t count, std::size_t entrySize,
                                    const char* kind) {
    // The whole node table must lie in the block before nodes is sized by count, so an oversized
    // count fails here with one message.
    block.bytes(at, count * entrySize, [&] { return std::to_string(count) + " " + kind + " node entries"; });
    std::vector<TMBus_Nodo> nodes(count);
    for (std::size_t i = 0; i < count; ++i, at += entrySize) {
        TMBus_Nodo& n = nodes[i];
        const std::uint8_t* e = block.bytes(at, entrySize, "a node entry");
        readNumbers<TMBus_Nodo>(kNodeNumbers, e, n);
        n.ID = getBE32(e + kNodeIdAt);
        if (entrySize == kWiredEntrySize) readNumbers<TMBus_Nodo>(kResetCodeNumber, e, n);
        const std::size_t variables = getLE(e + kNodeCountAt, 2);
        auto node = [&] { return std::string(kind) + " node " + std::to_string(i + 1); };
        // Add is the records' offset in the block, and the 13-byte header cannot hold them. Faults
        // on Add point at byte 7 of the entry, where Add is stored.
        if (n.Add < kHeaderSize && variables > 0)
            block.fail(at + 7, "the variable records of " + node() + " point into the block's header (offset " +
                                   std::to_string(n.Add) + ")");
        // All records of the node are checked at once before the resize, so the count from the
        // entry cannot size the vector beyond the block.
        block.bytes(
            n.Add, variables * kVariableRecordSize,
            [&] { return "the " + std::to_string(variables) + " variable records of " + node(); }, at + 7);
        n.Variabili.resize(variables);
        for (std::size_t k = 0; k < variables; ++k) {
            TMBus_Variabile& v = n.Variabili[k];
            const std::uint64_t recordAt = n.Add + k * kVariableRecordSize;
            readNumbers<TMBus_Variabile>(kVariableNumbers, block.bytes(recordAt, kVariableRecordSize, "a variable record"), v);
            auto variable = [&] { return node() + ", variable " + std::to_string(k + 1); };
            if (!dimensionOf(v.Data_Field))
                block.fail(recordAt + 2, "the data field code " + hexNumber(v.Data_Field, 2) + " of " + variable() +
                                             " is none of the dimensions");
            if (v.Len_VIF_ASCII == 0) continue;
            // Stored last character first; one byte per character.
            const std::uint8_t* unit = block.bytes(
                v.Address_VIF_ASCII, v.Len_VIF_ASCII, [&] { return "the unit text of " + variable(); }, recordAt + 16);
            // Reverses the stored order, each byte becoming one code point: bytes 'h', 'W', 'k'
            // read as "kWh". Faults on the unit point at byte 16 of the record, its offset field.
            for (std::size_t c = v.Len_VIF_ASCII; c-- > 0;) shell::appendUtf8(v.VIF_ASCII, unit[c]);
        }
    }
    return nodes;
}

} // namespace

// A code not in the table maps to index 1.
std::uint8_t Dimension_Index(std::uint8_t dataField) { return dimensionOf(dataField).value_or(1); }

// Clears both outputs first, so nothing from earlier content remains. wirelessCount comes from the
// parameter block, not from the M-Bus block.
void Read_MBus_Block(const BlockView& block, std::size_t wirelessCount, MBusSettings& settings, MBusNetwork& network) {
    settings = MBusSettings{};
    network = MBusNetwork{};
    const std::uint8_t* header = block.bytes(0, kHeaderSize, "the header of the M-Bus block");
    if (header[0] != kMBusBlockMark)
        block.fail(0, "the M-Bus block begins with " + hexNumber(header[0], 2) + ", not " + hexNumber(kMBusBlockMark, 2));
    const std::uint64_t wiredAt = getLE(header + kWiredTableAt, 4);
    const std::uint64_t portAt = getLE(header + kPortSettingsAt, 4);
    const std::uint64_t wirelessAt = getLE(header + kWirelessSectionAt, 4);
    // The wired table must follow the header directly, as Build_MBus_Block writes it.
    if (wiredAt != kHeaderSize)
        block.fail(kWiredTableAt, "the wired node table is at offset " + std::to_string(wiredAt) + ", not " +
                                      std::to_string(kHeaderSize));
    if (portAt < kHeaderSize || portAt > block.size())
        block.fail(kPortSettingsAt, "the offset of the port settings, " + std::to_string(portAt) +
                                        ", lies outside the M-Bus block (" + std::to_string(block.size()) + " bytes)");
    if (wirelessAt < portAt || wirelessAt > block.size())
        block.fail(kWirelessSectionAt, "the offset of the wireless section, " + std::to_string(wirelessAt) +
                                           ", lies outside the block or before the port settings (" +
                                           std::to_string(portAt) + ")");
    std::size_t wired = 0;
    // The gap between the port and wireless offsets tells the layout. A gap of kPortSettingsSize
    // means port settings are present, holding the wired count. A gap of zero means none are
    // present, and then no wired table may exist. Any other gap is refused.
    if (wirelessAt - portAt == kPortSettingsSize) {
        settings.portSettings = true;
        const std::uint8_t* port = block.bytes(portAt, kPortSettingsSize, "the port settings");
        readNumbers<MBusSettings>(kPortNumbers, port, settings);
        wired = port[kPortWiredCountAt];
        // Example: port settings at 13 + 2 × kWiredEntrySize leave room for at most 2 wired
        // entries.
        if (kHeaderSize + wired * kWiredEntrySize > portAt)
            block.fail(portAt + kPortWiredCountAt, std::to_string(wired) + " wired node entries do not fit before "
                                                       "the port settings at offset " + std::to_string(portAt));
    } else if (wirelessAt != portAt) {
        block.fail(kWirelessSectionAt, "the port settings take " + std::to_string(wirelessAt - portAt) +
                                           " bytes; they take " + std::to_string(kPortSettingsSize) + " or none");
    } else if (portAt != kHeaderSize) {
        block.fail(kPortSettingsAt, "without port settings the block has no wired nodes, but the wired node table "
                                    "takes " + std::to_string(portAt - kHeaderSize) + " bytes");
    }
    // The count is a parameter block field, so this fault goes through imageFault at a file offset
    // instead of block.fail.
    if (wirelessCount > kWirelessTableEntries)
        imageFault(block.file(), 0x234, "the wireless node count " + std::to_string(wirelessCount) +
                                            " is over the limit of " + std::to_string(kWirelessTableEntries));
    network.Wired = readSection(block, kHeaderSize, wired, kWiredEntrySize, "wired");
    network.Wireless = readSection(block, wirelessAt, wirelessCount, kWirelessNodeEntrySize, "wireless");
    // Presence of each bus is inferred from whether its section has nodes.
    settings.wiredPresent = !network.Wired.empty();
    settings.wirelessPresent = !network.Wireless.empty();
}

void Read_Wireless_Table(const BlockView& table, MBusNetwork& network) {
    // One meter per wireless node, in order, from table offset 0; the key bytes are copied
    // whatever En_Key holds.
    network.Meters.assign(network.Wireless.size(), TWireless_Meter{});
    for (std::size_t i = 0; i < network.Wireless.size(); ++i) {
        const std::uint64_t at = i * kWirelessEntrySize;
        const std::uint8_t* e = table.bytes(at, kWirelessEntrySize, "a wireless meter entry");
        TWireless_Meter& m = network.Meters[i];
        readNumbers<TWireless_Meter>(kMeterNumbers, e, m);
        std::copy_n(e + kMeterKeyAt, m.Key.size(), m.Key.begin());
        // Each meter must carry the ID of the wireless node at the same position, as the writer
        // keeps Meters and Wireless in step.
        if (m.Add != network.Wireless[i].ID)
            table.fail(at + 2, "wireless meter " + std::to_string(i + 1) + " has the address " + hexNumber(m.Add, 8) +
                                   ", its node in the M-Bus block " + hexNumber(network.Wireless[i].ID, 8));
    }
}

} // namespace tessarel::image
