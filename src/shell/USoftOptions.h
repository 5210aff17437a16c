#pragma once
// The options window: the language, the internet connection with the
// version check, and the table settings.
#include "form/Dispatcher.h"
#include "platform/Browser.h"
#include "shell/VersionCheck.h"
#include "shell/Window.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tessarel::shell {

class TFTessareleFirmWare;

class TFSoftOptions : public Window {
public:
    // `main` is the main window, whose Change_Language runs when a language is chosen.
    TFSoftOptions(Shell& shell, TFTessareleFirmWare& main, platform::UrlOpener* browser,
                  form::Dispatcher* dispatcher);

    void FormCreate();
    void FormShow();
    void Set_Lang() override;
    void Create_Lang_List();
    void Update_Lang_Page(int page);
    void LangClick(const form::Control& sender);
    void Btn_NextClick(const form::Control& sender); // Btn_Prev and Btn_Next
    void Update_CheckBox();
    void Btn_Check_UpdateClick();
    void LL_Check_UpdateLinkClick();
    void Btn_OKClick();
    void Btn_CancelClick();

    std::vector<std::string> SL_Languages; // language file names, sorted without regard to case
    int Show_Page = 1;
    std::string Language_In_Use;

    // The six language slots: pictures I_L1..I_L6 and labels L_L1..L_L6;
    // filled by buildControls, so declared before it.
    std::array<form::Control*, 6> I_L{};
    std::array<form::Control*, 6> L_L{};

private:
    bool buildControls();
    bool built_;

public:
    form::Control& PC_Options;
    form::Control& TS_Language;
    form::Control& TS_Con_Options;
    form::Control& TS_Soft_Settings;
    form::Control& L_Sel_Lang;
    form::Control& L_Page_Lang;
    form::Control& Btn_Prev;
    form::Control& Btn_Next;
    form::Control& CB_En_Con;
    form::Control& CB_Update;
    form::Control& Btn_Check_Update;
    form::Control& LL_Check_Update;
    form::Control& CB_Soft_Set_Jump_Table;
    form::Control& CB_DoubleClick_Auto_Size;
    form::Control& Btn_OK;
    form::Control& Btn_Cancel;

private:
    int pageCount() const;
    void showCheckResult();

    TFTessareleFirmWare& main_;
    platform::UrlOpener* browser_;
    VersionChecker checker_;
    std::optional<bool> checkResult_; // answer of the last manual check shown
};

} // namespace tessarel::shell
