#pragma once
// What every window of the tool reaches: the shell state, the language
// table, the shared row clipboard and the dialog service.
#include "form/DialogService.h"
#include "shell/LanguageTable.h"
#include "shell/ShellState.h"

#include <string>
#include <vector>

namespace tessarel::shell {

using RowClipboard = std::vector<std::string>;

struct Shell {
    explicit Shell(form::DialogService& d) : dialogs(d) {}
    ShellState state;
    LanguageTable Language_Table;
    RowClipboard Row_Clipboard;
    form::DialogService& dialogs;

    const std::string& text(int n) const { return Language_Table[n]; }
    void error(int textNumber) { dialogs.error(text(textNumber)); }
};

// A window that applies the language table to its controls.
class Localizable {
public:
    virtual ~Localizable() = default;
    virtual void Set_Lang() = 0;
};

} // namespace tessarel::shell
