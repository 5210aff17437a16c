/*
 * Tests the version check from text to network. Conv_Version turns a reply into a number, the URL
 * helpers build addresses on a vendor site from its base, and newerVersionOffered decides whether
 * a reply beats the running version. Check_Version fetches and judges a reply from a local
 * HttpTestServer. Below these, platform::httpGet is checked for its scheme, body-size and time-out
 * limits, and VersionChecker for handing its answer over through a form::QueueDispatcher, where
 * only the most recently started check may report.
 */
#include "platform/Http.h"
#include "shell/ShellState.h"
#include "shell/VersionCheck.h"

#include "HttpTestServer.h"

#include <gtest/gtest.h>

using namespace tessarel;
using namespace tessarel::shell;
using test::HttpTestServer;

TEST(VersionCheck, VersionNumbers) {
    const struct {
        const char* text;
        int number;
    } cases[] = {
        {"1.023", 1023},        {"Ver. 1.024", 1024}, {"VER. 0.000", 0},   {"Error", -1},
        {"Ver. 1.02", -1},      {"1.02", -1},         {"Ver.  2.000 ", 2000}, // text after the first blank, trimmed
        {"Ver. 1x023", 1023},   {"Ver. a.bcd", -1},   {"", -1},
    };
    // Three digits must follow the separator ("1.02" gives -1), but the separator itself need not
    // be a dot ("1x023" gives 1023). When the text has a blank, the part after the first blank is
    // read, trimmed, and anything that cannot be parsed gives -1.
    for (const auto& c : cases) EXPECT_EQ(Conv_Version(c.text), c.number) << '"' << c.text << '"';
}

TEST(VersionCheck, SiteAddresses) {
    // The scheme and a trailing slash are removed, and host and port are kept.
    EXPECT_EQ(vendorWebAddress("https://tavlen.example"), "tavlen.example");
    EXPECT_EQ(vendorWebAddress("http://127.0.0.1:8080/"), "127.0.0.1:8080");
    // Each helper appends its own fixed path to the base, which carries no trailing slash.
    EXPECT_EQ(versionQueryUrl("http://h"), "http://h/home/download/GetversionSW.asp?nomesw=ZQ5280");
    EXPECT_EQ(vendorDownloadPageUrl("http://h"), "http://h/Home/download/download.asp#ZG5280");
    EXPECT_EQ(vendorHomePageUrl("http://h"), "http://h/HOME/default.asp?frompg=ZQ5280");
}

TEST(VersionCheck, RepliesThatOfferANewerVersion) {
    const struct {
        const char* reply;
        bool newer;
    } cases[] = {
        {"ver. 0.000", false}, {"VER. 0.000", false},    {"Ver. 2.000", true},           {"Error", false},
        {"", false},           {"Ver. 1.023", false},    {"Ver. 1.024", true},           {"Ver. 1.022", false},
        {"\r\n Ver. 1.024 \r\n", true},                  {"  ver. 0.000\n", false},
    };
    // In these cases only numbers above 1023 count as newer (1.024 and 2.000 do, 1.023 and 1.022
    // do not). Surrounding CR, LF and blanks are ignored, and any reply that cannot be parsed is
    // false.
    for (const auto& c : cases) EXPECT_EQ(newerVersionOffered(c.reply), c.newer) << '"' << c.reply << '"';
}

TEST(VersionCheck, AsksTheSiteWithOnePlainGetAndReadsTheReply) {
    const struct {
        const char* body;
        int status;
        bool newer;
    } cases[] = {
        {"ver. 0.000", 200, false},
        {"Ver. 2.000", 200, true},
        {"Error", 200, false},
        {"Ver. 2.000", 404, false}, // an HTTP error status counts as no reply
        {"Ver. 2.000", 500, false},
    };
    for (const auto& c : cases) {
        // A fresh server for each case, so each one records exactly this check's requests.
        HttpTestServer server(c.body, c.status);
        ASSERT_TRUE(server.listening());
        EXPECT_EQ(Check_Version(server.site()), c.newer) << c.body << ' ' << c.status;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // rfind with position 0 tests for a prefix: the request must begin with this exact
        // HTTP/1.0 GET line.
        EXPECT_EQ(requests[0].rfind("GET /home/download/GetversionSW.asp?nomesw=ZQ5280 HTTP/1.0\r\n", 0), 0u)
            << requests[0];
        EXPECT_EQ(requests[0].find("Cookie"), std::string::npos);
    }
}

TEST(VersionCheck, ARefusedConnectionIsNoNewerVersion) {
    // A refused connection counts as no newer version, not as an error.
    EXPECT_FALSE(Check_Version(HttpTestServer::refusingSite()));
}

TEST(HttpGet, RefusesOtherSchemesAndOverlongBodies) {
    // A file URL gives a result that tests false. A successful call gives the body.
    EXPECT_FALSE(platform::httpGet("file:///etc/hostname"));
    HttpTestServer server(std::string(100, 'x'));
    platform::HttpGetOptions small;
    // A 100-byte body over a limit of 10 fails completely instead of being cut short, while the
    // default options return it whole.
    small.maxBodyBytes = 10;
    EXPECT_FALSE(platform::httpGet(server.site() + "/", small));
    EXPECT_EQ(platform::httpGet(server.site() + "/"), std::string(100, 'x'));
}

TEST(HttpGet, EndsAtTheTimeOutWhenTheSiteNeverAnswers) {
    HttpTestServer server("", 200, HttpTestServer::Mode::Silent);
    platform::HttpGetOptions quick;
    // The silent server takes the request and never replies. The 300 ms total time-out ends the
    // call, and the server still logged the one request.
    quick.totalTimeout = std::chrono::milliseconds(300);
    EXPECT_FALSE(platform::httpGet(server.site() + "/", quick));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(VersionChecker, TheAnswerArrivesThroughTheDispatcherAndOnlyTheLatestCounts) {
    HttpTestServer server("Ver. 2.000");
    form::QueueDispatcher dispatcher;
    std::vector<bool> answers;
    {
        // With a dispatcher, the result is queued as work for the dispatcher's thread and is not
        // delivered on the checker's own thread.
        VersionChecker checker(&dispatcher);
        checker.start(server.site(), [&](bool newer) { answers.push_back(newer); });
        EXPECT_TRUE(checker.running());
        // waitForWork returns once the result is queued, but the callback only runs when drain()
        // runs it on this thread.
        ASSERT_TRUE(dispatcher.waitForWork(std::chrono::seconds(30)));
        EXPECT_TRUE(answers.empty()); // nothing runs before the user-interface thread takes it
        dispatcher.drain();
        EXPECT_EQ(answers, std::vector<bool>{true});
        EXPECT_FALSE(checker.running());

        // A second check supersedes the first; a cancelled one delivers nothing.
        checker.start(server.site(), [&](bool) { answers.push_back(false); });
        checker.start(server.site(), [&](bool newer) { answers.push_back(newer); });
        ASSERT_TRUE(dispatcher.waitForWork(std::chrono::seconds(30)));
        checker.start(server.site(), [&](bool) { answers.push_back(false); });
        // Cancelling the third check means only the second one, which pushes true, can still
        // deliver.
        checker.cancel();
        EXPECT_FALSE(checker.running());
    }
    // The checker is gone (its threads joined): whatever was queued finds nobody.
    dispatcher.drain();
    EXPECT_LE(answers.size(), 2u);
    for (bool a : answers) EXPECT_TRUE(a);
}

TEST(VersionChecker, WithoutADispatcherTheCheckRunsAtOnce) {
    HttpTestServer server("Ver. 2.000");
    // Without a dispatcher, start() runs the check and calls the callback before it returns.
    VersionChecker checker(nullptr);
    std::vector<bool> answers;
    checker.start(server.site(), [&](bool newer) { answers.push_back(newer); });
    EXPECT_EQ(answers, std::vector<bool>{true});
}
