/*
 * Builds and runs the dialog that asks for a pasted node's identity. The constructor lays out the
 * wired and the wireless controls together. FormShow, run on each show, lets Form_Type decide
 * which set is visible and focused. Btn_OKClick range-checks the visible edit and, for a wired
 * address, asks Check_Node_ID2 whether the network already uses it before closing with OK.
 */
#include "mbus/UNewIDNode.h"

#include "mbus/NetworkCheck.h"
#include "shell/IntegerText.h"

namespace tessarel::mbus {
namespace {

constexpr shell::ControlText kTexts[] = {
    {"", 1200},
    {"L_SW_Desc", 1201},
    {"Btn_OK", 1202},
    {"Btn_Cancel", 1203},
    {"L_Select", 1204},
    {"RB_ID_Primary", 1205},
    {"RB_ID_Secondary", 1206},
    {"L_wMBus_Add", 1209},
};

constexpr int kMsgPrimary = 1207;
constexpr int kMsgSecondary = 1208;
constexpr int kMsgAddress = 1210;

} // namespace

TFNewIDNode::TFNewIDNode(shell::Shell& s)
    : Window("TFNewIDNode", s),
      L_Select((addTitlePanel(8, 4, 44), label("L_Select", 8, 76))),
      RB_ID_Primary(add(form::Kind::Radio, "RB_ID_Primary")),
      RB_ID_Secondary(add(form::Kind::Radio, "RB_ID_Secondary")),
      E_New_Node_ID_Pri(add(form::Kind::Edit, "E_New_Node_ID_Pri")),
      E_New_Node_ID_Sec(add(form::Kind::Edit, "E_New_Node_ID_Sec")),
      L_wMBus_Add(label("L_wMBus_Add", 8, 100)),
      E_wMBus_Add(add(form::Kind::Edit, "E_wMBus_Add")),
      Btn_OK(button("Btn_OK", 120, 170, 90, 28)),
      Btn_Cancel(button("Btn_Cancel", 218, 170, 90, 28)) {
    clientWidth = 316;
    clientHeight = 206;
    RB_ID_Primary.bounds = {8, 98, 150, 20};
    RB_ID_Secondary.bounds = {8, 128, 150, 20};
    E_New_Node_ID_Pri.bounds = {166, 96, 142, 22};
    E_New_Node_ID_Sec.bounds = {166, 126, 142, 22};
    // These bounds match the primary edit's, and FormShow never shows both, so the wireless
    // address takes the wired edit's place.
    E_wMBus_Add.bounds = {166, 96, 142, 22};
    Btn_OK.onClick = [this] { Btn_OKClick(); };
    setCancel(Btn_Cancel, [this] { Btn_CancelClick(); });
    onShow = [this] { FormShow(); };
    Set_Lang();
}

void TFNewIDNode::Set_Lang() { applyTexts(kTexts); }

void TFNewIDNode::FormShow() {
    const bool wired = Form_Type == 1;
    for (form::Control* c : {&L_Select, &RB_ID_Primary, &RB_ID_Secondary, &E_New_Node_ID_Pri, &E_New_Node_ID_Sec})
        c->visible = wired;
    L_wMBus_Add.visible = E_wMBus_Add.visible = !wired;
    focusControl = wired ? (RB_ID_Primary.checked ? E_New_Node_ID_Pri.name() : E_New_Node_ID_Sec.name()) : E_wMBus_Add.name();
}

bool TFNewIDNode::Check_Node_ID2() {
    const int idType = RB_ID_Primary.checked ? 0 : 1;
    const std::string& id = idType == 0 ? E_New_Node_ID_Pri.text : E_New_Node_ID_Sec.text;
    // Without a network there is nothing to clash with, so any address passes.
    if (!network) return true;
    // Btn_OKClick calls this only after the range check on the same text, and the dereference of
    // the parsed value relies on that check. A non-zero result is the number of the error text
    // shown.
    const int used = mbus::Check_Node_ID2(*network, idType, *shell::parseInteger(id));
    if (used == 0) return true;
    shell().error(used);
    return false;
}

void TFNewIDNode::Btn_OKClick() {
    if (Form_Type == 1) {
        if (RB_ID_Primary.checked && !shell::integerInRange(E_New_Node_ID_Pri.text, 0, 255)) return shell().error(kMsgPrimary);
        if (!RB_ID_Primary.checked && !shell::integerInRange(E_New_Node_ID_Sec.text, 0, 99999999)) return shell().error(kMsgSecondary);
        if (!Check_Node_ID2()) return;
    } else if (!shell::integerInRange(E_wMBus_Add.text, 0, 0xFFFFFFFF)) {
        return shell().error(kMsgAddress);
    }
    // Reached only when every check passed; each failing check shows its error and returns,
    // leaving the dialog open.
    modalResult = form::ModalResult::OK;
}

void TFNewIDNode::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

} // namespace tessarel::mbus
