/*
 * Decides whether the vendor's site offers a newer version of the tool, and asks without blocking
 * the user-interface thread. Conv_Version and newerVersionOffered turn the reply into a yes/no
 * answer, and Check_Version fetches that reply. VersionChecker runs each check as a Job on its own
 * worker thread. A generation counter lets only the latest start's answer reach its callback, and
 * the lifetime token drops answers that arrive after the checker is gone.
 */
#include "shell/VersionCheck.h"

#include "platform/Http.h"
#include "shell/IntegerText.h"
#include "shell/ShellState.h"
#include "shell/Text.h"

namespace tessarel::shell {

int Conv_Version(std::string_view version) {
    // Only the text after the first blank counts, so "2.100" gives the digits 2, 1, 0, 0, that is
    // 2100.
    if (const auto blank = version.find(' '); blank != std::string_view::npos) version.remove_prefix(blank + 1);
    version = trim(version);
    if (version.size() < 5) return -1;
    const char digits[] = {version[0], version[2], version[3], version[4]};
    const auto value = parseInteger(std::string_view(digits, sizeof digits));
    return value ? static_cast<int>(*value) : -1;
}

std::string versionQueryUrl(std::string_view site) {
    return std::string(site) + "/home/download/GetversionSW.asp?nomesw=" + std::string(Software_Code);
}

bool newerVersionOffered(std::string_view reply) {
    reply = trim(reply);
    if (reply.empty() || equalsNoCase(reply, "VER. 0.000")) return false;
    const int own = Conv_Version(Software_Version);
    const int offered = Conv_Version(reply);
    // An own version of 1024 against an offered 1030 gives true; equal numbers give false, and so
    // does either text failing to convert.
    return own != -1 && offered != -1 && offered > own;
}

bool Check_Version(std::string_view site, const std::atomic<bool>* cancel) {
    const auto reply = platform::httpGet(versionQueryUrl(site), {}, cancel);
    return newerVersionOffered(reply.value_or(std::string()));
}

VersionChecker::~VersionChecker() {
    lifetime_.end(); // answers still queued find the checker gone
    for (auto& job : jobs_) job->cancel = true;
    // All cancel flags are set before any join, so each pending HTTP wait can end early instead of
    // running to its timeout.
    for (auto& job : jobs_) job->thread.join();
}

void VersionChecker::reapFinished() {
    std::erase_if(jobs_, [](std::unique_ptr<Job>& job) {
        if (!job->finished) return false;
        job->thread.join();
        return true;
    });
}

void VersionChecker::cancel() {
    // A new generation makes the callback of any answer already posted by an earlier job return
    // without effect.
    ++generation_;
    running_ = false;
    for (auto& job : jobs_) job->cancel = true;
}

void VersionChecker::start(std::string site, std::function<void(bool newer)> done) {
    cancel();
    reapFinished();
    if (!dispatcher_) {
        done(Check_Version(site));
        return;
    }
    running_ = true;
    auto job = std::make_unique<Job>();
    Job* j = job.get();
    const std::uint64_t generation = generation_;
    j->thread = std::thread([this, j, alive = lifetime_.watch(), generation, site = std::move(site),
                             done = std::move(done), dispatcher = dispatcher_]() mutable {
        const bool newer = Check_Version(site, &j->cancel);
        // A cancelled job posts nothing, but it still sets finished below so that reapFinished can
        // join its thread.
        if (!j->cancel) {
            form::postWhileAlive(*dispatcher, std::move(alive), [this, generation, newer, done = std::move(done)] {
                // On the user-interface thread: deliver only the awaited answer.
                if (generation_ != generation) return;
                running_ = false;
                done(newer);
            });
        }
        j->finished = true;
    });
    jobs_.push_back(std::move(job));
}

} // namespace tessarel::shell
