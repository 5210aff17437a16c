#pragma once
// The reachability check of the update window: ICMP echo requests to the
// device until two are answered or five seconds have passed.
#include "platform/Icmp.h"

#include <chrono>
#include <string>
#include <string_view>

namespace tessarel::update {

inline constexpr std::string_view Ping_Data = "abcdefghijklmnopqrstuvwa";
inline constexpr std::chrono::milliseconds Ping_Timeout{400};
inline constexpr std::chrono::milliseconds Ping_Budget{5000};
inline constexpr int Ping_Successes = 2;

enum class ReplyState { None, Answered, No_Answer };

struct PingResult {
    ReplyState state = ReplyState::None; // of the last request
    int requests = 0;
    int successes = 0;
    std::string error; // why the echo client failed, with state None
    bool reachable() const { return state == ReplyState::Answered; }
};

PingResult Send_Ping(platform::EchoTransport& echo, const std::string& host);

} // namespace tessarel::update
