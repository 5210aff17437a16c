// The Scan & Decode window without a display: layouts and styles, the checks
// before a run, progress lines, the trees and grid, and both exports.
#include "scan/UScanDecode.h"

#include "image/UCompile.h"
#include "mbus/Network.h"
#include "platform/Files.h"
#include "sim/ConverterSim.h"

#include "ProjectShell.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <fstream>

using namespace tessarel;
using scan::TFScanDecode;

namespace {

// Builds one record with fixed texts and codes, so the tests vary only dimension, byte count and
// type. The tree shows DIF as given, VIF 0x13 as "$13", and totdati after "DATA = $".
scan::TVariable_MBus record(std::uint8_t dimension, int nbyte, std::uint16_t type = 2) {
    scan::TVariable_MBus r;
    r.dimension = dimension;
    r.nbyte = nbyte;
    r.type_data = type;
    r.Desc_Type_Data = "Volume m3";
    r.ValueStr = "12.5";
    r.DataFieldStr = "32 Bit Integer";
    r.FunctionFieldStr = "Istantaneous value";
    r.DIF = "$04";
    r.VIF = 0x13;
    r.totdati = "11223344";
    return r;
}

// The manufacturer code 0x1C36 is shown in the tree in decimal beside its name, as GWF(7222).
// Records are moved in, so the caller's vector is left holding moved-from records.
scan::TSlave_MBus slave(int primary, const std::string& id, std::vector<scan::TVariable_MBus> records) {
    scan::TSlave_MBus s;
    s.Primary_Addresss = static_cast<std::uint16_t>(primary);
    s.Secondary_Addresss = id;
    s.Manufacture = 0x1C36;
    s.descManufacture = "GWF";
    s.Version = 1;
    s.Medium = 7;
    for (auto& r : records) s.List_Var.push_back(std::move(r));
    return s;
}

// Members are built in declaration order, so results, keyDialog and dispatcher exist before w,
// which is given them. The shell supplies sh, dialogs and dir.
struct ScanWindow : ::testing::Test, test::ProjectShell {
    scan::TScanResults results;
    scan::TFInsertKeyWireless keyDialog{sh};
    form::QueueDispatcher dispatcher;
    TFScanDecode w{sh, results, keyDialog, &dispatcher};

    // Points the window at the project's M-Bus file before showing it, so every export lands where
    // exported() and Load_Network read.
    ScanWindow() {
        w.FileName_MBus = sh.state.files.M_Bus_File.string();
        w.onShow();
    }
    // Closing in the destructor also stops any engine run a test left going, as the closing test
    // checks.
    ~ScanWindow() override { w.onClose(); }

    // A failed parse is reported as a test failure but still returns an empty document, so the
    // following lookups find nothing rather than stopping the test.
    pugi::xml_document exported() {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_file(sh.state.files.M_Bus_File.c_str()));
        return doc;
    }
    // Collects the attribute from every matching element anywhere under root, in document order.
    // An element lacking it adds an empty string, since pugixml gives "" for a missing attribute.
    std::vector<std::string> attr(const pugi::xml_node& root, const char* element, const char* name) {
        std::vector<std::string> out;
        for (auto n : root.select_nodes((std::string("//") + element).c_str()))
            out.push_back(n.node().attribute(name).value());
        return out;
    }
    // The done style is applied first, then the tree is filled from results.Wired.
    void finishWired() {
        w.Apply_Style(scan::Style_Wired_Done);
        w.Fill_VST();
    }
};

// Keeps the given order of names. Each name must exist in the form, since find's result is
// dereferenced directly.
std::vector<std::string> visibleIn(const form::Form& f, std::initializer_list<const char*> names) {
    std::vector<std::string> out;
    for (auto* n : names)
        if (f.find(n)->visible) out.push_back(n);
    return out;
}

} // namespace

TEST_F(ScanWindow, LayoutFollowsTheMethodAndStylesShowTheirButtons) {
    const auto names = {"L_ScanBy", "E_IP1", "L_Port", "CB_MBus_Baud", "CB_wMBus_Mode", "CB_wMBus_Radio_Channel",
                        "CB_Opt_App_Reset", "CB_Opt_Check_BCD_to_Int", "CB_Opt_Enable_Remote_Scan"};
    // With the wired method shown first, the port label, the wireless mode and the channel lists
    // stay hidden.
    EXPECT_EQ(visibleIn(w, names), (std::vector<std::string>{"L_ScanBy", "E_IP1", "CB_MBus_Baud", "CB_Opt_App_Reset",
                                                             "CB_Opt_Check_BCD_to_Int", "CB_Opt_Enable_Remote_Scan"}));
    // A port typed while wired does not survive the switch: choosing the wireless method sets
    // 10001, as checked below.
    w.E_Port.text = "20000";
    w.CB_ScanMethod.itemIndex = 1;
    w.CB_ScanMethod.onChange();
    EXPECT_EQ(visibleIn(w, names),
              (std::vector<std::string>{"E_IP1", "L_Port", "CB_wMBus_Mode", "CB_wMBus_Radio_Channel",
                                        "CB_Opt_Check_BCD_to_Int", "CB_Opt_Enable_Remote_Scan"}));
    EXPECT_EQ(w.E_Port.text, "10001");
    EXPECT_EQ(w.clientHeight, 571);
    // The hardware type list is disabled once the wireless method is chosen.
    EXPECT_FALSE(w.CB_HardwareType.enabled);

    const auto buttons = {"Btn_StartScan", "Btn_StopScan", "Btn_AbortScan", "Btn_NewScan", "Btn_SaveConf",
                          "Btn_SaveConfManual", "P_Param", "P_Progress", "P_Wireless"};
    // Each style shows only its own buttons and panel. Running styles offer stop and abort; done
    // styles offer a new scan and both saves.
    struct Case {
        scan::TScanStyle style;
        std::vector<std::string> shown;
    } cases[] = {
        {scan::Style_Settings, {"Btn_StartScan", "P_Param"}},
        {scan::Style_Wired_Running, {"Btn_StopScan", "Btn_AbortScan", "P_Progress"}},
        {scan::Style_Wired_Done, {"Btn_NewScan", "Btn_SaveConf", "Btn_SaveConfManual", "P_Progress"}},
        {scan::Style_Wireless_Running, {"Btn_StopScan", "Btn_AbortScan", "P_Wireless"}},
        {scan::Style_Wireless_Done, {"Btn_NewScan", "Btn_SaveConf", "Btn_SaveConfManual", "P_Wireless"}},
    };
    for (const auto& c : cases) {
        w.Apply_Style(c.style);
        EXPECT_EQ(visibleIn(w, buttons), c.shown) << c.style;
        // The progress panel shows the device list while running, the tree once finished.
        if (c.style == scan::Style_Wired_Running || c.style == scan::Style_Wired_Done) {
            EXPECT_EQ(w.LB_AvailableDevice.visible, c.style == scan::Style_Wired_Running);
            EXPECT_EQ(w.VST.visible, c.style == scan::Style_Wired_Done);
        }
    }
    EXPECT_EQ(w.L_ScanProgress.caption, "Number of Slaves");
    // The texts of the window.
    EXPECT_EQ(w.caption, "Scan & Decode");
    EXPECT_EQ(w.CB_ScanMethod.items, (std::vector<std::string>{"M-Bus Wired", "M-Bus Wireless"}));
    EXPECT_EQ(w.ASG_Wireless.column(3).width, 120);
    EXPECT_EQ(w.ASG_Wireless.bounds.height, 200);
}

TEST_F(ScanWindow, ChecksBeforeARun) {
    w.CB_Opt_App_Reset.checked = true;
    // The reset byte is checked here with the reset option ticked. Out-of-range, negative and
    // non-numeric text all give the same message and leave the engine idle.
    for (const char* bad : {"256", "-1", "x"}) {
        dialogs.messages.clear();
        w.E_Opt_App_Reset_Byte.text = bad;
        w.Btn_StartScanClick();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error!! The Application Reset byte must be between 0 and 255"})
            << bad;
        EXPECT_FALSE(w.Engine().InScan());
    }
    w.CB_ScanMethod.itemIndex = 1;
    w.Layout();
    // The port check accepts 0 to 65535, so 65536, -1 and text are refused alike.
    for (const char* bad : {"65536", "-1", "port"}) {
        dialogs.messages.clear();
        w.E_Port.text = bad;
        w.Btn_StartScanClick();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Port must be between 0 and 65535"}) << bad;
    }
    // The wireless port taken on this computer: said, and no run.
    {
        // Port 0 lets the system pick a free port, read back with port(). The window's start then
        // finds that port taken and stays in the settings style.
        sim::ConverterSim other({});
        std::string error;
        ASSERT_TRUE(other.start("127.0.0.1", 0, error)) << error;
        w.E_IP1.text = "127";
        w.E_IP2.text = w.E_IP3.text = "0";
        w.E_IP4.text = "2"; // a converter simulated on this machine: the engine takes 127.0.0.1
        w.Layout();
        w.E_Port.text = std::to_string(other.port());
        dialogs.messages.clear();
        w.Btn_StartScanClick();
        EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error!! The UDP port cannot be opened on this computer"});
        EXPECT_EQ(w.Style, scan::Style_Settings);
    }
    // A run against nobody: a second start is refused while it lasts.
    w.CB_ScanMethod.itemIndex = 0;
    w.Layout();
    w.E_Opt_App_Reset_Byte.text = "";
    for (auto* e : {&w.E_IP1, &w.E_IP2, &w.E_IP3, &w.E_IP4}) e->text = "127";
    w.E_IP4.text = "1";
    // Port 9 has no listener, so the run cannot find the analyzer. The time scale of 0.05 shortens
    // the engine's waits so the run ends within the polling loop below.
    w.Engine().Set_Converter_Port(9); // nothing listens there
    w.Engine().Set_Time_Scale(0.05);
    w.Btn_StartScanClick();
    EXPECT_EQ(w.Style, scan::Style_Wired_Running);
    EXPECT_TRUE(w.T_InScan.enabled);
    dialogs.messages.clear();
    w.Btn_StartScanClick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Another Scan Operation in Progress. Try again when finish"});
    w.T_InScanTimer(); // still running: the timer goes on
    EXPECT_TRUE(w.T_InScan.enabled);
    // Polls every 10 ms, for up to 5 s, until the engine reports no scan.
    for (int i = 0; i < 500 && w.Engine().InScan(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    dialogs.messages.clear();
    // Only the tick after the run has ended reports the missing analyzer and brings back the
    // settings style; the tick while running only kept the timer on.
    w.T_InScanTimer();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"Error! Device Analyzer not found"});
    EXPECT_EQ(w.Style, scan::Style_Settings);
}

TEST_F(ScanWindow, DotsMoveBetweenTheAddressEditsAndNeverReachTheResetByte) {
    // A dot is swallowed (key set to 0) in every address edit. It moves focus to the next edit,
    // except from E_IP4, the last, which requests none.
    char32_t key = U'.';
    w.E_IP1.onKeyPress(key);
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(w.focusRequest, "E_IP2");
    w.focusRequest.clear();
    key = U'.';
    w.E_IP4.onKeyPress(key);
    EXPECT_EQ(key, 0u);
    EXPECT_TRUE(w.focusRequest.empty());
    key = U'.';
    // The reset byte edit swallows the dot as well.
    w.E_Opt_App_Reset_Byte.onKeyPress(key);
    EXPECT_EQ(key, 0u);
    // Digits pass through unchanged.
    key = U'7';
    w.E_IP1.onKeyPress(key);
    EXPECT_EQ(key, U'7');
}

TEST_F(ScanWindow, ProgressLinesAndTheirColours) {
    // Six calls give five lines, so one call adds no line. Only the not-found line is red, and the
    // secondary number 0x12345678 is printed as its hex digits, with no tab.
    w.Update_Slave_List(1, 0, 0, 1);
    w.Update_Slave_List(2, 0, 1, 1);
    w.Update_Slave_List(2, 1, 0, 1);
    w.Update_Slave_List(1, 0, 0, 2);
    w.Update_Slave_List(2, 0x12345678, 1, 2);
    w.Update_Slave_List(3, 0, 0, 2);
    EXPECT_EQ(w.LB_AvailableDevice.items,
              (std::vector<std::string>{"ID = 0\t", "ID = 1\t[NOT FOUND]", "Start Scan By Secondary Address",
                                        "ID = 12345678", "Finish Scan By Secondary Address"}));
    const form::Rgb blue{0, 0, 255}, red{255, 0, 0};
    EXPECT_EQ(w.LB_AvailableDevice.itemColors,
              (std::vector<std::optional<form::Rgb>>{blue, red, blue, blue, blue}));
    // Primary lines carry a tab so their status lands in a column at 70, and the list follows its
    // newest line.
    EXPECT_EQ(w.LB_AvailableDevice.tabColumn, 70);
    EXPECT_TRUE(w.LB_AvailableDevice.scrollToEnd);
}

TEST_F(ScanWindow, WiredTreeTextsAndTriStateChecks) {
    results.Wired.push_back(slave(5, "12345678", {record(4, 4), record(2, 2)}));
    finishWired();
    EXPECT_EQ(w.L_Num_Slave.caption, "1");
    const auto& top = *w.VST.root().children().at(0);
    EXPECT_EQ(top.text(), "Primary Address = 5 - Secondary Address = 12345678 - Manufacturer = GWF(7222) - "
                          "Version = 1 - Type = 7");
    const auto& rec = *top.children().at(0);
    EXPECT_EQ(rec.text(), "Value = 12.5 - Type = Volume m3 (U0S0T0)");
    std::vector<std::string> details;
    for (const auto& d : rec.children()) details.push_back(d->text());
    EXPECT_EQ(details, (std::vector<std::string>{
                           "Storage Number = 0", "Tariff = 0", "Unit = 0", "Data Field = 32 Bit Integer",
                           "Function Field = Istantaneous value", "Type = Volume m3", "Value = 12.5", "DIF = $04",
                           "VIF = $13", "DIFE = ", "VIFE = ", "DATA = $11223344"}));
    // Checks are tri-state. One record unticked makes the slave mixed, unticking the slave unticks
    // every record, and ticking both records again makes the slave checked.
    EXPECT_EQ(top.check, form::CheckState::Checked);
    w.VST.userCheck(*top.children()[1], form::CheckState::Unchecked);
    EXPECT_EQ(top.check, form::CheckState::Mixed);
    w.VST.userCheck(*w.VST.root().children()[0], form::CheckState::Unchecked);
    EXPECT_EQ(top.children()[0]->check, form::CheckState::Unchecked);
    w.VST.userCheck(*top.children()[0], form::CheckState::Checked);
    w.VST.userCheck(*top.children()[1], form::CheckState::Checked);
    EXPECT_EQ(top.check, form::CheckState::Checked);
}

TEST_F(ScanWindow, WiredExportNumbersRegistersAcrossOrWithinNodes) {
    // Records: 32-bit (2 registers), variable length 6 bytes (4), variable length 4 bytes (2), 16-bit (1).
    results.Wired.push_back(slave(1, "11111111", {record(4, 4), record(13, 6, 21), record(13, 4), record(2, 2)}));
    results.Wired.push_back(slave(2, "22222222", {record(4, 4), record(3, 3)}));
    results.Wired[0].List_Var[1].VIF_ASCII = "kWh";
    results.Wired[0].List_Var[0].Is_BCD = true;
    finishWired();
    // The second slave unchecked, and one record of the first.
    w.VST.userCheck(*w.VST.root().children()[1], form::CheckState::Unchecked);
    w.VST.userCheck(*w.VST.root().children()[0]->children()[2], form::CheckState::Unchecked);
    w.CB_Opt_Check_BCD_to_Int.checked = true;

    w.Btn_SaveConfClick();
    EXPECT_EQ(dialogs.texts().back(), "Configuration saved! To do a new Scan press \"New Scan\" button otherwise press "
                                      "top-right \"X\" to close the page");
    auto doc = exported();
    auto root = doc.child("M-Bus_Network");
    ASSERT_TRUE(root);
    EXPECT_EQ(attr(root, "Nodo", "Enable_Node"), (std::vector<std::string>{"0", "0"})); // mixed counts as unchecked
    EXPECT_EQ(attr(root, "Variabile", "Enable"), (std::vector<std::string>{"1", "1", "0", "1", "0", "0"}));
    // In this save the counter runs on through every record, ticked or not, and the second slave
    // continues from the first: 1, 3 (+2 for 32 bit), 7 (+4 for six bytes), 9 (+2), 10 (+1 for 16
    // bit), 12.
    EXPECT_EQ(attr(root, "Variabile", "ModReg"), (std::vector<std::string>{"1", "3", "7", "9", "10", "12"}));
    // Dim is not the register step: both variable-length records get 7, and Length carries their
    // byte counts, 6 and 4.
    EXPECT_EQ(attr(root, "Variabile", "Dim"), (std::vector<std::string>{"2", "7", "7", "1", "2", "4"}));
    EXPECT_EQ(attr(root, "Variabile", "Length"), (std::vector<std::string>{"0", "6", "4", "0", "0", "0"}));
    EXPECT_EQ(attr(root, "Variabile", "VIF_ASCII"), (std::vector<std::string>{"", "kWh", "", "", "", ""}));
    // BCDtoINT is 1 only where the record is BCD and the option is ticked.
    EXPECT_EQ(attr(root, "Variabile", "BCDtoINT"), (std::vector<std::string>{"1", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(attr(root, "Nodo", "Cut_After"), (std::vector<std::string>{"2", "2"})); // three frames
    // Attribute order of a node and of a variable.
    std::vector<std::string> order;
    for (auto a : root.child("Nodo").attributes()) order.push_back(a.name());
    EXPECT_EQ(order, (std::vector<std::string>{"Enable_Node", "ID_Primary", "ID_Secondary", "Node_ID_Type",
                                               "Descrizione", "Send_SND_NKE", "Reset_App", "Cut_After"}));
    order.clear();
    for (auto a : root.child("Nodo").child("Variabile").attributes()) order.push_back(a.name());
    EXPECT_EQ(order, (std::vector<std::string>{"Enable", "Position", "Desc", "Type", "VIF_ASCII", "Fun_Field",
                                               "Length", "ModReg", "Dim", "Unit", "StoNumber", "Tariff", "VIFE",
                                               "ModScale", "BCDtoINT", "SWAP"}));

    // Per node: each node from 1; an unchecked record keeps the counter.
    dialogs.answers = {form::Answer::No}; // replace the file
    // With the file already present the save asks first; No replaces the file rather than adding a
    // second copy.
    w.Btn_SaveConfManualClick();
    doc = exported();
    root = doc.child("M-Bus_Network");
    // Per node, the counter restarts at 1 and unticked records do not advance it. The first slave
    // gives 1, 3, 7, then 7 again after its unticked third record. The fully unticked second slave
    // gives 1, 1.
    EXPECT_EQ(attr(root, "Variabile", "ModReg"), (std::vector<std::string>{"1", "3", "7", "7", "1", "1"}));
}

TEST_F(ScanWindow, ExistingFileIsAddedToReplacedOrLeftAlone) {
    results.Wired.push_back(slave(1, "11111111", {record(4, 4)}));
    finishWired();
    // The first save finds no file and writes without asking.
    w.Btn_SaveConfClick();
    const std::string first = *platform::readFile(sh.state.files.M_Bus_File);

    // Cancel leaves the file byte for byte as it was.
    dialogs.answers = {form::Answer::Cancel};
    dialogs.messages.clear();
    w.Btn_SaveConfClick();
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"File XML already exists. Do you want to add to this file?"});
    EXPECT_EQ(*platform::readFile(sh.state.files.M_Bus_File), first);

    // Yes appends, giving two nodes with address 1; No replaces, leaving one.
    dialogs.answers = {form::Answer::Yes};
    w.Btn_SaveConfClick();
    EXPECT_EQ(attr(exported().child("M-Bus_Network"), "Nodo", "ID_Primary"), (std::vector<std::string>{"1", "1"}));
    dialogs.answers = {form::Answer::No};
    w.Btn_SaveConfClick();
    EXPECT_EQ(attr(exported().child("M-Bus_Network"), "Nodo", "ID_Primary"), (std::vector<std::string>{"1"}));

    // A file that cannot be read is named, and left as it is.
    std::ofstream(sh.state.files.M_Bus_File) << "<M-Bus_Network><Nodo";
    dialogs.answers = {form::Answer::Yes};
    dialogs.messages.clear();
    // An unreadable file gives the question and then an error naming it, and the file is not
    // overwritten.
    w.Btn_SaveConfClick();
    ASSERT_EQ(dialogs.messages.size(), 2u);
    EXPECT_NE(dialogs.messages[1].text.find("M_Bus.xml"), std::string::npos);
    EXPECT_EQ(*platform::readFile(sh.state.files.M_Bus_File), "<M-Bus_Network><Nodo");

    // Nothing to export: nothing written, nothing said.
    std::filesystem::remove(sh.state.files.M_Bus_File);
    // After a new scan there is nothing to export, so the save neither asks nor writes.
    w.Btn_NewScanClick();
    dialogs.messages.clear();
    w.Btn_SaveConfClick();
    EXPECT_TRUE(dialogs.messages.empty());
    EXPECT_FALSE(std::filesystem::exists(sh.state.files.M_Bus_File));
}

TEST_F(ScanWindow, PerNodeNumberingBeyondThirtyNodesStartsAtOne) {
    // Thirty-two slaves each have two 32-bit records. Per-node numbering gives every node 1 and 3,
    // so the count never carries over from one node to the next.
    for (int i = 0; i < 32; ++i) results.Wired.push_back(slave(i, "00000000", {record(4, 4), record(4, 4)}));
    finishWired();
    w.Btn_SaveConfManualClick();
    const auto regs = attr(exported().child("M-Bus_Network"), "Variabile", "ModReg");
    ASSERT_EQ(regs.size(), 64u);
    for (std::size_t i = 0; i < regs.size(); ++i) EXPECT_EQ(regs[i], i % 2 ? "3" : "1");
}

TEST_F(ScanWindow, WirelessGridTreeAndExport) {
    scan::TSlave_wMBus m;
    m.Message_Type = 0x44;
    m.LLA_Manufacturer = m.ALA_Manufacturer = 0x2C2D;
    m.LLA_Manu_str = m.ALA_Manu_str = "KAM";
    m.LLA_Address = m.ALA_Address = static_cast<std::int32_t>(0x87654321);
    m.LLA_Version = m.ALA_Version = 0x1B;
    m.LLA_DeviceType = m.ALA_DeviceType = 7;
    m.RSSI = -72;
    m.Cripted = true;
    m.Enable_Key = true;
    m.Key.fill(0xAB);
    m.List_Var.push_back(record(4, 4));
    scan::TVariable_MBus filler;
    filler.Real_Wireless_Var = false;
    m.List_Var.push_back(filler);
    m.List_Var.push_back(record(2, 2));
    results.Wireless.push_back(m);

    w.CB_ScanMethod.itemIndex = 1;
    w.Layout();
    w.Apply_Style(scan::Style_Wireless_Done);
    // Meter_Row(0, ...) fills grid row 1; column 1 is left out of the comparison.
    w.Update_Wireless_Row(scan::Meter_Row(0, results.Wireless[0]));
    const auto& g = w.ASG_Wireless;
    std::vector<std::string> row;
    for (int c = 0; c < 13; ++c) row.push_back(c == 1 ? "" : g.cell(c, 1));
    // The address is printed as hex digits, version and device type as decimal with hex in
    // brackets (0x1B is 27), and the manufacturer as text with its code in hex.
    EXPECT_EQ(row, (std::vector<std::string>{"1", "", "0x44", "KAM(2C2D)", "87654321", "27 (1B)", "7 (07)", "KAM(2C2D)",
                                             "87654321", "27 (1B)", "7 (07)", "-72", ""}));
    EXPECT_EQ(g.cellColor(1, 1), (form::Rgb{255, 187, 185}));
    EXPECT_EQ(g.cellColor(0, 1), std::nullopt);
    // The meter is marked Cripted, and column 12 shows the locked picture.
    EXPECT_EQ(g.cellPicture(12, 1), "locked");

    // Clicking row 1 fills the tree with that meter. The record with Real_Wireless_Var false is
    // shown as an idle filler.
    w.ASG_WirelessClickCell(1);
    const auto& top = *w.VST_Wireless.root().children().at(0);
    EXPECT_EQ(top.text(), "Manufacturer = KAM - Address = 87654321 - Version = 27 - Device Type = 7 - CRIPTED!!");
    EXPECT_EQ(top.children().at(1)->text(), "Idle Filler");
    // Unticking the last record: the meter's node is mixed, the meter stays enabled.
    w.VST_Wireless.userCheck(*top.children()[2], form::CheckState::Unchecked);
    EXPECT_TRUE(results.Wireless[0].Enable);
    EXPECT_FALSE(results.Wireless[0].List_Var[2].Enable);

    w.Btn_SaveConfManualClick();
    auto doc = exported();
    auto node = doc.child("M-Bus_Network").child("Nodo");
    // The address is written as a signed 32-bit number: 0x87654321 is 2271560481, and subtracting
    // 2^32 gives -2023406815.
    EXPECT_STREQ(node.attribute("wMBus_Add").value(), "-2023406815");
    EXPECT_STREQ(node.attribute("MBus_Type").value(), "0");
    EXPECT_STREQ(node.attribute("wMBus_En_Key").value(), "1");
    // Each key byte 0xAB is written in decimal as 171.
    EXPECT_STREQ(node.attribute("wMBus_Key_16").value(), "171");
    EXPECT_STREQ(node.attribute("Cut_After").value(), "2");
    // The filler is not exported; positions count it.
    EXPECT_EQ(attr(doc.child("M-Bus_Network"), "Variabile", "Position"), (std::vector<std::string>{"1", "3"}));
    // The unticked last record is still exported, with Enable 0.
    EXPECT_EQ(attr(doc.child("M-Bus_Network"), "Variabile", "Enable"), (std::vector<std::string>{"1", "0"}));
    // The exported network loads as the network editor reads it, and compiles.
    const auto loaded = mbus::Load_Network(sh.state.files.M_Bus_File);
    ASSERT_TRUE(loaded.error.empty()) << loaded.error;
    ASSERT_EQ(loaded.nodes.size(), 1u);
    EXPECT_FALSE(loaded.nodes[0].wired());
    EXPECT_EQ(loaded.nodes[0].wMBus_Add, "-2023406815");
    // Compile_Image reads the project directory, which now holds the exported file.
    const auto compiled = image::Compile_Image(dir.path());
    EXPECT_TRUE(compiled.ok()) << compiled.error;
}

// A telegram of the shown meter brings its records anew: the tree is brought up
// to date in place, keeping the user's ticks and open records, in the grid,
// after choosing the meter again, and in the export.
TEST_F(ScanWindow, WirelessTreeKeepsTicksAndOpenRecordsAcrossTelegrams) {
    // Each call clears and rebuilds the meter's three records with a new value, then refreshes
    // that meter's grid row.
    auto heard = [this](int index, const std::string& value) {
        auto& m = results.Wireless[static_cast<std::size_t>(index)];
        m.List_Var.clear(); // as the receiver does with each telegram
        for (int k = 0; k < 3; ++k) {
            m.List_Var.push_back(record(4, 4));
            m.List_Var[static_cast<std::size_t>(k)].ValueStr = value;
        }
        w.Update_Wireless_Row(scan::Meter_Row(index, m));
    };
    // Two meters known only by address, in rows 1 and 2.
    for (std::int32_t address : {0x11111111, 0x22222222}) {
        scan::TSlave_wMBus& m = results.Wireless.emplace_back();
        m.ALA_Address = m.LLA_Address = address;
    }
    w.CB_ScanMethod.itemIndex = 1;
    w.Layout();
    w.Apply_Style(scan::Style_Wireless_Running);
    heard(0, "1");
    heard(1, "1");
    w.ASG_WirelessClickCell(1);
    auto& top = *w.VST_Wireless.root().children().at(0);
    const form::TreeNode* shownRecord = top.children().at(0).get();
    top.children()[0]->expanded = true; // the user opened the first record
    w.VST_Wireless.userCheck(*top.children()[1], form::CheckState::Unchecked);

    heard(1, "2"); // another meter: the tree is untouched
    heard(0, "2");
    ASSERT_EQ(w.VST_Wireless.root().children().size(), 1u);
    // The top node and the first record node are the same objects as before, with only their text
    // updated. This keeps the open state and the untick.
    EXPECT_EQ(&top, w.VST_Wireless.root().children()[0].get());
    EXPECT_EQ(top.children()[0].get(), shownRecord);
    EXPECT_EQ(top.children()[0]->text(), "Value = 2 - Type = " + scan::Record_Description(results.Wireless[0].List_Var[0]));
    EXPECT_TRUE(top.expanded);
    EXPECT_TRUE(top.children()[0]->expanded);
    EXPECT_EQ(top.children()[1]->check, form::CheckState::Unchecked);
    EXPECT_EQ(top.check, form::CheckState::Mixed);
    // After the rebuild, the new second record's Enable is false again, matching the tree's
    // untick.
    EXPECT_FALSE(results.Wireless[0].List_Var[1].Enable);

    // Chosen again after another meter: refilled with the user's ticks, the meter mixed.
    w.ASG_WirelessClickCell(2);
    w.ASG_WirelessClickCell(1);
    const auto& refilled = *w.VST_Wireless.root().children().at(0);
    std::vector<form::CheckState> checks;
    for (const auto& rec : refilled.children()) checks.push_back(rec->check);
    EXPECT_EQ(checks, (std::vector<form::CheckState>{form::CheckState::Checked, form::CheckState::Unchecked,
                                                     form::CheckState::Checked}));
    EXPECT_EQ(refilled.check, form::CheckState::Mixed);

    // A telegram just before saving does not tick the record again.
    results.Wireless[0].List_Var[1].Enable = true;
    w.Btn_SaveConfClick();
    EXPECT_EQ(attr(exported().child("M-Bus_Network"), "Variabile", "Enable"),
              (std::vector<std::string>{"1", "0", "1", "1", "1", "1"}));
}

TEST_F(ScanWindow, WiredExportLoadsAndCompiles) {
    results.Wired.push_back(slave(1, "11111111", {record(4, 4), record(13, 6)}));
    results.Wired.push_back(slave(2, "22222222", {record(2, 2)}));
    finishWired();
    w.Btn_SaveConfClick();
    const auto loaded = mbus::Load_Network(sh.state.files.M_Bus_File);
    ASSERT_TRUE(loaded.error.empty()) << loaded.error;
    ASSERT_EQ(loaded.nodes.size(), 2u);
    EXPECT_TRUE(loaded.nodes[0].wired());
    EXPECT_EQ(loaded.nodes[0].Var_List.size(), 2u);
    // The node's Cut_After of 2 comes back unchanged when the file is loaded.
    EXPECT_EQ(loaded.nodes[0].Cut_After, 2);
    EXPECT_TRUE(image::Compile_Image(dir.path()).ok());
}

TEST_F(ScanWindow, ClosingDuringARunStopsTheEngineThread) {
    for (auto* e : {&w.E_IP1, &w.E_IP2, &w.E_IP3}) e->text = "127";
    w.E_IP4.text = "1";
    // With no listener on port 9, the run is still under way when the window closes.
    w.Engine().Set_Converter_Port(9);
    w.Btn_StartScanClick();
    ASSERT_TRUE(w.Engine().InScan());
    w.onClose();
    // Closing ends the run and clears the run event, so no engine thread is left working.
    EXPECT_FALSE(w.Engine().InScan());
    EXPECT_FALSE(w.Engine().Event_Run().isSet());
}

// The mode list's positions give the converter's mode numbers (S 1, T 5,
// N1 15, N2 17, C 11), and the channel list's position is the channel.
TEST_F(ScanWindow, ModeAndChannelListsGiveTheConvertersNumbers) {
    // The expected mode numbers, in list order.
    const std::int32_t modes[] = {1, 5, 15, 17, 11};
    for (int position = 0; position < 5; ++position) {
        SCOPED_TRACE(position);
        sim::RadioOptions radio;
        radio.module = sim::RadioModule::Telit;
        sim::ConverterSim converter({}, {}, radio);
        std::string error;
        ASSERT_TRUE(converter.start("127.0.0.2", 0, error)) << error;
        w.CB_ScanMethod.itemIndex = 1;
        w.Layout();
        w.E_IP1.text = "127";
        w.E_IP2.text = w.E_IP3.text = "0";
        w.E_IP4.text = "2";
        w.E_Port.text = std::to_string(converter.port());
        w.CB_wMBus_Mode.itemIndex = position;
        w.CB_wMBus_Radio_Channel.itemIndex = 3;
        w.Btn_StartScanClick();
        // Waits up to 2.5 s for the engine to reach receiving, by which time the converter has
        // been set up.
        for (int i = 0; i < 500 && !w.Engine().Receiving(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(w.Engine().Receiving());
        EXPECT_EQ(converter.radioMode(), modes[position]);
        const auto requests = converter.requests();
        const std::string channel = "ATS420=3\r";
        // The channel command for list position 3 is sent exactly once per start.
        EXPECT_EQ(std::count(requests.begin(), requests.end(), scan::Bytes(channel.begin(), channel.end())), 1);
        w.Btn_StopScanClick();
        // Waiting for the engine, then a timer tick, lets the window handle the ended run before
        // the next position starts.
        for (int i = 0; i < 500 && w.Engine().InScan(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        w.T_InScanTimer();
    }
}
