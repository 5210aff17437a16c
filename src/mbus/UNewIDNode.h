#pragma once
// The small dialog that asks for the identity of a pasted node: the address
// and its kind for a wired node, the wM-Bus address for a wireless one.
#include "mbus/Network.h"
#include "shell/Window.h"

namespace tessarel::mbus {

class TFNewIDNode : public shell::Window {
public:
    explicit TFNewIDNode(shell::Shell& shell);

    // Set before showing: 1 wired node, 2 wireless node; the network the
    // new address must not clash with.
    int Form_Type = 1;
    const Network* network = nullptr;

    void FormShow();
    void Set_Lang() override;
    bool Check_Node_ID2();
    void Btn_OKClick();
    void Btn_CancelClick();

    form::Control& L_Select;
    form::Control& RB_ID_Primary;
    form::Control& RB_ID_Secondary;
    form::Control& E_New_Node_ID_Pri;
    form::Control& E_New_Node_ID_Sec;
    form::Control& L_wMBus_Add;
    form::Control& E_wMBus_Add;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;
};

} // namespace tessarel::mbus
