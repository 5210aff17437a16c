#pragma once
// The question to the vendor's web site whether a newer version of the tool
// exists, asked in the background so that no window waits for the answer.
#include "form/Dispatcher.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace tessarel::shell {

// A version text as a number: of the text after the first blank (the whole
// text when it has none), trimmed, the characters 1, 3, 4 and 5 read as an
// integer ("Ver. 1.024" gives 1024); -1 when that is not a number or the
// version is shorter than five characters.
int Conv_Version(std::string_view version);

// The question's address on the site: "/home/download/GetversionSW.asp?nomesw=ZQ5280".
std::string versionQueryUrl(std::string_view site);

// True when the site's reply names a version newer than this tool's. An empty
// reply and "VER. 0.000" (in any letter case) name none.
bool newerVersionOffered(std::string_view reply);

// Asks the site and waits for the reply (5 s to connect, 10 s in all). Any
// failure counts as no newer version. `cancel` ends the wait early.
bool Check_Version(std::string_view site, const std::atomic<bool>* cancel = nullptr);

// Runs Check_Version on a worker thread and hands the answer to the
// user-interface thread through the dispatcher. Without a dispatcher the
// check runs at once on the calling thread.
class VersionChecker {
public:
    explicit VersionChecker(form::Dispatcher* dispatcher) : dispatcher_(dispatcher) {}
    // Drops any pending answer, ends the running requests and waits for their threads.
    ~VersionChecker();
    VersionChecker(const VersionChecker&) = delete;
    VersionChecker& operator=(const VersionChecker&) = delete;

    // Starts a check of `site`; `done` receives the answer on the
    // user-interface thread. A check started while another runs supersedes
    // it: the earlier answer is dropped.
    void start(std::string site, std::function<void(bool newer)> done);
    // Drops the answer of the running check and ends its request.
    void cancel();
    // A check was started and its answer has not been delivered or dropped.
    bool running() const { return running_; }

private:
    struct Job {
        std::atomic<bool> cancel{false};
        std::atomic<bool> finished{false};
        std::thread thread;
    };
    void reapFinished();

    form::Dispatcher* dispatcher_;
    std::vector<std::unique_ptr<Job>> jobs_;
    // Used on the user-interface thread only: which check's answer is awaited,
    // and a token whose expiry tells a late answer that this checker is gone.
    std::uint64_t generation_ = 0;
    bool running_ = false;
    form::LifetimeToken lifetime_;
};

} // namespace tessarel::shell
