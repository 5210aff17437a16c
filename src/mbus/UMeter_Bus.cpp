/*
 * Implements the M-Bus network editor window: a tree of nodes and their variables on the left, and
 * pages with node and variable panels on the right. Nodi_List holds the working network. Selecting
 * a tree item sets IND_NODO and IND_VAR through TWClick, which then fills and lays out the panels.
 * Each edit builds a changed copy of the list, validates the panel first, and hands the copy to
 * commit, which replaces Nodi_List, rebuilds the tree and restores the selection and the open
 * nodes. OK writes the list to the project's M-Bus file, and Cancel asks before dropping changes
 * flagged by Is_Change.
 */
#include "mbus/UMeter_Bus.h"

#include "params/ParGenFile.h"
#include "platform/Files.h"
#include "shell/IntegerText.h"
#include "shell/XmlDoc.h"

#include <filesystem>

namespace tessarel::mbus {
namespace {

namespace fs = std::filesystem;
using form::Kind;

// Language-table entries for this window's button captions, questions and errors, resolved through
// text() or shell().error().
enum Msg {
    MsgModifyNode = 820, MsgAddNode = 821, MsgModifyVar = 838, MsgAddVar = 839,
    MsgAskImport = 871, MsgAskDeleteAll = 886, MsgAskDeleteNode = 887, MsgAskDeleteVar = 888,
    MsgSelectVariable = 889, MsgSelectVarOfNode = 890, MsgSelectNode = 891, MsgCopyVarFirst = 893,
    MsgSelectTargetNode = 894, MsgAskExit = 895,
};

// Pairs of control name and language entry, applied in one pass by applyTexts in Set_Lang.
constexpr shell::ControlText kTexts[] = {
    {"", 800},
    {"L_SW_Desc", 801},
    {"Btn_OK", 802},
    {"Btn_Cancel", 803},
    {"Btn_ImportNet", 804},
    {"TS_Nodes", 805},
    {"TS_Variables", 806},
    {"CB_Enable_Node", 807},
    {"L_New_Node_Desc", 808},
    {"RB_ID_Primary", 809},
    {"RB_ID_Secondary", 810},
    {"CB_SND_NKE", 815},
    {"CB_Reset_App", 816},
    {"L_Var_Type", 817},
    {"L_Cut_After", 818},
    {"L_Frames", 819},
    {"CB_Var_En", 822},
    {"L_New_Var_Desc", 823},
    {"L_Var_ToD", 824},
    {"L_VIF_ASCII", 825},
    {"L_Var_FF", 826},
    {"L_Var_Dim", 827},
    {"L_Length", 828},
    {"L_Var_Unit", 829},
    {"L_Sto_Num", 830},
    {"L_Tariff", 831},
    {"L_VIFE", 832},
    {"CB_BCDtoINT", 833},
    {"L_Position", 834},
    {"L_Topic", 835},
    {"L_PostOpe", 837},
    {"L_wMBus_ManID", 845},
    {"L_wMBus_Add", 846},
    {"L_wMBus_Ver", 847},
    {"L_wMBus_DevType", 848},
    {"CB_wMBus_EnKey", 849},
    {"L_wMBus_VarList", 870},
};

// Pop-up menu items of the tree and their texts.
constexpr std::pair<std::string_view, int> kMenu[] = {
    {"CopyVariable1", 840}, {"PasteVariable1", 841}, {"CopyNode1", 842}, {"PasteNode1", 843}, {"Delete1", 844},
};

// Variable panel rows: label and field, by list kind.
struct VarRow {
    // Names of the row's label and field controls. An empty label marks a check box that carries
    // its own caption, so no label control is made for it.
    std::string_view label, field;
    // Whether the row is shown while the node lists its variables by type, or by position.
    bool byType, byPosition;
};
// Rows are created and stacked in this order, so their order here is their top-to-bottom order on
// the variables page.
constexpr VarRow kVarRows[] = {
    {"", "CB_Var_En", true, true},
    {"L_New_Var_Desc", "E_New_Var_Desc", true, true},
    {"L_Var_ToD", "CB_Var_ToD", true, false},
    {"L_VIF_ASCII", "E_VIF_ASCII", true, false},
    {"L_Var_FF", "CB_Var_FF", true, false},
    {"L_Var_Dim", "CB_Var_Dim", true, true},
    {"L_Length", "E_Length", true, true},
    {"L_Var_Unit", "CB_Var_Unit", true, false},
    {"L_Sto_Num", "E_Sto_Num", true, false},
    {"L_Tariff", "E_Tariff", true, false},
    {"L_VIFE", "CB_VIFE", true, false},
    {"", "CB_BCDtoINT", true, true},
    {"L_Position", "E_Position", false, true},
    {"L_Topic", "CB_Topic", true, true},
    {"L_PostOpe", "CB_PostOpe", true, true},
};

// Controls of a wired node, hidden for a wireless one.
constexpr std::string_view kWiredControls[] = {
    "RB_ID_Primary", "RB_ID_Secondary", "E_New_Node_ID_Pri", "E_New_Node_ID_Sec", "CB_SND_NKE", "CB_Reset_App",
    "E_Reset_App_Code", "L_Var_Type", "CB_Var_Type", "L_Cut_After", "CB_Cut_After", "L_Frames",
};

// Item texts shared by both list-kind boxes. Index 0 means by type and 1 by position, matching
// Var_List_Type and Sposta_Oggetti_Var's listType == 1 test.
constexpr std::string_view kListKinds[] = {"By Type", "By Position"};

std::vector<std::string> itemsOf(std::span<const std::string_view> list) { return {list.begin(), list.end()}; }

// Key edit names are 1-based: byte k = 0 lives in E_wMBus_K1.
std::string keyEdit(std::size_t k) { return "E_wMBus_K" + std::to_string(k + 1); }

// Text that does not parse becomes 0, so storing a panel cannot fail; refusing bad text is left to
// the check functions.
std::int64_t integerOr0(const std::string& text) { return shell::parseIntegerOr(text, 0); }

} // namespace

// Members are initialised in declaration order, and the comma expressions use that to create
// controls in a set order: the title panel before the tree, and every panel field before the add
// buttons.
TFMeter_Bus::TFMeter_Bus(shell::Shell& s, TFNewIDNode& newIdNode)
    : Window("TFMeter_Bus", s),
      TW((addTitlePanel(8, 4, 44), addTree("TW"))),
      PC(add(Kind::PageControl, "PC")),
      TS_Nodes(add(Kind::TabPage, "TS_Nodes", &PC)),
      TS_Variables(add(Kind::TabPage, "TS_Variables", &PC)),
      // The fields first: Tab goes from the tree through the fields to the buttons.
      btn_Add_Node((buildControls(), button("btn_Add_Node", 340, 470, 150, 30, &TS_Nodes))),
      btn_Add_Var(button("btn_Add_Var", 340, 470, 150, 30, &TS_Variables)),
      Btn_OK(button("Btn_OK", 560, 624, 126, 30)),
      Btn_Cancel(button("Btn_Cancel", 694, 624, 126, 30)),
      Btn_ImportNet(button("Btn_ImportNet", 8, 624, 150, 30)),
      newIdNode_(newIdNode) {
    // The design-time client size; the window can be resized from here.
    clientWidth = 834;
    clientHeight = 662;
    // A wider window widens the tree, for long node labels; the tabs keep their size at the right.
    border = form::Border::Sizeable;
    // The tree and the pages split the client area. Only the tree is anchored on both sides, so
    // resizing changes the tree's width while the pages move with the right edge.
    TW.bounds = {8, 72, 300, 544};
    TW.anchors = form::AnchorLeft | form::AnchorTop | form::AnchorRight | form::AnchorBottom;
    PC.bounds = {316, 72, 510, 544};
    PC.anchors = form::AnchorTop | form::AnchorRight | form::AnchorBottom;
    Btn_OK.anchors = Btn_Cancel.anchors = form::AnchorRight | form::AnchorBottom;
    Btn_ImportNet.anchors = form::AnchorLeft | form::AnchorBottom;
    // The add buttons stay at the foot of their taller page.
    btn_Add_Node.anchors = btn_Add_Var.anchors = form::AnchorLeft | form::AnchorBottom;
    // Buttons and tree-menu items only forward to the handlers below.
    Btn_OK.onClick = [this] { LbButton2Click(); };
    setCancel(Btn_Cancel, [this] { LbButton4Click(); });
    Btn_ImportNet.onClick = [this] { Btn_ImportNet_Click(); };
    btn_Add_Node.onClick = [this] { btn_Add_NodeClick(); };
    btn_Add_Var.onClick = [this] { btn_Add_VarClick(); };
    TW.onSelect = [this](form::TreeNode&) { TWClick(); };
    // Menu items start without captions; Set_Lang fills them in from kMenu.
    for (const auto& [name, text] : kMenu) TW.popupMenu.push_back({std::string(name), {}, true, {}});
    TW.menuItem("CopyVariable1")->onClick = [this] { CopyVariable1Click(); };
    TW.menuItem("PasteVariable1")->onClick = [this] { PasteVariable1Click(); };
    TW.menuItem("CopyNode1")->onClick = [this] { CopyNode1Click(); };
    TW.menuItem("PasteNode1")->onClick = [this] { PasteNode1Click(); };
    TW.menuItem("Delete1")->onClick = [this] { btn_Delete_ItemClick(); };
    // Both paste items start disabled, since nothing has been copied yet.
    refreshPasteItems();
    PC.activePage = 0;
    // Defaults before the first layout: M-Bus on wires, primary ID, and variable rows laid out by
    // type.
    c("CB_MBus_Type").itemIndex = 1;
    c("RB_ID_Primary").checked = true;
    Sposta_Oggetti_Var(0);
    Nodes_Move_Elements();
    // Captions come last, when every control they name exists.
    Set_Lang();
}

// Runs from the constructor's initialiser list, so it may use only controls created before it: the
// tree, the page control and its two pages.
void TFMeter_Bus::buildControls() {
    // Adds a control with the given bounds and returns it, so callers can set items or a caption
    // in the same line.
    auto field = [this](Kind kind, const char* name, form::Control* parent, form::Rect r) -> form::Control& {
        form::Control& ctl = add(kind, name, parent);
        ctl.bounds = r;
        return ctl;
    };
    // Nodes tab.
    form::Control* n = &TS_Nodes;
    field(Kind::CheckBox, "CB_Enable_Node", n, {10, 10, 300, 20});
    label("L_New_Node_Desc", 10, 42, n);
    field(Kind::Edit, "E_New_Node_Desc", n, {150, 39, 340, 22});
    label("L_MBus_Type", 10, 72, n).caption = "M-Bus Type";
    field(Kind::ComboBox, "CB_MBus_Type", n, {150, 69, 200, 22}).items = {"wM-Bus", "M-Bus on wires"};
    field(Kind::Radio, "RB_ID_Primary", n, {10, 102, 150, 20});
    field(Kind::Edit, "E_New_Node_ID_Pri", n, {170, 100, 120, 22});
    field(Kind::Radio, "RB_ID_Secondary", n, {10, 132, 150, 20});
    field(Kind::Edit, "E_New_Node_ID_Sec", n, {170, 130, 120, 22});
    field(Kind::CheckBox, "CB_SND_NKE", n, {10, 162, 300, 20});
    field(Kind::CheckBox, "CB_Reset_App", n, {10, 192, 150, 20});
    field(Kind::Edit, "E_Reset_App_Code", n, {170, 190, 80, 22});
    label("L_Var_Type", 10, 224, n);
    field(Kind::ComboBox, "CB_Var_Type", n, {150, 221, 150, 22}).items = itemsOf(kListKinds);
    label("L_Cut_After", 10, 254, n);
    form::Control& cut = field(Kind::ComboBox, "CB_Cut_After", n, {150, 251, 70, 22});
    // Items are the texts 1 to 250, while the node stores the item index, so a stored Cut_After of
    // 0 shows as 1.
    for (int i = 1; i <= 250; ++i) cut.items.push_back(std::to_string(i));
    label("L_Frames", 228, 254, n);
    // The wireless panel overlaps the wired ID and option controls from y = 96. CB_MBus_TypeChange
    // shows one set or the other.
    form::Control& panel = field(Kind::Panel, "P_wMBus_Node", n, {0, 96, 500, 300});
    const char* wLabels[] = {"L_wMBus_ManID", "L_wMBus_Add", "L_wMBus_Ver", "L_wMBus_DevType"};
    const char* wEdits[] = {"E_wMBus_ManID", "E_wMBus_Add", "E_wMBus_Ver", "E_wMBus_DevType"};
    for (int i = 0; i < 4; ++i) {
        label(wLabels[i], 10, 6 + 30 * i, &panel);
        field(Kind::Edit, wEdits[i], &panel, {150, 3 + 30 * i, 120, 22});
    }
    field(Kind::CheckBox, "CB_wMBus_EnKey", &panel, {10, 126, 200, 20});
    // Sixteen key edits sit in two rows of eight, 60 px apart. For example, k = 9 lands at x = 10
    // + 60 × 1 = 70 in the second row, with its label at y = 200 and its edit at 216.
    for (std::size_t k = 0; k < 16; ++k) {
        const int x = 10 + 60 * static_cast<int>(k % 8), y = k < 8 ? 152 : 200;
        label("L_wMBus_K" + std::to_string(k + 1), x, y, &panel).caption = std::to_string(k + 1);
        field(Kind::Edit, keyEdit(k).c_str(), &panel, {x, y + 16, 50, 22});
    }
    label("L_wMBus_VarList", 10, 252, &panel);
    field(Kind::ComboBox, "CB_wMBus_VarList", &panel, {150, 249, 150, 22}).items = itemsOf(kListKinds);
    c("CB_MBus_Type").onChange = [this] { CB_MBus_TypeChange(); };

    // Variables tab; rows are placed by Sposta_Oggetti_Var.
    form::Control* v = &TS_Variables;
    // Rows get a placeholder top of 0 until Sposta_Oggetti_Var places them. Fields whose names
    // start with CB_ are combo boxes, except the two check boxes named here.
    for (const VarRow& row : kVarRows) {
        if (!row.label.empty()) label(std::string(row.label), 10, 0, v);
        const Kind kind = row.field.starts_with("CB_") ? (row.field == "CB_Var_En" || row.field == "CB_BCDtoINT" ? Kind::CheckBox : Kind::ComboBox)
                                                        : Kind::Edit;
        field(kind, std::string(row.field).c_str(), v, {170, 0, 310, 22});
    }
    // The item index, not the text, is what variableFromPanel stores, so each list's order defines
    // the stored values.
    c("CB_Var_ToD").items = itemsOf(typeList());
    c("CB_Var_FF").items = itemsOf(functionFieldList());
    c("CB_Var_Dim").items = itemsOf(dimensionList());
    // Unit items run from 0 to 10, so the index equals the text.
    for (int i = 0; i <= 10; ++i) c("CB_Var_Unit").items.push_back(std::to_string(i));
    c("CB_VIFE").items = itemsOf(vifeList());
    c("CB_PostOpe").items = itemsOf(postOperationList());
    c("CB_Var_ToD").onChange = [this] { CB_Var_ToDChange(); };
    c("CB_Var_Dim").onChange = [this] { CB_Var_DimChange(); };
}

// Reapplies every caption, including the add buttons, whose text depends on the current selection.
void TFMeter_Bus::Set_Lang() {
    applyTexts(kTexts);
    for (const auto& [name, number] : kMenu) TW.menuItem(name)->caption = text(number);
    setAddButtons();
}

// Each add button reads as "modify" while something it can modify is selected.
void TFMeter_Bus::setAddButtons() {
    btn_Add_Node.caption = text(nodeSelected() ? MsgModifyNode : MsgAddNode);
    btn_Add_Var.caption = text(IND_VAR >= 0 ? MsgModifyVar : MsgAddVar);
}

// Wireless nodes are labelled with their wM-Bus address text, wired ones with their active numeric
// address.
std::string TFMeter_Bus::nodeLabel(const TNodo& n) {
    if (!n.wired()) return "wM-Bus Node - Address " + n.wMBus_Add + " - " + n.Description;
    return "ID " + std::to_string(n.activeAddress()) + " - " + n.Description;
}

// Resets the editor and reloads the working mode, the MQTT topics and the network from the project
// files. It returns false when the network file reports an error, and then leaves only the root in
// the tree.
bool TFMeter_Bus::FormShow() {
    form::Control& cut = c("CB_Cut_After");
    cut.itemIndex = 0;
    Nodi_List.clear();
    IND_NODO = IND_VAR = -1;
    const auto& files = shell().state.files;
    Working_Mode = params::readWorkingMode(files.ParGen_File);
    // Raw Mode (working mode 1) hides the variables page; in that mode buildTree also lists no
    // variables.
    TS_Variables.visible = Working_Mode != 1;

    // Topic items: position, topic and mnemonic of each publish row of the file.
    MQTT_Topics.clear();
    pugi::xml_document topics;
    // When loading does not succeed, the topic list stays empty.
    if (shell::loadOptionalXml(topics, files.MQTT_Set_Topic_File).ok) {
        int i = 0;
        for (pugi::xml_node row : shell::rootElement(topics).child("MQTT_Publish").children()) {
            // Children that are not elements are skipped, so the numbering counts rows only; the
            // third row reads "3; <topic>; <mnemonic>;".
            if (row.type() != pugi::node_element) continue;
            MQTT_Topics.push_back(std::to_string(++i) + "; " + row.attribute("Topic").value() + "; " +
                                  row.attribute("Mnemonic").value() + ";");
        }
    }
    // Topics are loaded before any variable is shown, so showVariable can match a stored Topic
    // index against them.
    c("CB_Topic").items = MQTT_Topics;

    NetworkLoad load = Load_Network(files.M_Bus_File);
    if (!load.error.empty()) {
        shell().dialogs.error(files.M_Bus_File.filename().string() + ": " + load.error);
        buildTree();
        return false;
    }
    Nodi_List = std::move(load.nodes);
    buildTree();
    // Selecting nothing clears both panels through TWClick.
    select(-1);
    refreshPasteItems();
    // A fresh load has nothing to save, so Cancel closes without asking.
    Is_Change = false;
    return true;
}

// Records each node item's expanded state in tree order, which is Nodi_List order, so buildTree
// can restore it. The result is empty when there is no tree.
std::vector<bool> TFMeter_Bus::openNodes() const {
    std::vector<bool> open;
    if (NODE_ORIG)
        for (const auto& item : NODE_ORIG->children()) open.push_back(item->expanded);
    return open;
}

// Tags carry indexes. A node item's tag is its index in Nodi_List, a variable item's tag is its
// index in Var_List, and the root's tag is -1. TWClick relies on this scheme together with each
// item's depth.
void TFMeter_Bus::buildTree(const std::vector<bool>& open) {
    TW.clear();
    NODE_ORIG = &TW.root().addChild();
    NODE_ORIG->texts = {"M-Bus Network"};
    NODE_ORIG->tag = -1;
    NODE_ORIG->expanded = true;
    for (std::size_t i = 0; i < Nodi_List.size(); ++i) {
        form::TreeNode& item = NODE_ORIG->addChild();
        item.texts = {nodeLabel(Nodi_List[i])};
        item.tag = static_cast<long long>(i);
        // Nodes without a recorded state start collapsed, such as a node just appended.
        item.expanded = i < open.size() && open[i];
        if (Working_Mode == 1) continue; // Raw Mode lists no variables
        for (std::size_t k = 0; k < Nodi_List[i].Var_List.size(); ++k) {
            form::TreeNode& var = item.addChild();
            var.texts = {"VAR - " + Nodi_List[i].Var_List[k].Description};
            var.tag = static_cast<long long>(k);
        }
    }
}

// Indexes out of range fall back: a bad node selects the root, and a bad variable selects its
// node. Selecting a variable also expands its node. TWClick then runs as if the user had clicked.
void TFMeter_Bus::select(int node, int var) {
    form::TreeNode* item = NODE_ORIG;
    if (node >= 0 && node < static_cast<int>(NODE_ORIG->children().size())) {
        item = NODE_ORIG->children()[static_cast<std::size_t>(node)].get();
        if (var >= 0 && var < static_cast<int>(item->children().size())) {
            item->expanded = true;
            item = item->children()[static_cast<std::size_t>(var)].get();
        }
    }
    TW.selected = item;
    TWClick();
}

// Derives both indexes from the item's depth: a child of the root is a node, and a grandchild is a
// variable. The root, or no selection, leaves both at -1.
void TFMeter_Bus::TWClick() {
    IND_NODO = IND_VAR = -1;
    const form::TreeNode* item = TW.selected;
    if (item && item != NODE_ORIG && item->parent() == NODE_ORIG) {
        IND_NODO = static_cast<int>(item->tag);
    } else if (item && item != NODE_ORIG && item->parent() && item->parent()->parent() == NODE_ORIG) {
        IND_NODO = static_cast<int>(item->parent()->tag);
        IND_VAR = static_cast<int>(item->tag);
    }
    // Panels are filled first, because the two enable updates read the combo boxes just set.
    Aggiorna_Label();
    CB_Var_ToDChange();
    CB_Var_DimChange();
    // The page follows the selection; selecting the root keeps the current page.
    if (IND_VAR >= 0) PC.activePage = 1;
    else if (IND_NODO >= 0) PC.activePage = 0;
}

// Prepares the node panel for a new node. The M-Bus type and cut-after choice are kept as they
// were.
void TFMeter_Bus::clearNodePanel() {
    c("CB_Enable_Node").checked = true;
    c("E_New_Node_Desc").text.clear();
    // A node added next needs its own address: none is carried over from the last one shown.
    c("E_New_Node_ID_Pri").text.clear();
    c("E_New_Node_ID_Sec").text.clear();
    c("CB_SND_NKE").checked = false;
    c("CB_Reset_App").checked = false;
    c("E_Reset_App_Code").text.clear();
    for (const char* e : {"E_wMBus_ManID", "E_wMBus_Add", "E_wMBus_Ver", "E_wMBus_DevType"}) c(e).text.clear();
    for (std::size_t k = 0; k < 16; ++k) c(keyEdit(k)).text.clear();
    c("CB_wMBus_EnKey").checked = false;
    c("CB_wMBus_VarList").itemIndex = 0;
    c("CB_Var_Type").itemIndex = 0;
    // An empty topic list gets index -1 rather than 0.
    c("CB_Topic").itemIndex = c("CB_Topic").items.empty() ? -1 : 0;
    c("CB_PostOpe").itemIndex = 0;
}

// Both ID edits are filled whatever the ID kind, so switching the radio button shows the other
// stored address.
void TFMeter_Bus::showNode(const TNodo& n) {
    c("CB_Enable_Node").checked = n.Enable;
    c("E_New_Node_Desc").text = n.Description;
    c("CB_MBus_Type").itemIndex = n.wired() ? 1 : 0;
    c("RB_ID_Primary").checked = n.Node_ID_Type != 1;
    c("RB_ID_Secondary").checked = n.Node_ID_Type == 1;
    c("E_New_Node_ID_Pri").text = std::to_string(n.Node_ID_Primary);
    c("E_New_Node_ID_Sec").text = std::to_string(n.Node_ID_Secondary);
    c("CB_SND_NKE").checked = n.Send_SNK == 1;
    c("CB_Reset_App").checked = n.Reset_App == 1;
    c("E_Reset_App_Code").text = n.Reset_App_Code;
    // An out-of-range list kind or cut-after value falls back to the first item.
    c("CB_Var_Type").itemIndex = n.Var_List_Type < 2 ? n.Var_List_Type : 0;
    c("CB_Cut_After").itemIndex = n.Cut_After < 250 ? n.Cut_After : 0;
    c("E_wMBus_ManID").text = n.wMBus_ManID;
    c("E_wMBus_Add").text = n.wMBus_Add;
    c("E_wMBus_Ver").text = n.wMBus_Ver;
    c("E_wMBus_DevType").text = n.wMBus_DevType;
    c("CB_wMBus_EnKey").checked = n.wMBus_En_Key == 1;
    for (std::size_t k = 0; k < 16; ++k) c(keyEdit(k)).text = n.wMBus_Key[k];
    // Both list-kind boxes show the same stored Var_List_Type; nodeFromPanel reads back only the
    // box that belongs to the node's type.
    c("CB_wMBus_VarList").itemIndex = n.Var_List_Type < 2 ? n.Var_List_Type : 0;
}

// Defaults for a new variable. Position starts at 1, the lowest value checkVarFields accepts.
void TFMeter_Bus::resetVariablePanel() {
    c("CB_Var_En").checked = true;
    c("E_New_Var_Desc").text.clear();
    for (const char* list : {"CB_Var_ToD", "CB_Var_FF", "CB_Var_Dim", "CB_Var_Unit", "CB_VIFE", "CB_PostOpe"})
        c(list).itemIndex = 0;
    c("E_Sto_Num").text = "0";
    c("E_Tariff").text = "0";
    c("CB_BCDtoINT").checked = false;
    c("E_VIF_ASCII").text.clear();
    c("E_Length").text = "0";
    c("E_Position").text = "1";
    c("CB_Topic").itemIndex = c("CB_Topic").items.empty() ? -1 : 0;
}

// A stored index outside a list's items shows as no selection (-1) instead of failing. For
// example, a Topic of 5 with three topics loaded shows nothing.
void TFMeter_Bus::showVariable(const TVariabile& v) {
    auto choose = [this](const char* list, int index) {
        form::Control& box = c(list);
        box.itemIndex = index >= 0 && index < static_cast<int>(box.items.size()) ? index : -1;
    };
    c("CB_Var_En").checked = v.Enable;
    c("E_New_Var_Desc").text = v.Description;
    choose("CB_Var_ToD", v.Type_Of_Data);
    choose("CB_Var_FF", v.Function_Field);
    choose("CB_Var_Dim", v.Dimension);
    choose("CB_Var_Unit", v.Unita);
    choose("CB_VIFE", v.VIFE);
    choose("CB_PostOpe", v.Post_Operation);
    choose("CB_Topic", v.Topic);
    c("E_Sto_Num").text = std::to_string(v.Storage_Number);
    c("E_Tariff").text = std::to_string(v.Tariff);
    c("CB_BCDtoINT").checked = v.BCDtoINT;
    c("E_VIF_ASCII").text = v.VIF_ASCII;
    c("E_Length").text = std::to_string(v.Length);
    c("E_Position").text = std::to_string(v.Position);
}

// Variable rows are laid out for the selected node's list kind. With no node selected, the
// previous layout stays.
void TFMeter_Bus::Aggiorna_Label() {
    if (IND_NODO < 0) {
        clearNodePanel();
    } else {
        const TNodo& n = Nodi_List[static_cast<std::size_t>(IND_NODO)];
        showNode(n);
        if (IND_VAR < 0) resetVariablePanel();
        else showVariable(n.Var_List[static_cast<std::size_t>(IND_VAR)]);
        Sposta_Oggetti_Var(n.Var_List_Type);
    }
    setAddButtons();
    Nodes_Move_Elements();
}

// Visible rows are stacked 30 px apart from top 10, and hidden rows take no space. Each field sits
// 3 px above its label's top, and a check box replaces its whole bounds. By position, E_Position
// is the sixth visible row, so its label's top is 10 + 30 × 5 = 160 and its field's top is 157.
void TFMeter_Bus::Sposta_Oggetti_Var(int listType) {
    const bool byPosition = listType == 1;
    int row = 0;
    for (const VarRow& r : kVarRows) {
        const bool shown = byPosition ? r.byPosition : r.byType;
        form::Control& f = c(r.field);
        f.visible = shown;
        if (!r.label.empty()) c(r.label).visible = shown;
        if (!shown) continue;
        const int top = 10 + 30 * row++;
        f.bounds.top = top - 3;
        if (f.kind() == Kind::CheckBox) {
            f.bounds = {10, top, 300, 20};
        } else if (!r.label.empty()) {
            c(r.label).bounds.top = top;
        }
    }
}

// The node layout depends only on the M-Bus type box.
void TFMeter_Bus::Nodes_Move_Elements() { CB_MBus_TypeChange(); }

// Item 0 is wM-Bus. The wireless panel and the wired-only controls are never shown together.
void TFMeter_Bus::CB_MBus_TypeChange() {
    const bool wireless = c("CB_MBus_Type").itemIndex == 0;
    c("P_wMBus_Node").visible = wireless;
    for (std::string_view name : kWiredControls) c(name).visible = !wireless;
}

// The ASCII VIF text can be edited only while the type list is on kTypeVifAscii.
void TFMeter_Bus::CB_Var_ToDChange() { c("E_VIF_ASCII").enabled = c("CB_Var_ToD").itemIndex == kTypeVifAscii; }
// Length can be edited only for a variable dimension, the same case in which checkVarFields checks
// it.
void TFMeter_Bus::CB_Var_DimChange() { c("E_Length").enabled = c("CB_Var_Dim").itemIndex == kDimensionVariable; }

// Reads the node panel into the form that inputOf builds from a stored node, so both pass through
// checkNodeFields. Any radio state other than primary counts as secondary.
NodeInput TFMeter_Bus::nodeInput() const {
    NodeInput in;
    in.wireless = c("CB_MBus_Type").itemIndex == 0;
    in.idType = c("RB_ID_Primary").checked ? 0 : 1;
    in.idPrimary = c("E_New_Node_ID_Pri").text;
    in.idSecondary = c("E_New_Node_ID_Sec").text;
    in.resetApp = c("CB_Reset_App").checked;
    in.resetCode = c("E_Reset_App_Code").text;
    in.manId = c("E_wMBus_ManID").text;
    in.address = c("E_wMBus_Add").text;
    in.version = c("E_wMBus_Ver").text;
    in.devType = c("E_wMBus_DevType").text;
    in.keyEnable = c("CB_wMBus_EnKey").checked;
    for (std::size_t k = 0; k < 16; ++k) in.key[k] = c(keyEdit(k)).text;
    return in;
}

// The initialisation is positional and must follow VarInput's field order. Combo boxes give their
// item indexes, which may be -1.
VarInput TFMeter_Bus::varInput() const {
    return {c("E_Sto_Num").text, c("E_Tariff").text, c("E_Length").text, c("E_Position").text,
            c("CB_Var_ToD").itemIndex, c("CB_Var_Dim").itemIndex, c("CB_VIFE").itemIndex, c("CB_PostOpe").itemIndex};
}

// Passing IND_VAR >= 0 marks a node addition made while a variable is selected. In that case the
// selected node's own address also counts as taken.
bool TFMeter_Bus::Controllo_Dati_New_Nodo() {
    const int refused = checkNodeFields(nodeInput(), [this](std::int64_t address) {
        return Check_Node_ID(Nodi_List, IND_NODO, IND_VAR >= 0, address);
    });
    if (refused == 0) return true;
    shell().error(refused);
    return false;
}

bool TFMeter_Bus::Controllo_Dati_New_Var() {
    const int refused = checkVarFields(varInput());
    if (refused == 0) return true;
    shell().error(refused);
    return false;
}

// Starts from the given node, so fields without a control, such as Var_List and Node_State,
// survive a modify; a new node passes TNodo{}. IDs that do not parse are stored as 0, and the list
// kind is read from the box that belongs to the node's type.
TNodo TFMeter_Bus::nodeFromPanel(TNodo n) const {
    n.Enable = c("CB_Enable_Node").checked;
    n.Description = c("E_New_Node_Desc").text;
    n.MBus_Type = static_cast<std::uint8_t>(std::max(0, c("CB_MBus_Type").itemIndex));
    n.Node_ID_Type = c("RB_ID_Primary").checked ? 0 : 1;
    n.Node_ID_Primary = static_cast<std::int32_t>(integerOr0(c("E_New_Node_ID_Pri").text));
    n.Node_ID_Secondary = static_cast<std::int32_t>(integerOr0(c("E_New_Node_ID_Sec").text));
    n.Send_SNK = c("CB_SND_NKE").checked ? 1 : 0;
    n.Reset_App = c("CB_Reset_App").checked ? 1 : 0;
    n.Reset_App_Code = c("E_Reset_App_Code").text;
    const int listKind = n.wired() ? c("CB_Var_Type").itemIndex : c("CB_wMBus_VarList").itemIndex;
    n.Var_List_Type = static_cast<std::uint8_t>(std::max(0, listKind));
    n.Cut_After = static_cast<std::uint8_t>(std::max(0, c("CB_Cut_After").itemIndex));
    n.wMBus_ManID = c("E_wMBus_ManID").text;
    n.wMBus_Add = c("E_wMBus_Add").text;
    n.wMBus_Ver = c("E_wMBus_Ver").text;
    n.wMBus_DevType = c("E_wMBus_DevType").text;
    n.wMBus_En_Key = c("CB_wMBus_EnKey").checked ? 1 : 0;
    for (std::size_t k = 0; k < 16; ++k) n.wMBus_Key[k] = c(keyEdit(k)).text;
    return n;
}

// A negative item index (nothing chosen) is stored as 0, except Topic, which keeps -1.
TVariabile TFMeter_Bus::variableFromPanel() const {
    TVariabile v;
    v.Enable = c("CB_Var_En").checked;
    v.Description = c("E_New_Var_Desc").text;
    v.Type_Of_Data = std::max(0, c("CB_Var_ToD").itemIndex);
    v.Function_Field = std::max(0, c("CB_Var_FF").itemIndex);
    v.Dimension = std::max(0, c("CB_Var_Dim").itemIndex);
    v.Unita = std::max(0, c("CB_Var_Unit").itemIndex);
    v.Storage_Number = static_cast<std::uint32_t>(integerOr0(c("E_Sto_Num").text));
    v.Tariff = static_cast<std::int32_t>(integerOr0(c("E_Tariff").text));
    v.VIFE = static_cast<std::uint8_t>(std::max(0, c("CB_VIFE").itemIndex));
    v.BCDtoINT = c("CB_BCDtoINT").checked;
    v.Length = static_cast<std::int32_t>(integerOr0(c("E_Length").text));
    v.VIF_ASCII = c("E_VIF_ASCII").text;
    // The narrowing cast holds any value checkVarFields accepts (1 to 100); this runs only after
    // that check.
    v.Position = static_cast<std::uint8_t>(integerOr0(c("E_Position").text));
    v.Topic = c("CB_Topic").itemIndex;
    v.Post_Operation = static_cast<std::uint8_t>(std::max(0, c("CB_PostOpe").itemIndex));
    return v;
}

// Refuses a change that leaves more compiled wireless nodes than kMaxWirelessNodes, but only when
// the change raises the count. A network already over the limit can still be edited or shrunk:
// limit + 1 nodes before and after passes, while limit before and limit + 1 after is refused.
bool TFMeter_Bus::commit(Network candidate, int node, int var, int removedNode) {
    const int after = compiledWirelessCount(candidate, Working_Mode);
    if (after > kMaxWirelessNodes && after > compiledWirelessCount(Nodi_List, Working_Mode)) {
        shell().error(kMsgTooManyWireless);
        return false;
    }
    // The nodes the user opened stay open.
    std::vector<bool> open = openNodes();
    // The removed node's open state is dropped, so later nodes keep their own.
    if (removedNode >= 0 && removedNode < static_cast<int>(open.size())) open.erase(open.begin() + removedNode);
    Nodi_List = std::move(candidate);
    Is_Change = true;
    // The tree is rebuilt from the new list, so the old item pointers, NODE_ORIG included, are
    // replaced before select runs.
    buildTree(open);
    select(node, var);
    return true;
}

// Whether this modifies or adds is fixed before validation. The edit works on a copy, so a refused
// commit leaves Nodi_List unchanged.
void TFMeter_Bus::btn_Add_NodeClick() {
    const bool modify = nodeSelected();
    if (!Controllo_Dati_New_Nodo()) return;
    Network candidate = Nodi_List;
    int index = IND_NODO;
    if (modify) {
        candidate[static_cast<std::size_t>(index)] = nodeFromPanel(candidate[static_cast<std::size_t>(index)]);
    } else {
        candidate.push_back(nodeFromPanel(TNodo{}));
        index = static_cast<int>(candidate.size()) - 1;
    }
    // A modified node stays selected; after an addition the selection stays where it was.
    commit(std::move(candidate), modify ? index : IND_NODO, modify ? -1 : IND_VAR);
}

// Needs a selected node; a selected variable means modify, otherwise the new variable is appended
// to the node's list.
void TFMeter_Bus::btn_Add_VarClick() {
    if (IND_NODO < 0) return;
    const bool modify = IND_VAR >= 0;
    if (!Controllo_Dati_New_Var()) return;
    Network candidate = Nodi_List;
    auto& vars = candidate[static_cast<std::size_t>(IND_NODO)].Var_List;
    int varIndex = IND_VAR;
    if (modify) {
        vars[static_cast<std::size_t>(varIndex)] = variableFromPanel();
    } else {
        vars.push_back(variableFromPanel());
        varIndex = static_cast<int>(vars.size()) - 1;
    }
    // The new or changed variable stays selected, its node open, on the "Variables" tab.
    commit(std::move(candidate), IND_NODO, varIndex);
}

// What is removed follows the selection: the root removes the whole network, a node removes that
// node, and a variable removes only the variable. Afterwards a variable's node stays selected;
// otherwise the root is selected.
void TFMeter_Bus::btn_Delete_ItemClick() {
    const int node = IND_NODO, var = IND_VAR;
    const int question = node < 0 ? MsgAskDeleteAll : var < 0 ? MsgAskDeleteNode : MsgAskDeleteVar;
    if (!shell().dialogs.askDiscard(form::MessageKind::Confirmation, text(question))) return;
    Network rest = Nodi_List;
    if (node < 0) rest.clear();
    else if (var < 0) rest.erase(rest.begin() + node);
    else rest[static_cast<std::size_t>(node)].Var_List.erase(rest[static_cast<std::size_t>(node)].Var_List.begin() + var);
    // A removal never adds a compiled node.
    commit(std::move(rest), var >= 0 ? node : -1, -1, var < 0 ? node : -1);
}

// Each paste item is enabled only while its clipboard holds something.
void TFMeter_Bus::refreshPasteItems() {
    TW.menuItem("PasteVariable1")->enabled = Copy_Var.has_value();
    TW.menuItem("PasteNode1")->enabled = Copy_Node.has_value();
}

// The copy is a snapshot, so later edits to the source variable do not change it.
void TFMeter_Bus::CopyVariable1Click() {
    if (IND_NODO < 0) return shell().error(MsgSelectVarOfNode);
    if (IND_VAR < 0) return shell().error(MsgSelectVariable);
    Copy_Var = Nodi_List[static_cast<std::size_t>(IND_NODO)].Var_List[static_cast<std::size_t>(IND_VAR)];
    refreshPasteItems();
}

// The copy is appended at the end of the selected node's list, even when one of its variables is
// selected, and the selection stays as it was.
void TFMeter_Bus::PasteVariable1Click() {
    if (!Copy_Var) return shell().error(MsgCopyVarFirst);
    if (IND_NODO < 0) return shell().error(MsgSelectTargetNode);
    Network candidate = Nodi_List;
    candidate[static_cast<std::size_t>(IND_NODO)].Var_List.push_back(*Copy_Var);
    commit(std::move(candidate), IND_NODO, IND_VAR);
}

// Keeps a snapshot of the selected node and its variables; changing or deleting the source later
// leaves the copy as it is.
void TFMeter_Bus::CopyNode1Click() {
    if (IND_NODO < 0) return shell().error(MsgSelectNode);
    const TNodo& n = Nodi_List[static_cast<std::size_t>(IND_NODO)];
    // The fields a pasted node takes over; the others start at zero.
    TNodo copy;
    copy.Enable = n.Enable;
    copy.Description = n.Description;
    copy.Node_ID_Primary = n.Node_ID_Primary;
    copy.Node_ID_Secondary = n.Node_ID_Secondary;
    copy.Send_SNK = n.Send_SNK;
    copy.Reset_App = n.Reset_App;
    copy.Node_State = n.Node_State;
    copy.Ident_Num = n.Ident_Num;
    copy.BCDtoINT_IN = n.BCDtoINT_IN;
    copy.Swap_Ident = n.Swap_Ident;
    copy.Node_ID_Type = n.Node_ID_Type;
    copy.Var_List_Type = n.Var_List_Type;
    copy.Cut_After = n.Cut_After;
    copy.NS_Topic = n.NS_Topic;
    copy.IN_Topic = n.IN_Topic;
    copy.MBus_Type = n.MBus_Type;
    copy.wMBus_ManID = n.wMBus_ManID;
    copy.wMBus_Add = n.wMBus_Add;
    copy.wMBus_Ver = n.wMBus_Ver;
    copy.wMBus_DevType = n.wMBus_DevType;
    copy.wMBus_En_Key = n.wMBus_En_Key;
    copy.wMBus_Key = n.wMBus_Key;
    copy.Var_List = n.Var_List;
    Copy_Node = std::move(copy);
    refreshPasteItems();
}

// Asks for a new address in TFNewIDNode, seeded with the copy's addresses and given the current
// network. Form_Type is 1 for a wired copy and 2 for a wireless one. Closing the dialog without OK
// leaves everything unchanged. For a wired node, only the address of the kind chosen in the dialog
// is replaced, and the other ID keeps its copied value.
void TFMeter_Bus::PasteNode1Click() {
    if (!Copy_Node) return;
    TFNewIDNode& d = newIdNode_;
    d.Form_Type = Copy_Node->wired() ? 1 : 2;
    d.network = &Nodi_List;
    d.RB_ID_Primary.checked = Copy_Node->Node_ID_Type != 1;
    d.RB_ID_Secondary.checked = Copy_Node->Node_ID_Type == 1;
    d.E_New_Node_ID_Pri.text = std::to_string(Copy_Node->Node_ID_Primary);
    d.E_New_Node_ID_Sec.text = std::to_string(Copy_Node->Node_ID_Secondary);
    d.E_wMBus_Add.text = Copy_Node->wMBus_Add;
    // Cleared before showing, so a result left from an earlier use cannot be read as OK.
    d.modalResult = form::ModalResult::None;
    if (shell().dialogs.showModal(d) != form::ModalResult::OK) return;
    TNodo pasted = *Copy_Node;
    if (pasted.wired()) {
        pasted.Node_ID_Type = d.RB_ID_Primary.checked ? 0 : 1;
        if (pasted.Node_ID_Type == 0) pasted.Node_ID_Primary = static_cast<std::int32_t>(integerOr0(d.E_New_Node_ID_Pri.text));
        else pasted.Node_ID_Secondary = static_cast<std::int32_t>(integerOr0(d.E_New_Node_ID_Sec.text));
    } else {
        pasted.wMBus_Add = d.E_wMBus_Add.text;
    }
    Network candidate = Nodi_List;
    candidate.push_back(std::move(pasted));
    commit(std::move(candidate), IND_NODO, IND_VAR);
}

// Replaces the project's network file with a chosen XML file. The chosen file is first loaded as a
// test, then copied byte for byte to the project file with an atomic write. FormShow then reloads
// the editor from it, which discards unsaved edits.
void TFMeter_Bus::Btn_ImportNet_Click() {
    const auto& target = shell().state.files.M_Bus_File;
    const auto chosen = shell().dialogs.openFile("", {{"XML File (*.xml)", "*.xml"}}, shell().state.Active_Project_Folder.string());
    if (!chosen) return;
    std::error_code ec;
    // An error while testing for the file counts as no file, so no question is asked.
    if (fs::exists(target, ec) && !shell().dialogs.askDiscard(form::MessageKind::Confirmation, text(MsgAskImport))) return;
    // A file that cannot be loaded would leave the project with a network it cannot open.
    const NetworkLoad check = Load_Network(*chosen);
    if (!check.fileExists || !check.error.empty()) {
        shell().dialogs.error(fs::path(*chosen).filename().string() + ": " + (check.fileExists ? check.error : "no such file"));
        return;
    }
    const auto bytes = platform::readFile(*chosen);
    const std::string failure = bytes ? platform::writeFileAtomic(target, *bytes) : std::string("cannot be read");
    if (!failure.empty()) {
        shell().dialogs.error("Cannot import " + *chosen + ": " + failure);
        return;
    }
    // FormShow reports a load error itself, so its result is not needed here.
    FormShow();
}

// When saving fails, the window stays open with the edits intact. When it succeeds, the tree and
// list are cleared and the window closes with OK.
void TFMeter_Bus::LbButton2Click() {
    const auto& file = shell().state.files.M_Bus_File;
    const std::string failure = Save_Network(Nodi_List, file);
    if (!failure.empty()) {
        shell().dialogs.error("Cannot write " + file.string() + ": " + failure);
        return;
    }
    TW.clear();
    // NODE_ORIG pointed into the cleared tree, so it is reset too.
    NODE_ORIG = nullptr;
    Nodi_List.clear();
    modalResult = form::ModalResult::OK;
}

// Asks only when Is_Change is set; declining the question keeps the window open.
void TFMeter_Bus::LbButton4Click() {
    if (Is_Change && !shell().dialogs.askDiscard(form::MessageKind::Confirmation, text(MsgAskExit))) return;
    modalResult = form::ModalResult::Cancel;
}

} // namespace tessarel::mbus
