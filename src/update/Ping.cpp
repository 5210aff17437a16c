/*
 * Sends echo requests one after another until two in total have been answered or the time budget
 * has run out, and stops at once if the echo client fails.
 */
#include "update/Ping.h"

namespace tessarel::update {

PingResult Send_Ping(platform::EchoTransport& echo, const std::string& host) {
    PingResult r;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(Ping_Data.data()), Ping_Data.size());
    const auto start = echo.now();
    // The loop runs at least once. The budget is checked only after each request, so the last
    // request may end up to one time-out past it. An answer followed only by time-outs leaves one
    // success and reachable() false.
    do {
        ++r.requests;
        const platform::EchoResult e = echo.echo(host, data, Ping_Timeout);
        switch (e.status) {
        case platform::EchoResult::Status::Reply:
            r.state = ReplyState::Answered;
            ++r.successes;
            break;
        case platform::EchoResult::Status::Timeout:
            r.state = ReplyState::No_Answer;
            break;
        case platform::EchoResult::Status::Failure:
            // A failing echo client: not reachable, with no reply state.
            r.state = ReplyState::None;
            r.error = e.error;
            return r;
        }
    } while (r.successes < Ping_Successes && echo.now() - start <= Ping_Budget);
    return r;
}

} // namespace tessarel::update
