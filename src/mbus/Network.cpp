/*
 * Reads and writes the M-Bus network file and serves the fixed texts of a variable's drop-down
 * lists. Load_Network takes each element child of the root as a node and each element child of a
 * node as a variable, filling optional attributes with defaults. A missing required attribute, or
 * one that is not a number, empties the whole result and gives a message naming the node and
 * variable. networkDocument writes every field back as an attribute, and Save_Network stores that
 * text atomically. resaveNetworkFile chains the two, so a file is rewritten in the writer's own
 * form only when it loads without error.
 */
#include "mbus/Network.h"

#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/XmlDoc.h"

#include <optional>

namespace tessarel::mbus {
namespace {

// The texts keep their exact spelling and spacing. The header's constants name positions in this
// list: kTypeVifInVife is 19, "Type of  Data in VIFE", and kTypeVifAscii is 21, "VIF is in ASCII".
constexpr std::string_view kTypes[] = {
    "Energy (Wh)",
    "Energy (J)",
    "Volume (m³)",
    "Mass (Kg)",
    "On Time",
    "Operating Time",
    "Power (W)",
    "Power (J/h)",
    "Volume Flow (m³/h)",
    "Volume Flow Ext. (m³/min)",
    "Volume Flow Ext. (m³/s)",
    "Mass Flow (Kg/h)",
    "Flow Temperature (°C)",
    "Return Temperature (°C)",
    "Temperature Difference (K)",
    "External Temperature (°C)",
    "Pressure (bar)",
    "Averaging Duration ",
    "Actuality Duration",
    "Type of  Data in VIFE",
    "Time Point",
    "VIF is in ASCII",
    "Unit for H.C.A.",
    "Fabrication No",
    "(Enhanced) Identification",
    "Bus Address",};
// Ties the list to the count of 26 the header documents. Adding or removing a text breaks the
// build until the header, and the constants that index this list, are checked again.
static_assert(std::size(kTypes) == 26);

// Entry 0, "Not Selected", is the first choice of the list; the remaining texts follow in the
// list's stored order.
constexpr std::string_view kVifes[] = {
    "Not Selected",
    "Credit of the nominal local legal currency units",
    "Debit of the nominal local legal currency units",
    "Access Number (transmission count)",
    "Medium (as in fixed header)",
    "Manufacturer (as in fixed header)",
    "Parameter set identification",
    "Model/Version",
    "Hardware Version #",
    "Firmware Version #",
    "Software Version #",
    "Customer Location",
    "Customer",
    "Access Code User",
    "Access Code Operator",
    "Access Code System Operator",
    "Access Code Developer",
    "Password",
    "Error flags (binary)",
    "Error mask",
    "Digital Output (binary)",
    "Digital Input (binary)",
    "Baudrate [Baud]",
    "response delay time [bittimes]",
    "Retry",
    "First storage # for cyclic storage",
    "Last storage # for cyclic storage",
    "Size of storage block",
    "Storage interval [sec(s)..day(s)]",
    "Storage interval month(s)",
    "Storage interval year(s)",
    "Duration since last readout[sec(s)..day(s)]",
    "Start (date/time) of tariff",
    "Duration of tariff (nn=01..11:min to day)",
    "Period of tariff [sec(s) to day(s)]",
    "Period of tariff months(s)",
    "Period of tariff year(s)",
    "dimensionless/ no VIF",
    "Volts ",
    "Ampere",
    "Reset counter",
    "Comulation counter",
    "Control signal",
    "Day of week",
    "Week number",
    "Time point of day change",
    "State of parameter activation",
    "Special supplier information",
    "Duration since last comulation [hour(s)..year(s)]",
    "Operation time battery [hour(s)..year(s)]",
    "Date and time of battery change",
    "Energy MWh",
    "Energy GJ",
    "Volume ",
    "Mass",
    "Volume 0,1 feet^3",
    "Volume 0,1 american gallon",
    "Volume 1 american gallon",
    "Volume flow 0,001 american gallon/min",
    "Volume flow 1 american gallon/min",
    "Volume flow 1 american gallon/h",
    "Power MW",
    "Power GJ/h",
    "Flow Temperature",
    "Return Temperature",
    "Temperature Difference",
    "External Temperature",
    "Cold/Warm Temperature Limit °F",
    "Cold/Worm Temperature Limit °C",
    "Cumul. count max power",
    "per second",
    "per minute",
    "per hour",
    "per day",
    "per week",
    "per month",
    "per year",
    "per revolution/measurement",
    "increment per input pulse on input channel",
    "increment per output pulse on output channel",
    "per liter",
    "per m^3",
    "per kg",
    "per K (Kelvin)",
    "per kWh",
    "per GJ",
    "per kW",
    "per (K*l)(Kelvin*liter) ",
    "per V (Volt)",
    "per A (Ampere)",
    "multiplied by sek",
    "multiplied by sek/V",
    "multiplied by sek/A",
    "start date(/time) of",
    "VIF contains uncorrected unit instead of corrected unit",
    "Accumulation only if positive contributions",
    "Accumulation of abs value only if negative contributions",
    "upper/lower limit value",
    "# of exceeds of lower/upper limit",
    "Date(/time) of begin/end of first/last lower/upper limit exceed",
    "Duration of limit exceed",
    "Duration of first/last",
    "Date(/time) of first/last begin/end",
    "Multiplicative currection factor",
    "Additive correction constant * unit of VIF (offset)",
    "Moltiplicative correction factor: 10^3",
    "future value",
    "next VIFE's and data of this block are manufacturer specific",
    "None",
    "Too many DIFE's",
    "Storage number not implemented",
    "Unit number not implemented",
    "Tariff number not implemented",
    "Function not implemented",
    "Data class not implemented",
    "Data size not implemented",
    "Too many VIFE's",
    "Illegal VIF-Group",
    "Illegal VIF-Exponent",
    "VIF/DIF mismatch",
    "Unimplemented action",
    "No data available (undefined value)",
    "Data overflow",
    "Data underflow",
    "Data error",
    "Premature end of record ",
    "Security Key",
    "Remote control (devicespecific e.g. gas valve)",
    "Operator specific data",
    "Time point second (0 to 59)",
    "Data container for wireless M-Bus protocol",
    "Period of nominal data transmissions [sec(s) to day(s)]",
    "RF level units: dBm",
    "Daylight savings (beginning, ending, deviation) data type K",
    "Listening window management data type L",
    "Remaining battery life time (days)",
    "Number times the meter was stopped",
    "Reactive energy",
    "Apparent energy",
    "Energy",
    "Reactive power",
    "Relative humidity",
    "Volume",
    "Phase U-U (volt. to volt.)",
    "Phase U-I (volt. to current)",
    "Frequency",
    "Apparent power",
    "Reserved for alternate non-metric unit system",
    "Value at base conditions",
    "Value during lower (u= 0), upper (u = 1) limit exceed",
    "Leakage values",
    "Overflow values",};
// Guards the count of 152 the header states for vifeList.
static_assert(std::size(kVifes) == 152);

constexpr std::string_view kFunctionFields[] = {"Instantaneous Value", "Minimun Value", "Maximum Value", "Value During Error State"};
// Index 7 is "Variable Length", the position kDimensionVariable names in the header.
constexpr std::string_view kDimensions[] = {"8", "16", "32", "64", "24", "48", "32 Real", "Variable Length"};
// Index 0 leaves the value as it is. Indexes 1 to 6 read as divisions by 10 to 1000000, and 7 to
// 12 as multiplications by the same powers.
constexpr std::string_view kPostOperations[] = {"None", " : 10", " : 100", " : 1000", " : 10000", " : 100000", " : 1000000",
                                                " * 10", " * 100", " * 1000", " * 10000", " * 100000", " * 1000000"};

// An absent attribute gives nullopt. A present one gives whatever shell::parseInteger makes of its
// text, so a text it rejects is also nullopt, which required() reports as "not a number".
std::optional<std::int64_t> number(pugi::xml_node e, const char* name) {
    const pugi::xml_attribute a = e.attribute(name);
    if (!a) return std::nullopt;
    return shell::parseInteger(a.value());
}

// A missing attribute and a malformed one both fall back silently. An optional attribute such as
// Tariff="x" loads as 0 with no message.
std::int64_t numberOr(pugi::xml_node e, const char* name, std::int64_t fallback) {
    return number(e, name).value_or(fallback);
}

// pugixml gives an empty string for a missing attribute, so a missing text and an empty one load
// the same.
std::string textOf(pugi::xml_node e, const char* name) { return e.attribute(name).value(); }

// Reads a required numeric attribute; false with `error` when missing or not a number.
bool required(pugi::xml_node e, const char* name, std::int32_t& out, std::string& error) {
    // Presence is tested first so the two failures get different messages: a missing attribute, or
    // a present one whose text is quoted as not a number.
    if (!e.attribute(name)) {
        error = std::string("the attribute \"") + name + "\" is missing";
        return false;
    }
    const auto n = number(e, name);
    if (!n) {
        error = std::string("the attribute \"") + name + "\" is not a number: \"" + e.attribute(name).value() + "\"";
        return false;
    }
    out = static_cast<std::int32_t>(*n);
    return true;
}

// Integers are written in decimal through std::to_string. append_attribute adds a new attribute
// each time, so each name must be put only once per element.
void put(pugi::xml_node e, const char* name, std::int64_t value) {
    e.append_attribute(name).set_value(std::to_string(value).c_str());
}
void put(pugi::xml_node e, const char* name, const std::string& value) { e.append_attribute(name).set_value(value.c_str()); }

// The array is indexed from 0 and the attribute names from 1: k = 0 gives "wMBus_Key_1", and k =
// 15 gives "wMBus_Key_16".
std::string keyAttribute(std::size_t i) { return "wMBus_Key_" + std::to_string(i + 1); }

} // namespace

// The spans view the namespace-scope arrays, so they stay valid for the whole run.
std::span<const std::string_view> typeList() { return kTypes; }
std::span<const std::string_view> vifeList() { return kVifes; }
std::span<const std::string_view> functionFieldList() { return kFunctionFields; }
std::span<const std::string_view> dimensionList() { return kDimensions; }
std::span<const std::string_view> postOperationList() { return kPostOperations; }

// Wired and disabled nodes never count. In working mode 1 every enabled wireless node counts;
// otherwise the node also needs at least one enabled variable. For example, an enabled wireless
// node whose three variables are all disabled counts in mode 1 but not in mode 0.
bool compiledWireless(const TNodo& node, int workingMode) {
    if (node.wired() || !node.Enable) return false;
    if (workingMode == 1) return true;
    for (const TVariabile& v : node.Var_List)
        if (v.Enable) return true;
    return false;
}

int compiledWirelessCount(const Network& network, int workingMode) {
    // Each bool adds 0 or 1. The count is not capped at kMaxWirelessNodes here.
    int n = 0;
    for (const TNodo& node : network) n += compiledWireless(node, workingMode);
    return n;
}

NetworkLoad Load_Network(const std::filesystem::path& file) {
    NetworkLoad result;
    pugi::xml_document doc;
    // loadOptionalXml separates a missing file, which returns an empty list with fileExists false
    // and no error, from one that exists but cannot be read or parsed, which returns its problem
    // as the error.
    const shell::OptionalXmlLoad load = shell::loadOptionalXml(doc, file, platform::folderOfFile(file));
    result.fileExists = load.exists;
    if (!load.exists) return result;
    if (!load.ok) {
        result.error = load.problem;
        return result;
    }
    // Only element children are numbered, from 1, so comments and text nodes do not shift the
    // "node N" named in messages.
    int nodeNumber = 0;
    for (pugi::xml_node e : shell::rootElement(doc).children()) {
        if (e.type() != pugi::node_element) continue;
        ++nodeNumber;
        const std::string where = "node " + std::to_string(nodeNumber);
        TNodo n;
        n.Enable = std::string_view(e.attribute("Enable_Node").value()) != "0"; // missing: enabled
        if (!e.attribute("Descrizione")) {
            result.error = where + ": the attribute \"Descrizione\" is missing";
            // The nodes loaded so far are dropped, so a caller gets either the whole network or an
            // error, never a partial list.
            result.nodes.clear();
            return result;
        }
        n.Description = textOf(e, "Descrizione");
        n.Node_ID_Type = static_cast<std::uint8_t>(numberOr(e, "Node_ID_Type", 0));
        // Node_ID_Type is read before this branch because it chooses which address the single ID
        // fills. With Node_ID_Type 1 and ID 12345, the secondary address becomes 12345 and the
        // primary 1; the unused address is set to 1.
        if (e.attribute("ID")) {
            // Files of earlier versions hold one address for the chosen kind.
            const auto id = static_cast<std::int32_t>(numberOr(e, "ID", 0));
            n.Node_ID_Primary = n.Node_ID_Type == 1 ? 1 : id;
            n.Node_ID_Secondary = n.Node_ID_Type == 1 ? id : 1;
        } else {
            // Without an ID attribute, each address defaults to 1 when it is missing or not a
            // number.
            n.Node_ID_Primary = static_cast<std::int32_t>(numberOr(e, "ID_Primary", 1));
            n.Node_ID_Secondary = static_cast<std::int32_t>(numberOr(e, "ID_Secondary", 1));
        }
        n.Send_SNK = static_cast<std::uint8_t>(numberOr(e, "Send_SND_NKE", 0));
        n.Reset_App = static_cast<std::uint8_t>(numberOr(e, "Reset_App", 0));
        n.Node_State = static_cast<std::uint8_t>(numberOr(e, "Node_State", 0));
        n.Ident_Num = static_cast<std::uint8_t>(numberOr(e, "Ident_Num", 0));
        n.BCDtoINT_IN = static_cast<std::uint8_t>(numberOr(e, "BCDtoINT_IN", 0));
        n.Swap_Ident = static_cast<std::int32_t>(numberOr(e, "Swap_IN", 0));
        n.Var_List_Type = static_cast<std::uint8_t>(numberOr(e, "Var_List_Type", 0));
        n.Cut_After = static_cast<std::uint8_t>(numberOr(e, "Cut_After", 0));
        n.NS_Topic = static_cast<std::int32_t>(numberOr(e, "NS_Topic", 0));
        n.IN_Topic = static_cast<std::int32_t>(numberOr(e, "IN_Topic", 0));
        n.Access_Number = static_cast<std::uint8_t>(numberOr(e, "Access_Number", 0));
        n.AN_Topic = static_cast<std::int32_t>(numberOr(e, "AN_Topic", 0));
        n.wMBus_En_Key = static_cast<std::uint8_t>(numberOr(e, "wMBus_En_Key", 0));
        n.wMBus_RSSI = static_cast<std::uint8_t>(numberOr(e, "wMBus_RSSI", 0));
        n.wMBus_RSSI_Topic = static_cast<std::int32_t>(numberOr(e, "wMBus_RSSI_Topic", 0));
        n.Reset_App_Code = textOf(e, "Reset_App_Code");
        // A node without MBus_Type loads as kWired, so wired() is true and compiledWireless never
        // counts it.
        n.MBus_Type = static_cast<std::uint8_t>(numberOr(e, "MBus_Type", kWired));
        n.wMBus_ManID = textOf(e, "wMBus_ManID");
        n.wMBus_Add = textOf(e, "wMBus_Add");
        n.wMBus_Ver = textOf(e, "wMBus_Ver");
        n.wMBus_DevType = textOf(e, "wMBus_DevType");
        // All 16 keys are read, and a missing key becomes an empty text.
        for (std::size_t k = 0; k < n.wMBus_Key.size(); ++k) n.wMBus_Key[k] = textOf(e, keyAttribute(k).c_str());

        // Variable numbers restart at 1 in each node.
        int varNumber = 0;
        for (pugi::xml_node ve : e.children()) {
            if (ve.type() != pugi::node_element) continue;
            ++varNumber;
            TVariabile v;
            v.Enable = std::string_view(ve.attribute("Enable").value()) == "1";
            std::string error;
            // The && chain stops at the first failure, so the message names the first bad
            // attribute in the order Desc, Type, Fun_Field, Dim.
            if (!ve.attribute("Desc")) error = "the attribute \"Desc\" is missing";
            else if (required(ve, "Type", v.Type_Of_Data, error) && required(ve, "Fun_Field", v.Function_Field, error))
                required(ve, "Dim", v.Dimension, error);
            if (!error.empty()) {
                result.error = where + ", variable " + std::to_string(varNumber) + ": " + error;
                result.nodes.clear();
                return result;
            }
            v.Description = textOf(ve, "Desc");
            v.Unita = static_cast<std::int32_t>(numberOr(ve, "Unit", 0));
            v.Storage_Number = static_cast<std::uint32_t>(numberOr(ve, "StoNumber", 0));
            v.Tariff = static_cast<std::int32_t>(numberOr(ve, "Tariff", 0));
            v.Length = static_cast<std::int32_t>(numberOr(ve, "Length", 0));
            v.Topic = static_cast<std::int32_t>(numberOr(ve, "Topic", 0));
            v.VIFE = static_cast<std::uint8_t>(numberOr(ve, "VIFE", 0));
            v.Post_Operation = static_cast<std::uint8_t>(numberOr(ve, "Post_Operation", 0));
            v.BCDtoINT = std::string_view(ve.attribute("BCDtoINT").value()) == "1";
            v.VIF_ASCII = textOf(ve, "VIF_ASCII");
            // A missing or malformed Position defaults to 1, not 0.
            v.Position = static_cast<std::uint8_t>(numberOr(ve, "Position", 1));
            n.Var_List.push_back(std::move(v));
        }
        result.nodes.push_back(std::move(n));
    }
    return result;
}

// Every field is written explicitly, addresses always as ID_Primary and ID_Secondary, so reloading
// the text takes the non-ID branch and gets the same values back. The loader does not check
// element names, so "Nodo" and "Variabile" only need to stay element children.
std::string networkDocument(const Network& nodes) {
    pugi::xml_document doc;
    pugi::xml_node root = shell::startProjectDocument(doc, "M-Bus_Network");
    for (const TNodo& n : nodes) {
        pugi::xml_node e = root.append_child("Nodo");
        put(e, "Enable_Node", n.Enable ? 1 : 0);
        put(e, "ID_Primary", n.Node_ID_Primary);
        put(e, "ID_Secondary", n.Node_ID_Secondary);
        put(e, "Descrizione", n.Description);
        put(e, "Send_SND_NKE", n.Send_SNK);
        put(e, "Reset_App", n.Reset_App);
        put(e, "Node_State", n.Node_State);
        put(e, "Ident_Num", n.Ident_Num);
        put(e, "BCDtoINT_IN", n.BCDtoINT_IN);
        put(e, "Swap_IN", n.Swap_Ident);
        put(e, "Node_ID_Type", n.Node_ID_Type);
        put(e, "Var_List_Type", n.Var_List_Type);
        put(e, "Cut_After", n.Cut_After);
        put(e, "Reset_App_Code", n.Reset_App_Code);
        put(e, "NS_Topic", n.NS_Topic);
        put(e, "IN_Topic", n.IN_Topic);
        put(e, "Access_Number", n.Access_Number);
        put(e, "AN_Topic", n.AN_Topic);
        // Written as a constant 0. Load_Network does not read it back.
        put(e, "IN_VarType", 0);
        put(e, "MBus_Type", n.MBus_Type);
        put(e, "wMBus_ManID", n.wMBus_ManID);
        put(e, "wMBus_Add", n.wMBus_Add);
        put(e, "wMBus_Ver", n.wMBus_Ver);
        put(e, "wMBus_DevType", n.wMBus_DevType);
        put(e, "wMBus_En_Key", n.wMBus_En_Key);
        for (std::size_t k = 0; k < n.wMBus_Key.size(); ++k) put(e, keyAttribute(k).c_str(), n.wMBus_Key[k]);
        put(e, "wMBus_RSSI", n.wMBus_RSSI);
        put(e, "wMBus_RSSI_Topic", n.wMBus_RSSI_Topic);
        for (const TVariabile& v : n.Var_List) {
            pugi::xml_node ve = e.append_child("Variabile");
            put(ve, "Enable", v.Enable ? 1 : 0);
            put(ve, "Desc", v.Description);
            put(ve, "Type", v.Type_Of_Data);
            put(ve, "Fun_Field", v.Function_Field);
            put(ve, "Dim", v.Dimension);
            put(ve, "Unit", v.Unita);
            put(ve, "StoNumber", static_cast<std::int64_t>(v.Storage_Number));
            put(ve, "Tariff", v.Tariff);
            put(ve, "VIFE", v.VIFE);
            put(ve, "BCDtoINT", v.BCDtoINT ? 1 : 0);
            put(ve, "VIF_ASCII", v.VIF_ASCII);
            put(ve, "Length", v.Length);
            put(ve, "Position", v.Position);
            put(ve, "Topic", v.Topic);
            put(ve, "Post_Operation", v.Post_Operation);
        }
    }
    return shell::serializeXml(doc);
}

std::string Save_Network(const Network& nodes, const std::filesystem::path& file) {
    // The wireless meters' AES keys: owner only.
    return platform::writeFileAtomic(file, networkDocument(nodes), platform::kPrivateFileMode, platform::folderOfFile(file));
}

// Without a file there is nothing to do, and success is reported. A load error leaves the file as
// it was and returns that error. Otherwise the file is rewritten with every attribute explicit: a
// lone ID becomes ID_Primary and ID_Secondary, and missing optional attributes are written out
// with their defaults.
std::string resaveNetworkFile(const std::filesystem::path& file) {
    const NetworkLoad load = Load_Network(file);
    if (!load.fileExists) return {};
    if (!load.error.empty()) return load.error;
    return Save_Network(load.nodes, file);
}

} // namespace tessarel::mbus
