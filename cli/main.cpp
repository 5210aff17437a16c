// Headless companion of the desktop program.
#include "Commands.h"
#include "PrintableStream.h"
#include "shell/ShellState.h"

#include <algorithm>
#include <iostream>

namespace tessarel::cli {
std::vector<NamedSetup>& commandSetups() {
    static std::vector<NamedSetup> setups;
    return setups;
}
} // namespace tessarel::cli

int main(int argc, char** argv) {
    const tessarel::cli::PrintableStderr printableMessages;
    CLI::App app{"Tessarel command line"};
    bool version = false;
    app.add_flag("--version", version, "print the software version");
    int exitCode = 0;
    // Only the subcommand named, when one is; all of them for help and errors.
    const auto& setups = tessarel::cli::commandSetups();
    const std::string named = argc > 1 ? argv[1] : "";
    const bool known = std::any_of(setups.begin(), setups.end(), [&](const auto& s) { return s.name == named; });
    // An option of the program itself (--version) needs no subcommand; help does.
    const bool programOption = !named.empty() && named[0] == '-' && named != "-h" && named != "--help";
    for (const auto& s : setups)
        if (s.name.empty() || s.name == named || (!known && !programOption)) s.setup(app, exitCode);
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
