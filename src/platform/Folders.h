#pragma once
// Where the program keeps its settings file and its folders.
#include <filesystem>
#include <string>

namespace tessarel::platform {

// Beside the program, as a program run from its build or unpacked folder
// does; but for a program installed into the system (under /usr) or in a
// folder it may not write, the user's data folder: $XDG_DATA_HOME/tessarel,
// by default ~/.local/share/tessarel.
std::filesystem::path dataFolderFor(const std::filesystem::path& programFolder, bool programFolderWritable,
                                    const std::string& xdgDataHome, const std::string& home);

// The home folder: $HOME when it is an absolute name, otherwise (unset,
// empty or relative) the account's home folder from the password database.
std::string homeFolder(const std::string& home, const std::string& accountHome);

// The same from this process's environment; the data folder is created when missing.
std::filesystem::path dataFolder(const std::filesystem::path& programFolder);

} // namespace tessarel::platform
