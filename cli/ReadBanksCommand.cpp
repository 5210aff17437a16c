// tessarel-cli inspect BANK_FOLDER_OR_PROJECT [--json] [--show-secrets]:
// reads bank2.bin and bank3.bin (of the folder, or of a project's "bin"
// folder) and prints the configuration they hold: as text, or as JSON with
// --json. Passwords, the client key, its password and the wireless meters'
// keys show as "***" unless --show-secrets. Exit 0; 1 with the reason on
// stderr when the image cannot be read.
#include "Commands.h"

#include "ImageJson.h"

#include <iostream>
#include <memory>
#include <string>

namespace tessarel::cli {
namespace {

using Json = nlohmann::ordered_json;

struct ReadBanksOptions {
    std::string folder;
    bool json = false;
    bool showSecrets = false;
};

int runReadBanks(const ReadBanksOptions& o) {
    const std::filesystem::path banks = image::Bank_Folder(o.folder);
    if (banks.empty()) {
        std::cerr << o.folder << ": neither it nor its \"bin\" folder holds " << image::kBank2FileName << "\n";
        return 1;
    }
    const image::ImageRead read = image::Read_Bank_Files(banks);
    if (!read.ok()) {
        std::cerr << read.error << "\n";
        return 1;
    }
    const Json doc = Image_Json(*read.content, o.showSecrets);
    if (o.json)
        std::cout << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    else
        Print_Image_Text(std::cout, doc);
    return 0;
}

const Registration registration{"inspect", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("inspect", "print the configuration held by bank2.bin and bank3.bin");
    auto o = std::make_shared<ReadBanksOptions>();
    cmd->add_option("BANK_FOLDER_OR_PROJECT", o->folder, "a folder holding the bank files, or a project folder")
        ->required();
    cmd->add_flag("--json", o->json, "print JSON");
    cmd->add_flag("--show-secrets", o->showSecrets, "show passwords, keys and the client key instead of \"***\"");
    cmd->callback([o, &exitCode] { exitCode = runReadBanks(*o); });
}};

} // namespace
} // namespace tessarel::cli
