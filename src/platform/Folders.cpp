#include "platform/Folders.h"

#include <cstdlib>
#include <unistd.h>

namespace tessarel::platform {

std::filesystem::path dataFolderFor(const std::filesystem::path& programFolder, bool programFolderWritable,
                                    const std::string& xdgDataHome, const std::string& home) {
    const std::string folder = programFolder.lexically_normal().string();
    const bool installed = folder == "/usr" || folder.rfind("/usr/", 0) == 0;
    if (programFolderWritable && !installed) return programFolder;
    // A relative XDG_DATA_HOME is to be ignored.
    if (!xdgDataHome.empty() && xdgDataHome.front() == '/') return std::filesystem::path(xdgDataHome) / "tessarel";
    return std::filesystem::path(home) / ".local" / "share" / "tessarel";
}

std::filesystem::path dataFolder(const std::filesystem::path& programFolder) {
    auto env = [](const char* name) {
        const char* v = std::getenv(name);
        return std::string(v ? v : "");
    };
    const bool writable = ::access(programFolder.c_str(), W_OK) == 0;
    auto folder = dataFolderFor(programFolder, writable, env("XDG_DATA_HOME"), env("HOME"));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

} // namespace tessarel::platform
