#pragma once
// Subcommands of tessarel-cli. Each cli/<Name>Command.cpp registers its own
// subcommand with a static Registration, so adding a command touches no
// other file.
#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace tessarel::cli {

// Adds a subcommand to `app`; its callback stores the exit code in `exitCode`.
using CommandSetup = std::function<void(CLI::App& app, int& exitCode)>;

// A subcommand's setup and its name. A call that names a subcommand sets up
// only that one: building every subcommand's options costs more than most
// commands' own work. A setup without a name is always run.
struct NamedSetup {
    std::string name;
    CommandSetup setup;
};
std::vector<NamedSetup>& commandSetups();

// A number that is neither "nan" nor an infinity: CLI::Range lets both pass,
// and a time or factor of either would never end a wait or overflow a count.
inline CLI::Validator finiteNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return "not a finite number: " + text;
            return {};
        },
        "FINITE");
}

struct Registration {
    explicit Registration(CommandSetup setup) { commandSetups().push_back({{}, std::move(setup)}); }
    Registration(std::string name, CommandSetup setup) { commandSetups().push_back({std::move(name), std::move(setup)}); }
};

} // namespace tessarel::cli
