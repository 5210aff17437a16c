/*
 * Tests the M-Bus network. Save_Network writes nodes and their variables to an XML file that
 * Load_Network reads back, and networkDocument gives the text written. The check functions return
 * 0 or the number of the message that refuses an input. Node and variable checks work on fields as
 * typed text, while Check_Node_ID and Check_Node_ID2 compare an address with other nodes.
 * checkNetwork runs the checks over a whole network and words each problem from a LanguageTable.
 */
#include "mbus/Network.h"
#include "mbus/NetworkCheck.h"

#include "shell/LanguageTable.h"

#include "TempDir.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::mbus;

namespace {

// Sets only the type, both addresses and the address type; every other field keeps its TNodo
// default.
TNodo node(std::uint8_t type, std::int32_t primary = 0, std::int32_t secondary = 0, std::uint8_t idType = 0) {
    TNodo n;
    n.MBus_Type = type;
    n.Node_ID_Primary = primary;
    n.Node_ID_Secondary = secondary;
    n.Node_ID_Type = idType;
    return n;
}

TVariabile variable(bool enable, std::uint8_t position, std::int32_t topic = 0) {
    TVariabile v;
    v.Enable = enable;
    v.Position = position;
    v.Topic = topic;
    return v;
}

// Every field set to something other than its default.
TNodo fullNode() {
    TNodo n;
    n.Enable = true;
    // Angle brackets, an ampersand and quotes make the round trip go through XML escaping.
    n.Description = "Heat <meter> & \"north\"";
    n.Node_ID_Primary = 12;
    n.Node_ID_Secondary = 12345678;
    n.Send_SNK = 1;
    n.Reset_App = 1;
    n.Node_State = 3;
    n.Ident_Num = 4;
    n.BCDtoINT_IN = 5;
    n.Swap_Ident = -6;
    n.Access_Number = 7;
    n.Node_ID_Type = 1;
    n.Var_List_Type = 1;
    n.Cut_After = 249;
    n.NS_Topic = 8;
    n.IN_Topic = 9;
    n.AN_Topic = 10;
    // A leading blank and a hexadecimal prefix are kept as text.
    n.Reset_App_Code = " 0x50";
    n.MBus_Type = kWireless;
    n.wMBus_ManID = "$2C2D";
    n.wMBus_Add = "0x12345678";
    n.wMBus_Ver = "27";
    n.wMBus_DevType = "7";
    n.wMBus_En_Key = 1;
    // Key k is "0x" followed by 10 + k in decimal, so the 16th key is "0x25".
    for (std::size_t k = 0; k < 16; ++k) n.wMBus_Key[k] = "0x" + std::to_string(10 + k);
    n.wMBus_RSSI = 11;
    n.wMBus_RSSI_Topic = 12;
    TVariabile v;
    v.Enable = true;
    v.Description = "Energy";
    v.Type_Of_Data = 21;
    v.Function_Field = 2;
    v.Dimension = 7;
    v.Unita = 10;
    // These are the largest values the variable checks accept (see VariableRules); they are
    // written out as 4294967295 and 1048575.
    v.Storage_Number = 0xFFFFFFFF;
    v.Tariff = 0xFFFFF;
    v.VIFE = 151;
    v.BCDtoINT = true;
    v.Length = 191;
    // The CR LF is written as character references.
    v.VIF_ASCII = "kWh\r\n";
    v.Position = 100;
    v.Topic = -1;
    v.Post_Operation = 12;
    TVariabile second = variable(false, 1, 3);
    second.Description = "second";
    n.Var_List = {v, second};
    return n;
}

// Every call overwrites the same M_Bus.xml in the directory.
NetworkLoad loadText(const test::TempDir& dir, const std::string& text) {
    dir.write("M_Bus.xml", text);
    return Load_Network(dir / "M_Bus.xml");
}

} // namespace

TEST(Network, SaveThenLoadGivesBackEveryField) {
    test::TempDir dir;
    TNodo plain = node(kWired);
    plain.Description = "plain";
    const Network net = {fullNode(), plain};
    // An empty string from Save_Network and an empty error from Load_Network mean success.
    ASSERT_EQ(Save_Network(net, dir / "M_Bus.xml"), "");
    const NetworkLoad back = Load_Network(dir / "M_Bus.xml");
    ASSERT_EQ(back.error, "");
    EXPECT_EQ(back.nodes, net);
}

TEST(Network, DocumentShape) {
    // An empty network is a self-closing root followed by the version comment.
    EXPECT_EQ(networkDocument({}), "<M-Bus_Network />\n<!--SW_VERSION = 1.023-->\n");
    TNodo d = node(kWired);
    d.Description = "d";
    const std::string doc = networkDocument({d});
    // Attributes appear in this fixed order, and every field is written even at its default. A
    // wired node writes MBus_Type 1.
    EXPECT_NE(doc.find("<Nodo Enable_Node=\"0\" ID_Primary=\"0\" ID_Secondary=\"0\" Descrizione=\"d\" Send_SND_NKE=\"0\" "
                       "Reset_App=\"0\" Node_State=\"0\" Ident_Num=\"0\" BCDtoINT_IN=\"0\" Swap_IN=\"0\" Node_ID_Type=\"0\" "
                       "Var_List_Type=\"0\" Cut_After=\"0\" Reset_App_Code=\"\" NS_Topic=\"0\" IN_Topic=\"0\" "
                       "Access_Number=\"0\" AN_Topic=\"0\" IN_VarType=\"0\" MBus_Type=\"1\" wMBus_ManID=\"\" "
                       "wMBus_Add=\"\" wMBus_Ver=\"\" wMBus_DevType=\"\" wMBus_En_Key=\"0\" wMBus_Key_1=\"\""),
              std::string::npos)
        << doc;
    const std::string withVar = networkDocument({fullNode()});
    // VIF_ASCII is written before Length, and the largest storage number and tariff are written in
    // decimal.
    EXPECT_NE(withVar.find("<Variabile Enable=\"1\" Desc=\"Energy\" Type=\"21\" Fun_Field=\"2\" Dim=\"7\" Unit=\"10\" "
                           "StoNumber=\"4294967295\" Tariff=\"1048575\" VIFE=\"151\" BCDtoINT=\"1\" "
                           "VIF_ASCII=\"kWh&#13;&#10;\" Length=\"191\" Position=\"100\" Topic=\"-1\" Post_Operation=\"12\" />"),
              std::string::npos)
        << withVar;
    EXPECT_NE(withVar.find("wMBus_Key_16=\"0x25\" wMBus_RSSI=\"11\" wMBus_RSSI_Topic=\"12\""), std::string::npos);
}

// An old ID attribute fills the address that Node_ID_Type selects: type 1 puts 7 in the secondary,
// a missing type puts 9 in the primary, and the other address becomes 1. Enable_Node "0" disables
// a node, while a missing or empty value enables it. A variable's Enable of "true" reads as false,
// and "$2" is hexadecimal 2. A missing or non-numeric Position gives 1, and a non-numeric Topic
// gives 0. A node's element name is not checked.
TEST(Network, LoadingRulesAndDefaults) {
    test::TempDir dir;
    const NetworkLoad load = loadText(dir,
        "<?xml version=\"1.0\"?><M-Bus_Network>"
        "<Nodo ID=\"7\" Node_ID_Type=\"1\" Descrizione=\"old\"><Variabile Desc=\"v\" Type=\"1\" Fun_Field=\"0\" Dim=\"$2\" Enable=\"true\"/></Nodo>"
        "<Nodo ID=\"9\" Descrizione=\"old primary\" Enable_Node=\"0\"/>"
        "<X Descrizione=\"any name\" ID_Primary=\"x\" Enable_Node=\"\"><Variabile Desc=\"v\" Type=\"1\" Fun_Field=\"0\" Dim=\"0\" Enable=\"1\" Position=\"x\" Topic=\"x\"/></X>"
        "</M-Bus_Network>");
    ASSERT_EQ(load.error, "");
    ASSERT_EQ(load.nodes.size(), 3u);
    const TNodo& a = load.nodes[0];
    EXPECT_EQ(a.Node_ID_Secondary, 7);
    EXPECT_EQ(a.Node_ID_Primary, 1);
    EXPECT_TRUE(a.Enable);
    EXPECT_EQ(a.MBus_Type, kWired);
    EXPECT_FALSE(a.Var_List[0].Enable);
    EXPECT_EQ(a.Var_List[0].Dimension, 2);
    EXPECT_EQ(a.Var_List[0].Position, 1);
    EXPECT_EQ(load.nodes[1].Node_ID_Primary, 9);
    EXPECT_EQ(load.nodes[1].Node_ID_Secondary, 1);
    EXPECT_FALSE(load.nodes[1].Enable);
    const TNodo& c = load.nodes[2];
    EXPECT_TRUE(c.Enable);
    EXPECT_EQ(c.Node_ID_Primary, 1);
    EXPECT_EQ(c.Node_ID_Secondary, 1);
    EXPECT_TRUE(c.Var_List[0].Enable);
    EXPECT_EQ(c.Var_List[0].Position, 1);
    EXPECT_EQ(c.Var_List[0].Topic, 0);
    // A file of an earlier version is written with both addresses.
    const std::string doc = networkDocument(load.nodes);
    EXPECT_EQ(doc.find(" ID=\""), std::string::npos);
    EXPECT_NE(doc.find("ID_Primary=\"1\" ID_Secondary=\"7\""), std::string::npos);
}

// Every failure returns an error that starts with the given text, counts nodes and variables from
// 1, and returns no nodes at all. A missing Dim or Desc, or a Type that is not a number, fails the
// whole file.
TEST(Network, FilesThatCannotBeLoaded) {
    test::TempDir dir;
    const struct {
        std::string text, error;
    } cases[] = {
        {"<M-Bus_Network><Nodo>", "not well-formed XML"},
        {"<M-Bus_Network><Nodo Descrizione=\"a\"/><Nodo/></M-Bus_Network>", "node 2: the attribute \"Descrizione\" is missing"},
        {"<M-Bus_Network><Nodo Descrizione=\"a\"><Variabile Desc=\"v\" Type=\"1\" Fun_Field=\"0\"/></Nodo></M-Bus_Network>",
         "node 1, variable 1: the attribute \"Dim\" is missing"},
        {"<M-Bus_Network><Nodo Descrizione=\"a\"><Variabile Desc=\"v\" Type=\"one\" Fun_Field=\"0\" Dim=\"0\"/></Nodo></M-Bus_Network>",
         "node 1, variable 1: the attribute \"Type\" is not a number: \"one\""},
        {"<M-Bus_Network><Nodo Descrizione=\"a\"><Variabile Type=\"1\" Fun_Field=\"0\" Dim=\"0\"/></Nodo></M-Bus_Network>",
         "node 1, variable 1: the attribute \"Desc\" is missing"},
    };
    for (const auto& c : cases) {
        const NetworkLoad load = loadText(dir, c.text);
        // rfind from position 0 matches only at the start, so this tests for a prefix.
        EXPECT_EQ(load.error.rfind(c.error, 0), 0u) << load.error;
        EXPECT_TRUE(load.nodes.empty());
    }
}

// A result of 0 accepts the input; otherwise it is the message number. Address type 0 checks only
// the primary (0 to 255), and type 1 checks only the secondary (up to 99999999). A wireless node
// needs a manufacturer up to 0xFFFF, an address up to 0xFFFFFFFF, a version up to 255 and a
// non-empty device type. Key bytes are checked only when the key is enabled, and the reset code
// only when reset is on, where blanks pass.
TEST(NetworkCheck, NodeRules) {
    auto wired = [](int type, const char* pri, const char* sec) {
        NodeInput n;
        n.idType = type;
        n.idPrimary = pri;
        n.idSecondary = sec;
        return n;
    };
    auto wireless = [](const char* man, const char* add, const char* ver, const char* dev) {
        NodeInput n;
        n.wireless = true;
        n.manId = man;
        n.address = add;
        n.version = ver;
        n.devType = dev;
        return n;
    };
    NodeInput keyed = wireless("0", "0", "0", "0");
    keyed.keyEnable = true;
    keyed.key.fill("0xFF");
    NodeInput badKey = keyed;
    badKey.key[15] = "256";
    NodeInput unkeyed = badKey;
    unkeyed.keyEnable = false;
    NodeInput reset = wired(0, "1", "x");
    reset.resetApp = true;
    reset.resetCode = "256";
    NodeInput blankReset = reset;
    blankReset.resetCode = "  ";
    const struct {
        NodeInput in;
        int refused;
    } cases[] = {
        {wired(0, "255", "x"), 0},
        {wired(0, "256", "0"), 881},
        {wired(0, "-1", "0"), 881},
        {wired(1, "x", "99999999"), 0},
        {wired(1, "0", "100000000"), 882},
        {wireless("0xFFFF", "0xFFFFFFFF", "255", "255"), 0},
        {wireless("70000", "0", "0", "0"), 896},
        {wireless("1", "0x100000000", "0", "0"), 897},
        {wireless("1", "1", "256", "0"), 898},
        {wireless("1", "1", "1", ""), 899},
        {keyed, 0},
        {badKey, 915},
        {unkeyed, 0},
        {reset, 916},
        {blankReset, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(checkNodeFields(cases[i].in), cases[i].refused) << i;
}

// The second argument is a node index or -1. Wireless nodes never refuse an address here.
TEST(NetworkCheck, AddressesAgainstOtherNodes) {
    Network net(3);
    net[0] = node(kWired, 5, 77);
    net[1] = node(kWired, 6, 5, 1);
    net[2] = node(kWireless, 8);
    EXPECT_EQ(Check_Node_ID(net, -1, false, 5), 885); // node 1 primary 5 (and node 2 secondary 5)
    EXPECT_EQ(Check_Node_ID(net, 0, false, 5), 885);  // node 2 uses 5 as its secondary
    EXPECT_EQ(Check_Node_ID(net, 1, false, 6), 0);    // 6 is node 2's inactive address
    EXPECT_EQ(Check_Node_ID(net, 1, false, 5), 885);
    EXPECT_EQ(Check_Node_ID(net, -1, false, 8), 0);   // wireless nodes do not count
    EXPECT_EQ(Check_Node_ID(net, 1, true, 5), 885);
    // Dropping the wireless node and moving node 1 to primary 1 leaves 5 used only by node 2
    // itself.
    net.pop_back();
    net[0].Node_ID_Primary = 1;
    EXPECT_EQ(Check_Node_ID(net, 1, true, 5), 884);   // the selected node's own address, a variable selected
    EXPECT_EQ(Check_Node_ID(net, 1, false, 5), 0);    // modifying and keeping its own address
    // Check_Node_ID2 refuses 5 for node 2, its own secondary, and accepts it for node 1, whose
    // address is now 1.
    EXPECT_EQ(Check_Node_ID2(net, 1, 5), 883);
    EXPECT_EQ(Check_Node_ID2(net, 0, 5), 0);
}

// var takes the storage number, tariff, length and position as text, then type, dimension, VIFE
// and post operation. The limits are storage up to 0xFFFFFFFF, tariff up to 0xFFFFF, position 1 to
// 100, and length up to 191 with dimension 7. Post operation 7 is refused for type 20 (879) and
// for type 19 (880) unless VIFE is 38. With type 19, post operation 1 passes for VIFE 69 but not
// for 70.
TEST(NetworkCheck, VariableRules) {
    auto var = [](const char* sto, const char* tariff, const char* len, const char* pos, int type = 0, int dim = 0,
                  int vife = 0, int post = 0) { return VarInput{sto, tariff, len, pos, type, dim, vife, post}; };
    const struct {
        VarInput in;
        int refused;
    } cases[] = {
        {var("0xFFFFFFFF", "0xFFFFF", "x", "100"), 0},
        {var("4294967296", "0", "0", "1"), 872},
        {var("0", "1048576", "0", "1"), 873},
        {var("0", "0", "192", "1", 0, 7), 874},
        {var("0", "0", "191", "1", 0, 7), 0},
        {var("0", "0", "0", "0"), 875},
        {var("0", "0", "0", "101"), 875},
        {var("0", "0", "0", "1", 20, 0, 0, 7), 879},
        {var("0", "0", "0", "1", 19, 0, 0, 7), 880},
        {var("0", "0", "0", "1", 19, 0, 38, 7), 0},
        {var("0", "0", "0", "1", 19, 0, 69, 1), 0},
        {var("0", "0", "0", "1", 19, 0, 70, 1), 880},
        {var("0", "0", "0", "1", 18, 0, 0, 12), 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(checkVarFields(cases[i].in), cases[i].refused) << i;
}

// Messages come from the built-in language texts, prefixed by node and variable numbers counted
// from 1. Nodes 2 and 3 share primary 4, and each is reported. A disabled variable still has its
// position checked. Of 33 enabled wireless nodes with enabled variables, only the 33rd, node 3 +
// 33 = 36, gets the limit message.
TEST(NetworkCheck, WholeNetwork) {
    shell::LanguageTable texts;
    texts.resetToBuiltIn();
    Network net;
    net.push_back(node(kWired, 300));
    net.push_back(node(kWired, 4));
    net.back().Var_List = {variable(false, 0)};
    net.push_back(node(kWired, 4));
    TNodo radio = node(kWireless);
    radio.Enable = true;
    radio.wMBus_ManID = radio.wMBus_Add = radio.wMBus_Ver = radio.wMBus_DevType = "1";
    radio.Var_List = {variable(true, 1)};
    // Identical wireless nodes raise no address problem here.
    for (int i = 0; i < 33; ++i) net.push_back(radio);
    const auto problems = checkNetwork(net, 0, texts);
    ASSERT_EQ(problems.size(), 5u);
    EXPECT_EQ(problems[0], "node 1: Error!! Primary ID Node M-Bus must be between 0 and 255 ");
    EXPECT_EQ(problems[1], "node 2: Error!! ID Node is already used ");
    EXPECT_EQ(problems[2], "node 2, variable 1: Error!! Variable position must be between 1 and 100 ");
    EXPECT_EQ(problems[3], "node 3: Error!! ID Node is already used ");
    EXPECT_EQ(problems[4], "node 36: Error!! The network can hold at most 32 enabled wM-Bus Nodes");
    EXPECT_EQ(compiledWirelessCount(net, 0), 33);
    // Disabling the last node's only variable drops it from the count with 0: 33 − 1 = 32.
    net.back().Var_List[0].Enable = false;
    EXPECT_EQ(compiledWirelessCount(net, 0), 32);
    EXPECT_EQ(compiledWirelessCount(net, 1), 33); // Raw Mode takes nodes without enabled variables
}
