/*
 * While an InterruptGuard lives, SIGINT only sets a shared atomic flag that requested() reads; the
 * destructor restores the previous handler.
 */
#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace tessarel::cli {
namespace {
std::atomic<bool> interrupted{false};
extern "C" void onInterrupt(int) { interrupted = true; }
} // namespace

InterruptGuard::InterruptGuard() {
    // Cleared at each guard's start, so an earlier Ctrl-C does not end a new run.
    interrupted = false;
    previous_ = std::signal(SIGINT, onInterrupt);
}

InterruptGuard::~InterruptGuard() { std::signal(SIGINT, previous_); }

bool InterruptGuard::requested() { return interrupted; }

} // namespace tessarel::cli
