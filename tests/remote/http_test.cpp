// The POST helpers and the HTTP layer against the fake-service helper: what goes on the wire for
// each member, what is left in the reply file, URLs, routing, credentials, TLS checks and limits.
#include "port/http.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/services/fake_service.h"
#include "remote/posthelpers.h"
#include "support/testenv.h"
#include "support/services/test_pki.h"

using namespace qltest;

namespace {

using PostFn = bool (*)(const std::string&, const std::string&, const std::string&, const void*, int,
                        const std::string&);

// One row per POST helper, holding the ways its request and its failure handling differ, so a test
// can loop over the table and derive what to expect from the row alone.
struct Member {
    const char* name;
    // Arguments in order: URL, user, password, body, body length, reply file.
    PostFn post;
    // Makes Server() start a TLS server for this row, so the URL handed to the helper is an https
    // one.
    bool secure;
    bool agent;               // sends "User-Agent: TimeStampServer"
    const char* contentType;  // the Content-Type line without CR LF, "" for none
    bool length;              // writes its own Content-Length line
    bool keepsReply;          // keeps the reply file after a status other than 200
};

// PostDataByHttpsEx takes a seventh argument for the content type. A bare PostFn pointer cannot
// carry that extra value, so each tested value gets a wrapper of its own.
bool HttpsExJson(const std::string& u, const std::string& n, const std::string& p, const void* b, int l,
                 const std::string& f) {
    return ql::PostDataByHttpsEx(u, n, p, b, l, f, ql::kPostJson);
}
// With 9 the helper is expected to write no Content-Type line, which is why its row holds an empty
// contentType.
bool HttpsExNone(const std::string& u, const std::string& n, const std::string& p, const void* b, int l,
                 const std::string& f) {
    return ql::PostDataByHttpsEx(u, n, p, b, l, f, 9);
}

// Kept without CR LF because it is compared with lines that HeaderLines has already stripped; code
// that builds a real header block from it has to append the CR LF.
const char kForm[] = "Content-Type: application/x-www-form-urlencoded";

// Some tests pick rows by position (1, 2, 3, 5 and 6). Add new rows at the end: one inserted
// earlier would shift those tests to a different helper.
const Member kMembers[] = {
    {"PostDataByHttpsEx(3)", HttpsExJson, true, true, "Content-Type: application/json", true, false},
    {"PostDataByHttpsEx(9)", HttpsExNone, true, true, "", true, false},
    {"PostData", ql::PostData, false, false, kForm, true, false},
    {"PostDataByHttps", ql::PostDataByHttps, true, true, "Content-Type: application/json", true, true},
    {"PostDataByHttp11", ql::PostDataByHttp11, false, false, kForm, true, true},
    {"PostDataByHttp_TimeStampQuery", ql::PostDataByHttp_TimeStampQuery, false, true,
     "Content-Type: application/timestamp-query", true, false},
    {"PostDataByHttps_Form", ql::PostDataByHttps_Form, true, true, kForm, false, false},
    {"PostDataByHttp_Form", ql::PostDataByHttp_Form, false, true, kForm, true, false},
};

// Members are built in declaration order and destroyed in reverse. The folder has to stay first,
// because the environment, the settings and the reply path are computed from it and it must
// outlive them.
class HttpTest : public ::testing::Test {
protected:
    TestFolder folder;
    ScopedEnv tmpdir{"TMPDIR", folder.Path()};
    // "*" exempts every host from proxying, so a proxy set in the environment cannot intercept the
    // requests to 127.0.0.1.
    ScopedEnv noProxy{"no_proxy", "*"};
    // The test CA lets https posts verify the fake server, the one-second low-speed window keeps
    // the stall test short, and both logs land in the folder, where the log test reads them back.
    ScopedSettings settings{folder.Path(),
                            {{"HttpCaFile", SharedPki().caCert},
                             {"HttpLowSpeedSeconds", "1"},
                             {"SiblingFolder", OutDir()},
                             {"LogFile", folder / "quillora.log"},
                             {"DebugOutput", folder / "debug.log"}}};
    std::string reply = folder / "reply.bin";

    // Returns a pointer so that the TLS and the plain variant can be built by different
    // constructors and still be used the same way in a loop over the rows.
    std::unique_ptr<FakeService> Server(const Member& m, std::vector<ServiceReply> replies) {
        const TestPki& pki = SharedPki();
        return m.secure ? std::make_unique<FakeService>(std::move(replies), ServerTls{pki.serverCert, pki.serverKey})
                        : std::make_unique<FakeService>(std::move(replies));
    }
};

// The header block a member must send, in its order.
std::vector<std::string> ExpectedBlock(const Member& m, int bodyLength) {
    // The vectors are compared element by element, so order counts. For PostData with a 15-byte
    // body the result is Accept, the form Content-Type, "Content-Length: 15", then the four fixed
    // lines.
    std::vector<std::string> lines{"Accept: */*"};
    if (*m.contentType) lines.push_back(m.contentType);
    if (m.length) lines.push_back("Content-Length: " + std::to_string(bodyLength));
    // Host is expected without the port, even though the URL names the fake server's port.
    lines.insert(lines.end(), {"Character-Encoding: binary", "Host: 127.0.0.1", "Connection: Keep-Alive",
                               "Pragma: no-cache"});
    return lines;
}

// Splits what the platform adds on its own (the agent, and the body's length where the member
// writes none) from the member's block.
struct Split {
    std::string requestLine;
    std::vector<std::string> block;
    std::vector<std::string> platform;
};
// Relative order is kept inside each list, but where a platform line stood among the block's lines
// is lost, so the tests do not depend on where the HTTP client inserts it.
Split SplitRequest(const std::string& request, const Member& m) {
    Split s;
    std::vector<std::string> lines = HeaderLines(request);
    // Without a request line there is nothing to index; the empty Split then fails the caller's
    // comparisons instead of reading out of range.
    if (lines.empty()) return s;
    s.requestLine = lines[0];
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Content-Length counts as the platform's only when the member writes none. If the
        // platform added a second one to a member that writes its own, it would stay in the block
        // and fail the comparison.
        bool platform =
            line.rfind("User-Agent:", 0) == 0 || (!m.length && line.rfind("Content-Length:", 0) == 0);
        (platform ? s.platform : s.block).push_back(line);
    }
    return s;
}

TEST_F(HttpTest, EachMemberSendsItsRequestLineHeaderBlockAndBody) {
    // The plus signs and the "%2B" must arrive exactly as given: these helpers do not escape the
    // body.
    const std::string body = "a=1&b=2+3&c=%2B";
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        auto server = Server(m, {HttpReply(200, "reply body")});
        ASSERT_TRUE(m.post(server->Url("/svc/path?x=a%20b&next=http://elsewhere/"), "", "", body.data(),
                           static_cast<int>(body.size()), reply));
        EXPECT_EQ(ReadFile(reply), "reply body");
        // Asserted, not just expected, because the lines below index the first request.
        ASSERT_EQ(server->Requests().size(), 1u);
        Split s = SplitRequest(server->Requests()[0], m);
        EXPECT_EQ(s.requestLine, "POST /svc/path?x=a%20b&next=http://elsewhere/ HTTP/1.1");
        EXPECT_EQ(s.block, ExpectedBlock(m, static_cast<int>(body.size())));
        std::vector<std::string> platform;
        if (m.agent) platform.push_back("User-Agent: TimeStampServer");
        if (!m.length) platform.push_back("Content-Length: " + std::to_string(body.size()));
        // For a row with neither flag in play, such as PostData, the expected list is empty: no
        // User-Agent may appear at all. Where both lines are expected, the agent comes first.
        EXPECT_EQ(s.platform, platform);
        EXPECT_EQ(Body(server->Requests()[0]), body);
    }
}

TEST_F(HttpTest, ALargeBodyGoesOutWholeWithoutAnExpectLine) {
    std::string body(1536 * 1024, 'L');
    // A leading NUL shows that the length argument rules; a body treated as a C string would go
    // out empty.
    body[0] = '\0';
    for (const Member& m : {kMembers[2], kMembers[6]}) {  // with and without a Content-Length line
        SCOPED_TRACE(m.name);
        auto server = Server(m, {HttpReply(200, "ok")});
        ASSERT_TRUE(m.post(server->Url("/big"), "", "", body.data(), static_cast<int>(body.size()), reply));
        const std::string request = server->Requests().at(0);
        EXPECT_EQ(SplitRequest(request, m).block, ExpectedBlock(m, static_cast<int>(body.size())));
        // Some HTTP clients announce large bodies with "Expect: 100-continue" and wait for an
        // interim answer, which this fake server is not scripted to give.
        EXPECT_EQ(request.find("Expect:"), std::string::npos);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 1.5 MB.
        EXPECT_TRUE(Body(request) == body);
    }
}

TEST_F(HttpTest, EmptyBodySendsLengthZeroAndEmptyReplyMakesAnEmptyFile) {
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        ::unlink(reply.c_str());
        auto server = Server(m, {HttpReply(200, "")});
        // A null body pointer is allowed together with length 0.
        ASSERT_TRUE(m.post(server->Url("/empty"), "", "", nullptr, 0, reply));
        // The file was unlinked before the post, so its presence means this post created it
        // although no body bytes arrived.
        EXPECT_TRUE(Exists(reply));
        EXPECT_EQ(ReadFile(reply), "");
        Split s = SplitRequest(server->Requests().at(0), m);
        // Rows that write their own length must say "Content-Length: 0" rather than drop the line.
        // For the row that writes none, SplitRequest moves any such line to the platform list,
        // which is not checked here.
        EXPECT_EQ(s.block, ExpectedBlock(m, 0));
        EXPECT_EQ(Body(server->Requests()[0]), "");
    }
}

TEST_F(HttpTest, OtherStatusesFailAndKeepOrDeleteTheReplyAsTheMemberSays) {
    // 201 and 204 are successes in HTTP terms, yet the helpers accept 200 alone. Every status runs
    // against every row because the reply file's fate depends on the row.
    for (int status : {500, 201, 204, 302}) {
        for (const Member& m : kMembers) {
            SCOPED_TRACE(std::string(m.name) + " status " + std::to_string(status));
            ::unlink(reply.c_str());
            // A 204 response carries no body, so a row that keeps its reply is compared with empty
            // text.
            std::string page = status == 204 ? "" : "error page";
            auto server = Server(m, {HttpReply(status, page, status == 302 ? "Location: /moved\r\n" : "")});
            EXPECT_FALSE(m.post(server->Url("/x"), "", "", "b", 1, reply));
            EXPECT_EQ(server->Connections(), 1);  // a redirect is not followed
            if (m.keepsReply) {
                EXPECT_EQ(ReadFile(reply), page);
            } else {
                EXPECT_FALSE(Exists(reply));
            }
        }
    }
}

TEST_F(HttpTest, TheReplyFileIsPrivateAndALinkAtItsNameIsNotFollowed) {
    FakeService server({HttpReply(200, "private reply")});
    ASSERT_TRUE(ql::PostDataByHttp11(server.Url("/r"), "", "", "b", 1, reply));
    struct stat st {};
    ASSERT_EQ(::stat(reply.c_str(), &st), 0);
    // The mask drops the file-type bits; what remains must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string target = folder / "elsewhere.txt";
    WriteFile(target, "not yours");
    const std::string link = folder / "planted.bin";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    // The post has to fail rather than write through the link; the unchanged target below shows it
    // was neither truncated nor overwritten.
    EXPECT_FALSE(ql::PostDataByHttp11(server.Url("/r"), "", "", "b", 1, link));
    EXPECT_EQ(ReadFile(target), "not yours");
}

TEST_F(HttpTest, UrlsThatDoNotParseSendNothingAndLeaveTheReplyFile) {
    FakeService server({HttpReply(200, "x")});
    // Most of the URLs carry the live server's real port, so a parser that wrongly accepted one
    // could connect and be caught by the connection count at the end.
    const std::string port = std::to_string(server.Port());
    // Covers a missing scheme, a foreign scheme, an empty host, an empty, zero, too large (99999 >
    // 65535) or non-numeric port, a space in the host, line breaks that would inject a header
    // line, and an unclosed IPv6 bracket.
    const std::string urls[] = {"",
                                "127.0.0.1:" + port + "/x",
                                "ftp://127.0.0.1:" + port + "/x",
                                "http://",
                                "http://:" + port + "/x",
                                "http://127.0.0.1:/x",
                                "http://127.0.0.1:0/x",
                                "http://127.0.0.1:99999/x",
                                "http://127.0.0.1:" + port + "a/x",
                                "http://127.0.0 .1:" + port + "/x",
                                "http://127.0.0.1:" + port + "/x\r\nInjected: 1",
                                "http://127.0.0.1:" + port + "/x\nInjected: 1",
                                "http://[::1:" + port + "/x"};
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        // Written anew for each URL: a rejected URL must fail before the reply file is opened, so
        // even a helper that deletes its reply on failure leaves this text.
        WriteFile(reply, "untouched");
        EXPECT_FALSE(ql::PostData(url, "", "", "b", 1, reply));
        EXPECT_FALSE(ql::PostDataByUrl(url, "", "", "b", 1, reply));
        EXPECT_EQ(ReadFile(reply), "untouched");
    }
    EXPECT_EQ(server.Connections(), 0);
}

TEST(ParseUrl, SplitsSchemeHostPortAndObjectAsWritten) {
    struct Case {
        const char* text;
        ql::port::UrlScheme scheme;
        const char* host;
        int port;
        const char* object;
    };
    const Case cases[] = {
        {"http://tsa.example/ts", ql::port::UrlScheme::Http, "tsa.example", 80, "/ts"},
        {"HTTPS://tsa.example", ql::port::UrlScheme::Https, "tsa.example", 443, "/"},
        {"https://tsa.example:8443/a/b?c=d%20e&f=g+h", ql::port::UrlScheme::Https, "tsa.example", 8443,
         "/a/b?c=d%20e&f=g+h"},
        {"http://h?q=1", ql::port::UrlScheme::Http, "h", 80, "/?q=1"},
        {"http://user:pw@h:81/p", ql::port::UrlScheme::Http, "h", 81, "/p"},
        {"http://[::1]:8080/p", ql::port::UrlScheme::Http, "[::1]", 8080, "/p"},
        {"http://h/a b", ql::port::UrlScheme::Http, "h", 80, "/a%20b"},
        // Bytes a request target cannot hold go as %XX; "%" and "+" stay as written.
        {"http://h/p?l=[\"AB\"]&d=\xc7\xa9&e=%2B+", ql::port::UrlScheme::Http, "h", 80,
         "/p?l=%5B%22AB%22%5D&d=%C7%A9&e=%2B+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ql::port::Url url;
        ASSERT_TRUE(ql::port::ParseUrl(c.text, url));
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.object, c.object);
    }
    ql::port::Url url;
    ASSERT_TRUE(ql::port::ParseUrl("https://user:pw@h:81/p/q?secret=1#frag", url));
    // The log form leaves out user, password, port, query and fragment, since those can hold
    // secrets or noise; only scheme, host and path remain.
    EXPECT_EQ(ql::port::UrlForLog(url), "https://h/p/q");
}

TEST_F(HttpTest, PostDataByUrlRoutesByTheSchemePrefix) {
    const Member& plain = kMembers[5];   // PostDataByHttp_TimeStampQuery
    const Member& secure = kMembers[1];  // PostDataByHttpsEx without a Content-Type
    {
        auto server = Server(plain, {HttpReply(200, "p")});
        std::string url = server->Url("/ts");
        url.replace(0, 4, "HTTP");
        ASSERT_TRUE(ql::PostDataByUrl(url, "", "", "q", 1, reply));
        // The time-stamp Content-Type in this row's block tells which helper the URL was routed
        // to.
        EXPECT_EQ(SplitRequest(server->Requests().at(0), plain).block, ExpectedBlock(plain, 1));
    }
    {
        // An https URL whose query holds "http://" still goes over TLS, without a Content-Type.
        auto server = Server(secure, {HttpReply(200, "s")});
        ASSERT_TRUE(ql::PostDataByUrl(server->Url("/ts?back=http://elsewhere/"), "", "", "q", 1, reply));
        EXPECT_EQ(SplitRequest(server->Requests().at(0), secure).block, ExpectedBlock(secure, 1));
        EXPECT_EQ(ReadFile(reply), "s");
    }
    FakeService server({HttpReply(200, "x")});
    // The scheme has to stand at the very start: one found later in the text, after a space or
    // after another letter does not count.
    for (const std::string& url :
         {"mailto:x?to=" + server.Url("/"), " " + server.Url("/"), std::string("xhttps://127.0.0.1/")}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(ql::PostDataByUrl(url, "", "", "q", 1, reply));
    }
    EXPECT_EQ(server.Connections(), 0);
}

TEST_F(HttpTest, CredentialsAnswerAChallengeAndOnlyWhenAUserIsGiven) {
    const ServiceReply challenge = HttpReply(401, "who?", "WWW-Authenticate: Basic realm=\"tsa\"\r\n");
    {
        // The replies are served in turn, so the 401 meets the first request and the 200 meets the
        // repeated one.
        FakeService server({challenge, HttpReply(200, "welcome")});
        ASSERT_TRUE(ql::PostDataByHttp_Form(server.Url("/auth"), "alice", "s3cret", "b", 1, reply));
        EXPECT_EQ(ReadFile(reply), "welcome");
        auto requests = server.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // Credentials are not volunteered: the first request goes out without them, and they
        // follow only once the server asks.
        EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
        // The CR LF on both sides makes the search match a complete header line.
        EXPECT_NE(requests[1].find("\r\nAuthorization: Basic YWxpY2U6czNjcmV0\r\n"), std::string::npos);
        // The retry has to carry the body again, not just the headers.
        EXPECT_EQ(Body(requests[1]), "b");
    }
    {
        FakeService server({challenge, HttpReply(200, "welcome")});
        // A password without a user is not enough to answer the challenge, so the 401 stands as
        // the final status.
        EXPECT_FALSE(ql::PostDataByHttp_Form(server.Url("/auth"), "", "s3cret", "b", 1, reply));
        ASSERT_EQ(server.Requests().size(), 1u);
        EXPECT_EQ(server.Requests()[0].find("Authorization"), std::string::npos);
        // The first block left "welcome" in this file; the failed post removes it, as this
        // helper's keepsReply value says.
        EXPECT_FALSE(Exists(reply));
    }
}

TEST_F(HttpTest, TlsChecksThePeerAndTheHostAgainstTheConfiguredCa) {
    const TestPki& pki = SharedPki();
    {
        FakeService server({HttpReply(200, "x")}, ServerTls{pki.untrustedCert, pki.untrustedKey});
        EXPECT_FALSE(ql::PostDataByHttps(server.Url("/"), "", "", "b", 1, reply));
        // The handshake fails before any HTTP is sent, so neither the URL's path nor the body
        // reaches an unverified server.
        EXPECT_TRUE(server.Requests().empty());
    }
    {
        FakeService server({HttpReply(200, "x")}, ServerTls{pki.wrongHostCert, pki.wrongHostKey});
        EXPECT_FALSE(ql::PostDataByHttps(server.Url("/"), "", "", "b", 1, reply));
        EXPECT_TRUE(server.Requests().empty());
    }
    EXPECT_FALSE(Exists(reply));
    {
        // A CA folder (hashed) serves as well as a file; without either, the system's CAs do
        // not know the test CA.
        const std::string caFolder = folder / "ca";
        // OpenSSL looks up CAs in a folder by file names made from the subject hash; rehash
        // creates those links, and a bare copy of the certificate would not be found.
        ASSERT_EQ(RunCommand("mkdir -p " + caFolder + " && cp " + pki.caCert + " " + caFolder +
                             "/ && openssl rehash " + caFolder + " 2>/dev/null"),
                  0);
        // Cleared so that success below can come from the folder alone.
        settings.Set("HttpCaFile", "");
        settings.Set("HttpCaFolder", caFolder);
        FakeService server({HttpReply(200, "x")}, ServerTls{pki.serverCert, pki.serverKey});
        EXPECT_TRUE(ql::PostDataByHttps(server.Url("/"), "", "", "b", 1, reply));
        settings.Set("HttpCaFolder", "");
        // Same server and certificate as the post above, so the failure is due to the cleared
        // setting.
        EXPECT_FALSE(ql::PostDataByHttps(server.Url("/"), "", "", "b", 1, reply));
    }
}

TEST_F(HttpTest, ASecureMemberNeverSendsInTheClearAndAPlainMemberEncryptsAnHttpsUrl) {
    const TestPki& pki = SharedPki();
    {
        FakeService server({HttpReply(200, "x")});  // plain server, https member: no request in the clear
        std::string url = server.Url("/secret");
        EXPECT_FALSE(ql::PostDataByHttps(url, "", "", "b", 1, reply));
        // Searches for the path instead of demanding no requests, because the plain server may
        // record the bytes of the TLS handshake as a request.
        for (const std::string& r : server.Requests()) EXPECT_EQ(r.find("secret"), std::string::npos);
    }
    {
        FakeService server({HttpReply(200, "over tls")}, ServerTls{pki.serverCert, pki.serverKey});
        // PostData is a plain member, but the https scheme in the URL still switches it to TLS.
        EXPECT_TRUE(ql::PostData(server.Url("/x"), "", "", "b", 1, reply));
        EXPECT_EQ(ReadFile(reply), "over tls");
    }
}

TEST_F(HttpTest, RepliesAboveTheLimitFail) {
    settings.Set("HttpMaxReplyBytes", "1000");
    const std::string big(5000, 'x');
    {
        FakeService server({HttpReply(200, big)});
        WriteFile(reply, "untouched");
        EXPECT_FALSE(ql::PostData(server.Url("/big"), "", "", "b", 1, reply));
        // PostData normally deletes the reply file on failure; the old text survives here because
        // the announced 5000 bytes exceed 1000 before the file is opened.
        EXPECT_EQ(ReadFile(reply), "untouched");  // refused from its Content-Length
    }
    {
        // Without a Content-Length the size is unknown up front, so the limit can only act while
        // bytes arrive. What reaches the file must still not exceed it.
        FakeService server({ServiceReply{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big, 0}});
        EXPECT_FALSE(ql::PostData(server.Url("/big"), "", "", "b", 1, reply));
        EXPECT_LE(ReadFile(reply).size(), 1000u);
    }
    {
        // Exactly 1000 bytes pass: the limit is inclusive.
        FakeService server({HttpReply(200, std::string(1000, 'y'))});
        EXPECT_TRUE(ql::PostData(server.Url("/fits"), "", "", "b", 1, reply));
        EXPECT_EQ(ReadFile(reply).size(), 1000u);
    }
}

TEST_F(HttpTest, ASilentOrStalledServerIsAbandonedByTheLowSpeedAbort) {
    const ServiceReply stalls[] = {
        ServiceReply{"", 20000},                                                    // never answers
        ServiceReply{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf", 20000},  // stops mid-body
    };
    // The second stall delivers only the four bytes of "half", far below 1000 bytes per second, so
    // both cases fall under the threshold for the fixture's one-second window.
    settings.Set("HttpLowSpeedBytesPerSecond", "1000");  // the speed is averaged over a few seconds
    for (const ServiceReply& stall : stalls) {
        FakeService server({stall});
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ql::PostDataByHttp_TimeStampQuery(server.Url("/slow"), "", "", "q", 1, reply));
        // The server would hold the connection for 20 s, so finishing within 8 s shows that the
        // client gave up by itself.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    }
}

TEST_F(HttpTest, TheCancelFlagEndsATransferAndTheCountFollowsIt) {
    // Promises 1000 bytes, sends 100 and goes silent, which leaves the transfer waiting until
    // something ends it.
    FakeService server(
        {ServiceReply{"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'z'), 20000}});
    // Raised from the fixture's 1 so that the low-speed abort cannot end the transfer before the
    // cancel flag does.
    settings.Set("HttpLowSpeedSeconds", "60");
    // Both atomics are shared with the watchdog thread and reached through pointers in the
    // request, so they have to outlive the call to Post and the join.
    std::atomic<bool> cancel{false};
    std::atomic<uint32_t> received{0};
    ql::port::HttpPostRequest request;
    // Asserted before the thread starts: an early return past a joinable std::thread would
    // terminate the program.
    ASSERT_TRUE(ql::port::ParseUrl(server.Url("/job"), request.url));
    request.headerBlock = ql::BuildPostHeaderBlock(kForm + std::string("\r\n"), true, 0, request.url.host);
    request.replyFile = reply;
    request.cancel = &cancel;
    request.received = &received;
    std::thread watchdog([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits for all 100 bytes so the count is known when cancelling. The 10 s deadline sets
        // the flag even if they never come, so Post cannot hang, and the 8 s bound below then
        // fails the test.
        while (received.load() < 100 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    auto start = std::chrono::steady_clock::now();
    ql::port::HttpPostResult result = ql::port::Post(request);
    watchdog.join();
    EXPECT_EQ(result.failure, ql::port::HttpFailure::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    // Only body bytes are counted; the status line and headers are not.
    EXPECT_EQ(received.load(), 100u);
    // At this layer a cancelled transfer leaves the partial reply in place.
    EXPECT_EQ(ReadFile(reply), std::string(100, 'z'));
}

TEST_F(HttpTest, LogsNameSchemeHostAndPathOnly) {
    const Member& m = kMembers[3];  // PostDataByHttps
    auto server = Server(m, {HttpReply(401, "no", "WWW-Authenticate: Basic realm=\"x\"\r\n")});
    const std::string body = "{\"code\":\"BODYSECRET\"}";
    EXPECT_FALSE(m.post(server->Url("/svc/sign?token=QUERYSECRET"), "USERSECRET", "PASSSECRET", body.data(),
                        static_cast<int>(body.size()), reply));
    // And a failure of the connection itself.
    EXPECT_FALSE(ql::PostData("http://127.0.0.1:1/down?token=QUERYSECRET", "USERSECRET", "PASSSECRET",
                              body.data(), static_cast<int>(body.size()), reply));
    const std::string logs = ReadFile(folder / "quillora.log") + ReadFile(folder / "debug.log");
    // The server's port is missing from the expected text because logged URLs omit it.
    EXPECT_NE(logs.find("https://127.0.0.1/svc/sign"), std::string::npos) << logs;
    EXPECT_NE(logs.find("http://127.0.0.1/down"), std::string::npos) << logs;
    // "token=" is searched as well, so a log line that hid the value but kept the query's key
    // would still fail.
    for (const char* secret : {"QUERYSECRET", "USERSECRET", "PASSSECRET", "BODYSECRET", "token="}) {
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret << "\n" << logs;
    }
}

}  // namespace
