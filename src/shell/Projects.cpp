/*
 * Manages project folders under the projects folder. isPlainFolderName gates every name that
 * becomes a path part, and lookups match names without regard to letter case. createProject and
 * openProject write the name and folder into the shell state and then call Set_Files, so the
 * project file paths always follow Active_Project_Folder. openProjectName reads the name back from
 * that folder path.
 */
#include "shell/Projects.h"

#include "platform/Files.h"
#include "shell/Text.h"

#include <algorithm>

namespace tessarel::shell {

namespace fs = std::filesystem;

bool isPlainFolderName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Names such as "plant." or "plant " are refused, as are names with any of the listed
    // separators or controls.
    if (name.back() == '.' || name.back() == ' ') return false;
    return std::none_of(name.begin(), name.end(), [](char ch) {
        auto u = static_cast<unsigned char>(ch);
        return u < 0x20 || u == 0x7F || std::string_view("/\\<>:\"|?*").find(ch) != std::string_view::npos;
    });
}

bool projectExists(const fs::path& projectsFolder, const std::string& name) {
    std::error_code ec;
    // The exact name is tried first; any entry of that name counts, not only a folder. Otherwise a
    // subfolder such as "PLANT" makes "plant" count as existing.
    if (fs::exists(projectsFolder / name, ec)) return true;
    auto names = platform::listSubfolders(projectsFolder);
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return equalsNoCase(n, name); });
}

fs::path findProjectFolder(const fs::path& projectsFolder, const std::string& name) {
    if (!isPlainFolderName(name)) return {};
    std::error_code ec;
    if (fs::is_directory(projectsFolder / name, ec)) return projectsFolder / name;
    // Scans in sorted order, so when several folders differ only in case from `name`, the first of
    // them in that order is returned.
    for (const std::string& n : listProjects(projectsFolder))
        if (equalsNoCase(n, name)) return projectsFolder / n;
    return {};
}

NewProjectOutcome createProject(ShellState& state, const std::string& name) {
    if (name.empty()) return NewProjectOutcome::Empty;
    if (!isPlainFolderName(name)) return NewProjectOutcome::Invalid;
    if (projectExists(state.Projects_Folder, name)) return NewProjectOutcome::Exists;
    const fs::path folder = state.Projects_Folder / name;
    // A failure to create the folder is reported as Invalid, and the state is left unchanged.
    if (!platform::createFolder(folder)) return NewProjectOutcome::Invalid;
    // The images hold passwords: owner only. A failure shows when the image is written.
    platform::createFolder(folder / "bin", platform::kPrivateFolderMode);
    // The state changes only after the folder exists.
    state.Active_Project_Name = name;
    state.Active_Project_Folder = folder;
    state.Set_Files();
    return NewProjectOutcome::Created;
}

std::vector<std::string> listProjects(const fs::path& projectsFolder) {
    auto names = platform::listSubfolders(projectsFolder);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Case-insensitive order with ties broken by byte order, giving a strict order: "abc",
        // "ABC", "Abd" sort as "ABC", "abc", "Abd".
        if (lessNoCase(a, b)) return true;
        if (lessNoCase(b, a)) return false;
        return a < b;
    });
    return names;
}

void openProject(ShellState& state, const std::string& name) {
    state.Active_Project_Name = name;
    // An empty name clears the folder, so projectOpen() becomes false.
    if (name.empty()) state.Active_Project_Folder.clear();
    else state.Active_Project_Folder = state.Projects_Folder / name;
    state.Set_Files();
}

std::string openProjectName(const ShellState& state) {
    if (!state.projectOpen()) return {};
    // The path relative to Projects_Folder: "…/PROJECTS/Alpha" gives "Alpha".
    return state.Active_Project_Folder.lexically_relative(state.Projects_Folder).string();
}

} // namespace tessarel::shell
