#pragma once
// An echo transport for tests: answers from a script, on a clock of its own.
#include "platform/Icmp.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessarel::test {

using namespace std::chrono_literals;
using Status = platform::EchoResult::Status;

// Answers from a script (then its last answer again). Time runs on a clock
// of its own: an answer comes after `replyTime`, a time-out takes the whole
// time-out; the test really waits a hundredth of it.
class ScriptedEcho : public platform::EchoTransport {
public:
    explicit ScriptedEcho(std::deque<Status> script, std::chrono::milliseconds replyTime = 1ms)
        : script_(std::move(script)), replyTime_(replyTime) {}

    platform::EchoResult echo(const std::string& host, std::span<const std::uint8_t> payload,
                              std::chrono::milliseconds timeout) override {
        std::lock_guard lock(mutex_);
        hosts.push_back(host);
        payloads.emplace_back(payload.begin(), payload.end());
        const Status s = script_.size() > 1 ? script_.front() : script_.back();
        if (script_.size() > 1) script_.pop_front();
        const auto took = s == Status::Timeout ? timeout : replyTime_;
        std::this_thread::sleep_for(took / 100);
        now_ += took;
        return {s, s == Status::Failure ? "no route" : ""};
    }
    std::chrono::steady_clock::time_point now() const override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    std::chrono::milliseconds elapsed() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_ - std::chrono::steady_clock::time_point{});
    }

    std::vector<std::string> hosts;
    std::vector<std::string> payloads;

private:
    std::deque<Status> script_;
    std::chrono::milliseconds replyTime_;
    std::chrono::steady_clock::time_point now_{};
    mutable std::mutex mutex_;
};

} // namespace tessarel::test
