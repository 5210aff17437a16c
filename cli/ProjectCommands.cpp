// "check" and "resave": the checks the windows run before saving, and the
// rewrite their OK performs, applied to a project's files without a window.
#include "Commands.h"

#include "mbus/Network.h"
#include "mbus/NetworkCheck.h"
#include "mqtt/TopicFile.h"
#include "params/ParGenCheck.h"
#include "params/ParGenFile.h"
#include "shell/LanguageTable.h"
#include "shell/Text.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace tessarel::cli {
namespace {

namespace fs = std::filesystem;

struct ProjectFile {
    const char* name;
    // Problems, one line each without the file name; empty when it passes.
    std::function<std::vector<std::string>(const fs::path& file, const shell::LanguageTable& texts)> check;
    // Empty on success, else why the file was left untouched. `note` may
    // carry a remark for the user.
    std::function<std::string(const fs::path& file, std::string& note)> resave;
};

std::vector<std::string> oneLine(std::string problem) {
    return problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::move(problem)};
}

const std::vector<ProjectFile>& projectFiles() {
    static const std::vector<ProjectFile> files = {
        {"ParGen.xml",
         [](const fs::path& file, const shell::LanguageTable& texts) { return oneLine(params::checkParGenFile(file, texts)); },
         [](const fs::path& file, std::string&) { return params::resaveParGenFile(file); }},
        {"MQTT_Set_Topic.xml",
         [](const fs::path& file, const shell::LanguageTable& texts) {
             // The check sees the rows the window keeps in the project's working mode.
             const int mode = params::readWorkingMode(file.parent_path() / "ParGen.xml");
             return oneLine(mqtt::checkTopicFile(file, mode, texts));
         },
         [](const fs::path& file, std::string& note) {
             // The working mode decides how many publish topics the file keeps:
             // without it the rewrite could drop topics, so the file stays as it is.
             const params::WorkingModeRead read = params::readWorkingModeWithReason(file.parent_path() / "ParGen.xml");
             std::error_code ec;
             if (!read.problem.empty() && fs::exists(file, ec))
                 return "the working mode cannot be read from ParGen.xml: " + read.problem;
             const int mode = read.mode;
             int dropped = 0;
             std::string failure = mqtt::resaveTopicFile(file, mode, dropped);
             if (failure.empty() && dropped > 0)
                 note = std::to_string(dropped) + " publish topic" + (dropped == 1 ? "" : "s") + " dropped" +
                        (mode == 0 ? "" : " (this working mode keeps only the first)");
             return failure;
         }},
        {"M_Bus.xml",
         [](const fs::path& file, const shell::LanguageTable& texts) {
             const mbus::NetworkLoad load = mbus::Load_Network(file);
             if (!load.error.empty()) return std::vector<std::string>{load.error};
             return mbus::checkNetwork(load.nodes, params::readWorkingMode(file.parent_path() / "ParGen.xml"), texts);
         },
         [](const fs::path& file, std::string&) { return mbus::resaveNetworkFile(file); }},
    };
    return files;
}

bool isProjectFolder(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    std::cerr << folder.string() << ": not a project folder\n";
    return false;
}

int check(const fs::path& folder) {
    if (!isProjectFolder(folder)) return 1;
    shell::LanguageTable texts;
    texts.resetToBuiltIn();
    int exitCode = 0;
    for (const ProjectFile& f : projectFiles()) {
        for (const std::string& problem : f.check(folder / f.name, texts)) {
            std::cout << f.name << ": " << shell::printable(problem) << "\n";
            exitCode = 1;
        }
    }
    return exitCode;
}

int resave(const fs::path& folder) {
    if (!isProjectFolder(folder)) return 1;
    int exitCode = 0;
    for (const ProjectFile& f : projectFiles()) {
        std::string note;
        const std::string failure = f.resave(folder / f.name, note);
        if (!note.empty()) std::cerr << f.name << ": " << note << "\n";
        if (failure.empty()) continue;
        std::cerr << f.name << ": not rewritten: " << failure << "\n";
        exitCode = 1;
    }
    return exitCode;
}

const Registration checkCommand("check", [](CLI::App& app, int& exitCode) {
    auto* sub = app.add_subcommand("check", "run the windows' checks on a project's files");
    auto folder = std::make_shared<std::string>();
    sub->add_option("PROJECT_DIR", *folder, "project folder")->required();
    sub->callback([folder, &exitCode] { exitCode = check(*folder); });
});

const Registration resaveCommand("resave", [](CLI::App& app, int& exitCode) {
    auto* sub = app.add_subcommand("resave", "rewrite a project's files in the current form");
    auto folder = std::make_shared<std::string>();
    sub->add_option("PROJECT_DIR", *folder, "project folder")->required();
    sub->callback([folder, &exitCode] { exitCode = resave(*folder); });
});

} // namespace
} // namespace tessarel::cli
