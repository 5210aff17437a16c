// The M-Bus block and the wireless meter table: node and variable
// selection, the node entries, variable records, ASCII units, port
// settings, layout offsets and the limits of the image.
#include "image/MBusBlock.h"

#include "ImageTestSupport.h"

namespace tessarel::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Compiles a network with both buses present (plus `extra` elements of "ParGen.xml").
image::Image compileNetwork(const std::string& nodes, const ParGenElements& extra = {}) {
    // Each test builds its own temporary project folder, and both presence flags start at "1", so
    // nodes of either bus are compiled unless a case turns one off.
    ProjectDir p;
    ParGenElements elements{{"Meter_Present", "1"}, {"wMBus_Present", "1"}};
    // This runs after the flags are set, so an entry of extra such as {"Meter_Present", "0"}
    // replaces the default instead of being ignored.
    for (const auto& e : extra) elements[e.first] = e.second;
    // parGen also adds Meter_Baud, Meter_Par and Meter_Req_Delay unless extra overrides them, so
    // the compile does not stop on missing port settings.
    p.parGen(elements);
    p.network(nodes);
    return p.compile();
}

// The folder is set up as in compileNetwork, but the compile is expected to stop, and its message
// is returned for the caller to search.
std::string stopOf(const std::string& nodes, const ParGenElements& extra = {}) {
    ProjectDir p;
    ParGenElements elements{{"Meter_Present", "1"}, {"wMBus_Present", "1"}};
    for (const auto& e : extra) elements[e.first] = e.second;
    p.parGen(elements);
    p.network(nodes);
    std::string message = p.stop();
    // A stopped compile must leave no bank files in the bin folder, not even partial ones.
    EXPECT_FALSE(std::filesystem::exists(p / "bin/bank2.bin"));
    EXPECT_FALSE(std::filesystem::exists(p / "bin/bank3.bin"));
    return message;
}

// The block is header byte 0x20 and three 32-bit offsets: wired table 13, port settings 13 and
// wireless table 19, which coincide when there are no nodes. The six port bytes follow: baud 5,
// parity 1, delay 300 as 0x2C 0x01 little-endian, error code 7 and a wired node count of 0.
TEST(MBusBlock, EmptyNetworkWithParGenIsNineteenBytes) {
    image::Image img = compileNetwork("", {{"Meter_Baud", "5"},
                                           {"Meter_Par", "1"},
                                           {"Meter_Req_Delay", "300"},
                                           {"Meter_NS_Error_Code", "7"}});
    EXPECT_EQ(mbusBlock(img), (Bytes{0x20, 13, 0, 0, 0, 13, 0, 0, 0, 19, 0, 0, 0, 5, 1, 0x2C, 0x01, 7, 0}));
}

// Without ParGen.xml the nodes of both buses are left out and the port settings are omitted. All
// three header offsets point at 13, the end of a 13-byte block.
TEST(MBusBlock, WithoutParGenThereAreNoNodesAndNoPortSettings) {
    ProjectDir p;
    p.network(wiredNode({}, variable()) + wirelessNode({}, variable()));
    image::Image img = p.compile();
    EXPECT_EQ(mbusBlock(img), (Bytes{0x20, 13, 0, 0, 0, 13, 0, 0, 0, 13, 0, 0, 0}));
}

// The port bytes are baud, parity, delay as 16 bits, error code and node count. A missing or
// unreadable Meter_NS_Error_Code gives 255. Numbers keep only their low bits and hex is read, so
// delay 65537 (0x10001) stores 1, 0 and baud 0x107 stores 7.
TEST(MBusBlock, PortSettingsNodeStateAndLowBits) {
    struct Case {
        ParGenElements elements;
        Bytes port;
    };
    for (const Case& c : std::vector<Case>{
             {{{"Meter_NS_Error_Code", std::nullopt}}, {0, 2, 100, 0, 255, 0}},
             {{{"Meter_NS_Error_Code", "x"}}, {0, 2, 100, 0, 255, 0}},
             {{{"Meter_Req_Delay", "65537"}, {"Meter_Baud", "0x107"}, {"Meter_NS_Error_Code", "0"}}, {7, 2, 1, 0, 0, 0}},
         }) {
        image::Image img = compileNetwork("", c.elements);
        // With no nodes the wired table is empty, so the port settings start right after the
        // 13-byte header.
        EXPECT_EQ(slice(mbusBlock(img), 13, 6), c.port);
    }
}

// Unlike the error code, these three elements must be present and readable; a leading space, as in
// " 100", already fails.
TEST(MBusBlock, PortSettingsThatCannotBeReadStopTheCompile) {
    struct Case {
        ParGenElements elements;
        std::string element;
        std::string value;
    };
    for (const Case& c : std::vector<Case>{{{{"Meter_Baud", std::nullopt}}, "Meter_Baud", ""},
                                           {{{"Meter_Par", "x"}}, "Meter_Par", "\"x\""},
                                           {{{"Meter_Req_Delay", " 100"}}, "Meter_Req_Delay", "\" 100\""},
                                           {{{"Meter_Req_Delay", std::nullopt}}, "Meter_Req_Delay", ""}}) {
        std::string message = stopOf("", c.elements);
        EXPECT_NE(message.find("ParGen.xml"), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + c.element + "\""), std::string::npos) << message;
        // For a missing element the expected value is empty, which any message contains, so only
        // the file and the element name are really checked.
        EXPECT_NE(message.find(c.value), std::string::npos) << message;
    }
}

// One row of the node selection table; name labels the instantiated test.
struct SelectionCase {
    const char* name;
    ParGenElements elements;
    std::string nodes;
    std::size_t length;        // of the M-Bus block
    std::uint8_t wireless;     // count at parameter-block offset 0x234
    std::uint16_t firstCount;  // variable count of the first node entry (when there is one)
};

// A failure names the case, not its bytes.
void PrintTo(const SelectionCase& c, std::ostream* os) { *os << c.name; }

class NodeSelection : public ::testing::TestWithParam<SelectionCase> {};

// Lengths count from 19, the header plus port settings. Each wired node adds a 16-byte entry, each
// wireless node 15 bytes, and each compiled variable a 24-byte record.
TEST_P(NodeSelection, CompilesOnlyWhatIsEnabledAndPresent) {
    const SelectionCase& c = GetParam();
    image::Image img = compileNetwork(c.nodes, c.elements);
    Bytes block = mbusBlock(img);
    EXPECT_EQ(block.size(), c.length);
    // The byte at bank2 offset 0x234 holds the number of compiled wireless nodes.
    EXPECT_EQ(img.bank2[0x234], c.wireless);
    if (block.size() > 19) {
        // Each case has a single node. When it compiled as wireless, its entry is found through
        // the wireless table offset at byte 9; otherwise it is the first wired entry at 13.
        const std::size_t entry = c.wireless ? le32(block, 9) : 13;
        // The variable count is stored as 16 bits at byte 5 of a node entry.
        EXPECT_EQ(le16(block, entry + 5), c.firstCount);
    }
}

// kVar compiles to one record; kOff is the same variable disabled.
const std::string kVar = variable();
const std::string kOff = variable({{"Enable", "0"}});

// A presence flag must read as 1, so "yes" does not count. A missing or unreadable Enable_Node
// counts as enabled, a missing MBus_Type as wired and 2 as wireless. Only exactly "1" enables a
// variable, so "01" drops it and its node. In raw mode (Working_Mode 1) a node keeps its 16-byte
// entry with count 0 and no records: 19 + 16 = 35.
INSTANTIATE_TEST_SUITE_P(
    Cases, NodeSelection,
    ::testing::Values(
        SelectionCase{"DisabledNode", {}, wiredNode({{"Enable_Node", "0"}}, kVar), 19, 0, 0},
        SelectionCase{"WiredNotPresent", {{"Meter_Present", "0"}}, wiredNode({}, kVar), 19, 0, 0},
        SelectionCase{"WiredPresentNotANumber", {{"Meter_Present", "yes"}}, wiredNode({}, kVar), 19, 0, 0},
        SelectionCase{"WirelessNotPresent", {{"wMBus_Present", "0"}}, wirelessNode({}, kVar), 19, 0, 0},
        SelectionCase{"EnableMissingCountsAsOne", {},
                      element("Nodo", {{"Descrizione", "n"}}, kVar), 19 + 16 + 24, 0, 1},
        SelectionCase{"EnableNotANumberTakesTheDefault", {}, wiredNode({{"Enable_Node", "x"}}, kVar), 59, 0, 1},
        SelectionCase{"NoEnabledVariable", {}, wiredNode({}, kOff + kOff), 19, 0, 0},
        SelectionCase{"NoVariable", {}, wiredNode({}, ""), 19, 0, 0},
        SelectionCase{"VariableEnableNotExactlyOne", {}, wiredNode({}, variable({{"Enable", "01"}})), 19, 0, 0},
        SelectionCase{"OnlyTheSecondOfThreeEnabled", {}, wiredNode({}, kOff + kVar + kOff), 59, 0, 1},
        SelectionCase{"RawModeWithoutVariables", {{"Working_Mode", "1"}}, wiredNode({}, kVar + kVar), 35, 0, 0},
        SelectionCase{"RawModeKeepsANodeWithoutVariables", {{"Working_Mode", "1"}}, wiredNode({}, kOff), 35, 0, 0},
        SelectionCase{"MissingBusTypeIsWired", {}, element("Nodo", {{"Descrizione", "n"}}, kVar), 59, 0, 1},
        SelectionCase{"OtherBusTypeIsWireless", {}, wiredNode({{"MBus_Type", "2"}}, kVar), 19 + 15 + 24, 1, 1},
        SelectionCase{"OnlyNodoElementsAreNodes", {}, element("Other", {{"Descrizione", "n"}}, kVar), 19, 0, 0},
        SelectionCase{"DisabledVariableNeedsNoRequiredAttributes", {},
                      wiredNode({}, element("Variabile", {{"Enable", "0"}}) + kVar), 59, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// These rows show the wired entry layout: ID type, a 4-byte address with the most significant byte
// first, the variable count as 16 bits, the record offset as 32 bits (29 here), three switch
// bytes, Cut_After plus one, and the reset code, which is 255 when unset.
struct NodeCase {
    const char* name;
    Attrs attrs;
    Bytes entry; // the 16 bytes of the wired node entry
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.name; }

class WiredNodeEntry : public ::testing::TestWithParam<NodeCase> {};

TEST_P(WiredNodeEntry, HoldsTheNodeAttributes) {
    image::Image img = compileNetwork(wiredNode(GetParam().attrs, kVar));
    // The wired table starts at 13, so the first entry is bytes 13 to 28.
    EXPECT_EQ(slice(mbusBlock(img), 13, 16), GetParam().entry);
}

// Type 0 stores ID_Primary and type 1 stores ID_Secondary, both in their low 32 bits, so
// 0x1FFFFFFFE gives FF FF FF FE. With type 1 an ID attribute wins over ID_Secondary. The type
// keeps its low byte, so 257 acts as 1. Cut_After is stored plus one in a byte: 2 gives 3, 249
// gives 250 like the default, and 255 wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WiredNodeEntry,
    ::testing::Values(
        NodeCase{"Defaults", {}, {0, 0, 0, 0, 0, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"Primary",
                 {{"Node_ID_Type", "0"}, {"ID_Primary", "5"}, {"ID_Secondary", "12345678"}},
                 {0, 0, 0, 0, 5, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"SecondaryBigEndian",
                 {{"Node_ID_Type", "1"}, {"ID_Primary", "5"}, {"ID_Secondary", "12345678"}},
                 {1, 0x00, 0xBC, 0x61, 0x4E, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"EarlierVersionId",
                 {{"ID", "7"}, {"Node_ID_Type", "1"}, {"ID_Secondary", "99"}},
                 {1, 0, 0, 0, 7, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"IdTypeLowBits",
                 {{"Node_ID_Type", "257"}, {"ID_Primary", "5"}, {"ID_Secondary", "6"}},
                 {1, 0, 0, 0, 6, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"AddressLow32Bits",
                 {{"Node_ID_Type", "1"}, {"ID_Secondary", "0x1FFFFFFFE"}},
                 {1, 0xFF, 0xFF, 0xFF, 0xFE, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"AddressNotANumber", {{"ID_Primary", "x"}}, {0, 0, 0, 0, 0, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"Switches",
                 {{"Send_SND_NKE", "1"}, {"Reset_App", "1"}, {"Var_List_Type", "1"}, {"Cut_After", "2"},
                  {"Reset_App_Code", "17"}},
                 {0, 0, 0, 0, 0, 1, 0, 29, 0, 0, 0, 1, 1, 1, 3, 17}},
        NodeCase{"CutAfterNotANumber", {{"Cut_After", "x"}}, {0, 0, 0, 0, 0, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"CutAfterLastIndex", {{"Cut_After", "249"}}, {0, 0, 0, 0, 0, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}},
        NodeCase{"CutAfterWraps", {{"Cut_After", "255"}}, {0, 0, 0, 0, 0, 1, 0, 29, 0, 0, 0, 0, 0, 0, 0, 255}},
        NodeCase{"EmptyResetCode", {{"Reset_App_Code", ""}}, {0, 0, 0, 0, 0, 1, 0, 29, 0, 0, 0, 0, 0, 0, 250, 255}}),
    [](const auto& info) { return std::string(info.param.name); });

// The record bytes are: Type 6, Fun_Field 3, data code 0x0D for Dim 7, Unit 2, StoNumber as 32
// bits, and Tariff 0x10002 as 32 bits (02 00 01 00). Then come VIFE 151, BCDtoINT 1, Length 12,
// ASCII length 0 because Type is not 21, the ASCII offset, Position 100, Post_Operation 12, and
// Topic -1 as the 16 bits FF FF.
TEST(VariableRecord, HoldsEveryField) {
    image::Image img = compileNetwork(wiredNode({}, variable({{"Type", "6"},
                                                              {"Fun_Field", "3"},
                                                              {"Dim", "7"},
                                                              {"Unit", "2"},
                                                              {"StoNumber", "4294967295"},
                                                              {"Tariff", "0x10002"},
                                                              {"VIFE", "151"},
                                                              {"BCDtoINT", "1"},
                                                              {"VIF_ASCII", "ignored"},
                                                              {"Length", "12"},
                                                              {"Position", "100"},
                                                              {"Topic", "-1"},
                                                              {"Post_Operation", "12"}})));
    // The record follows the node entry at 29; the (empty) ASCII unit follows the record at 53.
    EXPECT_EQ(slice(mbusBlock(img), 29, 24), (Bytes{6, 3, 0x0D, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x01, 0x00, 151, 1,
                                                    12, 0, 53, 0, 0, 0, 100, 12, 0xFF, 0xFF}));
}

// An unreadable Unit stores 0 and an unreadable Position stores 1. "5 " with its trailing space is
// not read as a Topic number, so it stores 0. Dim 2 maps to data code 4.
TEST(VariableRecord, DefaultsOfOptionalAttributes) {
    image::Image img = compileNetwork(wiredNode({}, variable({{"Unit", "x"}, {"Position", "x"}, {"Topic", "5 "}})));
    EXPECT_EQ(slice(mbusBlock(img), 29, 24),
              (Bytes{0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 53, 0, 0, 0, 1, 0, 0, 0}));
}

// Values 1 and 2 swap, while 0, 3 and 4 stay. Only the low byte counts, so 257 acts as 1 and -254
// acts as 2.
TEST(VariableRecord, FunctionFieldSwapsMinimumAndMaximum) {
    for (auto [in, out] : std::vector<std::pair<const char*, int>>{
             {"0", 0}, {"1", 2}, {"2", 1}, {"3", 3}, {"4", 4}, {"257", 2}, {"-254", 1}}) {
        image::Image img = compileNetwork(wiredNode({}, variable({{"Fun_Field", in}})));
        EXPECT_EQ(mbusBlock(img)[29 + 1], out) << in;
    }
}

// Dim 0 to 7 select a data field code. Only Dim 7 (code 0x0D) stores Length at byte 14; the others
// store 0 even with Length 40. Unlike Fun_Field, out-of-range values are not wrapped: 8, -1 and
// 263 all fall back to code 2.
TEST(VariableRecord, DimensionToDataFieldCodeAndLength) {
    struct Case {
        const char* dim;
        std::uint8_t code;
        std::uint8_t length;
    };
    for (const Case& c : std::vector<Case>{{"0", 1, 0}, {"1", 2, 0}, {"2", 4, 0}, {"3", 7, 0}, {"4", 3, 0},
                                           {"5", 6, 0}, {"6", 5, 0}, {"7", 0x0D, 40}, {"8", 2, 0}, {"-1", 2, 0},
                                           {"263", 2, 0}}) {
        image::Image img = compileNetwork(wiredNode({}, variable({{"Dim", c.dim}, {"Length", "40"}})));
        Bytes record = slice(mbusBlock(img), 29, 24);
        EXPECT_EQ(record[2], c.code) << c.dim;
        EXPECT_EQ(record[14], c.length) << c.dim;
    }
}

// Each character takes one byte, and the unit is written in reverse order after the record at 53.
// Type 277 has 21 as its low byte and counts as 21. The two UTF-8 bytes of the superscript become
// the single byte 0xB3.
TEST(VariableRecord, AsciiUnitIsWrittenLastCharacterFirstOnlyForType21) {
    struct Case {
        const char* type;
        std::string unit;
        Bytes bytes;
    };
    for (const Case& c : std::vector<Case>{{"21", "kWh", {'h', 'W', 'k'}},
                                           {"0", "kWh", {}},
                                           {"277", "kWh", {'h', 'W', 'k'}}, // 277 keeps 21 in its byte
                                           {"21", "m\xC2\xB3", {0xB3, 'm'}},
                                           {"21", " ", {' '}},
                                           {"21", "", {}}}) {
        image::Image img = compileNetwork(wiredNode({}, variable({{"VIF_ASCII", c.unit}}, c.type)));
        Bytes block = mbusBlock(img);
        // The block grows by exactly the stored unit bytes, with none for other types or an empty
        // unit.
        ASSERT_EQ(block.size(), 19 + 16 + 24 + c.bytes.size()) << c.type << " " << c.unit;
        EXPECT_EQ(block[29 + 15], c.bytes.size());
        // The unit offset is 53 even when the unit is empty.
        EXPECT_EQ(le32(block, 29 + 16), 53u);
        EXPECT_EQ(slice(block, 53, c.bytes.size()), c.bytes);
    }
}

// The limit counts characters, not bytes: 255 ASCII characters and 255 two-byte characters both
// fit the one-byte length.
TEST(VariableRecord, AsciiUnitOfMoreThan255CharactersStopsTheCompile) {
    image::Image img = compileNetwork(wiredNode({}, variable({{"VIF_ASCII", std::string(255, 'u')}}, "21")));
    EXPECT_EQ(mbusBlock(img)[29 + 15], 255);
    // Two bytes in UTF-8, one character: 255 characters fit.
    std::string wide;
    for (int i = 0; i < 255; ++i) wide += "\xC2\xB3";
    EXPECT_EQ(mbusBlock(compileNetwork(wiredNode({}, variable({{"VIF_ASCII", wide}}, "21"))))[29 + 15], 255);

    // Nodes and variables are numbered from 1, so the long unit on the second variable is reported
    // as variable 2, along with its length of 256.
    std::string message = stopOf(wiredNode({}, kVar + variable({{"VIF_ASCII", std::string(256, 'u')}}, "21")));
    EXPECT_NE(message.find("M_Bus.xml"), std::string::npos) << message;
    EXPECT_NE(message.find("node 1, variable 2"), std::string::npos) << message;
    EXPECT_NE(message.find("\"VIF_ASCII\""), std::string::npos) << message;
    EXPECT_NE(message.find("256"), std::string::npos) << message;
    // On a variable of another type the text is not compiled, whatever its length.
    compileNetwork(wiredNode({}, variable({{"VIF_ASCII", std::string(300, 'u')}}, "2")));
}

// Type, Fun_Field and Dim must be present and readable on an enabled variable. The bad variable is
// placed second in the second node, so the message must name both positions.
TEST(MBusBlock, RequiredVariableAttributesStopTheCompile) {
    struct Case {
        Attrs attrs;
        std::string attribute;
        std::string detail;
    };
    const Attrs full{{"Enable", "1"}, {"Desc", "v"}, {"Type", "0"}, {"Fun_Field", "0"}, {"Dim", "2"}};
    // without drops one attribute and with replaces one value, leaving the rest of full in place.
    auto without = [&](const std::string& name) {
        Attrs a;
        for (const auto& x : full)
            if (x.first != name) a.push_back(x);
        return a;
    };
    auto with = [&](const std::string& name, const std::string& value) {
        Attrs a = full;
        for (auto& x : a)
            if (x.first == name) x.second = value;
        return a;
    };
    for (const Case& c : std::vector<Case>{{without("Type"), "Type", "is missing"},
                                           {without("Fun_Field"), "Fun_Field", "is missing"},
                                           {without("Dim"), "Dim", "is missing"},
                                           {with("Type", " 1"), "Type", "holds \" 1\""},
                                           {with("Fun_Field", "x"), "Fun_Field", "holds \"x\""},
                                           {with("Dim", ""), "Dim", "holds \"\""}}) {
        std::string message =
            stopOf(wiredNode({}, kVar) + wiredNode({}, kVar + element("Variabile", c.attrs)));
        EXPECT_NE(message.find("M_Bus.xml, node 2, variable 2"), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + c.attribute + "\" " + c.detail), std::string::npos) << message;
    }
}

// The wired and wireless sections are laid out apart. The wireless node written between the two
// wired ones goes after the port settings, and the wired nodes stay adjacent. "zz" on a type 0
// variable adds no bytes.
TEST(MBusBlock, LayoutOffsetsOfBothSections) {
    const std::string nodes =
        wiredNode({}, variable({{"VIF_ASCII", "ab"}}, "21") + variable({{"VIF_ASCII", "zz"}})) +
        wirelessNode({}, variable({{"VIF_ASCII", "x"}}, "21")) + wiredNode({}, variable({{"VIF_ASCII", "cd"}}, "21"));
    image::Image img = compileNetwork(nodes);
    Bytes b = mbusBlock(img);
    // Wired table 13..44, records 45..116, ASCII "ab" 117, "cd" 119, port settings 121..126,
    // wireless table 127..141, its record 142..165, its ASCII "x" at 166.
    ASSERT_EQ(b.size(), 167u);
    EXPECT_EQ(le32(b, 1), 13u);
    EXPECT_EQ(le32(b, 5), 121u);
    EXPECT_EQ(le32(b, 9), 127u);
    EXPECT_EQ(le16(b, 13 + 5), 2u);
    // Node 1 has two variables, so its records start at 45, and node 2's record follows two
    // records later, at 45 + 48 = 93.
    EXPECT_EQ(le32(b, 13 + 7), 45u);
    EXPECT_EQ(le16(b, 29 + 5), 1u);
    EXPECT_EQ(le32(b, 29 + 7), 93u);
    EXPECT_EQ(le32(b, 45 + 16), 117u);
    EXPECT_EQ(le32(b, 69 + 16), 119u); // length 0: the offset is still counted
    EXPECT_EQ(b[69 + 15], 0);
    EXPECT_EQ(le32(b, 93 + 16), 119u);
    // The units of the wired nodes are packed back to back, each one reversed.
    EXPECT_EQ(slice(b, 117, 4), (Bytes{'b', 'a', 'd', 'c'}));
    EXPECT_EQ(b[121 + 5], 2); // wired node count in the port settings
    EXPECT_EQ(le32(b, 127 + 7), 142u);
    EXPECT_EQ(le32(b, 142 + 16), 166u);
    EXPECT_EQ(b[166], 'x');
    EXPECT_EQ(img.bank2[0x234], 1);
}

// The wireless entry takes its address from wMBus_Add, not ID_Primary, and its ID type byte is 0
// despite Node_ID_Type 1. In the 32-byte table entry at bank2 0x800, "$2C2D" is read as hex and
// stored little-endian, as is the address. Then come version, device type, 16 key bytes, the key
// switch and zero padding.
TEST(WirelessMeters, NodeEntryAndTableEntry) {
    Attrs attrs{{"wMBus_ManID", "$2C2D"}, {"wMBus_Add", "0x12345678"}, {"wMBus_Ver", "3"}, {"wMBus_DevType", "7"},
                {"wMBus_En_Key", "1"},    {"Var_List_Type", "1"},      {"Node_ID_Type", "1"}, {"ID_Primary", "9"},
                {"Cut_After", "5"},       {"Send_SND_NKE", "1"},       {"Reset_App", "1"},    {"Reset_App_Code", "3"}};
    for (int i = 1; i <= 16; ++i) attrs.push_back({"wMBus_Key_" + std::to_string(i), std::to_string(i * 16)});
    image::Image img = compileNetwork(wirelessNode(attrs, kVar));
    Bytes b = mbusBlock(img);
    ASSERT_EQ(b.size(), 19u + 15 + 24);
    EXPECT_EQ(le32(b, 9), 19u);
    // Identity most significant byte first; no reset code byte; the record follows at 34.
    EXPECT_EQ(slice(b, 19, 15), (Bytes{0, 0x12, 0x34, 0x56, 0x78, 1, 0, 34, 0, 0, 0, 0, 0, 1, 0}));
    Bytes table = slice(img.bank2, 0x800, 1024);
    Bytes entry{0x2D, 0x2C, 0x78, 0x56, 0x34, 0x12, 3, 7};
    for (int i = 1; i <= 16; ++i) entry.push_back(static_cast<std::uint8_t>(i * 16));
    entry.push_back(1);
    entry.resize(32, 0);
    EXPECT_EQ(slice(table, 0, 32), entry);
    EXPECT_EQ(slice(table, 32, 992), Bytes(992, 0));
    EXPECT_EQ(img.bank2[0x234], 1);
}

// wMBus_En_Key keeps its low byte (257 stores 1, x stores 0), and the key bytes are copied only
// when that byte is 1. A key byte keeps its low byte, so 0x1CD stores 0xCD, and the unreadable
// address stores 0.
TEST(WirelessMeters, KeyOnlyWhenEnabled) {
    struct Case {
        const char* enable;
        std::uint8_t stored;
        bool key;
    };
    for (const Case& c : std::vector<Case>{{"0", 0, false}, {"1", 1, true}, {"257", 1, true}, {"2", 2, false},
                                           {"x", 0, false}}) {
        image::Image img = compileNetwork(wirelessNode({{"wMBus_En_Key", c.enable}, {"wMBus_Key_1", "0xAB"},
                                                        {"wMBus_Key_16", "0x1CD"}, {"wMBus_Add", "x"}},
                                                       kVar));
        Bytes entry = slice(img.bank2, 0x800, 32);
        EXPECT_EQ(entry[24], c.stored) << c.enable;
        EXPECT_EQ(entry[8], c.key ? 0xAB : 0) << c.enable;
        EXPECT_EQ(entry[23], c.key ? 0xCD : 0) << c.enable;
        EXPECT_EQ(le32(entry, 2), 0u);
    }
}

// With no wireless node the whole 1024-byte table stays zero.
TEST(WirelessMeters, TableIsZeroWithoutWirelessNodes) {
    image::Image img = compileNetwork(wiredNode({}, kVar));
    EXPECT_EQ(slice(img.bank2, 0x800, 1024), Bytes(1024, 0));
}

// Table entries follow document order, so entry i holds address i + 1 at byte 2.
TEST(WirelessMeters, ThirtyTwoFitAndTheTableKeepsTheirOrder) {
    std::string nodes;
    for (int i = 1; i <= 32; ++i) nodes += wirelessNode({{"wMBus_Add", std::to_string(i)}}, kVar);
    image::Image img = compileNetwork(nodes);
    EXPECT_EQ(img.bank2[0x234], 32);
    for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(le32(img.bank2, 0x800 + 32 * i + 2), i + 1);
}

TEST(Capacities, TooManyNodesOrTooLargeABlockStopTheCompile) {
    std::string wireless;
    // Thirty-three wireless nodes exceed the table's 32 entries.
    for (int i = 0; i < 33; ++i) wireless += wirelessNode({}, kVar);
    EXPECT_NE(stopOf(wireless).find("more than 32 wireless nodes"), std::string::npos);
    // A 33rd wireless node that is not compiled is no problem.
    compileNetwork(wireless, {{"wMBus_Present", "0"}});

    std::string wired;
    for (int i = 0; i < 255; ++i) wired += wiredNode({}, kVar);
    // Each of the 255 wired nodes with one variable takes 16 + 24 = 40 bytes, so the port settings
    // start at 13 + 10200. Their count byte at +5 reads 255, read here from the M-Bus block at
    // bank2 0xC00.
    EXPECT_EQ(compileNetwork(wired).bank2[0xC00 + 13 + 255 * 40 + 5], 255);
    EXPECT_NE(stopOf(wired + wiredNode({}, kVar)).find("more than 255 wired nodes"), std::string::npos);

    // 19 + 16 + 24 * 5459 = 131051 bytes fit in 131072; one variable more does not.
    std::string vars;
    for (int i = 0; i < 5459; ++i) vars += kVar;
    EXPECT_EQ(compileNetwork(wiredNode({}, vars)).mbusLength, 131051u);
    // One more record makes 131075 bytes, beyond the 131072-byte capacity the message names.
    std::string message = stopOf(wiredNode({}, vars + kVar));
    EXPECT_NE(message.find("M-Bus block"), std::string::npos) << message;
    EXPECT_NE(message.find("131072"), std::string::npos) << message;
}

} // namespace
} // namespace tessarel::test
