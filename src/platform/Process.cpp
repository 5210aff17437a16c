/*
 * Starts external programs with posix_spawn, handing on this process's environment, and waits for
 * them to end. runAndWait splits a command line, puts the program path in front as argv[0] and
 * polls with WNOHANG until the end or the limit, while runToEnd blocks in waitpid. A program still
 * running at the limit is reaped later by a detached thread.
 */
#include "platform/Process.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace tessarel::platform {

std::vector<std::string> splitCommandLine(const std::string& commandLine) {
    std::vector<std::string> args;
    std::string cur;
    // inArg marks that an argument has begun, so a bare pair of quotes still yields an empty
    // argument: `a "" b` gives a, an empty string, b.
    bool inArg = false, quoted = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        char ch = commandLine[i];
        if (ch == '"') {
            inArg = true;
            // A doubled quote inside quotes adds one quote: `"x""y"` opens the quotes, adds x,
            // turns "" into a quote, adds y and closes, giving x"y.
            if (quoted && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
                cur += '"';
                ++i;
            } else {
                quoted = !quoted;
            }
        } else if ((ch == ' ' || ch == '\t') && !quoted) {
            // Runs of blanks add no empty arguments because inArg is false after the first.
            if (inArg) args.push_back(std::move(cur));
            cur.clear();
            inArg = false;
        } else {
            cur += ch;
            inArg = true;
        }
    }
    if (inArg) args.push_back(std::move(cur));
    return args;
}

WaitOutcome runAndWait(const std::string& program, const std::string& commandLine,
                       std::chrono::milliseconds limit, std::chrono::milliseconds pollInterval, int* endSignal) {
    std::vector<std::string> args = splitCommandLine(commandLine);
    // The same path is both argv[0] and the file spawned; posix_spawn does no PATH search.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    // argv points into the strings of args, which must outlive the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return WaitOutcome::NotStarted;

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // r == 0 means still running; a failure other than EINTR also counts as Ended, with
        // endSignal 0.
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (endSignal) *endSignal = r == pid && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            return WaitOutcome::Ended;
        }
        // The limit is checked after each poll, so the wait can exceed it by up to one
        // pollInterval.
        if (std::chrono::steady_clock::now() - start >= limit) break;
        std::this_thread::sleep_for(pollInterval);
    }
    // Left running: reap it when it ends so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return WaitOutcome::TimedOut;
}

ProgramEnd runToEnd(const std::vector<std::string>& arguments) {
    ProgramEnd end;
    // With no arguments, started stays false and exitCode -1.
    if (arguments.empty()) return end;
    // posix_spawn takes non-const char pointers, so the arguments are copied first.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return end;
    end.started = true;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        // A failed wait leaves started true with exitCode -1 and signal 0.
        if (errno != EINTR) return end;
    }
    if (WIFEXITED(status)) end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
    return end;
}

std::string signalText(int signal) {
    // sigabbrev_np gives the name without "SIG", or null for an unknown number: 9 gives "signal 9
    // (SIGKILL)".
    const char* name = ::sigabbrev_np(signal);
    return "signal " + std::to_string(signal) + (name ? " (SIG" + std::string(name) + ")" : "");
}

} // namespace tessarel::platform
