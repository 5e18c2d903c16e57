// The government QR authentication client against its fake: the QR picture, the scan states,
// the multi-file signing request, the envelopes as they came on the wire (both roads), the code
// tables, and the temporary folder left empty.
#include <gtest/gtest.h>

#include "services/clients_env.h"
#include "services/multifilelist.h"
#include "services/qrcodeentries.h"
#include "services/services_env.h"
#include "services/tkqrcodesign.h"
#include "support/services/fake_gov_service.h"

using namespace clientstest;
using qltest::FakeGovService;
using qltest::GovIdentity;

namespace {

constexpr time_t kT = 1770080707;  // 09:05:07 on 3 February 2026 in UTC+08:00 (01:05:07 UTC)
const char kEntnameUtf8[] = "\xE6\xB5\x8B\xE8\xAF\x95\xE4\xBC\x81\xE4\xB8\x9A";  // "测试企业"

// Member order matters: the clock is fixed before the environment and the fake exist, and the
// fake's configuration takes its time from it. Destruction runs the other way, so the clock is
// released last.
struct GovWorld {
    FixedClock clock{kT};
    ClientsEnv env;
    FakeGovService fake;
    explicit GovWorld(bool tls = false, const std::string& certType = "RSA")
        : fake(Config(tls, certType, clock.Clock())) {
        // The address is known only once the fake has been built, so the settings are filled in
        // the constructor body. System and authorisation codes come from a default configuration,
        // which Config() leaves unchanged in the fake.
        env.settings.Set("GovQrServiceUrl", fake.Url());
        env.settings.Set("GovQrSysCode", FakeGovService::Config{}.sysCode);
        env.settings.Set("GovQrAuthCode", FakeGovService::Config{}.authCode);
    }
    // Static because it runs in the initializer list, before the fake it configures exists.
    static FakeGovService::Config Config(bool tls, const std::string& certType, qltest::FakeClock c) {
        FakeGovService::Config config;
        config.tls = tls;
        config.certType = certType;
        config.clock = std::move(c);
        return config;
    }
    // Lies beside the "tmp/" folder and not in it, so a written picture does not disturb the
    // checks that TempFiles() is empty.
    std::string Picture() const { return env.dir / "qr.bmp"; }
};

// Twenty equal bytes, the length of a SHA-1 digest, so the hex form is easy to foresee: 'A' gives
// "41" twenty times.
std::string HashOf(char c) { return std::string(20, c); }

// Walks one QR id through its states: 2 while nobody has scanned, 0 with the identity once
// confirmed, 1 when refused. The id is all that a polling client needs from the client that
// fetched the picture.
TEST(GovQrClient, PictureThenPendingThenConfirmedIdentityReadInGbk) {
    GovWorld w(false, "SM2");
    ql::CTKQRCodeSign client;
    ASSERT_EQ(client.GetQRCodeImg(w.Picture()), 0);
    ASSERT_EQ(w.fake.QrIds().size(), 1u);
    const std::string id = w.fake.QrIds()[0];
    EXPECT_EQ(client.GetQRID(), id);
    EXPECT_EQ(client.GetCertType(), "SM2");
    EXPECT_EQ(qltest::ReadFile(w.Picture()), w.fake.PictureOf(id));
    EXPECT_EQ(ZbarRead(w.Picture()), id);

    {
        ql::CTKQRCodeSign poll;  // the dialog's fresh client of one tick
        poll.SetQRID(id);
        EXPECT_EQ(poll.GetQRCodeStatus(), 2);
        // A pending answer must leave the identity empty, so a caller cannot mistake it for a
        // confirmed one.
        EXPECT_EQ(poll.GetTragerSn(), "");
    }
    // The identity enters the fake as UTF-8, while the client hands it out in GBK; the company
    // name is therefore converted before it is compared below.
    w.fake.Confirm(id, GovIdentity{"SN-0042", "91110000MA01ABCD2X", kEntnameUtf8});
    ql::CTKQRCodeSign poll;
    poll.SetQRID(id);
    ASSERT_EQ(poll.GetQRCodeStatus(), 0);
    EXPECT_EQ(poll.GetTragerSn(), "SN-0042");
    EXPECT_EQ(poll.GetUniscid(), "91110000MA01ABCD2X");
    EXPECT_EQ(poll.GetEntname(), qltest::Utf8ToGbkText(kEntnameUtf8));

    w.fake.Refuse(id);
    // The same client object is asked again, so a status request can be repeated after a success.
    EXPECT_EQ(poll.GetQRCodeStatus(), 1);

    // The streamed text is evaluated only when the expectation fails, so front() is not reached on
    // an empty list.
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
    EXPECT_TRUE(w.env.TempFiles().empty());
    const std::string logs = w.env.Logs();
    // Finding the method's name first proves that the log was written; without it, the absence of
    // the authorisation code below would also hold for an empty log.
    EXPECT_NE(logs.find("GetQRCodeStatus"), std::string::npos);
    EXPECT_EQ(logs.find(FakeGovService::Config{}.authCode), std::string::npos);
}

// Compares whole request bodies byte for byte, so key order, indentation and the final line break
// are part of what is checked.
TEST(GovQrClient, EnvelopesOnTheWatchdogRoadWithOpertimeInUtcPlus8InEveryZone) {
    for (const char* zone : {"UTC", "America/Los_Angeles"}) {
        SCOPED_TRACE(zone);
        // Set before the world and the client are made, and undone after them, so every time
        // conversion of this round sees the zone.
        ScopedZone tz(zone);
        GovWorld w;
        ql::CTKQRCodeSign client;
        ASSERT_EQ(client.GetQRCodeImg(w.Picture()), 0);
        ASSERT_EQ(client.GetQRCodeStatus(), 2);
        const auto requests = w.fake.Requests();
        ASSERT_EQ(requests.size(), 2u);
        // Both envelopes end with the same header apart from the business type. The "%s" is only a
        // marker that withType replaces; nothing formats this string.
        const std::string header = "   \"message_header\" : {\n"
                                   "      \"authcode\" : \"" + FakeGovService::Config{}.authCode + "\",\n"
                                   "      \"businesstype\" : \"%s\",\n"
                                   "      \"sign\" : \"sign\",\n"
                                   "      \"syscode\" : \"" + FakeGovService::Config{}.sysCode + "\",\n"
                                   "      \"version\" : \"1\"\n"
                                   "   }\n}\n";
        auto withType = [&header](const char* type) {
            // Works on a copy, so the marker is still there for the second envelope.
            std::string h = header;
            h.replace(h.find("%s"), 2, type);
            return h;
        };
        // The operation time is month, day, hour, minute and second: kT is 01:05:07 UTC, and eight
        // hours more give 0203090507. Had the process's zone been used, Los Angeles would give
        // 0202170507.
        const std::string img = "{\n   \"message_content\" : {\n"
                                "      \"opertime\" : \"0203090507\",\n"
                                "      \"qrtype\" : \"1101\",\n"
                                "      \"rettype\" : \"1\"\n   },\n" + withType("003");
        // The status envelope names the id that GetQRCodeImg left in the client, so the picture
        // request has to come first.
        const std::string status = "{\n   \"message_content\" : {\n"
                                   "      \"opertime\" : \"0203090507\",\n"
                                   "      \"qrid\" : \"" + client.GetQRID() + "\",\n"
                                   "      \"qrtype\" : \"1101\"\n   },\n" + withType("004");
        EXPECT_EQ(qltest::Body(requests[0]), img);
        EXPECT_EQ(qltest::Body(requests[1]), status);
        const auto lines = qltest::HeaderLines(requests[0]);
        EXPECT_EQ(lines[0], "POST /authenticationService/httpserver.do HTTP/1.1");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/x-www-form-urlencoded"), lines.end());
        // The length is taken from the expected body, which ties the header to the bytes that were
        // really due.
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Length: " + std::to_string(img.size())), lines.end());
    }
}

TEST(GovQrClient, SignEnvelopeCarriesEscapedTextsAndPlusAsPercent2B) {
    GovWorld w;
    ql::CTKQRCodeSign client;
    // 8-bit identity texts of the ANSI code page (GBK): "中文" and a "+".
    client.SetIdentity("SN+1", "U|2", "\xD6\xD0\xCE\xC4+A");
    std::string signedList, licence;
    // One hash of twenty 0x01 bytes; in the envelope it has to appear as hex, "01" twenty times,
    // and not as the Base64 text of the list.
    ASSERT_EQ(client.QRCodeSign(servicestest::MakeList({{{"hashvalue", servicestest::B64Encode(HashOf('\x01'))}}}),
                                signedList, licence),
              0);
    const std::string body = qltest::Body(w.fake.Requests().at(0));
    // In a form-encoded body a bare "+" is read as a space, so each one has to travel as %2B.
    EXPECT_EQ(body.find('+'), std::string::npos);
    const std::string expected =
        "{\n   \"message_content\" : {\n"
        "      \"bussInfo\" : \"\\u7b7e\\u540d\",\n"
        "      \"entname\" : \"\\u4e2d\\u6587%2BA\",\n"
        "      \"opertime\" : \"0203090507\",\n"
        "      \"plainValue\" : \"0101010101010101010101010101010101010101\",\n"
        "      \"sigtype\" : \"0\",\n"
        "      \"tragerSn\" : \"SN%2B1\",\n"
        "      \"uniscid\" : \"U|2\"\n   },\n"
        "   \"message_header\" : {\n"
        "      \"authcode\" : \"" + FakeGovService::Config{}.authCode + "\",\n"
        "      \"businesstype\" : \"002\",\n"
        "      \"sign\" : \"sign\",\n"
        "      \"syscode\" : \"" + FakeGovService::Config{}.sysCode + "\",\n"
        "      \"version\" : \"1\"\n   }\n}\n";
    EXPECT_EQ(body, expected);
    // Seen from the service's side: once the form and the JSON are decoded, the escapes have
    // turned back into the original name, "+" included.
    EXPECT_EQ(w.fake.Envelopes().at(0)["message_content"]["entname"].asString(), "\xE4\xB8\xAD\xE6\x96\x87+A");
    EXPECT_EQ(licence, qltest::TestSignerCertBase64());
    EXPECT_TRUE(w.fake.Problems().empty());
}

// The choice between TLS with a JSON body and the plain form post depends on the start of the URL
// alone, without regard to case.
TEST(GovQrClient, TheRoadFollowsTheSchemePrefix) {
    {
        // https, in any case: JSON over TLS with the test CA, the body as built.
        GovWorld w(true);
        std::string url = w.fake.Url();
        // Overwrites exactly the five letters of "https", so host, port and path stay those of the
        // fake.
        url.replace(0, 5, "HTTPS");
        w.env.settings.Set("GovQrServiceUrl", url);
        ql::CTKQRCodeSign client;
        ASSERT_EQ(client.GetQRCodeImg(w.Picture()), 0);
        const auto lines = qltest::HeaderLines(w.fake.Requests().at(0));
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/json"), lines.end());
        EXPECT_EQ(ZbarRead(w.Picture()), client.GetQRID());
    }
    {
        // An http URL with "https" in its path stays on the threaded form road.
        GovWorld w;
        // A search for "https" anywhere in the URL would take this address for TLS and fail
        // against the plain fake; only a test of the prefix gets it right.
        w.env.settings.Set("GovQrServiceUrl", w.fake.BaseUrl() + "https/authenticationService/httpserver.do");
        // The canned answer carries operflag "1", which the client reports as 2, so the check
        // below also proves that this reply was read.
        w.fake.Override({qltest::JsonReply(qltest::ParseJson(R"({"message_header":{"errorCode":"0"},)"
                                                             R"("message_content":{"operflag":"1"}})"))});
        ql::CTKQRCodeSign client;
        EXPECT_EQ(client.GetQRCodeStatus(), 2);
        const auto lines = qltest::HeaderLines(w.fake.Requests().at(0));
        EXPECT_EQ(lines[0], "POST /https/authenticationService/httpserver.do HTTP/1.1");
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Content-Type: application/x-www-form-urlencoded"), lines.end());
    }
}

TEST(GovQrClient, CodeTablesOfTheThreeRequests) {
    // A success code with nothing in the content: the starting point for the rows about missing
    // members, and the body that a status of 500 must override.
    const std::string okEmpty = R"({"message_header":{"errorCode":"0"},"message_content":{}})";
    // One reply is given to all three requests; the numbers are the codes expected from
    // GetQRCodeImg, GetQRCodeStatus and QRCodeSign, in that order.
    struct Case {
        const char* name;
        qltest::ServiceReply reply;
        int img, status, sign;
    };
    // The same fault has a different code in each method: text that is not JSON gives 4, 3 and 5.
    // A failed HTTP status gives 5 in all of them, even with a body that reports success. A
    // missing errorCode counts as a refusal, a missing operflag as confirmed.
    const Case cases[] = {
        {"refused code", qltest::HttpReply(200, R"({"message_header":{"errorCode":"1001"}})"), 2, 1, 6},
        {"errorCode missing", qltest::HttpReply(200, R"({"message_content":{"qrid":"X"}})"), 2, 1, 6},
        {"not JSON", qltest::HttpReply(200, "<html>busy</html>"), 4, 3, 5},
        {"JSON but no object", qltest::HttpReply(200, R"(["errorCode","0"])"), 4, 3, 5},
        {"empty body", qltest::HttpReply(200, ""), 4, 3, 5},
        {"status 500", qltest::HttpReply(500, okEmpty), 5, 5, 5},
        {"members missing", qltest::HttpReply(200, okEmpty), 0, 0, 0},
        {"pending", qltest::HttpReply(200, R"({"message_header":{"errorCode":"0"},"message_content":{"operflag":"1"}})"),
         0, 2, 0},
    };
    // Needs at least one usable hash, or QRCodeSign would return its own list code before sending
    // and the reply would not be tested.
    const std::string list = servicestest::MakeList({{{"hashvalue", servicestest::B64Encode(HashOf('\x07'))}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GovWorld w;
        // One copy for each of the three requests made below.
        w.fake.Override({c.reply, c.reply, c.reply});
        ql::CTKQRCodeSign client;
        // With old content in place, an empty file afterwards proves that the picture was
        // overwritten and not just left unwritten.
        qltest::WriteFile(w.Picture(), "old picture");
        EXPECT_EQ(client.GetQRCodeImg(w.Picture()), c.img);
        if (c.img == 0) {
            EXPECT_EQ(qltest::ReadFile(w.Picture()), "");  // no qrimage: an empty picture
        }
        EXPECT_EQ(client.GetQRCodeStatus(), c.status);
        std::string signedList = "untouched", licence = "untouched";
        EXPECT_EQ(client.QRCodeSign(list, signedList, licence), c.sign);
        if (c.sign != 0) {
            // Outputs may change only on success, so a caller's earlier list survives a failed
            // request.
            EXPECT_EQ(signedList, "untouched");
        }
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
    // No address: nothing is sent, every request answers its POST failure.
    GovWorld w;
    // The world's constructor has just filled in the address, so it is cleared afterwards.
    w.env.settings.Set("GovQrServiceUrl", "");
    ql::CTKQRCodeSign client;
    std::string signedList, licence;
    EXPECT_EQ(client.GetQRCodeImg(w.Picture()), 5);
    EXPECT_EQ(client.GetQRCodeStatus(), 5);
    EXPECT_EQ(client.QRCodeSign(list, signedList, licence), 5);
    EXPECT_TRUE(w.fake.Requests().empty());
    EXPECT_TRUE(w.env.TempFiles().empty());
}

// The signatures of a list land on the entries they were made for.
TEST(GovQrClient, SignaturesGoBackToTheEntriesTheyWereMadeFor) {
    using servicestest::B64Encode;
    using servicestest::Entries;
    using servicestest::Hex;
    GovWorld w;
    // Each list is signed by a new client, so no state carries over from one case to the next; the
    // certificate is of no interest here and is dropped.
    auto sign = [](const std::string& list, std::string& out) {
        ql::CTKQRCodeSign client;
        std::string licence;
        return client.QRCodeSign(list, out, licence);
    };
    // Reads the last envelope received, so it tells about a list only if that list was really
    // sent.
    auto plainValue = [&w] { return w.fake.Envelopes().back()["message_content"]["plainValue"].asString(); };
    std::string out;

    // Three entries, two signatures: the first and second take one each, the third none.
    w.fake.SetSignatureCount(2);
    // Only the first entry has a second member, so its signature is expected at index 2 and that
    // of the second entry at index 1: signdata is appended after what is already there.
    const std::string three = servicestest::MakeList({{{"hashvalue", B64Encode(HashOf('A'))}, {"filelen", "1"}},
                                                      {{"hashvalue", B64Encode(HashOf('B'))}},
                                                      {{"hashvalue", B64Encode(HashOf('C'))}}});
    ASSERT_EQ(sign(three, out), 0);
    // The hashes go out in list order, joined by "|"; the signatures can be matched to their
    // entries only by this order.
    EXPECT_EQ(plainValue(), Hex(HashOf('A')) + "|" + Hex(HashOf('B')) + "|" + Hex(HashOf('C')));
    auto entries = Entries(out);
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(entries[0].size(), 3u);
    EXPECT_EQ(entries[0][2].first, "signdata");
    EXPECT_TRUE(qltest::VerifyTestSignature(Hex(HashOf('A')), entries[0][2].second));
    ASSERT_EQ(entries[1].size(), 2u);
    EXPECT_TRUE(qltest::VerifyTestSignature(Hex(HashOf('B')), entries[1][1].second));
    // With no signature left, the third entry keeps its hash alone and gets no empty signdata.
    EXPECT_EQ(entries[2].size(), 1u);
    // Zero lifts the limit and does not mean "none": the single hash of the next list is signed
    // again.
    w.fake.SetSignatureCount(0);

    // Entries that yield no hash take no signature, in either walk.
    std::string mixed = "<files>\r\n<file>" + B64Encode("<Other><hashvalue>" + B64Encode(HashOf('X')) + "</hashvalue></Other>") +
                        "</file>\r\n<file>" + B64Encode("<HashParams><filelen>3</filelen></HashParams>") +
                        "</file>\r\n<file>not an entry</file>\r\n<file>" +
                        B64Encode("<HashParams><hashvalue></hashvalue></HashParams>") + "</file>\r\n<file>" +
                        B64Encode("<HashParams><hashvalue>" + B64Encode(HashOf('D')) + "</hashvalue></HashParams>") +
                        "</file>\r\n</files>\r\n";
    // Of the five entries, the first has another root, the second no hash, the third is not an
    // entry at all and the fourth has an empty hash. If collecting hashes and placing signatures
    // skipped differently, the one signature would land on the wrong entry.
    ASSERT_EQ(sign(mixed, out), 0);
    EXPECT_EQ(plainValue(), Hex(HashOf('D')));  // one hash: no "|"
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(out.c_str()));
    std::vector<std::string> texts;
    for (pugi::xml_node f : doc.child("files").children("file")) texts.push_back(f.text().get());
    // Entries that cannot be signed are kept, not dropped, so the positions in the list stay the
    // same.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(servicestest::B64Decode(texts[0]).find("signdata"), std::string::npos);
    EXPECT_EQ(texts[2], "not an entry");
    EXPECT_EQ(servicestest::B64Decode(texts[3]).find("signdata"), std::string::npos);
    pugi::xml_document last;
    ASSERT_TRUE(last.load_string(servicestest::B64Decode(texts[4]).c_str()));
    // The signature is made over the hex text of the hash, not over its 20 raw bytes.
    EXPECT_TRUE(qltest::VerifyTestSignature(Hex(HashOf('D')), last.child("HashParams").child("signdata").text().get()));

    // Lists that cannot be signed.
    struct Case {
        std::string list;
        int code;
    };
    // 1 is text that does not parse, 2 a root other than files, 4 a list without a single usable
    // hash; an empty hash value counts as none.
    const Case cases[] = {
        {"not xml <", 1},
        {"<other/>", 2},
        {"<files></files>", 4},
        {servicestest::MakeList({{{"filelen", "9"}}}), 4},
        {servicestest::MakeList({{{"hashvalue", ""}}}), 4},
    };
    // Counted before the loop, so the comparison after it proves that these lists are turned down
    // before anything is sent.
    const size_t sent = w.fake.Requests().size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        // Still holds the signed list of an earlier case, or of the last round, so it is reset
        // each time.
        out = "untouched";
        EXPECT_EQ(sign(c.list, out), c.code);
        EXPECT_EQ(out, "untouched");
    }
    EXPECT_EQ(w.fake.Requests().size(), sent);
    EXPECT_TRUE(w.fake.Problems().empty());
}

// A list made by the multi-file list functions, signed by the service, then looked up by digest.
TEST(GovQrClient, SignsAListMadeByTheListFunctions) {
    servicestest::ServicesEnv env;
    FixedClock clock(kT);
    FakeGovService::Config config;
    config.clock = clock.Clock();
    FakeGovService fake(config);
    env.settings.Set("GovQrServiceUrl", fake.Url());
    env.settings.Set("GovQrSysCode", config.sysCode);
    env.settings.Set("GovQrAuthCode", config.authCode);
    // Different contents give different digests, so the lookup below can tell the two entries
    // apart.
    const std::string a = env.Document("a.pdf", 3000, 'a'), b = env.Document("b.pdf", 5000, 'b');
    std::string list;
    ASSERT_EQ(ql::AddCurFileInfoToList(list, 0, 0, a), 0);
    // The second call extends the list that the first one made from an empty string.
    ASSERT_EQ(ql::AddCurFileInfoToList(list, 0, 0, b), 0);
    ql::CTKQRCodeSign client;
    client.SetIdentity("SN-1", "UNI-1", "ENT");
    std::string signedList, licence;
    ASSERT_EQ(client.QRCodeSign(list, signedList, licence), 0);
    EXPECT_EQ(licence, qltest::TestSignerCertBase64());
    for (const std::string& doc : {a, b}) {
        const std::string digest = servicestest::Hex(servicestest::Sha1(qltest::ReadFile(doc)));
        std::string signature;
        // The lookup takes the whole signed list in Base64 and the digest in hex. Checking the
        // signature against the same digest would expose two swapped entries.
        ASSERT_EQ(ql::GetFileSignData(servicestest::B64Encode(signedList), digest, signature), 0);
        EXPECT_TRUE(qltest::VerifyTestSignature(digest, signature)) << doc;
    }
    EXPECT_TRUE(fake.Problems().empty());
}


// GetQRCodeSign: the same request on a fresh client with the identity it is given; the outputs
// are written only when the service signed.
TEST(GovQrClient, GetQRCodeSignSignsOnAFreshClientAndWritesOnlyOnSuccess) {
    GovWorld w;
    const std::string list = servicestest::MakeList({{{"hashvalue", servicestest::B64Encode(HashOf('\x02'))}}});
    std::string signedList = "keep", licence = "keep";
    ASSERT_EQ(ql::GetQRCodeSign(list, signedList, licence, "SN-9", "UNI-9", "ENT-9"), 0);
    EXPECT_EQ(licence, qltest::TestSignerCertBase64());
    EXPECT_NE(signedList, "keep");
    EXPECT_TRUE(w.fake.Problems().empty());

    std::string again = "keep", licence2 = "keep";
    // From here on every call sees an empty address, while the settings of the first, successful
    // call are otherwise unchanged.
    w.env.settings.Set("GovQrServiceUrl", "");  // nothing is sent: the request failure
    EXPECT_EQ(ql::GetQRCodeSign(list, again, licence2, "SN-9", "UNI-9", "ENT-9"), 5);
    EXPECT_EQ(again, "keep");
    EXPECT_EQ(licence2, "keep");
    // The address is still empty, yet the code is 1 and not 5: the list is examined before the
    // request is tried.
    EXPECT_EQ(ql::GetQRCodeSign("not xml", again, licence2, "", "", ""), 1);
}

}  // namespace
