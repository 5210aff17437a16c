#pragma once
// The dialog that lists the configuration projects and chooses one to open.
#include "shell/Window.h"

#include <string>
#include <vector>

namespace tessarel::shell {

class TFOpenConf : public Window {
public:
    explicit TFOpenConf(Shell& shell);

    void Set_Lang() override;
    void FormShow();
    void ListBox1Click();
    void Btn_OKClick();
    void Btn_CancelClick();

    std::string Name_Conf;       // the chosen project
    std::vector<std::string> SL; // project folder names

    form::Control& Label1;
    form::Control& ListBox1;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;
};

} // namespace tessarel::shell
