// tessarel-cli update PROJECT_DIR --ip ADDR: compiles the project as Step 5
// does, writes the updater's operation file and runs the updater, as the
// update window does after its check of the device.
#include "Commands.h"
#include "image/BankPair.h"
#include "image/UCompile.h"
#include "platform/Process.h"
#include "update/UpdateFile.h"


#include <filesystem>
#include <iostream>
#include <memory>

namespace tessarel::cli {
namespace {

namespace fs = std::filesystem;

struct UpdateOptions {
    std::string project;
    std::string ip;
    int option = update::Option_Configuration;
    bool noReadBack = false;
    std::string master;
};

// If the link cannot be read, the parent path is empty and the updater is then looked for in the
// working folder.
fs::path selfFolder() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

int runUpdate(const UpdateOptions& o) {
    const auto result = image::Compile_Image(o.project);
    if (!result.ok()) {
        std::cerr << result.error << "\n";
        return 1;
    }
    // The bank files are written into the project before the updater is looked for, so they stay
    // written even when it cannot be run.
    if (std::string why = image::Write_Bank_Files(*result.image, o.project); !why.empty()) {
        std::cerr << why << "\n";
        return 1;
    }
    const fs::path updater = selfFolder() / (std::string("Ethernet_Update") + platform::Executable_Suffix);
    std::error_code ec;
    if (!fs::is_regular_file(updater, ec)) {
        std::cerr << "update: the updater program \"" << updater.string() << "\" is missing\n";
        return 1;
    }
    // The operation file goes into the project's bin folder, beside the bank files.
    const fs::path file = fs::path(o.project) / "bin" / update::Update_File_Name;
    // Read-back is on unless --no-read-back; the firmware folder defaults to MASTER beside this
    // program.
    update::UpdateRequest request{o.ip, o.option, !o.noReadBack,
                                  o.master.empty() ? selfFolder() / "MASTER" : fs::path(o.master), o.project};
    if (std::string why = update::Write_Update_File(file, request, o.project); !why.empty()) {
        std::cerr << file.string() << ": " << why << "\n";
        return 1;
    }
    // The updater reports on this terminal; its exit code is the update's.
    const platform::ProgramEnd end = platform::runToEnd({updater.string(), "--no-window", "--file", file.string()});
    if (!end.started) {
        std::cerr << "update: the updater could not be started\n";
        return 1;
    }
    // A process ended by a signal has no exit code of its own, so it is reported as a failure with
    // 1.
    if (end.signal != 0) {
        std::cerr << "update: the updater was ended by " << platform::signalText(end.signal)
                  << " before it reported; the converter may hold a partial update\n";
        return 1;
    }
    // The updater's own exit code becomes this command's exit code unchanged.
    return end.exitCode;
}

const Registration registration{"update", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("update", "compile the project and write it into the converter with the updater");
    auto o = std::make_shared<UpdateOptions>();
    cmd->add_option("PROJECT_DIR", o->project, "the project folder")->required()->check(CLI::ExistingDirectory);
    cmd->add_option("--ip", o->ip, "the converter's IPv4 address")->required()->check(CLI::ValidIPV4);
    // CLI11 refuses values outside 0 to 2; without --option the configuration alone is written.
    cmd->add_option("--option", o->option, "0 firmware and configuration, 1 firmware, 2 configuration (default)")
        ->check(CLI::Range(0, 2));
    cmd->add_flag("--no-read-back", o->noReadBack, "do not read the written memory back");
    cmd->add_option("--master", o->master, "folder of the firmware image (default: MASTER beside this program)");
    cmd->callback([o, &exitCode] { exitCode = runUpdate(*o); });
}};

} // namespace
} // namespace tessarel::cli
