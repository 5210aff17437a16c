#pragma once
// Ctrl-C (and, where asked, a request to terminate) while a program talks to
// a device: the run is ended through its closing steps instead of the process
// being killed at once. One guard for the command line, the updater and the
// simulator.
namespace tessarel::platform {

class InterruptGuard {
public:
    // `onInterrupt`, when given, is called from the signal handler: it may
    // only set an atomic flag.
    using Handler = void (*)();
    explicit InterruptGuard(bool alsoTermination = false, Handler onInterrupt = nullptr); // takes over the signals
    ~InterruptGuard();                                                                    // gives them back
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static bool requested();

private:
    bool termination_;
};

// Whether the process's standard output or standard error is a terminal
// (a progress bar may then redraw its line).
bool standardOutputIsTerminal();
bool standardErrorIsTerminal();

} // namespace tessarel::platform
