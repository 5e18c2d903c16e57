// The GET of the HTTP layer against the fake-service helper: what goes on the wire, the byte cap,
// redirects (followed, but never from https to http), TLS checks and failures.
#include <gtest/gtest.h>

#include "port/http.h"
#include "support/services/fake_service.h"
#include "support/services/test_pki.h"
#include "support/testenv.h"

using namespace qltest;

namespace {

// Points the HTTP layer at the test CA and keeps local requests away from any proxy. The order of
// the members matters: settings is built from folder.Path(), so folder must come first, and it is
// destroyed last.
class HttpGetTest : public ::testing::Test {
protected:
    TestFolder folder;
    ScopedEnv noProxy{"no_proxy", "*"};
    ScopedSettings settings{folder.Path(), {{"HttpCaFile", SharedPki().caCert}, {"HttpLowSpeedSeconds", "2"}}};

    // A URL that does not parse is recorded as a failure, but the request still goes out, so the
    // caller gets a result either way.
    static ql::port::HttpGetResult Fetch(const std::string& url, size_t cap) {
        ql::port::HttpGetRequest request;
        EXPECT_TRUE(ql::port::ParseUrl(url, request.url)) << url;
        request.maxBytes = cap;
        return ql::port::Get(request);
    }
    static ServerTls Tls() { return ServerTls{SharedPki().serverCert, SharedPki().serverKey}; }
};

TEST_F(HttpGetTest, SendsAPlainGetAndKeepsTheBodyUpToTheCap) {
    // Nearly twice the cap of 10240, so the result must be the first 10240 bytes with cut set, and
    // reaching the cap must not count as a failure.
    const std::string body(20000, 'B');
    FakeService server({HttpReply(200, body)});
    auto r = Fetch(server.Url("/sign/ABCDEF0123"), 10240);
    ASSERT_EQ(r.failure, ql::port::HttpFailure::None) << r.message;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, body.substr(0, 10240));
    EXPECT_TRUE(r.cut);
    const std::string request = server.Requests().at(0);
    EXPECT_EQ(RequestLine(request), "GET /sign/ABCDEF0123 HTTP/1.1");
    for (const std::string& line : HeaderLines(request)) {
        // rfind with position 0 can match only at the start of the line, so a result other than 0
        // means the line is not this header.
        EXPECT_NE(line.rfind("User-Agent:", 0), 0u) << "no agent is named";
        EXPECT_NE(line.rfind("Content-Length:", 0), 0u);
    }
    // A body within the cap comes whole; the status is the caller's to judge.
    FakeService small({HttpReply(404, "not here")});
    r = Fetch(small.Url("/x"), 1 << 20);
    ASSERT_EQ(r.failure, ql::port::HttpFailure::None) << r.message;
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "not here");
    EXPECT_FALSE(r.cut);
}

TEST_F(HttpGetTest, RedirectsAreFollowedButNeverFromHttpsToHttp) {
    FakeService target({HttpReply(200, "final")});
    FakeService secureTarget({HttpReply(200, "secure final")}, Tls());
    // An empty body with failure None stands for "same", the second reply of the starting server,
    // which shows that a relative location went back to the same host.
    struct Case {
        const char* name;
        std::string location;
        bool secureStart;
        ql::port::HttpFailure failure;
        std::string body;
    };
    const Case cases[] = {
        {"http to http", target.Url("/next"), false, ql::port::HttpFailure::None, "final"},
        {"relative location", "/next", false, ql::port::HttpFailure::None, ""},
        {"http to https", secureTarget.Url("/next"), false, ql::port::HttpFailure::None, "secure final"},
        {"https to https", secureTarget.Url("/next"), true, ql::port::HttpFailure::None, "secure final"},
        {"https to http", target.Url("/next"), true, ql::port::HttpFailure::Redirect, ""},
        {"not an address", "ftp://127.0.0.1/x", false, ql::port::HttpFailure::Redirect, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the raw bytes of the reply are taken, because the scripted list below is built from
        // ServiceReply entries.
        const std::string moved = HttpReply(302, "", "Location: " + c.location + "\r\n").bytes;
        // Each case gets a fresh server whose first answer is the redirect. Its second answer is
        // used just by the relative case; the others move on to target or secureTarget, or stop.
        std::unique_ptr<FakeService> start =
            c.secureStart ? std::make_unique<FakeService>(std::vector<ServiceReply>{{moved}, HttpReply(200, "same")}, Tls())
                          : std::make_unique<FakeService>(std::vector<ServiceReply>{{moved}, HttpReply(200, "same")});
        auto r = Fetch(start->Url("/first"), 1024);
        EXPECT_EQ(r.failure, c.failure) << r.message;
        // For a refused redirect the failure kind alone is checked, not the hop count or the body.
        if (c.failure == ql::port::HttpFailure::None) {
            EXPECT_EQ(r.redirects, 1);
            EXPECT_EQ(r.body, c.body.empty() ? "same" : c.body);
        }
    }
    // A loop ends at the hop limit.
    FakeService loop({HttpReply(301, "", "Location: /again\r\n")});
    auto r = Fetch(loop.Url("/again"), 1024);
    EXPECT_EQ(r.failure, ql::port::HttpFailure::Redirect);
    // The first request plus ten followed redirects make 11 connections; the next hop is refused
    // before it connects.
    EXPECT_EQ(loop.Connections(), 11);
}

TEST_F(HttpGetTest, TlsChecksStayOnAndFailuresAreReported) {
    const TestPki& pki = SharedPki();
    FakeService trusted({HttpReply(200, "ok")}, Tls());
    // This success comes first to show that the test CA is accepted, so the two failures after it
    // can be put down to their certificates.
    EXPECT_EQ(Fetch(trusted.Url("/a"), 100).body, "ok");
    FakeService untrusted({HttpReply(200, "x")}, ServerTls{pki.untrustedCert, pki.untrustedKey});
    EXPECT_EQ(Fetch(untrusted.Url("/a"), 100).failure, ql::port::HttpFailure::Connect);
    // Here the certificate fails on the host name, a check separate from the one on its issuer;
    // both are reported as Connect.
    FakeService wrongHost({HttpReply(200, "x")}, ServerTls{pki.wrongHostCert, pki.wrongHostKey});
    EXPECT_EQ(Fetch(wrongHost.Url("/a"), 100).failure, ql::port::HttpFailure::Connect);
    SilentListener silent;
    auto r = Fetch(silent.Url("/a"), 100);
    // The kind of failure is left open for a peer that never answers; what counts is that the call
    // returns and that no status is made up.
    EXPECT_NE(r.failure, ql::port::HttpFailure::None);
    EXPECT_EQ(r.status, 0);
}

}  // namespace
