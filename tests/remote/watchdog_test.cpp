// The threaded POST with its watchdog against the fake-service helper: the results of each kind of
// server (answering, silent, stalling after a part, trickling, refusing), what goes on the wire,
// and elapsed times against a short watchdog period with wide bounds.
#include "remote/watchdogpost.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/services/fake_service.h"
#include "support/testenv.h"

using namespace qltest;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kPeriodMs = 500;
// Upper bounds leave room for a loaded machine: the worker sees the cancel flag within about a
// second, and a stall without the watchdog would last the server's 20 s.
constexpr int kSlackMs = 4000;

class WatchdogPost : public ::testing::Test {
protected:
    TestFolder folder;
    ScopedEnv tmpdir{"TMPDIR", folder.Path()};
    ScopedEnv noProxy{"no_proxy", "*"};
    ScopedSettings settings{folder.Path(),
                            {{"PostWatchdogPeriodMs", std::to_string(kPeriodMs)},
                             // Were the low-speed abort in force, it would end the slow cases first.
                             {"HttpLowSpeedSeconds", "1"},
                             {"HttpLowSpeedBytesPerSecond", "1000"},
                             {"SiblingFolder", OutDir()},
                             {"LogFile", folder / "quillora.log"},
                             {"DebugOutput", folder / "debug.log"}}};
    std::string reply = folder / "reply.bin";

    // Runs one post; answers its result and the milliseconds it took.
    std::pair<int, long> Post(const std::string& url, const char* body = "a=1") {
        auto start = Clock::now();
        int rc = ql::PostDataToServiceEx(url, body, reply);
        return {rc, std::chrono::duration_cast<milliseconds>(Clock::now() - start).count()};
    }
};

const std::string kPartialHead = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n";

TEST_F(WatchdogPost, EachServerBehaviourGivesItsResultInItsTime) {
    struct Case {
        const char* name;
        ServiceReply reply;
        int result;
        long minMs, maxMs;          // elapsed time, wide bounds around the periods it should take
        const char* replyFile;      // what the reply file holds; null: no file
    };
    ServiceReply trickle = {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n", 0,
                            {"a", "b", "c", "d", "e", "f"}, kPeriodMs * 2 / 5};
    const Case cases[] = {
        {"answers at once", HttpReply(200, "signed"), 0, 0, kSlackMs, "signed"},
        {"never answers", ServiceReply{"", 20000}, 2, kPeriodMs, kPeriodMs + kSlackMs, nullptr},
        {"part of a reply, then silence", ServiceReply{kPartialHead + "half", 20000}, 2, 2 * kPeriodMs,
         2 * kPeriodMs + kSlackMs, "half"},
        // Six bytes, one every 2/5 period: the whole takes more than two periods, each bringing bytes.
        {"a trickle that finishes", trickle, 0, 2 * kPeriodMs, 3 * kPeriodMs + kSlackMs, "abcdef"},
        {"not found", HttpReply(404, "no such service"), 4, 0, kSlackMs, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService server({c.reply});
        auto [rc, ms] = Post(server.Url("/authservice/qrcode?appid=7"));
        EXPECT_EQ(rc, c.result);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LE(ms, c.maxMs);
        if (c.replyFile) {
            EXPECT_EQ(ReadFile(reply), c.replyFile);
        } else {
            EXPECT_FALSE(Exists(reply));
        }
        EXPECT_EQ(server.Requests().size(), 1u);
        std::remove(reply.c_str());
    }
}

TEST_F(WatchdogPost, AServerThatNeverAcceptsIsCancelledAfterOnePeriod) {
    SilentListener listener;
    auto [rc, ms] = Post(listener.Url("/authservice"));
    EXPECT_EQ(rc, 2);
    EXPECT_GE(ms, kPeriodMs);
    EXPECT_LE(ms, kPeriodMs + kSlackMs);
    EXPECT_FALSE(Exists(reply));
}

TEST_F(WatchdogPost, SendsTheFormBlockAndEscapesOnlyPlusSigns) {
    struct Case {
        const char* body;
        std::string onWire;
    };
    const Case cases[] = {
        {"{\"code\":\"a+b\",\"sign\":\"x%2By\"}", "{\"code\":\"a%2Bb\",\"sign\":\"x%2By\"}"},
        {"", ""},
        {nullptr, ""},
        {"k=v&w=a b", "k=v&w=a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "(null)");
        FakeService server({HttpReply(200, "{}")});
        EXPECT_EQ(Post(server.Url("/svc/path?x=a%20b"), c.body).first, 0);
        ASSERT_EQ(server.Requests().size(), 1u);
        const std::string request = server.Requests()[0];
        std::vector<std::string> lines;
        bool agent = false;  // where the HTTP client puts its agent line is its own affair
        for (const std::string& line : HeaderLines(request)) {
            if (line == "User-Agent: TimeStampServer") {
                agent = true;
            } else {
                lines.push_back(line);
            }
        }
        EXPECT_TRUE(agent);
        const std::vector<std::string> expected = {
            "POST /svc/path?x=a%20b HTTP/1.1",
            "Accept: */*",
            "Content-Type: application/x-www-form-urlencoded",
            "Content-Length: " + std::to_string(c.onWire.size()),
            "Character-Encoding: binary",
            "Host: 127.0.0.1",
            "Connection: Keep-Alive",
            "Pragma: no-cache",
        };
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(Body(request), c.onWire);
    }
}

TEST_F(WatchdogPost, AnUnparsableUrlAnswersAtOnceAndSendsNothing) {
    for (const char* url : {"", "ftp://127.0.0.1/x", "127.0.0.1/x", "http:///x", "http://host:99999/"}) {
        SCOPED_TRACE(url);
        auto [rc, ms] = Post(url);
        EXPECT_EQ(rc, 1);
        EXPECT_LT(ms, kPeriodMs);  // no wait at all
        EXPECT_FALSE(Exists(reply));
    }
}

TEST_F(WatchdogPost, NoLogLineHoldsTheBodyOrTheQuery) {
    FakeService server({HttpReply(500, "error page")});
    EXPECT_EQ(Post(server.Url("/svc?token=QUERYSECRET"), "authcode=BODYSECRET").first, 4);
    const std::string logs = ReadFile(folder / "quillora.log") + ReadFile(folder / "debug.log");
    EXPECT_NE(logs.find("PostDataToServiceEx"), std::string::npos) << logs;
    for (const char* secret : {"QUERYSECRET", "BODYSECRET", "authcode"}) {
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret << "\n" << logs;
    }
}

}  // namespace
