// Headless companion of the desktop program.
#include "shell/ShellState.h"

#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app{"Tessarel command line"};
    bool version = false;
    app.add_flag("--version", version, "print the software version");
    app.require_subcommand(0);
    CLI11_PARSE(app, argc, argv);
    if (version) {
        std::cout << tessarel::shell::Software_Version << "\n";
        return 0;
    }
    std::cout << app.help();
    return 0;
}
