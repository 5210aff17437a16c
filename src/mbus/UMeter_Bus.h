#pragma once
// The M-Bus network editor of Step 4: a tree of nodes and variables, and
// the fields of one node and one variable on two tabs.
#include "mbus/Network.h"
#include "mbus/NetworkCheck.h"
#include "mbus/UNewIDNode.h"
#include "shell/Window.h"

#include <optional>
#include <vector>

namespace tessarel::mbus {

class TFMeter_Bus : public shell::Window {
public:
    TFMeter_Bus(shell::Shell& shell, TFNewIDNode& newIdNode);

    // Loads the window from the project's files. False, after an error box
    // naming the file, the node and the attribute, when "M_Bus.xml" cannot
    // be loaded: the window is then not shown, so the file is not overwritten.
    bool FormShow();
    void Set_Lang() override;
    void TWClick();
    void Aggiorna_Label();
    void Sposta_Oggetti_Var(int listType);
    void Nodes_Move_Elements();
    void CB_MBus_TypeChange();
    void CB_Var_ToDChange();
    void CB_Var_DimChange();
    void btn_Add_NodeClick();
    void btn_Add_VarClick();
    void btn_Delete_ItemClick();
    void CopyVariable1Click();
    void PasteVariable1Click();
    void CopyNode1Click();
    void PasteNode1Click();
    void Btn_ImportNet_Click();
    void LbButton2Click(); // OK
    void LbButton4Click(); // Cancel
    bool Controllo_Dati_New_Nodo();
    bool Controllo_Dati_New_Var();

    // Selects a tree item: the root (node -1), a node (var -1) or a variable.
    void select(int node, int var = -1);
    // Label of a node's tree item.
    static std::string nodeLabel(const TNodo& node);

    Network Nodi_List;
    int IND_NODO = -1;
    int IND_VAR = -1;
    std::optional<TVariabile> Copy_Var;
    std::optional<TNodo> Copy_Node;
    bool Is_Change = false;
    std::vector<std::string> MQTT_Topics;
    int Working_Mode = 0;

    form::Tree& TW;
    form::TreeNode* NODE_ORIG = nullptr;
    form::Control& PC;
    form::Control& TS_Nodes;
    form::Control& TS_Variables;
    form::Control& btn_Add_Node;
    form::Control& btn_Add_Var;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;
    form::Control& Btn_ImportNet;

private:
    form::Control& c(std::string_view name) const { return *find(name); }
    void buildControls();
    // A node itself is selected (not one of its variables): the node button modifies it.
    bool nodeSelected() const { return IND_NODO >= 0 && IND_VAR < 0; }
    void setAddButtons();
    // Rebuilds the tree from Nodi_List; `open` tells which node items are expanded.
    void buildTree(const std::vector<bool>& open = {});
    std::vector<bool> openNodes() const;
    NodeInput nodeInput() const;
    VarInput varInput() const;
    void showNode(const TNodo& node);
    void clearNodePanel();
    void showVariable(const TVariabile& var);
    void resetVariablePanel();
    TNodo nodeFromPanel(TNodo node) const;
    TVariabile variableFromPanel() const;
    // Takes `candidate` as the network unless it holds more compiled wireless
    // nodes than allowed (error box), rebuilds the tree and selects node/var.
    // `removedNode`: the node that the candidate no longer has, -1 for none.
    bool commit(Network candidate, int node, int var, int removedNode = -1);
    void refreshPasteItems();
    TFNewIDNode& newIdNode_;
};

} // namespace tessarel::mbus
