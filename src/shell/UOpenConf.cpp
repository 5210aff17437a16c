/*
 * A modal dialog that lists the project folders and reports the chosen name in Name_Conf, closing
 * with OK or Cancel. The list is rebuilt on each showing, Name_Conf follows the selection through
 * ListBox1Click, and the caller opens that project after OK.
 */
#include "shell/UOpenConf.h"

#include "shell/Projects.h"
#include "shell/Text.h"

#include <algorithm>

namespace tessarel::shell {

namespace {
constexpr ControlText kTexts[] = {
    {"", 200},
    {"L_SW_Desc", 201},
    {"Label1", 202},
    {"ListBox1", -1, 205},
    {"Btn_OK", 203, 206},
    {"Btn_Cancel", 204, 207},
};
} // namespace

TFOpenConf::TFOpenConf(Shell& s)
    : Window("TFOpenConf", s),
      Label1((addTitlePanel(8, 4, 44), label("Label1", 8, 74))),
      ListBox1(add(form::Kind::ListBox, "ListBox1")),
      Btn_OK(button("Btn_OK", 196, 313, 84, 30)),
      Btn_Cancel(button("Btn_Cancel", 285, 313, 84, 30)) {
    clientWidth = 377;
    clientHeight = 351;
    border = form::Border::Sizeable;
    ListBox1.bounds = {8, 92, 361, 213};
    // The border is sizeable: the list stretches with the window while both buttons stay at its
    // bottom-right corner.
    ListBox1.anchors = form::AnchorLeft | form::AnchorTop | form::AnchorRight | form::AnchorBottom;
    Btn_OK.anchors = form::AnchorRight | form::AnchorBottom;
    Btn_Cancel.anchors = form::AnchorRight | form::AnchorBottom;
    focusControl = ListBox1.name();
    onShow = [this] { FormShow(); };
    ListBox1.onChange = [this] { ListBox1Click(); };
    // A double-click confirms like OK, using the selection already recorded by the change handler.
    ListBox1.onDblClick = [this] { Btn_OKClick(); };
    Btn_OK.onClick = [this] { Btn_OKClick(); };
    setCancel(Btn_Cancel, [this] { Btn_CancelClick(); });
    Set_Lang();
}

void TFOpenConf::Set_Lang() { applyTexts(kTexts); }

void TFOpenConf::FormShow() {
    SL = listProjects(shell().state.Projects_Folder);
    ListBox1.items = SL;
    const std::string open = openProjectName(shell().state);
    // The open project is matched without regard to letter case; with no match the first entry is
    // selected, and an empty list selects nothing.
    auto it = std::find_if(SL.begin(), SL.end(), [&](const std::string& n) { return equalsNoCase(n, open); });
    if (SL.empty()) ListBox1.itemIndex = -1;
    else ListBox1.itemIndex = it != SL.end() ? static_cast<int>(it - SL.begin()) : 0;
    Name_Conf = ListBox1.selectedItem();
}

void TFOpenConf::ListBox1Click() { Name_Conf = ListBox1.selectedItem(); }

void TFOpenConf::Btn_OKClick() { modalResult = form::ModalResult::OK; }

void TFOpenConf::Btn_CancelClick() { modalResult = form::ModalResult::Cancel; }

} // namespace tessarel::shell
