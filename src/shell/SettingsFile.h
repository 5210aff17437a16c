#pragma once
// The tool settings file "Tessarel.xml".
#include "shell/ShellState.h"

#include <filesystem>
#include <string>

namespace tessarel::shell {

struct SettingsRead {
    Settings values;       // defaults for every value that was missing or unreadable
    bool fileFound = false;
    std::string error;     // the parser's message when the file is not well-formed
};

// Reads the file; a missing file, a document that is not well-formed, or a
// missing value gives the defaults of that value.
SettingsRead readSettingsFile(const std::filesystem::path& path);

// The document as written: root "Conf_Settings", four groups in order.
std::string settingsDocument(const Settings& s);

// Writes the file whole and atomically; empty on success, else the reason.
std::string writeSettingsFile(const std::filesystem::path& path, const Settings& s);

} // namespace tessarel::shell
