/*
 * A modal dialog that asks for a project name and creates the project in the shared shell state.
 * Enter in the edit box and the OK button both call Btn_OKClick, which closes the dialog with OK
 * only when createProject reports Created; every other outcome shows its message and leaves the
 * dialog open for another try.
 */
#include "shell/UNew_Project.h"

#include "shell/Projects.h"

namespace tessarel::shell {

namespace {
enum Txt {
    TxtInvalid = 105,
    TxtExists = 106,
    TxtEmpty = 107,
};

constexpr ControlText kTexts[] = {
    {"", 100},
    {"L_SW_Desc", 101},
    {"Label1", 102},
    {"E_New_Proj", -1, 108},
    {"Btn_OK", 103, 109},
    {"Btn_Cancel", 104, 110},
};
} // namespace

// The comma expression adds the title panel before Label1 is created, during member
// initialisation.
TFNew_Project::TFNew_Project(Shell& s)
    : Window("TFNew_Project", s),
      Label1((addTitlePanel(8, 4, 44), label("Label1", 8, 74))),
      E_New_Proj(add(form::Kind::Edit, "E_New_Proj")),
      Btn_OK(button("Btn_OK", 150, 124, 84, 30)),
      Btn_Cancel(button("Btn_Cancel", 240, 124, 84, 30)) {
    clientWidth = 331;
    clientHeight = 162;
    border = form::Border::Fixed;
    E_New_Proj.bounds = {8, 92, 315, 22};
    focusControl = E_New_Proj.name();
    onShow = [this] { FormShow(); };
    Btn_OK.onClick = [this] { Btn_OKClick(); };
    setCancel(Btn_Cancel, [this] { Btn_CancelClick(); });
    E_New_Proj.onKeyPress = [this](char32_t& key) {
        if (key == 13) {
            // Zeroed before Btn_OKClick so the edit box does not also handle the Enter key.
            key = 0;
            Btn_OKClick();
        }
    };
    Set_Lang();
}

void TFNew_Project::Set_Lang() { applyTexts(kTexts); }

void TFNew_Project::FormShow() {
    // Cleared on every showing, so a name typed during an earlier visit never reappears.
    E_New_Proj.text.clear();
    focusControl = E_New_Proj.name();
}

void TFNew_Project::Btn_OKClick() {
    switch (createProject(shell().state, E_New_Proj.text)) {
    case NewProjectOutcome::Created: modalResult = form::ModalResult::OK; return;
    case NewProjectOutcome::Empty: shell().error(TxtEmpty); return;
    case NewProjectOutcome::Exists: shell().error(TxtExists); return;
    case NewProjectOutcome::Invalid: shell().error(TxtInvalid); return;
    }
}

void TFNew_Project::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

} // namespace tessarel::shell
