/*
 * Routes SIGINT, and SIGTERM when asked, to one handler that sets a flag and calls the guard's
 * callback. The flag and the callback are globals shared by every guard, so a new guard clears the
 * flag and replaces any earlier guard's callback.
 */
#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace tessarel::platform {
namespace {
std::atomic<bool> interrupted{false};
std::atomic<InterruptGuard::Handler> handler{nullptr};
extern "C" void onInterrupt(int) {
    interrupted = true;
    if (const InterruptGuard::Handler h = handler.load()) h();
}
} // namespace

InterruptGuard::InterruptGuard(bool alsoTermination, Handler onInterruptCall) : termination_(alsoTermination) {
    interrupted = false;
    handler = onInterruptCall;
    std::signal(SIGINT, onInterrupt);
    if (termination_) std::signal(SIGTERM, onInterrupt);
}

InterruptGuard::~InterruptGuard() {
    std::signal(SIGINT, SIG_DFL);
    if (termination_) std::signal(SIGTERM, SIG_DFL);
    handler = nullptr;
}

bool InterruptGuard::requested() { return interrupted; }

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool standardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

} // namespace tessarel::platform
