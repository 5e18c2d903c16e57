// The mobile-signing and mobile-shield requests of CTKQRCodeSign against their fakes: the flows a
// dialog polls, the MD5 and SHA-1 signatures recomputed here with OpenSSL, the forms and queries
// as they came on the wire, the code tables, and the temporary folder left empty.
#include <gtest/gtest.h>

#include "services/clients_env.h"
#include "services/tkqrcodesign.h"
#include "support/services/fake_form_sign.h"
#include "support/services/fake_mobile_sign.h"

using namespace clientstest;
using qltest::FakeFormSignService;
using qltest::FakeMobileSignService;

namespace {

constexpr time_t kT = 1770080707;
// The literal is split because a hex escape takes every hex digit that follows; "\xFBABCD" would
// be read as one oversized character.
const char kDataGbk[] = "\xC7\xA9\xC3\xFB" "ABCD";  // "签名ABCD" in GBK

// The configuration goes both to the fake and to the settings, so key and secret agree on the two
// sides. The environment is declared first and so outlives the fake.
struct MobileWorld {
    ClientsEnv env;
    FakeMobileSignService fake;
    explicit MobileWorld(FakeMobileSignService::Config config = {}) : fake(config) {
        env.settings.Set("MobileSignServiceUrl", fake.BaseUrl());
        env.settings.Set("MobileSignAppKey", config.appKey);
        env.settings.Set("MobileSignAppSecret", config.appSecret);
    }
    // Outside the "tmp/" folder, so the caller's picture is not counted as a leftover reply file.
    std::string Picture() const { return env.dir / "event.bmp"; }
};

// Follows one event from the picture to its signature. A successful status call makes two
// requests: the long-poll yields a token, and the scan result is then fetched with it.
TEST(MobileSignClient, EventPictureThenHeldPollsThenTheSignedResult) {
    MobileWorld w;
    // A default configuration like the one the world used, so the signatures can be recomputed
    // with the same key and secret.
    const FakeMobileSignService::Config config;
    ql::CTKQRCodeSign client;
    // Mode "1" selects the company path, which shows both in the "EV1-" prefix of the event and in
    // the request line.
    ASSERT_EQ(client.InitAppEnverionment("1", "user-7"), 0);
    std::string eventId;
    ASSERT_EQ(client.GetQRCodeImgVN(kDataGbk, w.Picture(), eventId), 0);
    ASSERT_EQ(w.fake.EventIds(), std::vector<std::string>{eventId});
    EXPECT_EQ(eventId.rfind("EV1-", 0), 0u);  // the company create-sign path
    EXPECT_EQ(qltest::ReadFile(w.Picture()), w.fake.PictureOf(eventId));
    EXPECT_EQ(ZbarRead(w.Picture()), eventId);

    // The query carries the 8-bit texts (as %XX where a request target needs it); the signature
    // is the MD5 of their UTF-8 form with the secret.
    const std::string prompt = "Please confirm the fingerprint!";
    // The digest runs over the bare values in the key order of the query (account, appKey,
    // originalData, showInfo), followed by the secret, with no names or separators between them.
    const std::string sign = qltest::Md5HexUpper("user-7" + config.appKey + qltest::GbkToUtf8(kDataGbk) + prompt +
                                                 config.appSecret);
    // The data travels as its GBK bytes, %C7%A9%C3%FB, although the digest above used UTF-8;
    // sending UTF-8 here would change the request. Spaces go as %20 and the "!" stays.
    EXPECT_EQ(qltest::RequestLine(w.fake.Requests().at(0)),
              "POST /v2.0/biz/company/qrcode/createsign?account=user-7&appKey=" + config.appKey +
                  "&originalData=%C7%A9%C3%FBABCD&showInfo=Please%20confirm%20the%20fingerprint!&sign=" + sign +
                  " HTTP/1.1");
    EXPECT_EQ(qltest::Body(w.fake.Requests().at(0)), "");

    // Pending: the long-poll is held and ends with a non-200 status, which the dialog reads as
    // "poll again".
    {
        ql::CTKQRCodeSign poll;
        // Mode and account belong to the client object, so every fresh client has to be
        // initialised before it polls.
        poll.InitAppEnverionment("1", "user-7");
        EXPECT_EQ(poll.GetQRCodeStatusVN(eventId), 11);
    }
    w.fake.Confirm(eventId);
    ql::CTKQRCodeSign poll;
    poll.InitAppEnverionment("1", "user-7");
    ASSERT_EQ(poll.GetQRCodeStatusVN(eventId), 0);
    EXPECT_EQ(poll.GetResultCert(), qltest::TestSignerCertBase64());
    // The signed text is the UTF-8 form of the data, not the GBK bytes that the client was given.
    EXPECT_TRUE(qltest::VerifyTestSignature(qltest::GbkToUtf8(kDataGbk), poll.GetResultSignValue()));
    const auto requests = w.fake.Requests();
    const std::string scan = qltest::RequestTarget(requests.back());
    // The token stands first in the query, so it runs from behind the nine characters of
    // "accToken=" up to the first "&". A different parameter order would break this extraction.
    const std::string token = scan.substr(scan.find("accToken=") + 9, scan.find('&') - scan.find("accToken=") - 9);
    EXPECT_EQ(scan, "/v2/biz/scanResult?accToken=" + token + "&appKey=" + config.appKey +
                        "&sign=" + qltest::Md5HexUpper(token + config.appKey + config.appSecret));

    w.fake.Refuse(eventId);
    // A refusal has its own code, distinct from the 11 of a held poll, so a dialog can stop
    // instead of asking again.
    EXPECT_EQ(poll.GetQRCodeStatusVN(eventId), 1);
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
    EXPECT_TRUE(w.env.TempFiles().empty());
    const std::string logs = w.env.Logs();
    EXPECT_EQ(logs.find(config.appSecret), std::string::npos);
    // The token gives access to the result, so it is kept out of the logs just like the secret.
    EXPECT_EQ(logs.find(token), std::string::npos);
}

TEST(MobileSignClient, ModesAndTheOtherSuccessCode) {
    FakeMobileSignService::Config config;
    // The service may report success as "820000" as well as "200"; both the picture and the status
    // request have to accept it.
    config.successCode = "820000";
    MobileWorld w(config);
    std::string eventId;
    ql::CTKQRCodeSign plain;
    ASSERT_EQ(plain.InitAppEnverionment("2", "acct"), 0);
    ASSERT_EQ(plain.GetQRCodeImgVN("ABCD", w.Picture(), eventId), 0);
    // Mode "2" takes the path without the company part; only the start is compared, up to the "?"
    // before the query.
    EXPECT_EQ(qltest::RequestTarget(w.fake.Requests().at(0)).rfind("/v2.0/biz/createSign?", 0), 0u);
    w.fake.Confirm(eventId);
    EXPECT_EQ(plain.GetQRCodeStatusVN(eventId), 0);

    // Mode "3": refused, and the picture request then posts to an empty URL.
    ql::CTKQRCodeSign other;
    EXPECT_EQ(other.InitAppEnverionment("3", "acct"), 1);
    // The count stays valid to the end of the test, since none of the later calls may reach the
    // fake.
    const size_t sent = w.fake.Requests().size();
    EXPECT_EQ(other.GetQRCodeImgVN("ABCD", w.Picture(), eventId), 5);
    EXPECT_EQ(w.fake.Requests().size(), sent);
    // No service address: nothing is sent either.
    w.env.settings.Set("MobileSignServiceUrl", "");
    ql::CTKQRCodeSign none;
    // Initialising succeeds without an address; the lack of one shows only when a request is made.
    ASSERT_EQ(none.InitAppEnverionment("1", "acct"), 0);
    EXPECT_EQ(none.GetQRCodeImgVN("ABCD", w.Picture(), eventId), 5);
    // The same code as a held poll, so to a polling caller a missing address looks like "not yet".
    EXPECT_EQ(none.GetQRCodeStatusVN(eventId), 11);
    EXPECT_EQ(w.fake.Requests().size(), sent);
    EXPECT_TRUE(w.env.TempFiles().empty());
}

TEST(MobileSignClient, CodeTables) {
    using qltest::HttpReply;
    // A good first reply, which takes the status call on to its second request.
    const std::string token = R"({"code":"200","accToken":"T1"})";
    // The stamp result is a JSON text in Base64. This one decodes but does not parse; the next one
    // parses but has no values in it, which is not an error.
    const std::string badStamp = R"({"code":"200","stampResult":")" + qltest::Base64Of("not json") + R"("})";
    const std::string noValues = R"({"code":"200","stampResult":")" + qltest::Base64Of("{}") + R"("})";
    // The replies are handed out in order: one for a picture request, up to two for a status call.
    struct Case {
        const char* name;
        std::vector<qltest::ServiceReply> replies;
        int code;
    };
    // The picture codes come from a single request: 2 for a refusal, 4 for an unreadable body, 5
    // for a failed HTTP status.
    const Case picture[] = {
        {"refused code", {HttpReply(200, R"({"code":"500"})")}, 2},
        {"not JSON", {HttpReply(200, "<html/>")}, 4},
        {"empty body", {HttpReply(200, "")}, 4},
        {"status 500", {HttpReply(500, R"({"code":"200"})")}, 5},
        {"members missing: an empty picture", {HttpReply(200, R"({"code":"200"})")}, 0},
    };
    // The codes tell which step failed: an unreadable body is 4 in the first reply and 9 in the
    // second, a failed HTTP status 11 and 6, a bad stamp 10. Only a refusal is 1 in both. The
    // refused "820001" lies next to the success code, so the whole text has to be compared.
    const Case status[] = {
        {"first refused", {HttpReply(200, R"({"code":"401"})")}, 1},
        {"first not JSON", {HttpReply(200, "nope")}, 4},
        {"first 500", {HttpReply(500, "")}, 11},
        {"second refused", {HttpReply(200, token), HttpReply(200, R"({"code":"820001"})")}, 1},
        {"second not JSON", {HttpReply(200, token), HttpReply(200, "")}, 9},
        {"second 500", {HttpReply(200, token), HttpReply(500, "")}, 6},
        {"stampResult not JSON", {HttpReply(200, token), HttpReply(200, badStamp)}, 10},
        {"no signValues: empty texts", {HttpReply(200, token), HttpReply(200, noValues)}, 0},
    };
    for (const Case& c : picture) {
        SCOPED_TRACE(c.name);
        MobileWorld w;
        w.fake.Override(c.replies);
        ql::CTKQRCodeSign client;
        client.InitAppEnverionment("1", "acct");
        std::string eventId = "untouched";
        EXPECT_EQ(client.GetQRCodeImgVN("ABCD", w.Picture(), eventId), c.code);
        if (c.code == 0) {
            EXPECT_EQ(qltest::ReadFile(w.Picture()), "");
        }
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
    for (const Case& c : status) {
        SCOPED_TRACE(c.name);
        MobileWorld w;
        w.fake.Override(c.replies);
        ql::CTKQRCodeSign client;
        client.InitAppEnverionment("1", "acct");
        EXPECT_EQ(client.GetQRCodeStatusVN("EV"), c.code);
        // Holds for every row, the successful one included, because none of the replies carries a
        // certificate.
        EXPECT_EQ(client.GetResultCert(), "");
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
}

// The clock is fixed because the request signature contains the time; it is declared first, since
// the fake takes its time from it. The service address is not a setting here: each client gets it
// through SetShouJiDunParams.
struct ShieldWorld {
    FixedClock clock{kT};
    ClientsEnv env;
    FakeFormSignService fake;
    ShieldWorld() : fake(Config(clock.Clock())) {
        env.settings.Set("MobileShieldKeyId", FakeFormSignService::Config{}.keyId);
        env.settings.Set("MobileShieldKeySecret", FakeFormSignService::Config{}.keySecret);
    }
    static FakeFormSignService::Config Config(qltest::FakeClock c) {
        FakeFormSignService::Config config;
        config.clock = std::move(c);
        return config;
    }
    std::string Picture() const { return env.dir / "shield.bmp"; }
};

// The form as the service must receive it, recomputed here.
std::string ShieldForm(const std::string& payloadText) {
    const FakeFormSignService::Config config;
    // The digest text is the secret, then names and values run together: appkeyid with the id,
    // request with nothing after it, timestamp with the seconds of kT. The payload does not enter
    // it, so only key, secret and time decide the sign.
    return "appkeyid=" + config.keyId + "&request=" + qltest::Base64Of(payloadText) + "&sign=" +
           qltest::Sha1HexUpper(config.keySecret + "appkeyid" + config.keyId + "requesttimestamp" +
                                std::to_string(kT));
}

TEST(MobileShieldClient, PictureThenEmptyResultsThenTheSignature) {
    ShieldWorld w;
    ql::CTKQRCodeSign client;
    // The checks on "+" and "/" below depend on this text. In the payload its "?" and last ">"
    // fall on offsets 47 and 53, each the third byte of a Base64 group, and their low six bits, 63
    // and 62, encode as "/" and "+".
    ASSERT_EQ(client.SetShouJiDunParams(w.fake.BaseUrl(), "SIGN?DATA>>", "u-1", "c-9"), 0);
    std::string qrId;
    ASSERT_EQ(client.GetQRCodeImgVN_ShouJiDun(w.Picture(), qrId), 0);
    ASSERT_EQ(w.fake.QrIds(), std::vector<std::string>{qrId});
    EXPECT_EQ(qltest::ReadFile(w.Picture()), w.fake.PictureOf(qrId));
    EXPECT_EQ(ZbarRead(w.Picture()), qrId);
    // These 79 bytes leave one over after groups of three, so the Base64 ends in "=="; the check
    // for "=&sign=" relies on that.
    const std::string payload = "{\n   \"companyid\" : \"c-9\",\n   \"signdata\" : \"SIGN?DATA>>\",\n"
                                "   \"userid\" : \"u-1\"\n}\n";
    const std::string form = ShieldForm(payload);
    EXPECT_EQ(qltest::Body(w.fake.Requests().at(0)), form);
    EXPECT_NE(form.find_first_of("+"), std::string::npos);  // Base64 "+", "/" and "=" go unescaped
    EXPECT_NE(form.find('/'), std::string::npos);
    EXPECT_NE(form.find("=&sign="), std::string::npos);
    EXPECT_EQ(qltest::RequestLine(w.fake.Requests().at(0)), "POST /shield/business/signdata HTTP/1.1");

    // The dialog's fresh client of each tick: empty results while pending.
    auto poll = [&w, &qrId](std::string* cert = nullptr, std::string* sig = nullptr) {
        ql::CTKQRCodeSign tick;
        // The data to sign is left empty: a poll sends only the QR id, and the service already has
        // the data from the picture request.
        tick.SetShouJiDunParams(w.fake.BaseUrl(), "", "u-1", "c-9");
        int rc = tick.GetQRCodeStatusVN_ShouJiDun(qrId);
        // The results live in the client of this tick, so they have to be read before it goes out
        // of scope.
        if (cert) *cert = tick.GetResultCert();
        if (sig) *sig = tick.GetResultSignValue();
        return rc;
    };
    // Pending has no code of its own: empty results give 6, just as a reply without data does in
    // the code table.
    EXPECT_EQ(poll(), 6);
    // Two requests in one second carry the same sign.
    EXPECT_EQ(qltest::Body(w.fake.Requests().at(1)), ShieldForm("{\n   \"qrid\" : \"" + qrId + "\"\n}\n"));
    EXPECT_EQ(poll(), 6);
    EXPECT_EQ(qltest::Body(w.fake.Requests().at(2)), qltest::Body(w.fake.Requests().at(1)));
    w.fake.Confirm(qrId);
    std::string cert, sig;
    ASSERT_EQ(poll(&cert, &sig), 0);
    EXPECT_EQ(cert, qltest::TestSignerCertBase64());
    // Verified against the data of the first client, which shows that the signature belongs to the
    // picture request and not to the poll's empty text.
    EXPECT_TRUE(qltest::VerifyTestSignature("SIGN?DATA>>", sig));
    // Refused: the status goes to the log with its message in GBK.
    w.fake.Refuse(qrId);
    // A refusal differs from the 6 of a pending request, so a dialog can tell when to stop
    // polling.
    EXPECT_EQ(poll(), 5);
    const std::string logs = w.env.Logs();
    EXPECT_NE(logs.find(qltest::Utf8ToGbkText("\xE7\x94\xA8\xE6\x88\xB7\xE6\x8B\x92\xE7\xBB\x9D")), std::string::npos);
    EXPECT_EQ(logs.find(FakeFormSignService::Config{}.keySecret), std::string::npos);
    // Neither the key secret nor the text to be signed may appear in the logs.
    EXPECT_EQ(logs.find("SIGN?DATA"), std::string::npos);
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
    EXPECT_TRUE(w.env.TempFiles().empty());
}

TEST(MobileShieldClient, AnEmptyCompanyIdLeavesItOutAndAWrongSecretIsRefused) {
    ShieldWorld w;
    ql::CTKQRCodeSign client;
    client.SetShouJiDunParams(w.fake.BaseUrl(), "D", "u-1", "");
    std::string qrId;
    ASSERT_EQ(client.GetQRCodeImgVN_ShouJiDun(w.Picture(), qrId), 0);
    // An empty company id drops the member from the payload altogether instead of sending it as an
    // empty string.
    EXPECT_EQ(qltest::Body(w.fake.Requests().at(0)),
              ShieldForm("{\n   \"signdata\" : \"D\",\n   \"userid\" : \"u-1\"\n}\n"));
    // Only the client's setting changes; the fake keeps its own secret, so the signatures no
    // longer agree.
    w.env.settings.Set("MobileShieldKeySecret", "ffffffffffffffffffffffffffffffffffffffff");
    ql::CTKQRCodeSign wrong;
    wrong.SetShouJiDunParams(w.fake.BaseUrl(), "D", "u-1", "");
    EXPECT_EQ(wrong.GetQRCodeImgVN_ShouJiDun(w.Picture(), qrId), 5);
    // Exactly one entry: the first request passed the check, the second did not.
    EXPECT_EQ(w.fake.Problems(), std::vector<std::string>{"sign"});
}

TEST(MobileShieldClient, CodeTables) {
    using qltest::HttpReply;
    // The picture and the status request share one reply and, unlike the other services' tables,
    // also the same codes.
    struct Case {
        const char* name;
        qltest::ServiceReply reply;
        int picture, status;
    };
    // Status 500 gives 3 although its body reports success. In the last row each request finds one
    // of its two members empty, the image or the signature, and that alone is enough for 6.
    const Case cases[] = {
        {"refused status", HttpReply(200, R"({"status":"4001","msg":"bad"})"), 5, 5},
        {"not JSON", HttpReply(200, "<html/>"), 4, 4},
        {"empty body", HttpReply(200, ""), 4, 4},
        {"status 500", HttpReply(500, R"({"status":"2000"})"), 3, 3},
        {"data missing", HttpReply(200, R"({"status":"2000"})"), 6, 6},
        {"one member empty",
         HttpReply(200, R"({"status":"2000","data":{"qrimage":"","qrid":"Q","certinfo":"C","signature":""}})"), 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShieldWorld w;
        w.fake.Override({c.reply, c.reply});
        ql::CTKQRCodeSign client;
        client.SetShouJiDunParams(w.fake.BaseUrl(), "D", "u", "");
        std::string qrId = "untouched";
        EXPECT_EQ(client.GetQRCodeImgVN_ShouJiDun(w.Picture(), qrId), c.picture);
        // No failure may hand out an id; the last row does carry one, "Q", but without an image it
        // is withheld.
        EXPECT_EQ(qrId, "untouched");
        EXPECT_EQ(client.GetQRCodeStatusVN_ShouJiDun("Q"), c.status);
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
    // A picture that cannot be written is a failure (there is nothing to show).
    ShieldWorld w;
    ql::CTKQRCodeSign client;
    client.SetShouJiDunParams(w.fake.BaseUrl(), "D", "u", "");
    std::string qrId;
    // The fake answers normally here, so the 6 comes from writing into a folder that does not
    // exist.
    EXPECT_EQ(client.GetQRCodeImgVN_ShouJiDun(w.env.dir / "missing/folder/qr.bmp", qrId), 6);
    // No base URL: nothing is sent.
    ql::CTKQRCodeSign none;
    none.SetShouJiDunParams("", "D", "u", "");
    // Taken after the failed write above, whose request did reach the fake, so the count is
    // compared and not expected to be zero.
    const size_t sent = w.fake.Requests().size();
    // The same code as for a failed HTTP status: without a base URL the request counts as failed.
    EXPECT_EQ(none.GetQRCodeImgVN_ShouJiDun(w.Picture(), qrId), 3);
    EXPECT_EQ(w.fake.Requests().size(), sent);
    EXPECT_TRUE(w.env.TempFiles().empty());
}

}  // namespace
