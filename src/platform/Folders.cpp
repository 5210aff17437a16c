/*
 * Chooses the folder the program keeps its data in. dataFolder reads HOME and XDG_DATA_HOME from
 * the environment and falls back to the password database when HOME is not absolute. It then
 * passes these, with whether the program folder is writable, to dataFolderFor and creates the
 * folder it chooses. dataFolderFor and homeFolder read no environment themselves and take every
 * input as an argument.
 */
#include "platform/Folders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tessarel::platform {

std::filesystem::path dataFolderFor(const std::filesystem::path& programFolder, bool programFolderWritable,
                                    const std::string& xdgDataHome, const std::string& home) {
    const std::string folder = programFolder.lexically_normal().string();
    // The normal form is compared, so "/usr/./bin" counts as installed, while "/usrlocal" does
    // not, since only "/usr" itself or a name starting "/usr/" matches.
    const bool installed = folder == "/usr" || folder.rfind("/usr/", 0) == 0;
    if (programFolderWritable && !installed) return programFolder;
    // A relative XDG_DATA_HOME is to be ignored.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/') return std::filesystem::path(xdgDataHome) / "tessarel";
    return std::filesystem::path(home) / ".local" / "share" / "tessarel";
}

std::string homeFolder(const std::string& home, const std::string& accountHome) {
    if (!home.empty() && home.front() == '/') return home;
    return accountHome;
}

namespace {
// The account's home folder from the password database; empty when unknown.
std::string accountHome() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit, and 16384 bytes is used instead.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    return found->pw_dir;
}
} // namespace

std::filesystem::path dataFolder(const std::filesystem::path& programFolder) {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const bool writable = ::access(programFolder.c_str(), W_OK) == 0;
    std::string home = env("HOME");
    if (home.empty() || home.front() != '/') home = homeFolder(home, accountHome());
    auto folder = dataFolderFor(programFolder, writable, env("XDG_DATA_HOME"), home);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace tessarel::platform
