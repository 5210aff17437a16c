/*
 * Runs an update plan on the terminal and turns the outcome into an exit code: a plan that could
 * not be read is reported with nothing sent. Otherwise an Updater runs the plan, and each progress
 * report is drawn either as a redrawn bar when stdout is a terminal or as a line per new step
 * otherwise. While the run lasts, an interrupt guard calls cancelRunning, which finds the updater
 * through the atomic `running`. The pointer is set before the guard exists and cleared only after
 * it is destroyed, while the updater is still alive.
 */
#include "updater/Terminal.h"

#include "platform/Interrupt.h"
#include "update/Updater.h"

#include <atomic>
#include <optional>
#include <cstdio>
#include <iostream>
#include <string>

namespace tessarel::updater {

namespace {

// cancelRunning reads this pointer when the interrupt guard calls it; it is null outside a run.
std::atomic<update::Updater*> running{nullptr};
void cancelRunning() {
    if (update::Updater* u = running.load()) u->cancel(); // sets an atomic flag
}

// A total of zero counts as finished, which avoids dividing by zero; otherwise done 3 of 8 gives
// 300 / 8 = 37.
int percent(const update::UpdateProgress& p) {
    return p.total == 0 ? 100 : static_cast<int>(p.done * 100 / p.total);
}

} // namespace

int runOnTerminal(const update::PlanRead& read) {
    if (!read.plan) {
        std::cerr << "Ethernet_Update: " << read.error << "\nNothing was sent.\n";
        return Exit_Not_Started;
    }
    const update::UpdatePlan& plan = *read.plan;
    std::cout << plan.title << ": " << plan.operations.size() << " operation(s) to " << plan.ipAddress << "\n";
    const bool tty = platform::standardOutputIsTerminal();
    update::Updater updater(plan);
    running = &updater;
    // Held in an optional so it can be destroyed before `running` is cleared.
    std::optional<platform::InterruptGuard> interrupt(std::in_place, true, cancelRunning);
    std::string lastStep;
    const std::string error = updater.run([&](const update::UpdateProgress& p) {
        constexpr int width = 40;
        const int pc = percent(p);
        const std::string step = "[" + std::to_string(p.operation) + "/" + std::to_string(p.operations) + "] " + p.step;
        if (tty) {
            // The bar is 40 characters wide: at 37 % it has 37 * 40 / 100 = 14 '#' and 26 '.'.
            const int filled = pc * width / 100;
            // \r redraws the same line, and %-48.48s pads or cuts the step to 48 characters, so a
            // shorter step covers the whole of a longer one before it.
            std::printf("\r[%s%s] %3d %%  %-48.48s", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                        std::string(static_cast<std::size_t>(width - filled), '.').c_str(), pc, step.c_str());
            std::fflush(stdout);
        } else if (step != lastStep) {
            std::printf("%3d %%  %s\n", pc, step.c_str());
        }
        lastStep = step;
    });
    interrupt.reset();
    running = nullptr;
    // Ends the bar's line so the messages that follow start on a new one.
    if (tty) std::printf("\n");
    if (!error.empty()) {
        std::cerr << "Ethernet_Update: " << error << "\n";
        return Exit_Failed;
    }
    std::cout << "Update completed: " << plan.operations.size() << " operation(s) written";
    if (updater.resent() > 0) std::cout << " (" << updater.resent() << " datagrams sent again)";
    std::cout << ".\n";
    return Exit_Ok;
}

} // namespace tessarel::updater
