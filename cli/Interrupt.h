#pragma once
// Ctrl-C while a subcommand talks to the converter: the run is ended through
// its closing steps instead of the process being killed at once.
namespace tessarel::cli {

class InterruptGuard {
public:
    InterruptGuard();  // takes over SIGINT
    ~InterruptGuard(); // gives it back
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

    static bool requested();

private:
    void (*previous_)(int);
};

} // namespace tessarel::cli
