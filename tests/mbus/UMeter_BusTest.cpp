/*
 * Drives the M-Bus network editor window through its own handlers and checks the node list, the
 * tree, the saved file and the dialogs it raises. The NetworkEditor fixture builds the
 * node-address dialog first and hands it to the editor. It fills the node panel through named
 * controls and presses the same buttons a user would. The fake dialog service takes queued
 * answers, file names and modal scripts before each call and records every message; errors()
 * drains those messages, so each check sees only what the last step raised. Files written into the
 * shell's directory before FormShow decide what the window loads.
 */
#include "mbus/UMeter_Bus.h"

#include "form/FakeDialogService.h"
#include "platform/Files.h"

#include "ProjectShell.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::mbus;
using form::Answer;

namespace {

// newId is declared before w because the editor is built with a reference to it; members are
// destroyed in reverse order, so the dialog outlives the editor.
struct NetworkEditor : ::testing::Test, test::ProjectShell {
    std::unique_ptr<TFNewIDNode> newId = std::make_unique<TFNewIDNode>(sh);
    std::unique_ptr<TFMeter_Bus> w = std::make_unique<TFMeter_Bus>(sh, *newId);
    // The lookup result is dereferenced at once, so the name must match a control the editor has.
    form::Control& c(std::string_view name) { return *w->find(name); }
    void show() { ASSERT_TRUE(w->FormShow()); }
    // Fills the node panel for a wired node and presses the node button.
    void addWired(const std::string& desc, const std::string& address, bool secondary = false) {
        // Index 1 is the wired type in these tests and index 0 the wireless one, as addWireless
        // shows.
        c("CB_MBus_Type").itemIndex = 1;
        c("E_New_Node_Desc").text = desc;
        // Both radio buttons are set on every call so the addressing chosen by an earlier call
        // does not carry over.
        c("RB_ID_Primary").checked = !secondary;
        c("RB_ID_Secondary").checked = secondary;
        c(secondary ? "E_New_Node_ID_Sec" : "E_New_Node_ID_Pri").text = address;
        w->btn_Add_NodeClick();
    }
    void addWireless(const std::string& desc, const std::string& man = "0x2C2D") {
        c("CB_MBus_Type").itemIndex = 0;
        c("E_New_Node_Desc").text = desc;
        c("E_wMBus_ManID").text = man;
        // Every wireless node added here gets the same address, version and device type; only the
        // description and manufacturer vary.
        c("E_wMBus_Add").text = "0x12345678";
        c("E_wMBus_Ver").text = "1";
        c("E_wMBus_DevType").text = "7";
        w->btn_Add_NodeClick();
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        // Flattens the tree into one list, each node's text followed by its variables indented by
        // two spaces, so a test can compare the whole tree at once.
        for (const auto& n : w->NODE_ORIG->children()) {
            out.push_back(n->text());
            for (const auto& v : n->children()) out.push_back("  " + v->text());
        }
        return out;
    }
    std::vector<std::string> errors() {
        std::vector<std::string> t = dialogs.texts();
        // Clearing the recorded messages makes the next call return only those raised after this
        // one.
        dialogs.messages.clear();
        return t;
    }
};

} // namespace

TEST_F(NetworkEditor, WiredNodesAndTheirAddresses) {
    show();
    EXPECT_EQ(w->caption, "M-Bus Network");
    EXPECT_EQ(w->btn_Add_Node.caption, "ADD NODE");
    // 256 is one past the primary range 0 to 255, so the node is refused and the list stays empty.
    addWired("boiler", "256");
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! Primary ID Node M-Bus must be between 0 and 255 "});
    EXPECT_TRUE(w->Nodi_List.empty());
    addWired("boiler", "255");
    ASSERT_EQ(w->Nodi_List.size(), 1u);
    EXPECT_TRUE(w->Is_Change);
    addWired("flat", "255", true); // the same address as a secondary one
    // The clash is found across both kinds of address, so a secondary 255 is refused while a
    // primary 255 exists.
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! ID Node is already used "});
    // 100000000 is one past the secondary upper bound of 99999999.
    addWired("flat", "100000000", true);
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! Secondary ID Node M-Bus must be between 0 and 99999999 "});
    addWired("flat", "12345678", true);
    EXPECT_EQ(labels(), (std::vector<std::string>{"ID 255 - boiler", "ID 12345678 - flat"}));

    // Selecting a node loads it into the panel and turns the node button into a modify action; a
    // wired node hides the wireless panel.
    w->select(0);
    EXPECT_EQ(w->btn_Add_Node.caption, "MODIFY NODE");
    EXPECT_EQ(c("E_New_Node_ID_Pri").text, "255");
    EXPECT_FALSE(c("P_wMBus_Node").visible);
    c("E_New_Node_Desc").text = "boiler room";
    w->btn_Add_NodeClick(); // keeps its own address
    // A modified node is not compared with its own address, so it saves, and the list keeps two
    // entries instead of gaining one.
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(labels().front(), "ID 255 - boiler room");
    ASSERT_EQ(w->Nodi_List.size(), 2u);
}

TEST_F(NetworkEditor, WirelessNodesAndTheLimit) {
    show();
    // 70000 lies above 0xFFFF whether it is read as decimal or hexadecimal, so the manufacturer
    // check refuses it.
    addWireless("radio", "70000");
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! Manufacturer Id must be between 0x0000 and 0xFFFF"});
    EXPECT_TRUE(w->Nodi_List.empty());
    c("E_wMBus_K3").text = "bad"; // not checked without Key Enable
    addWireless("radio");
    ASSERT_EQ(w->Nodi_List.size(), 1u);
    EXPECT_EQ(labels(), std::vector<std::string>{"wM-Bus Node - Address 0x12345678 - radio"});
    EXPECT_EQ(w->Nodi_List[0].wMBus_ManID, "0x2C2D"); // stored as typed
    c("CB_wMBus_EnKey").checked = true;
    // With keys enabled the key fields are checked from the first byte, which this test never
    // fills in, so the error names byte 1.
    addWireless("keyed");
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! Key (Byte 1) must be between 0x00 and 0xFF"});

    // 32 compiled wireless nodes (enabled, with an enabled variable); a 33rd is refused.
    TNodo radio = w->Nodi_List[0];
    // A node counts against the limit only when it is enabled and has an enabled variable; each
    // copy here meets both.
    radio.Enable = true;
    radio.Var_List.resize(1);
    radio.Var_List[0].Enable = true;
    radio.Var_List[0].Position = 1;
    w->Nodi_List.assign(32, radio);
    // Clearing the selection makes the next press add a node instead of modifying the selected
    // one.
    w->select(-1);
    // Unchecking the key option keeps the key error from refusing the next node.
    c("CB_wMBus_EnKey").checked = false;
    addWireless("one more without variables"); // not compiled yet: accepted
    EXPECT_TRUE(errors().empty());
    ASSERT_EQ(w->Nodi_List.size(), 33u);
    w->select(32);
    // The limit is also checked when a variable is added, and a refused variable leaves the node's
    // list unchanged.
    w->btn_Add_VarClick(); // an enabled variable would make it the 33rd
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! The network can hold at most 32 enabled wM-Bus Nodes"});
    EXPECT_TRUE(w->Nodi_List[32].Var_List.empty());
}

TEST_F(NetworkEditor, VariablesTopicsAndLayout) {
    dir.write("MQTT_Set_Topic.xml", "<MQTT_Set_Topic><MQTT_Publish><row Topic=\"a/b\" Retained=\"N\" QoS=\"0\" Mnemonic=\"Energy\"/>"
                                    "<row Topic=\"c\" Retained=\"N\" QoS=\"0\" Mnemonic=\"\"/></MQTT_Publish><MQTT_Subscribe/></MQTT_Set_Topic>");
    show();
    // Each item is the 1-based row number, the topic and the mnemonic, each followed by a
    // semicolon; an empty mnemonic stays blank.
    EXPECT_EQ(c("CB_Topic").items, (std::vector<std::string>{"1; a/b; Energy;", "2; c; ;"}));
    addWired("meter", "1");
    w->select(0);
    // A new node's first variable starts at position 1; the position field is hidden while the
    // node's variables are laid out by type.
    EXPECT_EQ(c("E_Position").text, "1");
    EXPECT_FALSE(c("E_Position").visible); // by type
    EXPECT_FALSE(c("E_VIF_ASCII").enabled);
    c("E_New_Var_Desc").text = "time";
    // This type of data accepts only the None post-operation, so index 7 is refused and no
    // variable is added.
    c("CB_Var_ToD").itemIndex = 20;
    c("CB_PostOpe").itemIndex = 7;
    w->btn_Add_VarClick();
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! Post Operation must be \"None\" for this \"Type of Data\""});
    c("CB_PostOpe").itemIndex = 0;
    // No selected topic is stored as -1, and the value survives saving, as the end of this test
    // checks.
    c("CB_Topic").itemIndex = -1;
    w->btn_Add_VarClick();
    EXPECT_EQ(labels(), (std::vector<std::string>{"ID 1 - meter", "  VAR - time"}));
    EXPECT_EQ(w->Nodi_List[0].Var_List[0].Topic, -1);

    // Selecting a variable switches the variable button to modify, resets the node button and
    // opens the variables page.
    w->select(0, 0);
    EXPECT_EQ(w->btn_Add_Var.caption, "MODIFY VARIABLE");
    EXPECT_EQ(w->btn_Add_Node.caption, "ADD NODE");
    EXPECT_EQ(w->PC.activePage, 1);
    c("CB_Var_ToD").itemIndex = 21;
    // The change handler is called by hand so the dependent fields update; with type of data 21
    // the VIF ASCII field becomes editable.
    c("CB_Var_ToD").onChange();
    EXPECT_TRUE(c("E_VIF_ASCII").enabled);
    c("CB_Var_Dim").itemIndex = 7;
    c("CB_Var_Dim").onChange();
    // 192 is one past the variable-length limit of 191 for this dimension.
    c("E_Length").text = "192";
    w->btn_Add_VarClick();
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! Length (Variable Len) must be between 0 and 191 "});
    c("E_Length").text = "191";
    w->btn_Add_VarClick();
    // The second press modifies the selected variable, so the list still holds one.
    EXPECT_EQ(w->Nodi_List[0].Var_List.size(), 1u);
    EXPECT_EQ(w->Nodi_List[0].Var_List[0].Length, 191);

    // A node address used by the selected node counts while one of its variables is selected.
    addWired("again", "1");
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! ID Node is already used "});
    EXPECT_EQ(sh.text(884), "Error!! ID Node is already used ");

    // By position: dimension, length, BCD, position, topic, post-operation.
    w->select(0);
    // Choosing layout 1 and saving the node stores the by-position layout, which the saved file
    // later reports as Var_List_Type 1.
    c("CB_Var_Type").itemIndex = 1;
    w->btn_Add_NodeClick();
    w->select(0, 0);
    EXPECT_TRUE(c("E_Position").visible);
    EXPECT_FALSE(c("CB_Var_ToD").visible);
    // In the by-position layout the dimension field sits above the position field.
    EXPECT_LT(c("CB_Var_Dim").bounds.top, c("E_Position").bounds.top);

    // This button saves to the network file and closes with OK; reloading the file checks what was
    // written.
    w->LbButton2Click();
    EXPECT_EQ(w->modalResult, form::ModalResult::OK);
    const NetworkLoad saved = Load_Network(sh.state.files.M_Bus_File);
    ASSERT_EQ(saved.nodes.size(), 1u);
    EXPECT_EQ(saved.nodes[0].Var_List[0].Topic, -1);
    EXPECT_EQ(saved.nodes[0].Var_List_Type, 1);
}

TEST_F(NetworkEditor, AnAddedVariableStaysSelectedInItsOpenNode) {
    show();
    addWired("a", "1");
    addWired("b", "2");
    w->select(1);
    c("E_New_Var_Desc").text = "flow";
    w->btn_Add_VarClick();
    // After an add, the indices, the tree selection and the open page all point at the new
    // variable, and its node is expanded.
    EXPECT_EQ(std::pair(w->IND_NODO, w->IND_VAR), std::pair(1, 0));
    ASSERT_NE(w->TW.selected, nullptr);
    EXPECT_EQ(w->TW.selected->text(), "VAR - flow");
    EXPECT_TRUE(w->TW.selected->parent()->expanded);
    EXPECT_EQ(w->PC.activePage, 1);
    EXPECT_EQ(w->btn_Add_Var.caption, "MODIFY VARIABLE");

    // Nodes the user opened stay open through later changes, also when a node before them goes.
    w->NODE_ORIG->children()[0]->expanded = true;
    w->select(1);
    c("E_New_Var_Desc").text = "volume";
    w->btn_Add_VarClick();
    EXPECT_EQ(w->TW.selected->text(), "VAR - volume");
    EXPECT_TRUE(w->NODE_ORIG->children()[0]->expanded);
    // Node a is collapsed before it is deleted, so node b still being open afterwards shows the
    // open state moved with the node and not with index 0.
    w->NODE_ORIG->children()[0]->expanded = false;
    w->select(0);
    dialogs.answers.push_back(Answer::Yes);
    w->btn_Delete_ItemClick();
    ASSERT_EQ(labels(), (std::vector<std::string>{"ID 2 - b", "  VAR - flow", "  VAR - volume"}));
    EXPECT_TRUE(w->NODE_ORIG->children()[0]->expanded);
}

TEST_F(NetworkEditor, RawModeKeepsTheVariablesOutOfSight) {
    // Working mode 1 is raw mode, in which the window hides the variables.
    dir.write("ParGen.xml", "<Par_Gen><Working_Mode>1</Working_Mode></Par_Gen>");
    dir.write("M_Bus.xml", "<M-Bus_Network><Nodo Descrizione=\"n\" ID_Primary=\"3\"><Variabile Desc=\"v\" Type=\"0\" "
                           "Fun_Field=\"0\" Dim=\"0\" Enable=\"1\"/></Nodo></M-Bus_Network>");
    show();
    EXPECT_FALSE(w->TS_Variables.visible);
    EXPECT_EQ(labels(), std::vector<std::string>{"ID 3 - n"});
    // Saving in raw mode writes the hidden variable back, so the file still holds it.
    w->LbButton2Click();
    EXPECT_EQ(Load_Network(sh.state.files.M_Bus_File).nodes[0].Var_List.size(), 1u);
}

TEST_F(NetworkEditor, DeleteClipboardAndCancel) {
    show();
    addWired("a", "1");
    w->select(0);
    c("E_New_Var_Desc").text = "v";
    w->btn_Add_VarClick();
    w->select(0);
    // Copying a variable while a node is selected is refused.
    w->CopyVariable1Click();
    EXPECT_EQ(errors(), std::vector<std::string>{"Error! Select a Variable"});
    w->select(-1);
    w->CopyNode1Click();
    // With nothing selected, copying a node and pasting a variable each raise their own error, in
    // that order, and the paste item stays disabled.
    w->PasteVariable1Click();
    EXPECT_EQ(errors(), (std::vector<std::string>{"Error! Select a Node", "Error! Copy a Variable before"}));
    EXPECT_FALSE(w->TW.menuItem("PasteVariable1")->enabled);

    w->select(0, 0);
    w->CopyVariable1Click();
    EXPECT_TRUE(w->TW.menuItem("PasteVariable1")->enabled);
    w->select(0);
    // Pasting the variable into its own node gives the node two copies of it.
    w->PasteVariable1Click();
    w->CopyNode1Click();
    // The pasted node needs an address no node of its kind has.
    dialogs.modalScripts.push_back([](form::Form& f) {
        // The address dialog is shown modally, and the script runs while it is open, as a user
        // would.
        auto& d = static_cast<TFNewIDNode&>(f);
        EXPECT_TRUE(d.RB_ID_Primary.visible);
        EXPECT_FALSE(d.E_wMBus_Add.visible);
        EXPECT_EQ(d.E_New_Node_ID_Pri.text, "1");
        // The first OK keeps the copied address 1, which is taken, so the dialog reports it and
        // stays open; the second, with 2, is accepted.
        d.Btn_OKClick();
        d.E_New_Node_ID_Pri.text = "2";
        d.Btn_OKClick();
    });
    w->PasteNode1Click();
    EXPECT_EQ(errors(), std::vector<std::string>{"Error!! ID Node is already used "});
    // The pasted node carries both variables of the original.
    EXPECT_EQ(labels(), (std::vector<std::string>{"ID 1 - a", "  VAR - v", "  VAR - v", "ID 2 - a", "  VAR - v", "  VAR - v"}));

    w->select(1, 1);
    dialogs.answers.push_back(Answer::Yes);
    w->btn_Delete_ItemClick();
    EXPECT_EQ(dialogs.messages.at(0).defaultAnswer, Answer::No); // Enter keeps the variable
    EXPECT_EQ(errors(), std::vector<std::string>{"Are you sure to want to cancel this Variable?"});
    w->select(0);
    // No keeps the node, so both nodes remain.
    dialogs.answers.push_back(Answer::No);
    w->btn_Delete_ItemClick();
    EXPECT_EQ(errors(), std::vector<std::string>{"Are you sure to want to cancel this Node?"});
    EXPECT_EQ(w->Nodi_List.size(), 2u);
    // With nothing selected, delete offers to remove every node.
    w->select(-1);
    dialogs.answers.push_back(Answer::Yes);
    w->btn_Delete_ItemClick();
    EXPECT_EQ(errors(), std::vector<std::string>{"Are you sure to want to cancel all Nodes?"});
    EXPECT_TRUE(w->Nodi_List.empty());

    dialogs.answers.push_back(Answer::No);
    // No on the exit question leaves the window open.
    w->LbButton4Click();
    EXPECT_EQ(errors(), std::vector<std::string>{"Do you want to exit without saving changes?"});
    EXPECT_EQ(w->modalResult, form::ModalResult::None);
    dialogs.answers.push_back(Answer::Yes);
    w->LbButton4Click();
    EXPECT_EQ(w->modalResult, form::ModalResult::Cancel);
    // Leaving without saving writes no network file.
    EXPECT_FALSE(std::filesystem::exists(sh.state.files.M_Bus_File));
    // The clipboard outlives the showing.
    show();
    EXPECT_TRUE(w->TW.menuItem("PasteNode1")->enabled);
}

// Escape and the close box reach the window as its cancel handler, which
// asks before edits are thrown away; Enter on the question keeps them.
TEST_F(NetworkEditor, EscapeAndTheCloseBoxAskBeforeEditsAreLost) {
    show();
    EXPECT_TRUE(w->cancel()); // nothing changed: closes at once
    EXPECT_EQ(w->modalResult, form::ModalResult::Cancel);
    EXPECT_TRUE(dialogs.messages.empty());

    // The result is reset by hand because the same window object is shown again.
    w->modalResult = form::ModalResult::None;
    show();
    addWired("a", "1");
    dialogs.answers.push_back(Answer::No);
    // false tells the caller to keep the window open.
    EXPECT_FALSE(w->cancel());
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0].text, "Do you want to exit without saving changes?");
    EXPECT_EQ(dialogs.messages[0].defaultAnswer, Answer::No);
    EXPECT_EQ(w->modalResult, form::ModalResult::None);
    EXPECT_EQ(w->Nodi_List.size(), 1u);

    // The Cancel button asks the same question.
    dialogs.answers.push_back(Answer::Yes);
    w->Btn_Cancel.onClick();
    EXPECT_EQ(dialogs.messages.size(), 2u);
    EXPECT_EQ(w->modalResult, form::ModalResult::Cancel);
    EXPECT_FALSE(std::filesystem::exists(sh.state.files.M_Bus_File));

    // The import's question overwrites the network: No is its default too.
    dir.write("other.xml", "<M-Bus_Network/>");
    // Writes the current list so that a network file exists before the import.
    Save_Network(w->Nodi_List, sh.state.files.M_Bus_File);
    // The queued file name answers the import's open dialog.
    dialogs.files.push_back((dir / "other.xml").string());
    dialogs.answers.push_back(Answer::No);
    w->Btn_ImportNet_Click();
    EXPECT_EQ(dialogs.messages.back().text, "Do you really want to overwrite the existing M-Bus Network?");
    EXPECT_EQ(dialogs.messages.back().defaultAnswer, Answer::No);
}

TEST_F(NetworkEditor, ImportAndFilesThatCannotBeLoaded) {
    const std::string current = "<M-Bus_Network><Nodo Descrizione=\"current\"/></M-Bus_Network>";
    const std::string other = "<M-Bus_Network><Nodo Descrizione=\"imported\"/></M-Bus_Network>";
    dir.write("M_Bus.xml", current);
    dir.write("other.xml", other);
    show();
    dialogs.files.push_back((dir / "other.xml").string());
    dialogs.answers.push_back(Answer::No);
    w->Btn_ImportNet_Click();
    // No leaves both files as they were.
    EXPECT_EQ(platform::readFile(dir / "M_Bus.xml").value(), current);
    EXPECT_EQ(platform::readFile(dir / "other.xml").value(), other);
    dialogs.files.push_back((dir / "other.xml").string());
    dialogs.answers.push_back(Answer::Yes);
    w->Btn_ImportNet_Click();
    // Yes copies the chosen file's text over the network file unchanged and reloads the tree; a
    // node without ID_Primary is listed as ID 1.
    EXPECT_EQ(platform::readFile(dir / "M_Bus.xml").value(), other);
    EXPECT_EQ(labels(), std::vector<std::string>{"ID 1 - imported"});

    dialogs.messages.clear();
    dir.write("broken.xml", "<M-Bus_Network><Nodo/></M-Bus_Network>");
    dialogs.files.push_back((dir / "broken.xml").string());
    dialogs.answers.push_back(Answer::Yes);
    w->Btn_ImportNet_Click();
    // The error names the file and the 1-based node, and the network file keeps its previous text.
    EXPECT_EQ(dialogs.messages.back().text, "broken.xml: node 1: the attribute \"Descrizione\" is missing");
    EXPECT_EQ(platform::readFile(dir / "M_Bus.xml").value(), other);

    dir.write("M_Bus.xml", "<M-Bus_Network><Nodo Descrizione=\"a\"><Variabile Desc=\"v\" Type=\"x\" Fun_Field=\"0\" Dim=\"0\"/></Nodo></M-Bus_Network>");
    dialogs.messages.clear();
    // A network file that cannot be loaded keeps the window from opening, and the message names
    // the file, node and variable.
    EXPECT_FALSE(w->FormShow());
    EXPECT_EQ(dialogs.texts(), std::vector<std::string>{"M_Bus.xml: node 1, variable 1: the attribute \"Type\" is not a number: \"x\""});
}
