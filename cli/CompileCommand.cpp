// tessarel-cli compile PROJECT_DIR: compiles the project as Step 5 does and
// writes PROJECT_DIR/bin/bank2.bin and bank3.bin. Exit 0 on success; a
// compile stop exits 1 with its message on stderr and writes nothing; a bank
// file that cannot be written exits 2.
#include "Commands.h"
#include "image/UCompile.h"

#include <iostream>
#include <memory>
#include <string>

namespace {

const tessarel::cli::Registration compileCommand("compile", [](CLI::App& app, int& exitCode) {
    auto folder = std::make_shared<std::string>();
    CLI::App* cmd = app.add_subcommand("compile", "compile a project into bin/bank2.bin and bin/bank3.bin");
    cmd->add_option("PROJECT_DIR", *folder, "the project folder")->required();
    cmd->callback([folder, &exitCode] {
        tessarel::image::CompileResult result = tessarel::image::Compile_Image(*folder);
        if (!result.ok()) {
            std::cerr << result.error << "\n";
            exitCode = 1;
            return;
        }
        std::string why = tessarel::image::Write_Bank_Files(*result.image, *folder);
        if (!why.empty()) {
            std::cerr << why << "\n";
            exitCode = 2;
            return;
        }
        exitCode = 0;
    });
});

} // namespace
