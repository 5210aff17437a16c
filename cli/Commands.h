#pragma once
// Subcommands of tessarel-cli. Each cli/<Name>Command.cpp registers its own
// subcommand with a static Registration, so adding a command touches no
// other file.
#include <CLI/CLI.hpp>

#include <functional>
#include <vector>

namespace tessarel::cli {

// Adds a subcommand to `app`; its callback stores the exit code in `exitCode`.
using CommandSetup = std::function<void(CLI::App& app, int& exitCode)>;

std::vector<CommandSetup>& commandSetups();

struct Registration {
    explicit Registration(CommandSetup setup) { commandSetups().push_back(std::move(setup)); }
};

} // namespace tessarel::cli
