// Ethernet_Update: writes the firmware image and the configuration banks
// into the converter through its boot loader, as "Ethernet_Update.xml"
// beside this program lays down.
#include "platform/Folders.h"
#include "updater/Terminal.h"

#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>

namespace {

std::filesystem::path programFolder(const char* argv0) {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) self = std::filesystem::absolute(argv0, ec);
    return self.parent_path();
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* v = std::getenv(name); v && *v) return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tessarel;
    CLI::App app{"Ethernet_Update: writes the converter's firmware and configuration over UDP"};
    std::string file;
    bool noWindow = false;
    app.add_option("--file", file, "operation file (default: Ethernet_Update.xml beside this program)");
    app.add_flag("--no-window", noWindow, "show the progress on the terminal even when a display is there");
    CLI11_PARSE(app, argc, argv);
    // Beside this program; installed, in the user's data folder, where the tool writes it.
    if (file.empty()) file = (platform::dataFolder(programFolder(argv[0])) / update::Update_File_Name).string();

    const update::PlanRead read = update::Read_Update_File(file);
#ifdef TESSAREL_UPDATER_WINDOW
    if (!noWindow && hasDisplay()) return updater::runInWindow(argc, argv, read);
#else
    (void)hasDisplay;
#endif
    return updater::runOnTerminal(read);
}
