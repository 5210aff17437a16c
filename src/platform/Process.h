#pragma once
// Starting an external program and waiting for its end.
#include <chrono>
#include <string>
#include <vector>

namespace tessarel::platform {

// Ending of the platform's program files.
#ifdef _WIN32
inline constexpr const char* Executable_Suffix = ".exe";
#else
inline constexpr const char* Executable_Suffix = "";
#endif

// Splits a command line into arguments: blanks separate them, double
// quotes group blanks into one argument ("a b" -> a b), "" inside quotes is a quote.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

enum class WaitOutcome { NotStarted, Ended, TimedOut };

// Starts `program` directly (no shell) with the arguments of `commandLine`,
// then checks every `pollInterval` whether it ended, for at most `limit`.
// A program still running at the limit is left running.
// `endSignal`, when given, gets the signal that ended the program (0: it exited).
WaitOutcome runAndWait(const std::string& program, const std::string& commandLine,
                       std::chrono::milliseconds limit,
                       std::chrono::milliseconds pollInterval = std::chrono::milliseconds(10), int* endSignal = nullptr);

// How a program run to its end ended.
struct ProgramEnd {
    bool started = false;
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
};

// Starts `arguments[0]` directly (no shell) with the others and waits for its end.
ProgramEnd runToEnd(const std::vector<std::string>& arguments);

// "signal 9 (SIGKILL)".
std::string signalText(int signal);

} // namespace tessarel::platform
