// Headless companion of the desktop program.
#include "Commands.h"
#include "PrintableStream.h"
#include "shell/ShellState.h"

#include <iostream>

namespace tessarel::cli {
std::vector<CommandSetup>& commandSetups() {
    static std::vector<CommandSetup> setups;
    return setups;
}
} // namespace tessarel::cli

int main(int argc, char** argv) {
    const tessarel::cli::PrintableStderr printableMessages;
    CLI::App app{"Tessarel command line"};
    bool version = false;
    app.add_flag("--version", version, "print the software version");
    int exitCode = 0;
    for (const auto& setup : tessarel::cli::commandSetups()) setup(app, exitCode);
    app.require_subcommand(0, 1);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version texts end well; every usage error exits with 1.
        return app.exit(e) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        // A command that cannot go on (a system library that cannot be loaded):
        // its reason, not an abort.
        std::cerr << "tessarel-cli: " << e.what() << "\n";
        return 1;
    }
    if (version) {
        std::cout << tessarel::shell::Software_Version << "\n";
        return 0;
    }
    if (app.get_subcommands().empty()) {
        std::cout << app.help();
        return 0;
    }
    return exitCode;
}
