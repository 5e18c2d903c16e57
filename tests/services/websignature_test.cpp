// The web-signature clients against their fakes: the signed form post over HTTPS with the test CA
// (and a server of an untrusted CA refused), the envelope on both roads, the code tables, what the
// logs may hold, and no reply file left behind.
#include "services/websignature.h"

#include <gtest/gtest.h>

#include "services/clients_env.h"
#include "support/services/fake_form_sign.h"
#include "support/services/fake_gov_service.h"

using namespace clientstest;
using qltest::FakeFormSignService;
using qltest::FakeGovService;

namespace {

// Drives two web-signature clients against fake servers and compares what was sent with texts
// built by hand. A test builds a world that ties a fixed clock, the client settings and a fake
// service together; the client posts to the fake's URL, and the test then checks the return code,
// the output strings, the recorded requests and the temporary files. The fixed second enters both
// the KWB sign and the Mostrel opertime, which is what lets whole bodies be compared as text. The
// code tables replace the fake's own answer with a canned reply and build a new world for each
// row.
constexpr time_t kT = 1770080707;  // 09:05:07 on 3 February 2026 in UTC+08:00

// The key id and secret must equal the two settings that KwbWorld writes, because client and fake
// each work from their own copy. With untrusted set, the server presents a certificate from
// outside the test CA while everything else stays the same, so a refusal can be put down to the
// certificate.
FakeFormSignService::Config KwbConfig(qltest::FakeClock clock, bool untrusted = false) {
    FakeFormSignService::Config config;
    config.keyId = "kwbcustomer";
    config.keySecret = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    config.tls = true;
    if (untrusted) config.serverTls = {qltest::SharedPki().untrustedCert, qltest::SharedPki().untrustedKey};
    config.clock = std::move(clock);
    return config;
}

// Members are built in the order they are declared, and the fake takes its clock from the clock
// member, so clock has to stay above fake.
struct KwbWorld {
    FixedClock clock{kT};
    ClientsEnv env;
    FakeFormSignService fake;
    explicit KwbWorld(bool untrusted = false) : fake(KwbConfig(clock.Clock(), untrusted)) {
        env.settings.Set("WebSignKwbKeyId", "kwbcustomer");
        env.settings.Set("WebSignKwbRequestKey", "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    }
    int Sign(const std::string& base, const std::string& user, const std::string& wx, const std::string& data,
             std::string& cert, std::string& sig) {
        return ql::GetWebSignatureSignInfo_KWB(base, user, wx, data, cert, sig);
    }
};

TEST(WebSignatureKwb, SignedFormOverHttpsWithTheTestCa) {
    KwbWorld w;
    std::string cert, sig;
    ASSERT_EQ(w.Sign(w.fake.BaseUrl(), "user-31", "wx-9", "ABCDEF0123", cert, sig), 0);
    EXPECT_EQ(cert, qltest::TestSignerCertBase64());
    EXPECT_TRUE(qltest::VerifyTestSignature("ABCDEF0123", sig));
    const std::string payload = "{\n   \"sourcedata\" : \"ABCDEF0123\",\n   \"userid\" : \"user-31\",\n"
                                "   \"wxid\" : \"wx-9\"\n}\n";
    // The hashed text is the secret, then appkeyid and its value, then "requesttimestamp" and the
    // seconds, here 1770080707. Neither the payload nor the user is part of it, which is why the
    // second call below, with other data, expects the same sign.
    const std::string sign = qltest::Sha1HexUpper("3f2504e0-4f89-11d3-9a0c-0305e82c3301appkeyidkwbcustomer"
                                                  "requesttimestamp" + std::to_string(kT));
    const std::string request = w.fake.Requests().at(0);
    // The base64 text stands in the form exactly as encoded, without percent-encoding. The
    // payload's spaces and line breaks count too: another JSON layout would change the request
    // value even with equal fields.
    EXPECT_EQ(qltest::Body(request), "appkeyid=kwbcustomer&request=" + qltest::Base64Of(payload) + "&sign=" + sign);
    EXPECT_EQ(qltest::RequestLine(request), "POST /shield/business/sign HTTP/1.1");
    const auto lines = qltest::HeaderLines(request);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/x-www-form-urlencoded"), lines.end());

    // Two calls in one second carry the same sign; an empty source data still goes out.
    ASSERT_EQ(w.Sign(w.fake.BaseUrl(), "user-31", "wx-9", "", cert, sig), 0);
    EXPECT_EQ(w.fake.Payloads().at(1)["sourcedata"].asString(), "");
    EXPECT_NE(qltest::Body(w.fake.Requests().at(1)).find("&sign=" + sign), std::string::npos);

    // The streamed front() is evaluated only when the check fails, that is when the list has an
    // entry, so it does not touch an empty list.
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
    EXPECT_TRUE(w.env.TempFiles().empty());
    // The log has the request's length, not its text.
    const std::string logs = w.env.Logs();
    // This must be found first: it shows that the call was logged at all, without which the
    // searches below would pass on an empty log.
    EXPECT_NE(logs.find("bytes of payload"), std::string::npos);
    // The base64 form is searched as well, since it gives the payload away as surely as the plain
    // fields. For the request key a 13-character prefix is enough to catch a shortened copy.
    for (const std::string& secret : {std::string("user-31"), std::string("wx-9"), std::string("ABCDEF0123"),
                                      qltest::Base64Of(payload), std::string("3f2504e0-4f89")})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

TEST(WebSignatureKwb, AServerOfAnUntrustedCaIsRefused) {
    KwbWorld w(true);
    std::string cert = "untouched", sig;
    EXPECT_EQ(w.Sign(w.fake.BaseUrl(), "u", "w", "D", cert, sig), 3);
    EXPECT_EQ(cert, "untouched");
    // The fake may or may not have recorded the broken connection. Either is accepted as long as
    // no body arrived, meaning the payload did not leave before the certificate was checked.
    EXPECT_TRUE(w.fake.Requests().empty() || qltest::Body(w.fake.Requests().at(0)).empty());
    EXPECT_TRUE(w.env.TempFiles().empty());
}

TEST(WebSignatureKwb, CodeTable) {
    using qltest::HttpReply;
    // A base of "*" stands for the URL of the fake, which does not exist until the row's own world
    // is built; other values go to the client as they are.
    struct Case {
        const char* name;
        std::string base, user, wx;
        qltest::ServiceReply reply;
        int code;
    };
    const std::string ok = R"({"status":"2000","data":{"certinfo":"C","signature":"S"}})";
    // The rows for empty arguments and for status 500 carry the good reply on purpose: the code
    // can then come only from the argument check or the HTTP status, not from the body.
    const Case cases[] = {
        {"empty base URL", "", "u", "w", HttpReply(200, ok), 1},
        {"empty user id", "*", "", "w", HttpReply(200, ok), 1},
        {"empty wx id", "*", "u", "", HttpReply(200, ok), 1},
        {"status 500", "*", "u", "w", HttpReply(500, ok), 3},
        {"not JSON", "*", "u", "w", HttpReply(200, "<html/>"), 4},
        {"empty body", "*", "u", "w", HttpReply(200, ""), 4},
        {"refused status", "*", "u", "w", HttpReply(200, R"({"status":"5000","msg":"no"})"), 5},
        {"signature missing", "*", "u", "w", HttpReply(200, R"({"status":"2000","data":{"certinfo":"C"}})"), 6},
        {"data missing", "*", "u", "w", HttpReply(200, R"({"status":"2000"})"), 6},
        {"both there", "*", "u", "w", HttpReply(200, ok), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KwbWorld w;
        w.fake.Override({c.reply});
        std::string cert = "untouched", sig = "untouched";
        EXPECT_EQ(w.Sign(c.base == "*" ? w.fake.BaseUrl() : c.base, c.user, c.wx, "D", cert, sig), c.code);
        // Both outputs are checked in one string. A success gives "C" + "S"; a failure must leave
        // both alone, even in the "signature missing" row, where a certinfo did arrive.
        EXPECT_EQ(cert + sig, c.code == 0 ? "CS" : "untoucheduntouched");
        if (c.code == 1) {
            EXPECT_TRUE(w.fake.Requests().empty());
        }
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
}

// The system code is taken from the fake's default configuration, so client and fake agree on it.
// The road is plain HTTP unless tls is set.
struct MostrelWorld {
    FixedClock clock{kT};
    ClientsEnv env;
    FakeGovService fake;
    explicit MostrelWorld(bool tls = false) : fake(Config(tls, clock.Clock())) {
        env.settings.Set("WebSignMostrelSysCode", FakeGovService::Config{}.webSysCode);
    }
    static FakeGovService::Config Config(bool tls, qltest::FakeClock c) {
        FakeGovService::Config config;
        config.tls = tls;
        config.clock = std::move(c);
        return config;
    }
};

TEST(WebSignatureMostrel, EnvelopeOnThePlainRoadInEveryZone) {
    // The opertime is month, day, hour, minute and second in UTC+08:00, whatever the machine's
    // zone. For kT that is 0203090507; local time would give 0203010507 in UTC and 0202170507 in
    // Los Angeles, so either zone exposes a slip.
    for (const char* zone : {"UTC", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        ScopedZone tz(zone);
        MostrelWorld w;
        std::string licence, signValue;
        // The text after the bar becomes the usertype, here "2", while uniscid keeps the whole id
        // with its bar.
        ASSERT_EQ(ql::GetWebSignatureSignInfo_VN_Mostrel(w.fake.BaseUrl(), "91330000X|2", "A1B2C3", licence, signValue),
                  0);
        EXPECT_EQ(licence, qltest::TestSignerCertBase64());
        EXPECT_TRUE(qltest::VerifyTestSignature("A1B2C3", signValue));
        const std::string request = w.fake.Requests().at(0);
        EXPECT_EQ(qltest::RequestLine(request), "POST /authenticationService/httpserver.do HTTP/1.1");
        const auto lines = qltest::HeaderLines(request);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/timestamp-query"), lines.end());
        // The comparison is byte for byte, so key order, indentation and the spelling "tragetSn"
        // are all fixed by it.
        EXPECT_EQ(qltest::Body(request), "{\n   \"message_content\" : {\n"
                                         "      \"opertime\" : \"0203090507\",\n"
                                         "      \"plainValue\" : \"A1B2C3\",\n"
                                         "      \"qrtype\" : \"1201\",\n"
                                         "      \"sigtype\" : \"0\",\n"
                                         "      \"tragetSn\" : \"\",\n"
                                         "      \"uniscid\" : \"91330000X|2\",\n"
                                         "      \"usertype\" : \"2\"\n   },\n"
                                         "   \"message_header\" : {\n"
                                         "      \"businesstype\" : \"002\",\n"
                                         "      \"sign\" : \"sign\",\n"
                                         "      \"syscode\" : \"TK_TEST_604000\",\n"
                                         "      \"version\" : \"1\"\n   }\n}\n");
        EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
}

TEST(WebSignatureMostrel, HttpsTakesJsonAndAUserIdWithoutABarIsItsOwnType) {
    MostrelWorld w(true);
    std::string licence, signValue;
    ASSERT_EQ(ql::GetWebSignatureSignInfo_VN_Mostrel(w.fake.BaseUrl(), "USER", "FFEE", licence, signValue), 0);
    const auto lines = qltest::HeaderLines(w.fake.Requests().at(0));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/json"), lines.end());
    EXPECT_EQ(w.fake.Envelopes().at(0)["message_content"]["usertype"].asString(), "USER");
    EXPECT_TRUE(w.fake.Problems().empty());
}

TEST(WebSignatureMostrel, CodeTable) {
    using qltest::HttpReply;
    struct Case {
        const char* name;
        qltest::ServiceReply reply;
        int code;
        const char* licence;
        const char* signValue;
    };
    const Case cases[] = {
        {"refused code", HttpReply(200, R"({"message_header":{"errorCode":"7"}})"), 6, "", ""},
        {"status 500", HttpReply(500, R"({"message_header":{"errorCode":"0"}})"), 5, "", ""},
        {"not JSON", HttpReply(200, "<html/>"), 5, "", ""},
        {"empty body", HttpReply(200, ""), 5, "", ""},
        {"no signValue", HttpReply(200, R"({"message_header":{"errorCode":"0"},"message_content":{"licenceEntity":"L"}})"),
         0, "L", ""},
        // The texts come back in the OEM code page (GBK).
        {"8-bit licence", HttpReply(200, "{\"message_header\":{\"errorCode\":\"0\"},\"message_content\":"
                                         "{\"licenceEntity\":\"\xE8\xAF\x81\xE4\xB9\xA6\",\"signValue\":\"\\u7b7e\"}}"),
         0, "\xD6\xA4\xCA\xE9", "\xC7\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MostrelWorld w;
        w.fake.Override({c.reply});
        std::string licence, signValue;
        EXPECT_EQ(ql::GetWebSignatureSignInfo_VN_Mostrel(w.fake.BaseUrl(), "U", "P", licence, signValue), c.code);
        EXPECT_EQ(licence, c.licence);
        EXPECT_EQ(signValue, c.signValue);
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
    MostrelWorld w;
    std::string licence, signValue;
    // An empty base URL shares code 5 with a failed exchange; the empty request list tells the two
    // apart.
    EXPECT_EQ(ql::GetWebSignatureSignInfo_VN_Mostrel("", "U", "P", licence, signValue), 5);
    EXPECT_TRUE(w.fake.Requests().empty());
}

}  // namespace
