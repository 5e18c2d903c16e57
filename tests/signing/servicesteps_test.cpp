// What the service cases share: the dispatch by road and value, the container step, and the
// reply-file exchange against the fake-service helper.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>

#include "foundation/base64.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "remote/posthelpers.h"
#include "signing/containerstep.h"
#include "signing/replyexchange.h"
#include "signing/logcapture.h"
#include "signing/servicecases.h"
#include "signing/signer.h"
#include "support/keys/fixtures.h"
#include "support/services/fake_service.h"
#include "support/testenv.h"

namespace {

using LogCapture = signingtest::LogCapture;

// Files left in a folder (reply files must not stay behind).
int FilesIn(const std::string& folder) {
    // A folder that cannot be opened counts as 0, the same answer as an empty one.
    int count = 0;
    if (DIR* d = opendir(folder.c_str())) {
        // readdir also lists "." and "..", so without this filter an empty folder would count as
        // 2.
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++count;
        closedir(d);
    }
    return count;
}

// Asks all three roads about every value in the table. The answer depends on the pair: 102 is
// offered by RoadAMode0 alone, 108 by both road A modes but not by DigestSigning, and 100, 101 and
// 1003 by all three.
TEST(ServiceDispatch, EachRoadOffersItsOwnCases) {
    using ql::ServiceRoad;
    struct Case {
        int outMode;
        bool a0, a1, b;
    };
    // 111, 1004 and 99 are the rows that no road offers. A value that gains or loses a road needs
    // its row changed here.
    const Case cases[] = {
        {100, true, true, true},     {101, true, true, true},    {102, true, false, false},
        {103, true, false, false},   {104, true, false, false},  {105, true, false, false},
        {106, true, false, false},   {107, true, false, false},  {108, true, true, false},
        {109, true, false, false},   {110, true, false, false},  {111, false, false, false},
        {1001, true, false, false},  {1002, true, false, false}, {1003, true, true, true},
        {1010, true, false, false},  {1011, true, false, false}, {1012, true, false, false},
        {1004, false, false, false}, {99, false, false, false},
    };
    for (const Case& c : cases) {
        // EXPECT does not stop the loop, so the trace tells which value a failure belongs to.
        SCOPED_TRACE(c.outMode);
        EXPECT_EQ(ql::RoadOffersServiceCase(ServiceRoad::RoadAMode0, c.outMode), c.a0);
        EXPECT_EQ(ql::RoadOffersServiceCase(ServiceRoad::RoadAMode1, c.outMode), c.a1);
        EXPECT_EQ(ql::RoadOffersServiceCase(ServiceRoad::DigestSigning, c.outMode), c.b);
    }
}

TEST(ServiceDispatch, AValueTheRoadDoesNotOfferAnswers118AndFillsNothing) {
    // The captured log is shared between tests and is cleared once, before the loop. The lines of
    // the three values pile up, but each search below names its own value.
    LogCapture::Lines().clear();
    SignPDFParamEx param{};
    ql::port::Markup options;
    ql::port::CertContextPtr noCert;
    // 102 and 107 are offered by RoadAMode0 in the table above, so these two refusals come from
    // the road and not from an unknown value. 111 is refused on every road.
    for (auto [road, value] : {std::pair{ql::ServiceRoad::RoadAMode1, 102}, {ql::ServiceRoad::DigestSigning, 107},
                               {ql::ServiceRoad::RoadAMode0, 111}}) {
        SCOPED_TRACE(value);
        param.nOutMode = value;
        ql::SignRequest request(param, "", 0);
        ql::RoadCall call{request, noCert, options, "", "", 0, std::vector<uint8_t>(20, 0), &LogCapture::Hook};
        ql::SignatureBuffer buffer;
        // The input holds a plain pointer and length into call.digest, so call must outlive in and
        // its digest must not be resized before RunServiceCase returns.
        ql::ServiceCaseInput in{call, call.digest.data(), call.digest.size(), buffer};
        ql::ServiceAnswer answer = ql::RunServiceCase(road, in);
        EXPECT_EQ(answer.code, ql::kSignServiceNotOffered);
        EXPECT_FALSE(buffer.Filled());
        EXPECT_NE(LogCapture::Lines().find("out mode " + std::to_string(value) + " is not offered"), std::string::npos)
            << LogCapture::Lines();
    }
}

// Each failing row spoils one input and keeps the other good, so the expected code can only come
// from that input.
TEST(ContainerStep, CertificateFirstThenTheBoundedContainer) {
    qltest::TestFolder dir;
    auto cert = keystest::MakeCert("Service Signer");
    const std::string data = "the signed range";
    const std::string signature = keystest::SignSha1Rsa(*cert, data);
    const std::string certB64 = ql::Base64EncodeString(cert->CertDer());
    const std::string sigB64 = ql::Base64EncodeString(signature);
    struct Case {
        const char* name;
        std::string cert, sig;
        int code;
    };
    // In the last row the certificate is good, so the step gets as far as the container. The
    // signature's 4200 bytes alone are more than the 4096 the buffer takes.
    const Case cases[] = {
        {"good", certB64, sigB64, 0},
        {"empty certificate", "", sigB64, ql::kSignCertificateFailed},
        {"not Base64", "@@@@", sigB64, ql::kSignCertificateFailed},
        {"Base64 of no certificate", ql::Base64EncodeString("not a certificate"), sigB64, ql::kSignCertificateFailed},
        {"a container over 4096 bytes", certB64, ql::Base64EncodeString(std::string(4200, 'S')),
         ql::kSignDerBuildFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture::Lines().clear();
        ql::SignatureBuffer buffer;
        EXPECT_EQ(ql::ContainerStep(c.cert, c.sig, ql::ContainerLayout::Rsa, buffer, &LogCapture::Hook, "t"), c.code);
        // A failed step must leave the buffer unfilled, so that no caller can take a partial
        // container for a result.
        EXPECT_EQ(buffer.Filled(), c.code == 0);
        if (c.code == 0) {
            // DER may contain zero bytes, so the string is built from pointer and length. It
            // verifies only against the same data that was signed above.
            std::string der(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
            EXPECT_TRUE(keystest::CmsVerifies(dir.Path(), der, data));
        }
    }
    // The buffer itself refuses more than it holds, and an answered length outside it.
    ql::SignatureBuffer buffer;
    // The limit is inclusive: 4097 bytes are refused and 4096 are taken.
    EXPECT_FALSE(buffer.Assign(std::string(4097, 'x')));
    EXPECT_TRUE(buffer.Assign(std::string(4096, 'x')));
    // Here the length is written straight into the buffer's length word, past the check in Assign,
    // so Accept has to compare it: 5000 is over 4096.
    ql::SignatureBuffer other;
    *other.LengthWord() = 5000;
    EXPECT_FALSE(other.Accept());
}

// The members are built in the order they are declared and undone in reverse. dir must stay first,
// because the paths of tmp and settings come from it.
class ReplyExchangeTest : public ::testing::Test {
protected:
    qltest::TestFolder dir;
    // The temporary folder is a subfolder of its own, so whatever else lands in dir does not
    // disturb the count of leftover files.
    qltest::ScopedEnv tmp{"TMPDIR", (dir / "tmp")};
    // By the usual convention "*" switches proxies off for every host, so a proxy set on the
    // machine does not catch the requests to the local server.
    qltest::ScopedEnv noProxy{"no_proxy", "*"};
    qltest::ScopedSettings settings{dir.Path(), {{"SiblingFolder", qltest::OutDir()}}};
    // Setting TMPDIR does not create the folder, so it is made here, before each test body runs.
    void SetUp() override { qltest::RunCommand("mkdir -p '" + (dir / "tmp") + "'"); }

    // ExchangeReply picks the reply file and passes its path to the callback, which posts the form
    // and has the answer stored there. "code" is the status member and "0" the value that means
    // success.
    int Exchange(const std::string& url, Json::Value& reply) {
        const std::string body = "a=1";
        auto post = [&](const std::string& file) {
            return ql::PostDataByHttp_Form(url, "", "", body.data(), static_cast<int>(body.size()), file);
        };
        return ql::ExchangeReply(post, "code", "0", reply, &LogCapture::Hook, "t");
    }
};

TEST_F(ReplyExchangeTest, EachReplyGivesItsCodeAndTheReplyFileGoes) {
    struct Case {
        const char* name;
        qltest::ServiceReply reply;
        int code;
    };
    // The rows fall into three failures: no usable JSON, JSON without the success status, and a
    // request that did not go through. The 500 row carries a success body, which shows that the
    // HTTP status decides first.
    const Case cases[] = {
        {"success", qltest::HttpReply(200, R"({"code":"0","cert":"x"})"), 0},
        {"numeric status", qltest::HttpReply(200, R"({"code":0})"), 0},
        {"empty body", qltest::HttpReply(200, ""), ql::kSignCipherSigningFailed},
        {"not JSON", qltest::HttpReply(200, "<html/>"), ql::kSignCipherSigningFailed},
        {"JSON but no object", qltest::HttpReply(200, R"(["code","0"])"), ql::kSignServiceStatus},
        {"a single value", qltest::HttpReply(200, "0"), ql::kSignServiceStatus},
        {"no status member", qltest::HttpReply(200, R"({"cert":"x"})"), ql::kSignServiceStatus},
        {"another status", qltest::HttpReply(200, R"({"code":"7"})"), ql::kSignServiceStatus},
        {"not posted (status 500)", qltest::HttpReply(500, R"({"code":"0"})"), ql::kSignRequestNotOpened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own server with a single reply, so no row can be answered with another
        // row's text.
        qltest::FakeService server({c.reply});
        Json::Value reply;
        EXPECT_EQ(Exchange(server.Url("/sign"), reply), c.code);
        // On failure the caller's value is not an object, even when the body was one, as with
        // {"code":"7"}.
        EXPECT_EQ(reply.isObject(), c.code == 0);
        if (c.code == 0) {
            // The numeric row has no "cert" member. Reading it gives a null value, whose asString
            // is empty.
            EXPECT_EQ(reply["cert"].asString(), c.name == std::string("success") ? "x" : "");
        }
        EXPECT_EQ(FilesIn(dir / "tmp"), 0) << "the reply file stays behind";
    }
    // With no server listening there is no HTTP reply at all, and still no file may stay behind.
    Json::Value reply;
    EXPECT_EQ(Exchange("http://127.0.0.1:1/none", reply), ql::kSignRequestNotOpened);
    EXPECT_EQ(FilesIn(dir / "tmp"), 0);
}

}  // namespace
