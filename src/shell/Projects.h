#pragma once
// Configuration projects on disk: one folder per project under the
// projects folder.
#include "shell/ShellState.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessarel::shell {

enum class NewProjectOutcome { Created, Empty, Exists, Invalid };

// True when `name` can be one plain folder name on any platform: not
// empty, not "." or "..", no "/", "\", control characters or any of
// < > : " | ? *, and not ending with a dot or a blank.
bool isPlainFolderName(const std::string& name);

// Whether `projectsFolder` holds a folder named `name`, compared without
// regard to letter case.
bool projectExists(const std::filesystem::path& projectsFolder, const std::string& name);

// The folder of the project `name` under `projectsFolder`: the folder of
// that name, else one whose name differs only in letter case; empty when
// there is none, or when `name` is not a plain folder name (an absolute
// path or ".." never leads out of the projects folder).
std::filesystem::path findProjectFolder(const std::filesystem::path& projectsFolder, const std::string& name);

// Creates the project folder and its "bin" sub-folder. On Created, the
// project is the active one and the file paths follow it.
NewProjectOutcome createProject(ShellState& state, const std::string& name);

// Project names under `projectsFolder`, sorted without regard to letter case.
std::vector<std::string> listProjects(const std::filesystem::path& projectsFolder);

// Opens `name` (empty: no project open) and recomputes the file paths.
void openProject(ShellState& state, const std::string& name);

// Name of the open project as found in its folder path; empty when none is open.
std::string openProjectName(const ShellState& state);

} // namespace tessarel::shell
