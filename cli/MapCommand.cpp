// tessarel-cli map PROJECT_DIR [--svg FILE]: compiles in memory and shows
// how the image fills the device, and what the compile leaves out.
#include "Commands.h"
#include "image/MemoryMap.h"
#include "platform/Files.h"
#include "shell/Text.h"

#include <iostream>
#include <memory>

namespace tessarel::cli {
namespace {

struct MapOptions {
    std::string project;
    std::string svg;
};

// The compiled image stays in memory; only the SVG file, when asked for, is written.
int runMap(const MapOptions& o) {
    const auto result = image::Compile_Image(o.project);
    if (!result.ok()) {
        std::cerr << result.error << "\n";
        return 1;
    }
    const auto map = image::Memory_Map(*result.image);
    // The map text passes through shell::printable before it reaches the terminal.
    std::cout << shell::printable(image::Memory_Map_Text(map));
    if (!o.svg.empty()) {
        // An empty reason means the file was written; a failure exits with 1 after the text map
        // has already been printed.
        const std::string why = platform::writeFileAtomic(o.svg, image::Memory_Map_Svg(map));
        if (!why.empty()) {
            std::cerr << o.svg << ": " << why << "\n";
            return 1;
        }
    }
    return 0;
}

const Registration registration{"map", [](CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("map", "compile in memory and show how the image fills the device");
    auto o = std::make_shared<MapOptions>();
    // CLI11 refuses a path that is not an existing folder before runMap runs.
    cmd->add_option("PROJECT_DIR", o->project, "the project folder")->required()->check(CLI::ExistingDirectory);
    cmd->add_option("--svg", o->svg, "also draw the map into this SVG file");
    cmd->callback([o, &exitCode] { exitCode = runMap(*o); });
}};

} // namespace
} // namespace tessarel::cli
