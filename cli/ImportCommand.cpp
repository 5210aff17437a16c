// tessarel-cli import BANK_FOLDER NEW_PROJECT_DIR: reads bank2.bin and
// bank3.bin of BANK_FOLDER and writes a project from which compile makes the
// same two files: "ParGen.xml", "MQTT_Set_Topic.xml", "M_Bus.xml" (and the
// "Certificates" folder when the image holds certificate files). What the
// project files cannot carry is listed on stdout. Exit 0; 1 with the reason
// on stderr when the image cannot be read, the folder exists and is not
// empty, or a file cannot be written.
#include "Commands.h"

#include "image/ImageImport.h"

#include <iostream>
#include <memory>
#include <string>

namespace tessarel::cli {
namespace {

struct ImportOptions {
    std::string banks;
    std::string project;
};

int runImport(const ImportOptions& o) {
    const image::ImportResult result = image::Import_Image(o.banks, o.project);
    if (!result.error.empty()) {
        std::cerr << result.error << "\n";
        return 1;
    }
    for (const std::string& note : result.notCarried) std::cout << "not carried: " << note << "\n";
    return 0;
}

const Registration registration{"import", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("import", "write a project from bank2.bin and bank3.bin");
    auto o = std::make_shared<ImportOptions>();
    cmd->add_option("BANK_FOLDER", o->banks, "the folder holding bank2.bin and bank3.bin")->required();
    cmd->add_option("NEW_PROJECT_DIR", o->project, "the project folder to create (new or empty)")->required();
    cmd->callback([o, &exitCode] { exitCode = runImport(*o); });
}};

} // namespace
} // namespace tessarel::cli
