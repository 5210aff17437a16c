#pragma once
// The dialog that creates a configuration project.
#include "shell/Window.h"

namespace tessarel::shell {

class TFNew_Project : public Window {
public:
    explicit TFNew_Project(Shell& shell);

    void Set_Lang() override;
    void FormShow();
    void Btn_OKClick();
    void Btn_CancelClick();

    form::Control& Label1;
    form::Control& E_New_Proj;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;
};

} // namespace tessarel::shell
