/*
 * Runs the scan window for wired and wireless meters. The window shows a settings panel, a
 * progress panel with a list and tree for wired runs, and a panel with a grid and tree for
 * wireless runs. The engine in TR_ScanDecode scans on its own thread and shares results_ with the
 * window under results_.mutex. Its callbacks go through post(), so the window changes only on its
 * own thread. T_InScan polls once a second, drains the private queue when there is no dispatcher,
 * and picks the finished style. The user's ticks in the trees are written back into results_
 * before save() exports them.
 */
#include "scan/UScanDecode.h"

#include "shell/IntegerText.h"
#include "shell/UComon.h"
#include "shell/XmlDoc.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

namespace tessarel::scan {

namespace {

// The Stop button while a run comes to its end.
constexpr const char* kStopping = "Stopping...";

// Ids of the window's own texts, looked up through text() and shell().error(). TxtScanInProgress
// and TxtNumberOfSlaves swap in as the progress title, and TxtStopScan puts back the Stop caption
// that kStopping replaces.
enum Txt {
    TxtBusy = 3326,
    TxtStartSecondary = 3327,
    TxtFinishSecondary = 3328,
    TxtNotFound = 3329,
    TxtSaved = 3330,
    TxtFileExists = 3337,
    TxtBadPort = 3338,
    TxtBadResetByte = 3343,
    TxtPortInUse = 3344,
    TxtScanInProgress = 3318,
    TxtStopScan = 3322,
    TxtNumberOfSlaves = 3319,
};

// Pairs of a control's name and a text id, handed to applyTexts by Set_Lang; the names are the
// ones the constructor gives to add, label and button.
constexpr shell::ControlText kTexts[] = {
    {"", 3300},
    {"L_SW_Code", 3301},
    {"L_SW_Desc", 3302},
    {"L_ScanMethod", 3331},
    {"L_ScanBy", 3303},
    {"L_HardwareType", 3306},
    {"L_IP", 3309},
    {"L_ComPort", 3310},
    {"L_Port", 3336},
    {"L_MBus_ParGen", 3311},
    {"L_MBus_Baud", 3312},
    {"L_MBus_Parity", 3313},
    {"L_wMBus_Mode", 3334},
    {"L_wMBus_Radio_Channel", 3335},
    {"L_Option_Scan", 3314},
    {"CB_Opt_App_Reset", 3315},
    {"CB_Opt_SND_NKE", 3316},
    {"L_Opt_Cut_After", 3317},
    {"CB_Opt_Use_Fix_C_Field", 3340},
    {"CB_Opt_Check_BCD_to_Int", 3341},
    {"CB_Opt_Enable_Remote_Scan", 3342},
    {"L_AvailableDevice", 3320},
    {"Btn_StartScan", 3321},
    {"Btn_StopScan", 3322},
    {"Btn_AbortScan", 3323},
    {"Btn_NewScan", 3324},
    {"Btn_SaveConf", 3325},
    {"Btn_SaveConfManual", 3339},
};

// Mode numbers by position in CB_wMBus_Mode: S, T, N1, N2, C.
constexpr std::int32_t kModes[] = {Mode_S, Mode_T, Mode_N1, Mode_N2, Mode_C};

// Thirteen columns, the same count as kGridWidths, the cells built by Meter_Row and every 13 in
// the grid loops; the last column shows a picture rather than text.
constexpr const char* kGridHeaders[13] = {"N",
                                          "Date Time",
                                          "Message Type",
                                          "Manufacturer (LLA)",
                                          "Address (LLA)",
                                          "Version (LLA)",
                                          "Device Type (LLA)",
                                          "Manufacturer (ALA)",
                                          "Address (ALA)",
                                          "Version (ALA)",
                                          "Device Type (ALA)",
                                          "RSSI",
                                          "Cripted"};
// Pixel widths by column, in the order of kGridHeaders.
constexpr int kGridWidths[13] = {40, 65, 90, 120, 90, 85, 110, 120, 90, 85, 110, 50, 70};

// Blue and red colour the progress lines (answered or marked kNotFound); light red and light green
// colour wireless grid rows of encrypted and readable meters.
constexpr form::Rgb kBlue{0, 0, 255};
constexpr form::Rgb kRed{255, 0, 0};
constexpr form::Rgb kLightRed{255, 187, 185};
constexpr form::Rgb kLightGreen{168, 255, 168};

// Picture names of the wireless image list: encrypted, readable.
constexpr const char* kPictureEncrypted = "locked";
constexpr const char* kPictureReadable = "unlocked";

// Appended to a primary-address progress line with no answer; addProgressLine colours any line
// that contains it red.
constexpr const char* kNotFound = "[NOT FOUND]";

// Client area and the rows of the parameter panel.
constexpr int kClientWidth = 780;
constexpr int kClientHeight = 571;
// The three panels share one rectangle: 66 + 455 = 521 ends above the button row at 530, whose
// 30-pixel buttons end at 560, inside the 571-pixel client height.
constexpr int kPanelTop = 66;
constexpr int kPanelHeight = 455;
// Layout steps down by kRow per row; labels sit 4 pixels below the top of the field beside them at
// kFieldX.
constexpr int kRow = 30;
constexpr int kLabelX = 20;
constexpr int kFieldX = 250;
constexpr int kButtonTop = 530;

// Upper-case hex zero-padded to at least digits places; a longer value is not cut, e.g. hex(0x2C,
// 4) gives "002C" and hex(0x1234, 2) gives "1234".
std::string hex(unsigned value, int digits) {
    char t[16];
    std::snprintf(t, sizeof t, "%0*X", digits, value);
    return t;
}

// localtime_r turns the time point into local calendar time, and %x %X print the locale's date and
// time forms.
std::string localDateTime(std::chrono::system_clock::time_point t) {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%x %X", &tm);
    return text;
}

// Number and hex of a byte: "7 (07)".
std::string byteText(unsigned v) { return std::to_string(v) + " (" + hex(v, 2) + ")"; }

// The one-line text of a record node; the record's other fields go to its detail children through
// setDetails.
std::string recordText(const TVariable_MBus& r) { return "Value = " + r.ValueStr + " - Type = " + Record_Description(r); }

// The twelve detail nodes of a record, set in place.
void setDetails(form::TreeNode& node, const TVariable_MBus& r) {
    const std::string details[] = {
        "Storage Number = " + std::to_string(r.storage_number),
        "Tariff = " + std::to_string(r.tarif),
        "Unit = " + std::to_string(r.device),
        "Data Field = " + r.DataFieldStr,
        "Function Field = " + r.FunctionFieldStr,
        "Type = " + r.Desc_Type_Data,
        "Value = " + r.ValueStr,
        "DIF = " + r.DIF,
        "VIF = $" + hex(r.VIF, 2),
        "DIFE = " + r.DIFE,
        "VIFE = " + r.VIFE,
        "DATA = $" + r.totdati,
    };
    // Dropping children beyond twelve and reusing the first ones keeps the same node objects when
    // a record is refreshed; a new record node gets all twelve from addChild.
    node.truncate(std::size(details));
    for (std::size_t i = 0; i < std::size(details); ++i) {
        form::TreeNode& n = i < node.children().size() ? *node.children()[i] : node.addChild();
        n.texts = {details[i]};
        // Picture index 2 marks detail nodes; meter or slave nodes use 0 and record nodes 1.
        n.imageIndex = 2;
    }
}

form::CheckState checkOf(bool on) { return on ? form::CheckState::Checked : form::CheckState::Unchecked; }

} // namespace

// Copies what one grid row shows, so the receive thread can hand the window plain strings instead
// of a reference into results_. The shown number is 1-based, e.g. index 0 shows "1". Addresses are
// cast to 32 bits unsigned before printing eight hex digits, so -1 shows FFFFFFFF. The last cell
// stays empty because Update_Wireless_Row puts a picture there.
TMeterRow Meter_Row(int index, const TSlave_wMBus& m) {
    TMeterRow row;
    row.index = index;
    row.cripted = m.Cripted;
    row.cells = {std::to_string(index + 1),
                 localDateTime(m.DateTime),
                 "0x" + hex(m.Message_Type, 2),
                 m.LLA_Manu_str + "(" + hex(m.LLA_Manufacturer, 4) + ")",
                 hex(static_cast<std::uint32_t>(m.LLA_Address), 8),
                 byteText(m.LLA_Version),
                 byteText(m.LLA_DeviceType),
                 m.ALA_Manu_str + "(" + hex(m.ALA_Manufacturer, 4) + ")",
                 hex(static_cast<std::uint32_t>(m.ALA_Address), 8),
                 byteText(m.ALA_Version),
                 byteText(m.ALA_DeviceType),
                 std::to_string(m.RSSI),
                 ""};
    return row;
}

// The initializers run in the members' declaration order. Each panel is created by add in the
// first member that uses it (P_Param by L_ScanMethod, P_Progress by L_ScanProgress, P_Wireless by
// ASG_Wireless), and only later members can reach it through find. The P_ references are bound
// last to the panels found by name.
TFScanDecode::TFScanDecode(shell::Shell& s, TScanResults& results, TFInsertKeyWireless& keyDialog,
                           form::Dispatcher* dispatcher)
    : Window("TFScanDecode", s),
      L_ScanMethod((addTitlePanel(8, 4, 44), label("L_ScanMethod", 0, 0, &add(form::Kind::Panel, "P_Param")))),
      CB_ScanMethod(add(form::Kind::ComboBox, "CB_ScanMethod", find("P_Param"))),
      L_ScanBy(label("L_ScanBy", 0, 0, find("P_Param"))),
      CB_ScanBy(add(form::Kind::ComboBox, "CB_ScanBy", find("P_Param"))),
      L_HardwareType(label("L_HardwareType", 0, 0, find("P_Param"))),
      CB_HardwareType(add(form::Kind::ComboBox, "CB_HardwareType", find("P_Param"))),
      L_IP(label("L_IP", 0, 0, find("P_Param"))),
      E_IP1(add(form::Kind::Edit, "E_IP1", find("P_Param"))),
      E_IP2(add(form::Kind::Edit, "E_IP2", find("P_Param"))),
      E_IP3(add(form::Kind::Edit, "E_IP3", find("P_Param"))),
      E_IP4(add(form::Kind::Edit, "E_IP4", find("P_Param"))),
      L_IP_Dot1(label("L_IP_Dot1", 0, 0, find("P_Param"))),
      L_IP_Dot2(label("L_IP_Dot2", 0, 0, find("P_Param"))),
      L_IP_Dot3(label("L_IP_Dot3", 0, 0, find("P_Param"))),
      L_ComPort(label("L_ComPort", 0, 0, find("P_Param"))),
      CB_ComPort(add(form::Kind::ComboBox, "CB_ComPort", find("P_Param"))),
      Btn_COM_List(button("Btn_COM_List", 0, 0, 24, 24, find("P_Param"))),
      L_Port(label("L_Port", 0, 0, find("P_Param"))),
      E_Port(add(form::Kind::Edit, "E_Port", find("P_Param"))),
      L_MBus_ParGen(label("L_MBus_ParGen", 0, 0, find("P_Param"))),
      L_MBus_Baud(label("L_MBus_Baud", 0, 0, find("P_Param"))),
      CB_MBus_Baud(add(form::Kind::ComboBox, "CB_MBus_Baud", find("P_Param"))),
      L_MBus_Parity(label("L_MBus_Parity", 0, 0, find("P_Param"))),
      CB_MBus_Parity(add(form::Kind::ComboBox, "CB_MBus_Parity", find("P_Param"))),
      L_wMBus_Mode(label("L_wMBus_Mode", 0, 0, find("P_Param"))),
      CB_wMBus_Mode(add(form::Kind::ComboBox, "CB_wMBus_Mode", find("P_Param"))),
      L_wMBus_Radio_Channel(label("L_wMBus_Radio_Channel", 0, 0, find("P_Param"))),
      CB_wMBus_Radio_Channel(add(form::Kind::ComboBox, "CB_wMBus_Radio_Channel", find("P_Param"))),
      L_Option_Scan(label("L_Option_Scan", 0, 0, find("P_Param"))),
      CB_Opt_App_Reset(add(form::Kind::CheckBox, "CB_Opt_App_Reset", find("P_Param"))),
      E_Opt_App_Reset_Byte(add(form::Kind::Edit, "E_Opt_App_Reset_Byte", find("P_Param"))),
      CB_Opt_SND_NKE(add(form::Kind::CheckBox, "CB_Opt_SND_NKE", find("P_Param"))),
      L_Opt_Cut_After(label("L_Opt_Cut_After", 0, 0, find("P_Param"))),
      E_Opt_Cut_After(add(form::Kind::Edit, "E_Opt_Cut_After", find("P_Param"))),
      CB_Opt_Use_Fix_C_Field(add(form::Kind::CheckBox, "CB_Opt_Use_Fix_C_Field", find("P_Param"))),
      CB_Opt_Use_Fix_C_Field_Value(add(form::Kind::ComboBox, "CB_Opt_Use_Fix_C_Field_Value", find("P_Param"))),
      CB_Opt_Check_BCD_to_Int(add(form::Kind::CheckBox, "CB_Opt_Check_BCD_to_Int", find("P_Param"))),
      CB_Opt_Enable_Remote_Scan(add(form::Kind::CheckBox, "CB_Opt_Enable_Remote_Scan", find("P_Param"))),
      L_ScanProgress(label("L_ScanProgress", 20, 8, &add(form::Kind::Panel, "P_Progress"))),
      L_Num_Slave(label("L_Num_Slave", 220, 8, find("P_Progress"))),
      L_AvailableDevice(label("L_AvailableDevice", 20, 34, find("P_Progress"))),
      LB_AvailableDevice(add(form::Kind::ListBox, "LB_AvailableDevice", find("P_Progress"))),
      VST(addTree("VST", find("P_Progress"))),
      ASG_Wireless(addGrid("ASG_Wireless", &add(form::Kind::Panel, "P_Wireless"))),
      VST_Wireless(addTree("VST_Wireless", find("P_Wireless"))),
      Btn_StartScan(button("Btn_StartScan", 20, kButtonTop, 150, 30)),
      Btn_StopScan(button("Btn_StopScan", 20, kButtonTop, 150, 30)),
      Btn_AbortScan(button("Btn_AbortScan", 180, kButtonTop, 150, 30)),
      Btn_NewScan(button("Btn_NewScan", 20, kButtonTop, 150, 30)),
      Btn_SaveConf(button("Btn_SaveConf", 180, kButtonTop, 150, 30)),
      Btn_SaveConfManual(button("Btn_SaveConfManual", 340, kButtonTop, 150, 30)),
      T_InScan(addTimer("T_InScan")),
      P_Param(*find("P_Param")),
      P_Progress(*find("P_Progress")),
      P_Wireless(*find("P_Wireless")),
      results_(results),
      keyDialog_(keyDialog),
      dispatcher_(dispatcher) {
    clientWidth = kClientWidth;
    clientHeight = kClientHeight;
    border = form::Border::Fixed;
    // Only one panel at a time is made visible by Apply_Style, so all three take the same bounds.
    for (auto* p : {&P_Param, &P_Progress, &P_Wireless}) p->bounds = {0, kPanelTop, kClientWidth, kPanelHeight};

    // The engine lives as long as the window.
    TR_ScanDecode = std::make_unique<TMBusScanDecode>(results_);

    CB_MBus_Baud.items = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400"};
    // Index 3 is "2400", the same value startWired falls back to when the baud text cannot be
    // parsed.
    CB_MBus_Baud.itemIndex = 3;
    CB_MBus_Parity.items = {"NONE", "EVEN", "ODD"};
    CB_MBus_Parity.itemIndex = 1;
    CB_wMBus_Mode.items = {"S", "T", "N1", "N2", "C"};
    CB_wMBus_Mode.itemIndex = 0;
    // Only the position is passed to Start_Scan_Wireless, so the order of these entries is the
    // order the engine expects.
    CB_wMBus_Radio_Channel.items = {"1a @ 4800 bps", "1b @ 4800 bps", "2a @ 2400 bps", "2b @ 2400 bps", "3a @ 4800 bps",
                                    "3b @ 4800 bps", "0 @ 19200 bps", "2a @ 4800 bps", "2b @ 4800 bps"};
    CB_wMBus_Radio_Channel.itemIndex = 0;
    // The selected index, 0 or 1, is what startWired passes to the engine as a byte; the texts are
    // only shown.
    CB_Opt_Use_Fix_C_Field_Value.items = {"0x5X", "0x7X"};
    CB_Opt_Use_Fix_C_Field_Value.itemIndex = 0;
    // "3" matches the fallback that startWired and save use when this text is not a number.
    E_Opt_Cut_After.text = "3";
    E_Port.text = "10001";
    for (auto* dot : {&L_IP_Dot1, &L_IP_Dot2, &L_IP_Dot3}) dot->caption = ".";
    Btn_COM_List.hint = "Update COM Ports List";
    Btn_COM_List.picture = "refresh";
    // Three characters per octet; the octets are joined with dots unchecked, and their range is
    // not checked here.
    for (auto* e : {&E_IP1, &E_IP2, &E_IP3, &E_IP4}) e->maxLength = 3;

    LB_AvailableDevice.bounds = {20, 54, 740, 395};
    LB_AvailableDevice.tabColumn = 70;
    LB_AvailableDevice.scrollToEnd = true;
    // The tree takes the list's place, starting at the list label's height, once a wired run is
    // done.
    VST.bounds = {20, 34, 740, 415};
    VST.autoTristate = true;
    ASG_Wireless.bounds = {10, 5, 760, 200}; // the grid panel is 200 pixels high
    // Row 0 holds the headers and row 1 is the one empty row that clearWirelessGrid restores;
    // Update_Wireless_Row adds rows as meters come in.
    ASG_Wireless.resize(13, 2);
    ASG_Wireless.readOnly = true;
    for (int c = 0; c < 13; ++c) {
        ASG_Wireless.setCell(c, 0, kGridHeaders[c]);
        ASG_Wireless.column(c).width = kGridWidths[c];
        ASG_Wireless.column(c).editor = form::CellEditor::None;
    }
    // Placed below the grid: 5 + 200 leaves a 7-pixel gap before 212.
    VST_Wireless.bounds = {10, 212, 760, 238};
    VST_Wireless.autoTristate = true;
    // Besides polling the engine, each tick drains ownQueue_ when no dispatcher was given, so
    // posted updates wait at most about a second.
    T_InScan.intervalMs = 1000;

    // Handlers.
    onShow = [this] { FormShow(); };
    onClose = [this] { FormClose(); };
    // Any of these choices can show or hide rows, so the settings panel is laid out again.
    for (auto* c : {&CB_ScanMethod, &CB_HardwareType, &CB_MBus_Baud, &CB_MBus_Parity, &CB_ScanBy})
        c->onChange = [this] { Layout(); };
    // Reloads the port names; with no ports the selection becomes -1, and startWired then builds
    // the serial target from whatever selectedItem returns.
    Btn_COM_List.onClick = [this] {
        CB_ComPort.items.clear();
        for (const auto& p : shell::List_COM_Ports()) CB_ComPort.items.push_back(p);
        CB_ComPort.itemIndex = CB_ComPort.items.empty() ? -1 : 0;
    };
    Btn_StartScan.onClick = [this] { Btn_StartScanClick(); };
    Btn_StopScan.onClick = [this] { Btn_StopScanClick(); };
    Btn_AbortScan.onClick = [this] { Btn_AbortScanClick(); };
    Btn_NewScan.onClick = [this] { Btn_NewScanClick(); };
    Btn_SaveConf.onClick = [this] { Btn_SaveConfClick(); };
    Btn_SaveConfManual.onClick = [this] { Btn_SaveConfManualClick(); };
    T_InScan.onTimer = [this] { T_InScanTimer(); };
    // currentRow counts the header row, which ASG_WirelessClickCell ignores.
    ASG_Wireless.onClick = [this] { ASG_WirelessClickCell(ASG_Wireless.currentRow); };
    ASG_Wireless.onCellDblClick = [this](int, int row) { ASG_WirelessDblClickCell(row); };
    // Every tick or untick is written back into the shown meter at once and remembered in
    // recordTicks_.
    VST_Wireless.onChecked = [this](form::TreeNode&) { syncWirelessEnables(); };
    // "." moves from one IP edit to the next; the reset byte takes no ".".
    form::Control* ips[] = {&E_IP1, &E_IP2, &E_IP3, &E_IP4};
    for (int i = 0; i < 4; ++i) {
        // Setting key to 0 drops the dot; on the first three edits focus moves to the next one by
        // name, and on the fourth the dot is only dropped. The array of pointers is captured by
        // copy, so the lambdas do not refer to the constructor's local array.
        ips[i]->onKeyPress = [this, i, ips](char32_t& key) {
            if (key != U'.') return;
            key = 0;
            if (i < 3) focusRequest = ips[i + 1]->name();
        };
    }
    E_Opt_App_Reset_Byte.onKeyPress = [](char32_t& key) {
        if (key == U'.') key = 0;
    };

    // Set_Lang fills the choice lists and lays out the panel before Apply_Style shows the settings
    // buttons.
    CB_ScanMethod.itemIndex = 0;
    Form_Type = 0;
    Set_Lang();
    Layout();
    Apply_Style(Style_Settings);
}

TFScanDecode::~TFScanDecode() {
    // Ending the lifetime first means work the engine still posts is skipped by postWhileAlive
    // instead of running against a window being destroyed.
    lifetime_.end();
    // The engine's thread ends before the window's controls go.
    TR_ScanDecode.reset();
}

void TFScanDecode::Set_Lang() {
    applyTexts(kTexts);
    // Replacing the items resets each choice to its first entry, so a language change also resets
    // these selections.
    CB_ScanBy.items = {text(3304), text(3305)};
    CB_ScanBy.itemIndex = 0;
    CB_HardwareType.items = {text(3307), text(3308)};
    CB_HardwareType.itemIndex = 0;
    CB_ScanMethod.items = {text(3332), text(3333)};
    CB_ScanMethod.itemIndex = 0;
    // The title follows the current style, so a language change during a finished wired run keeps
    // the slave-count title.
    L_ScanProgress.caption = text(Style == Style_Wired_Done ? TxtNumberOfSlaves : TxtScanInProgress);
    for (auto* l : {&L_MBus_ParGen, &L_Option_Scan, &L_ScanProgress}) l->font.bold = true;
    Layout();
}

void TFScanDecode::post(std::function<void()> work) {
    // Work runs on the given dispatcher or, without one, waits in ownQueue_ until T_InScanTimer
    // drains it; the lifetime watch drops it once the window ends.
    form::postWhileAlive(dispatcher_ ? *dispatcher_ : ownQueue_, lifetime_.watch(), [this, work = std::move(work)] {
        work();
        changed(); // shown at once, not at the next timer tick
    });
}

// ---------------------------------------------------------------------------
// Showing and closing

void TFScanDecode::FormShow() {
    Layout();
    CB_ComPort.items.clear();
    for (const auto& p : shell::List_COM_Ports()) CB_ComPort.items.push_back(p);
    CB_ComPort.itemIndex = CB_ComPort.items.empty() ? -1 : 0;
    // The engine's run event stays set while the window is shown; FormClose resets it.
    TR_ScanDecode->Event_Run().set();
    // The converter's address from the project's parameters.
    pugi::xml_document doc;
    const auto parGen = shell().state.files.ParGen_File;
    // Ethernet_IP1 to Ethernet_IP4 fill the four edits. A missing file, a failed load or a missing
    // element leaves that edit's text as it was.
    if (!parGen.empty() && shell::loadOptionalXml(doc, parGen).ok) {
        const pugi::xml_node root = shell::rootElement(doc);
        form::Control* ips[] = {&E_IP1, &E_IP2, &E_IP3, &E_IP4};
        for (int i = 0; i < 4; ++i)
            if (auto t = shell::childText(root, ("Ethernet_IP" + std::to_string(i + 1)).c_str())) ips[i]->text = *t;
    }
    Apply_Style(Style_Settings);
}

void TFScanDecode::FormClose() {
    // The abort is given 100 ms to act, then the engine is marked idle regardless of whether its
    // thread has finished.
    if (TR_ScanDecode->InScan()) {
        TR_ScanDecode->Abort_Scan();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        TR_ScanDecode->Set_InScan(false);
    }
    TR_ScanDecode->Event_Run().reset();
    // With the timer off, a closed window does not move on to a finished style.
    T_InScan.enabled = false;
}

// ---------------------------------------------------------------------------
// Layout and styles

void TFScanDecode::Layout() {
    // Worked example for wired Ethernet: rows at 8, 38, 68 and the IP at 98; the first title adds
    // 6 and sits at 134. Baud is at 164, parity at 194, the second title at 230, then the reset
    // byte at 260, SND_NKE at 290, cut-after at 320 and the fixed C field at 350. BCD is at 380
    // and remote scan at 410, inside the 455-pixel panel.
    int y = 8;
    auto row = [&](form::Control& label, form::Control* field, int width) {
        label.visible = true;
        label.bounds = {kLabelX, y + 4, 0, 0};
        if (field) {
            field->visible = true;
            field->bounds = {kFieldX, y, width, 22};
        }
        y += kRow;
    };
    auto hide = [](std::initializer_list<form::Control*> cs) {
        for (auto* c : cs) c->visible = false;
    };
    auto title = [&](form::Control& label) {
        y += 6;
        label.visible = true;
        label.bounds = {kLabelX, y + 4, 0, 0};
        y += kRow;
    };
    const bool wl = wireless();
    // Only index 1 takes the serial branch; any other index, including -1 with nothing selected,
    // takes the Ethernet one.
    const bool ethernet = CB_HardwareType.itemIndex != 1;

    row(L_ScanMethod, &CB_ScanMethod, 200);
    if (wl) hide({&L_ScanBy, &CB_ScanBy});
    else row(L_ScanBy, &CB_ScanBy, 200);
    row(L_HardwareType, &CB_HardwareType, 200);
    if (ethernet) {
        form::Control* ips[] = {&E_IP1, &E_IP2, &E_IP3, &E_IP4};
        form::Control* dots[] = {&L_IP_Dot1, &L_IP_Dot2, &L_IP_Dot3};
        L_IP.visible = true;
        L_IP.bounds = {kLabelX, y + 4, 0, 0};
        for (int i = 0; i < 4; ++i) {
            ips[i]->visible = true;
            // Edits are 40 wide on a 50-pixel step; each dot sits 43 pixels from its edit's left
            // edge, 3 past its right edge.
            ips[i]->bounds = {kFieldX + 50 * i, y, 40, 22};
            if (i < 3) {
                dots[i]->visible = true;
                dots[i]->bounds = {kFieldX + 50 * i + 43, y + 4, 0, 0};
            }
        }
        y += kRow;
        hide({&L_ComPort, &CB_ComPort, &Btn_COM_List});
    } else {
        hide({&L_IP, &E_IP1, &E_IP2, &E_IP3, &E_IP4, &L_IP_Dot1, &L_IP_Dot2, &L_IP_Dot3});
        L_ComPort.visible = CB_ComPort.visible = Btn_COM_List.visible = true;
        L_ComPort.bounds = {kLabelX, y + 4, 0, 0};
        CB_ComPort.bounds = {kFieldX, y, 120, 22};
        // The 24-pixel button starts 6 pixels past the 120-pixel combo and one pixel higher, so it
        // centres on the 22-pixel row.
        Btn_COM_List.bounds = {kFieldX + 126, y - 1, 24, 24};
        y += kRow;
    }
    if (wl) {
        row(L_Port, &E_Port, 80);
        // Every Layout call in wireless mode puts the port back to 10001, so an edited port lasts
        // only until the next layout.
        E_Port.text = "10001";
        E_Port.enabled = true;
        title(L_MBus_ParGen);
        row(L_wMBus_Mode, &CB_wMBus_Mode, 200);
        row(L_wMBus_Radio_Channel, &CB_wMBus_Radio_Channel, 200);
        title(L_Option_Scan);
        hide({&L_MBus_Baud, &CB_MBus_Baud, &L_MBus_Parity, &CB_MBus_Parity, &CB_Opt_App_Reset, &E_Opt_App_Reset_Byte,
              &CB_Opt_SND_NKE, &L_Opt_Cut_After, &E_Opt_Cut_After, &CB_Opt_Use_Fix_C_Field,
              &CB_Opt_Use_Fix_C_Field_Value});
    } else {
        hide({&L_Port, &E_Port, &L_wMBus_Mode, &CB_wMBus_Mode, &L_wMBus_Radio_Channel, &CB_wMBus_Radio_Channel});
        title(L_MBus_ParGen);
        row(L_MBus_Baud, &CB_MBus_Baud, 120);
        row(L_MBus_Parity, &CB_MBus_Parity, 120);
        title(L_Option_Scan);
        CB_Opt_App_Reset.visible = E_Opt_App_Reset_Byte.visible = true;
        CB_Opt_App_Reset.bounds = {kLabelX, y, 220, 22};
        E_Opt_App_Reset_Byte.bounds = {kFieldX, y, 50, 22};
        y += kRow;
        CB_Opt_SND_NKE.visible = true;
        CB_Opt_SND_NKE.bounds = {kLabelX, y, 220, 22};
        y += kRow;
        row(L_Opt_Cut_After, &E_Opt_Cut_After, 50);
        CB_Opt_Use_Fix_C_Field.visible = CB_Opt_Use_Fix_C_Field_Value.visible = true;
        CB_Opt_Use_Fix_C_Field.bounds = {kLabelX, y, 220, 22};
        CB_Opt_Use_Fix_C_Field_Value.bounds = {kFieldX, y, 80, 22};
        y += kRow;
    }
    // These two options are shown for both wired and wireless runs, below whichever block came
    // before.
    CB_Opt_Check_BCD_to_Int.visible = CB_Opt_Enable_Remote_Scan.visible = true;
    CB_Opt_Check_BCD_to_Int.bounds = {kLabelX, y, 420, 22};
    y += kRow;
    CB_Opt_Enable_Remote_Scan.bounds = {kLabelX, y, 420, 22};
}

void TFScanDecode::Apply_Style(TScanStyle style) {
    Style = style;
    // Every style change selects the first hardware type again and keeps the choice disabled.
    CB_HardwareType.itemIndex = 0;
    CB_HardwareType.enabled = false;
    for (auto* b : {&Btn_StartScan, &Btn_StopScan, &Btn_AbortScan, &Btn_NewScan, &Btn_SaveConf, &Btn_SaveConfManual})
        b->visible = false;
    // Undoes the disabled state and kStopping caption left by Btn_StopScanClick.
    Btn_StopScan.enabled = true;
    Btn_StopScan.caption = text(TxtStopScan);
    P_Param.visible = style == Style_Settings;
    P_Progress.visible = style == Style_Wired_Running || style == Style_Wired_Done;
    P_Wireless.visible = style == Style_Wireless_Running || style == Style_Wireless_Done;
    switch (style) {
    case Style_Settings: Btn_StartScan.visible = true; break;
    case Style_Wired_Running:
    case Style_Wireless_Running: Btn_StopScan.visible = Btn_AbortScan.visible = true; break;
    // Both finished styles offer a new scan and the two ways to save.
    default: Btn_NewScan.visible = Btn_SaveConf.visible = Btn_SaveConfManual.visible = true; break;
    }
    // The progress panel shows the live list while a wired run goes on, and the tree with the
    // slave count once it is done.
    if (style == Style_Wired_Running) {
        L_ScanProgress.caption = text(TxtScanInProgress);
        L_Num_Slave.visible = false;
        L_AvailableDevice.visible = LB_AvailableDevice.visible = true;
        VST.visible = false;
    } else if (style == Style_Wired_Done) {
        L_ScanProgress.caption = text(TxtNumberOfSlaves);
        L_Num_Slave.visible = true;
        L_AvailableDevice.visible = LB_AvailableDevice.visible = false;
        VST.visible = true;
    }
    // Only the settings panel depends on Layout.
    if (style == Style_Settings) Layout();
}

// ---------------------------------------------------------------------------
// Buttons

void TFScanDecode::Btn_StartScanClick() {
    if (wireless()) startWireless();
    else startWired();
}

void TFScanDecode::startWired() {
    // Shared by both start paths: a run still in progress is refused before anything is cleared.
    if (TR_ScanDecode->InScan()) {
        shell().error(TxtBusy);
        return;
    }
    {
        std::lock_guard lock(results_.mutex);
        results_.Wired.clear();
    }
    VST.clear();
    // -1 passes no reset byte. Text is parsed only when the box is ticked and not empty: "300" is
    // out of range and "abc" falls back to -1, and both show an error. A ticked box with empty
    // text still passes -1.
    std::int32_t resetByte = -1;
    if (CB_Opt_App_Reset.checked && !E_Opt_App_Reset_Byte.text.empty()) {
        resetByte = static_cast<std::int32_t>(shell::parseIntegerOr(E_Opt_App_Reset_Byte.text, -1));
        if (resetByte < 0 || resetByte > 255) {
            shell().error(TxtBadResetByte);
            return;
        }
    }
    const bool ethernet = CB_HardwareType.itemIndex != 1;
    const std::string target = ethernet ? E_IP1.text + "." + E_IP2.text + "." + E_IP3.text + "." + E_IP4.text
                                        : "\\\\.\\" + CB_ComPort.selectedItem();
    const auto baud = static_cast<std::int32_t>(shell::parseIntegerOr(CB_MBus_Baud.selectedItem(), 2400));
    const auto cutAfter = static_cast<std::int32_t>(shell::parseIntegerOr(E_Opt_Cut_After.text, 3));
    LB_AvailableDevice.items.clear();
    LB_AvailableDevice.itemColors.clear();
    LB_AvailableDevice.visible = true;
    // A choice with nothing selected (-1) is passed as 0. The callback runs on the engine thread
    // and only posts, so Update_Slave_List runs on the window's thread.
    const bool started = TR_ScanDecode->Start_Scan(CB_ScanBy.itemIndex == 1 ? saSecondaryAddress : saPrimaryAddress,
                              ethernet ? shEthernet : shSerial, target, baud, std::max(CB_MBus_Parity.itemIndex, 0),
                              CB_Opt_App_Reset.checked, CB_Opt_SND_NKE.checked, cutAfter,
                              CB_Opt_Use_Fix_C_Field.checked,
                              static_cast<std::uint8_t>(std::max(CB_Opt_Use_Fix_C_Field_Value.itemIndex, 0)),
                              CB_Opt_Enable_Remote_Scan.checked, resetByte,
                              [this](int e, int v, int f, int k) {
                                  // On the engine thread: the window is changed on its own thread.
                                  post([this, e, v, f, k] { Update_Slave_List(e, v, f, k); });
                              });
    // On failure the style stays on the settings panel and the timer stays off.
    if (!started) {
        shell().error(TxtPortInUse);
        return;
    }
    Apply_Style(Style_Wired_Running);
    T_InScan.enabled = true;
}

void TFScanDecode::startWireless() {
    if (TR_ScanDecode->InScan()) {
        shell().error(TxtBusy);
        return;
    }
    const auto port = shell::parseInteger(E_Port.text);
    // parseInteger gives no value for empty or non-numeric text; with the range check, "" and
    // "70000" are both refused before the cast to 16 bits.
    if (!port || *port < 0 || *port > 65535) {
        shell().error(TxtBadPort);
        return;
    }
    {
        std::lock_guard lock(results_.mutex);
        results_.Wireless.clear();
    }
    clearWirelessGrid();
    VST_Wireless.clear();
    // Resetting the shown meter and the stored ticks matters because both are keyed by index into
    // the previous run's meters.
    wirelessTreeMeter_ = -1;
    recordTicks_.clear();
    const std::string ip = E_IP1.text + "." + E_IP2.text + "." + E_IP3.text + "." + E_IP4.text;
    // Clamping keeps the index inside the five-entry kModes, so an unselected mode (-1) scans in
    // S.
    const int modeIndex = std::clamp(CB_wMBus_Mode.itemIndex, 0, 4);
    const bool started = TR_ScanDecode->Start_Scan_Wireless(
        shEthernet, ip, static_cast<std::uint16_t>(*port), kModes[modeIndex],
        std::max(CB_wMBus_Radio_Channel.itemIndex, 0), CB_Opt_Enable_Remote_Scan.checked,
        [this](int index, const TSlave_wMBus& m) {
            // On the receive thread: a copy of what the grid shows.
            post([this, row = Meter_Row(index, m)] { Update_Wireless_Row(row); });
        });
    if (!started) {
        // The port is taken on this computer by another program.
        shell().error(TxtPortInUse);
        return;
    }
    Apply_Style(Style_Wireless_Running);
    T_InScan.enabled = true;
}

void TFScanDecode::Btn_StopScanClick() {
    if (!TR_ScanDecode->InScan()) return;
    // Stop lets the run end at its next step, while Abort has no visible change here; in both
    // cases the timer notices the end.
    TR_ScanDecode->Stop_Scan();
    // The run ends at its next step: until then the button says that it stops.
    Btn_StopScan.enabled = false;
    Btn_StopScan.caption = kStopping;
}

void TFScanDecode::Btn_AbortScanClick() {
    if (TR_ScanDecode->InScan()) TR_ScanDecode->Abort_Scan();
}

void TFScanDecode::Btn_NewScanClick() {
    {
        std::lock_guard lock(results_.mutex);
        // Only the wired results and tree are cleared; the wireless grid keeps its rows until
        // startWireless clears them.
        results_.Wired.clear();
    }
    VST.clear();
    Apply_Style(Style_Settings);
}

// The flag ends up as conf.StartModnode: 0 here, 1 for the manual button.
void TFScanDecode::Btn_SaveConfClick() { save(false); }
void TFScanDecode::Btn_SaveConfManualClick() { save(true); }

// ---------------------------------------------------------------------------
// Progress

void TFScanDecode::addProgressLine(const std::string& line) {
    LB_AvailableDevice.items.push_back(line);
    // itemColors is kept the same length as items, so each line has its own colour in the same
    // position.
    LB_AvailableDevice.itemColors.resize(LB_AvailableDevice.items.size());
    LB_AvailableDevice.itemColors.back() = line.find(kNotFound) == std::string::npos ? kBlue : kRed;
}

void TFScanDecode::Update_Slave_List(int event, int value, int found, int kind) {
    // Only these four combinations of event and kind add a line; any other is ignored. A primary
    // address that did not answer, e.g. 5, gives "ID = 5\t[NOT FOUND]" in red. A secondary address
    // prints as eight hex digits.
    if (event == Event_Search_Started && kind == Kind_Secondary) addProgressLine(text(TxtStartSecondary));
    if (event == Event_Address && kind == Kind_Primary)
        addProgressLine("ID = " + std::to_string(value) + "\t" + (found ? "" : kNotFound));
    if (event == Event_Address && kind == Kind_Secondary) addProgressLine("ID = " + hex(static_cast<std::uint32_t>(value), 8));
    if (event == Event_Search_Complete && kind == Kind_Secondary) addProgressLine(text(TxtFinishSecondary));
}

void TFScanDecode::T_InScanTimer() {
    // The timer stops itself first, so a tick held up by a modal dialog cannot start another, and
    // it is turned back on only while the run goes on.
    T_InScan.enabled = false;
    if (!dispatcher_) ownQueue_.drain();
    // Why encrypted meters stay encrypted, once: a cipher library that cannot
    // be loaded would otherwise leave every keyed meter silently unread.
    if (!decryptionFailureShown_) {
        if (const std::string why = TR_ScanDecode->Decryption_Failure(); !why.empty()) {
            decryptionFailureShown_ = true;
            shell().dialogs.error("Telegrams cannot be decrypted: " + why + ".\nEncrypted meters stay encrypted.");
        }
    }
    // Posted updates were drained above, before the run's end is handled below.
    if (TR_ScanDecode->InScan()) {
        T_InScan.enabled = true;
        return;
    }
    // A converter that never answered returns to the settings panel; otherwise the done style
    // matches the kind of run.
    if (TR_ScanDecode->Result() == Result_Converter_Unanswered) {
        shell().error(TxtNotFound);
        Apply_Style(Style_Settings);
    } else if (wireless()) {
        Apply_Style(Style_Wireless_Done);
    } else {
        Apply_Style(Style_Wired_Done);
        Fill_VST();
    }
}

// ---------------------------------------------------------------------------
// Trees and grid

void TFScanDecode::Fill_VST() {
    VST.clear();
    // The lock is held while the whole tree is built, so the engine cannot change Wired meanwhile.
    std::lock_guard lock(results_.mutex);
    L_Num_Slave.caption = std::to_string(results_.Wired.size());
    for (std::size_t i = 0; i < results_.Wired.size(); ++i) {
        const TSlave_MBus& s = results_.Wired[i];
        auto& node = VST.root().addChild();
        node.texts = {"Primary Address = " + std::to_string(s.Primary_Addresss) + " - " +
                      "Secondary Address = " + s.Secondary_Addresss + " - " + "Manufacturer = " + s.descManufacture +
                      "(" + std::to_string(s.Manufacture) + ") - " + "Version = " + std::to_string(s.Version) + " - " +
                      "Type = " + std::to_string(s.Medium)};
        node.hasCheckBox = true;
        node.check = form::CheckState::Checked;
        node.imageIndex = 0;
        // Each slave's tag is its index in Wired and each record's tag is its index in List_Var;
        // wiredChecks maps the ticks back through them.
        node.tag = static_cast<long long>(i);
        for (std::size_t k = 0; k < s.List_Var.size(); ++k) {
            auto& rec = node.addChild();
            rec.texts = {recordText(s.List_Var[k])};
            rec.hasCheckBox = true;
            rec.check = form::CheckState::Checked;
            rec.imageIndex = 1;
            rec.tag = static_cast<long long>(k);
            setDetails(rec, s.List_Var[k]);
        }
    }
}

// Builds the slaves' and records' check states indexed by the nodes' tags, growing the vectors to
// fit the largest tag. Slots with no node keep the default CheckState. With the tags Fill_VST
// gives, 0 to n-1, the sizes match Wired.
TWiredChecks TFScanDecode::wiredChecks() const {
    TWiredChecks checks;
    for (const auto& node : VST.root().children()) {
        const auto i = static_cast<std::size_t>(node->tag);
        if (checks.slaves.size() <= i) {
            checks.slaves.resize(i + 1);
            checks.records.resize(i + 1);
        }
        checks.slaves[i] = node->check;
        for (const auto& rec : node->children()) {
            const auto k = static_cast<std::size_t>(rec->tag);
            if (checks.records[i].size() <= k) checks.records[i].resize(k + 1);
            checks.records[i][k] = rec->check;
        }
    }
    return checks;
}

void TFScanDecode::clearWirelessGrid() {
    // Back to the header row and one empty white row; cell styles set for earlier meters are
    // dropped.
    ASG_Wireless.resize(13, 2);
    for (int c = 0; c < 13; ++c) ASG_Wireless.setCell(c, 1, "");
    ASG_Wireless.clearCellStyles();
    for (int c = 0; c < 13; ++c) ASG_Wireless.setCellColor(c, 1, form::kWhite);
}

void TFScanDecode::Update_Wireless_Row(const TMeterRow& row) {
    // Row 0 is the header, so meter index 4 goes in row 5, and the grid grows to 6 rows if it is
    // shorter. The grid only grows here.
    const int r = row.index + 1;
    if (ASG_Wireless.rowCount() < r + 1) ASG_Wireless.resize(13, r + 1);
    for (int c = 0; c < 13; ++c) ASG_Wireless.setCell(c, r, row.cells[static_cast<std::size_t>(c)]);
    // Column 0, the row number, keeps its colour; the other twelve show whether the meter is
    // encrypted.
    for (int c = 1; c < 13; ++c) ASG_Wireless.setCellColor(c, r, row.cripted ? kLightRed : kLightGreen);
    ASG_Wireless.setCellPicture(12, r, row.cripted ? kPictureEncrypted : kPictureReadable);
    // A new telegram from the meter shown in the tree refreshes it in place.
    if (row.index == wirelessTreeMeter_) Fill_VST_Wireless(row.index);
}

void TFScanDecode::Fill_VST_Wireless(int index) {
    // Another meter: its own nodes. The same meter: its nodes are brought up
    // to date in place, so the user's ticks and open records stay.
    if (index != wirelessTreeMeter_) VST_Wireless.clear();
    wirelessTreeMeter_ = index;
    std::lock_guard lock(results_.mutex);
    // An index outside Wireless empties the tree but still leaves wirelessTreeMeter_ set to that
    // index.
    if (index < 0 || static_cast<std::size_t>(index) >= results_.Wireless.size()) {
        VST_Wireless.clear();
        return;
    }
    TSlave_wMBus& m = results_.Wireless[static_cast<std::size_t>(index)];
    // Stored ticks go back into the meter's records before the nodes are built, so a meter
    // refreshed by a telegram keeps the user's choices.
    applyRecordTicks(index, m);
    const bool fresh = VST_Wireless.root().children().empty();
    auto& top = fresh ? VST_Wireless.root().addChild() : *VST_Wireless.root().children().front();
    top.texts = {"Manufacturer = " + m.ALA_Manu_str + " - " + "Address = " +
                 hex(static_cast<std::uint32_t>(m.ALA_Address), 8) + " - " + "Version = " +
                 std::to_string(m.ALA_Version) + " - " + "Device Type = " + std::to_string(m.ALA_DeviceType) + " - " +
                 (m.Cripted ? "CRIPTED!!" : "")};
    top.hasCheckBox = true;
    top.imageIndex = 0;
    // Only a newly built top node is opened; a refreshed one keeps whatever the user did.
    if (fresh) top.expanded = true;
    top.truncate(m.List_Var.size());
    for (std::size_t k = 0; k < m.List_Var.size(); ++k) {
        const TVariable_MBus& r = m.List_Var[k];
        auto& rec = k < top.children().size() ? *top.children()[k] : top.addChild();
        rec.texts = {r.Real_Wireless_Var ? recordText(r) : std::string("Idle Filler")};
        rec.hasCheckBox = true;
        rec.check = checkOf(r.Enable);
        rec.imageIndex = 1;
        rec.tag = static_cast<long long>(k);
        setDetails(rec, r);
    }
    // A meter with some records unticked shows the mixed state.
    top.check = checkOf(m.Enable);
    // The records' checks are set before this line, because the top's state is derived from its
    // children: all ticked, none ticked or mixed.
    if (m.Enable) top.check = form::Tree::stateOfChildren(top);
}

// Copies only as many ticks as both lists hold: 3 stored ticks on a meter with 5 records set the
// first 3, and the last 2 keep their Enable. Both callers hold results_.mutex.
void TFScanDecode::applyRecordTicks(int index, TSlave_wMBus& m) const {
    const auto it = recordTicks_.find(index);
    if (it == recordTicks_.end()) return;
    for (std::size_t k = 0; k < m.List_Var.size() && k < it->second.size(); ++k) m.List_Var[k].Enable = it->second[k];
}

// The meter and its records follow the tree's check boxes; mixed states change nothing.
void TFScanDecode::syncWirelessEnables() {
    std::lock_guard lock(results_.mutex);
    if (wirelessTreeMeter_ < 0 || static_cast<std::size_t>(wirelessTreeMeter_) >= results_.Wireless.size()) return;
    TSlave_wMBus& m = results_.Wireless[static_cast<std::size_t>(wirelessTreeMeter_)];
    for (const auto& top : VST_Wireless.root().children()) {
        if (top->check != form::CheckState::Mixed) m.Enable = top->check == form::CheckState::Checked;
        for (const auto& rec : top->children()) {
            // The record's tag is its index in List_Var; a tag past the end is skipped.
            const auto k = static_cast<std::size_t>(rec->tag);
            if (k < m.List_Var.size() && rec->check != form::CheckState::Mixed)
                m.List_Var[k].Enable = rec->check == form::CheckState::Checked;
        }
    }
    // Each telegram brings the meter's records anew: the user's ticks are kept apart.
    auto& ticks = recordTicks_[wirelessTreeMeter_];
    ticks.clear();
    for (const auto& r : m.List_Var) ticks.push_back(r.Enable);
}

void TFScanDecode::ASG_WirelessClickCell(int row) {
    if (row >= 1) Fill_VST_Wireless(row - 1);
}

void TFScanDecode::ASG_WirelessDblClickCell(int row) {
    // Row 0 is the header, so grid row 1 is meter 0; only an encrypted meter opens the key dialog.
    const int index = row - 1;
    {
        std::lock_guard lock(results_.mutex);
        if (index < 0 || static_cast<std::size_t>(index) >= results_.Wireless.size() ||
            !results_.Wireless[static_cast<std::size_t>(index)].Cripted)
            return;
    }
    // At the mouse; the framework keeps a positioned window inside the client area of the one that opens it.
    keyDialog_.position = mousePosition;
    if (shell().dialogs.showModal(keyDialog_) == form::ModalResult::OK)
        TR_ScanDecode->Insert_Wireless_Key(index, keyDialog_.Key());
}

// ---------------------------------------------------------------------------
// Saving

void TFScanDecode::save(bool perNode) {
    TSaveConfXML conf;
    std::error_code ec;
    // With the error_code overload, a check that fails counts as no file. Yes appends and No
    // overwrites; Cancel, or any other answer, saves nothing.
    if (std::filesystem::exists(FileName_MBus, ec)) {
        switch (shell().dialogs.askYesNoCancel(form::MessageKind::Confirmation, text(TxtFileExists))) {
        case form::Answer::Yes: conf.Append = true; break;
        case form::Answer::No: conf.Append = false; break;
        default: return;
        }
    }
    const bool wl = wireless();
    conf.XML_Code_Dev = 18;
    conf.Mod_Start = 1;
    // Wireless saves pass the first baud and parity entries, no SND_NKE or reset, and a cut-after
    // of 3; the wired values come from the settings panel.
    conf.Index_Baud = wl ? 0 : std::max(CB_MBus_Baud.itemIndex, 0);
    conf.Index_Par = wl ? 0 : std::max(CB_MBus_Parity.itemIndex, 0);
    conf.Node_ID_Type = std::max(CB_ScanBy.itemIndex, 0);
    conf.SND_NKE = !wl && CB_Opt_SND_NKE.checked;
    conf.Reset_App = !wl && CB_Opt_App_Reset.checked;
    conf.Cut_After = wl ? 3 : static_cast<std::int32_t>(shell::parseIntegerOr(E_Opt_Cut_After.text, 3));
    conf.StartModnode = perNode ? 1 : 0;
    conf.File_Name = FileName_MBus;
    TExportResult result;
    {
        std::lock_guard lock(results_.mutex);
        // The stored ticks are put back into every meter, not only the shown one, because a later
        // telegram may have brought a meter's records back anew.
        if (wl)
            for (std::size_t i = 0; i < results_.Wireless.size(); ++i)
                applyRecordTicks(static_cast<int>(i), results_.Wireless[i]);
        result = wl ? Save_XML_Conf_Wireless(results_.Wireless, conf, CB_Opt_Check_BCD_to_Int.checked)
                    : Save_XML_Conf_Wired(results_.Wired, wiredChecks(), conf, CB_Opt_Check_BCD_to_Int.checked);
    }
    // A result neither written nor carrying an error text shows no message.
    if (result.written) shell().dialogs.information(text(TxtSaved));
    else if (!result.error.empty()) shell().dialogs.error(result.error);
}

} // namespace tessarel::scan
