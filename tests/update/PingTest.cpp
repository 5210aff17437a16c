// The reachability check: its timing through a scripted echo transport on a
// scaled clock, and real echo requests to 127.0.0.1.
#include "platform/Icmp.h"
#include "update/Ping.h"

#include "ScriptedEcho.h"

#include <gtest/gtest.h>


namespace tessarel::test {
namespace {

using namespace std::chrono_literals;

// Each script feeds ScriptedEcho, which plays its entries in order and then repeats the last one.
// The expected counts follow the timing: in "answers once, then falls silent" the reply takes 1
// ms. Twelve 400 ms time-outs after it reach only 4801 ms and thirteen reach 5201 ms, so the cases
// expect 1 + 13 = 14 requests with one success.
TEST(SendPing, OutcomesByScript) {
    struct Case {
        const char* what;
        std::deque<Status> script;
        update::ReplyState state;
        int requests;
        int successes;
    };
    const Case cases[] = {
        {"answers at once", {Status::Reply}, update::ReplyState::Answered, 2, 2},
        {"one lost, then answers", {Status::Timeout, Status::Reply}, update::ReplyState::Answered, 3, 2},
        // 400 ms a time-out: the thirteenth ends after 5200 ms, the first past 5000 ms.
        {"never answers", {Status::Timeout}, update::ReplyState::No_Answer, 13, 0},
        {"answers once, then falls silent", {Status::Reply, Status::Timeout}, update::ReplyState::No_Answer, 14, 1},
        {"echo client fails", {Status::Failure}, update::ReplyState::None, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedEcho echo(c.script);
        const update::PingResult r = update::Send_Ping(echo, "10.1.2.3");
        EXPECT_EQ(r.state, c.state);
        EXPECT_EQ(r.requests, c.requests);
        EXPECT_EQ(r.successes, c.successes);
        // reachable() must hold exactly for Answered, and an error text is expected only in the
        // None state, which here comes only from the failing echo client.
        EXPECT_EQ(r.reachable(), c.state == update::ReplyState::Answered);
        EXPECT_EQ(r.error.empty(), c.state != update::ReplyState::None);
        // ScriptedEcho records every request, so each one sent must carry the same 24-byte payload
        // and the same target host.
        for (const auto& p : echo.payloads) EXPECT_EQ(p, "abcdefghijklmnopqrstuvwa");
        for (const auto& h : echo.hosts) EXPECT_EQ(h, "10.1.2.3");
    }
}

// elapsed() reads the scripted clock, which moves by the whole time-out for each lost request:
// thirteen 400 ms time-outs give 5200 ms, inside the (5000, 5400] window, while the real wait is
// only about 52 ms.
TEST(SendPing, NeverAnsweringEndsAfterAboutFiveSeconds) {
    ScriptedEcho echo({Status::Timeout});
    const auto started = std::chrono::steady_clock::now();
    update::Send_Ping(echo, "10.1.2.3");
    EXPECT_GT(echo.elapsed(), 5000ms);
    EXPECT_LE(echo.elapsed(), 5400ms);
    // The scaled clock: the test itself took a hundredth of that (a bound for slow machines).
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST(IcmpEcho, LoopbackAnswers) {
    platform::IcmpEcho echo;
    const std::string data = "abcdefghijklmnopqrstuvwa";
    const auto r = echo.echo("127.0.0.1", std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), 400ms);
    // A platform that refuses ICMP sockets reports a Failure whose text contains "not allowed";
    // only that case is skipped, and any other failure still fails the test.
    if (r.status == Status::Failure && r.error.find("not allowed") != std::string::npos)
        GTEST_SKIP() << "this machine allows no ICMP socket to the tests: " << r.error;
    ASSERT_EQ(r.status, Status::Reply) << r.error;
    // After a real reply the transport must have settled on some socket kind.
    EXPECT_NE(echo.socketKind(), platform::IcmpEcho::SocketKind::None);
    // Over the real transport loopback answers at once, so the expected count is the same 2
    // requests as the scripted "answers at once" case.
    const update::PingResult ping = update::Send_Ping(echo, "127.0.0.1");
    EXPECT_TRUE(ping.reachable());
    EXPECT_EQ(ping.requests, 2);
}

TEST(IcmpEcho, AddressesItCannotUseFailWithTheReason) {
    platform::IcmpEcho echo;
    // An octet above 255, only three octets, an empty string, a host name and a trailing space
    // must all be refused as not an IPv4 address; the payload is left empty because nothing gets
    // sent.
    for (const char* host : {"256.0.0.1", "127.0.0", "", "localhost", "127.0.0.1 "}) {
        const auto r = echo.echo(host, {}, 400ms);
        EXPECT_EQ(r.status, Status::Failure) << host;
        EXPECT_NE(r.error.find("is not an IPv4 address"), std::string::npos) << r.error;
    }
}

TEST(IcmpEcho, InternetChecksum) {
    // RFC 1071's example: 00 01 f2 03 f4 f5 f6 f7 sums to 0xddf2.
    const std::uint8_t bytes[] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // internetChecksum is expected to return the one's complement of the folded sum. The cast
    // matters because ~ on an int sets the high bits; as 16 bits ~0xddf2 is 0x220D.
    EXPECT_EQ(platform::internetChecksum(bytes), static_cast<std::uint16_t>(~0xddf2));
}

} // namespace
} // namespace tessarel::test
