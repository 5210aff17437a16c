#pragma once
// A shell with the built-in English texts, a scripted dialog service and an
// open project in a fresh temporary folder: what a window under test needs.
#include "form/FakeDialogService.h"
#include "shell/Shell.h"

#include "TempDir.h"

namespace tessarel::test {

struct ProjectShell {
    TempDir dir;
    form::FakeDialogService dialogs;
    shell::Shell sh{dialogs};

    ProjectShell() {
        sh.Language_Table.resetToBuiltIn();
        sh.state.Active_Project_Folder = dir.path();
        sh.state.Set_Files();
    }
};

} // namespace tessarel::test
