// The signer's remote service cases against their fakes: the JSON-RPC service (103), the cloud
// issue-and-sign service (104, 105, 110), the cloud certificate service with the SM2 tool (109),
// the customer signing libraries (1001, 1002) and the hand-offs (106, 1003, 1010, 1011, 1012).
// Each request is checked as it came on the wire, each container with outside tools.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/sha.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "signing/logcapture.h"
#include "signing/servicecases.h"
#include "signing/signer.h"
#include "support/keys/fixtures.h"
#include "support/sm2check.h"
#include "certs/keyfixtures.h"
#include "port/dialog.h"
#include "support/services/fake_cloud_cert.h"
#include "support/services/fake_form_sign.h"
#include "support/services/fake_gov_service.h"
#include "support/services/fake_sm3_sign.h"
#include "support/services/fake_service.h"
#include "support/services/phone.h"
#include "support/services/test_pki.h"
#include "support/testenv.h"

namespace {

using Log = signingtest::LogCapture;

// Returns the 20 raw digest bytes, not hex. Run passes them on as the digest and HexDigest builds
// the expected request text from them, so both start from the same value.
std::string Sha1(const std::string& data) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    return std::string(reinterpret_cast<char*>(d), sizeof d);
}

// The buffer holds 64 hex digits and a terminating zero, which the conversion to std::string
// relies on.
std::string Sha256Hex(const std::string& text) {
    char hex[65] = {};
    ql::CalcSHA256Hex(text.data(), static_cast<int>(text.size()), hex);
    return hex;
}

// The body of an HTTP request as it came.
std::string BodyOf(const std::string& request) {
    // The first blank line ends the headers, and the 4 skips its two line breaks. A request
    // without one gives an empty body.
    size_t at = request.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}
// The request target of its first line.
std::string TargetOf(const std::string& request) {
    // Takes the text between the first two spaces: in "GET /x HTTP/1.1" it starts at index 4 and
    // is 2 characters long.
    size_t a = request.find(' ') + 1;
    return request.substr(a, request.find(' ', a) - a);
}
// A field of a query or form text ("k=v&k=v"), as it stands.
std::string Field(const std::string& form, const std::string& key) {
    // Walks the pairs from one "&" to the next and returns the first match. Nothing is unescaped,
    // so tests can check the escaping itself, and a missing key gives an empty string, just like
    // an empty value.
    size_t at = 0;
    while (at < form.size()) {
        size_t end = form.find('&', at);
        if (end == std::string::npos) end = form.size();
        std::string pair = form.substr(at, end - at);
        // The key must start the pair and be followed by "=", so that asking for "data" does not
        // match "data_type=2".
        if (pair.rfind(key + "=", 0) == 0) return pair.substr(key.size() + 1);
        at = end + 1;
    }
    return {};
}

// One signing call of a case: the prepared data, its digest, the block, the options, the buffer.
class CaseWorld : public ::testing::Test {
protected:
    // Declared first because the two paths below are built from it during construction; members
    // are initialised in declaration order.
    qltest::TestFolder folder;
    std::unique_ptr<keystest::TestCert> signer = keystest::MakeCert("Service Signer");
    std::string data = "the bytes of the signed range";
    std::string dataFile = folder / "prepared.pdf";
    std::string contentFile = folder / "content.txt";
    SignPDFParamEx param{};
    ql::port::Markup options;
    ql::port::CertContextPtr noCert;
    ql::SignatureBuffer buffer;
    // Keeps the current settings in force until the next call of Settings or the end of the test.
    std::unique_ptr<qltest::ScopedSettings> settings;

    // The captured log is shared by all tests, so it is emptied here; otherwise a check that some
    // text is absent could trip over lines of an earlier test.
    void SetUp() override {
        qltest::WriteFile(dataFile, data);
        Log::Lines().clear();
    }
    void Settings(std::map<std::string, std::string> values) {
        // Set on each call, replacing any value the caller gave. A test that needs another library
        // folder has to build its ScopedSettings itself.
        values["SiblingFolder"] = qltest::OutDir();
        settings.reset();  // the old settings go before the new ones are written
        settings = std::make_unique<qltest::ScopedSettings>(folder.Path(), values);
    }
    // Runs one service case directly, without choosing a road first, and returns its code. The
    // param block, options and buffer stay in the fixture, so a test sets fields before the call
    // and inspects the results after it.
    int Run(int outMode, const std::string& optionsXml, ql::ServiceRoad road = ql::ServiceRoad::RoadAMode0) {
        // Must be set before the request below is built from the block.
        param.nOutMode = outMode;
        EXPECT_TRUE(options.SetDoc(optionsXml));
        ql::SignRequest request(param, "", 0);
        ql::RoadCall call{request, noCert, options, contentFile.c_str(), dataFile.c_str(),
                          static_cast<int>(data.size()), std::vector<uint8_t>(), &Log::Hook};
        // Kept in a local so that begin and end belong to the same string; two calls of Sha1 would
        // give iterators into two temporaries.
        const std::string digest = Sha1(data);
        call.digest.assign(digest.begin(), digest.end());
        // A fresh buffer for each run, so a failing run after a successful one is not taken for
        // filled.
        buffer = ql::SignatureBuffer();
        // Takes a pointer into call.digest, so the digest has to be filled before this line and
        // left alone until the case has run.
        ql::ServiceCaseInput in{call, call.digest.data(), call.digest.size(), buffer};
        const int code = ql::RunServiceCase(road, in).code;
        // Copies what the case changed in the request back into the block, after failures too; the
        // hand-off of 106 is checked through this.
        ql::WriteBackChanges(request, param);
        return code;
    }
    // The buffer's container verifies over the data with openssl cms.
    bool ContainerVerifies() {
        // An unfilled buffer answers false before its pointer is touched.
        return buffer.Filled() &&
               keystest::CmsVerifies(folder.Path(), std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length()),
                                     data);
    }
    // The 20 digest bytes become 40 upper-case digits. The services receive this text, or its
    // Base64, in place of the raw digest.
    std::string HexDigest() { return ql::HexUpper(Sha1(data).data(), 20); }
    std::string CertB64() { return ql::Base64EncodeString(signer->CertDer()); }
    // A real RSA signature over the data, so an answer made of this and CertB64 can be turned into
    // a container that verifies.
    std::string SigB64() { return ql::Base64EncodeString(keystest::SignSha1Rsa(*signer, data)); }
};

// --- 103 ------------------------------------------------------------------------------------

TEST_F(CaseWorld, JsonRpcSendsTheStyledCallAndWrapsTheAnswer) {
    // Certificate and signature belong to the same key, so the container check fails if the
    // answer's fields are mixed up or altered on the way.
    std::string reply = "{\"resultCode\":\"1001\",\"result\":{\"cert\":\"" + CertB64() + "\",\"sig\":\"" + SigB64() + "\"}}";
    qltest::FakeService service({qltest::HttpReply(200, reply)});
    Settings({{"JsonRpcSignUrl", service.Url("/")}});
    std::strcpy(param.szUserName, "\xD5\xC5\xC8\xFD");  // a GBK name
    std::strcpy(param.szUserId, "ID-0042");
    ASSERT_EQ(Run(QL_OUT_JSONRPC, "<Params/>"), 0) << Log::Lines();
    EXPECT_TRUE(ContainerVerifies());
    // Asserted, not just expected, because the next line indexes the list.
    ASSERT_EQ(service.Requests().size(), 1u);
    const std::string request = service.Requests()[0];
    EXPECT_NE(request.find("Content-Type: application/timestamp-query\r\n"), std::string::npos) << request;
    // Compares the whole body as text, so indentation, key order, the spaces around the colons and
    // the final line feed are all part of what is tested. Parsing the JSON would hide a change in
    // any of them.
    EXPECT_EQ(BodyOf(request), "{\n   \"method\" : \"eventcert_easysignature\",\n   \"params\" : [\n      {\n"
                               "         \"appid\" : \"\\u5f20\\u4e09\",\n         \"handsig\" : \"aaaaaa\",\n"
                               "         \"serial\" : \"ID-0042\",\n         \"src\" : \"" +
                                   HexDigest() + "\"\n      }\n   ]\n}\n");
    // The user id was sent in the request but must stay out of the log.
    EXPECT_EQ(Log::Lines().find("ID-0042"), std::string::npos);
}

TEST_F(CaseWorld, JsonRpcAnswersItsCodes) {
    struct Case {
        const char* what;
        std::string body;
        int rc;
    };
    // Separates three kinds of failure: a status other than success gives 15, success without a
    // usable result 113, and an answer that cannot be parsed 13, an empty body included.
    const Case cases[] = {
        {"status 0 is a failure", "{\"resultCode\":\"0\"}", 15},
        {"success without result", "{\"resultCode\":\"1001\"}", 113},
        {"not JSON", "<html/>", 13},
        {"empty body", "", 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qltest::FakeService service({qltest::HttpReply(200, c.body)});
        // The settings are renewed for each row, because each fake service has its own address.
        Settings({{"JsonRpcSignUrl", service.Url("/")}});
        EXPECT_EQ(Run(QL_OUT_JSONRPC, "<Params/>"), c.rc) << Log::Lines();
        EXPECT_FALSE(buffer.Filled());
    }
}

// --- 104, 105, 110 --------------------------------------------------------------------------

TEST_F(CaseWorld, IssueAndSignQueryAndSignatureForEachEndpoint) {
    // A GBK name with a space and a middle dot (U+00B7, A1A4 in GBK; two UTF-8 bytes).
    const std::string nameAnsi = "Li \xA1\xA4Ming", nameUtf8 = "Li \xC2\xB7Ming";
    // Both orders of the two elements are sent, so the reading of username and userid may not
    // depend on which comes first.
    for (bool idFirst : {false, true}) {
        const std::string person = idFirst ? "<appparams><userid>110101199001011234</userid><username>" + nameAnsi +
                                                 "</username></appparams>"
                                           : "<appparams><username>" + nameAnsi +
                                                 "</username><userid>110101199001011234</userid></appparams>";
        // The person's XML is Base64-encoded as a whole, so its GBK bytes pass through the options
        // document unchanged.
        const std::string optionsXml = "<Params><appparams>" + ql::Base64EncodeString(person) + "</appparams></Params>";
        struct Endpoint {
            int outMode;
            const char* key;
            const char* secret;
            bool intranet;
        };
        // Each out mode has its own key and secret, so using the pair of another mode shows up in
        // the query or its signature. Only 110 goes to the intranet address.
        for (const Endpoint& e : {Endpoint{104, "KEY104", "secret-104", false}, Endpoint{105, "KEY105", "secret-105", false},
                                  Endpoint{110, "KEY110", "secret-110", true}}) {
            SCOPED_TRACE(e.outMode);
            std::string reply = "{\"ret\":\"0\",\"response\":{\"certificate\":\"" + CertB64() + "\",\"signature\":\"" +
                                SigB64() + "\"}}";
            qltest::FakeService right({qltest::HttpReply(200, reply)});
            // Stands at the address that should not be used. A request sent there gets a 500 and
            // the run fails, so a mix-up of the two addresses cannot pass unnoticed.
            qltest::FakeService wrong({qltest::HttpReply(500, "")});
            const std::string n = std::to_string(e.outMode);
            // The nonce is fixed through the settings, which makes the signed text below
            // predictable. The names of the key settings are put together from the out mode, as in
            // CloudIssueSign104AppKey.
            Settings({{"CloudSignPublicAddress", (e.intranet ? wrong : right).Url("")},
                      {"CloudSignIntranetAddress", (e.intranet ? right : wrong).Url("")},
                      {"CloudIssueSign" + n + "AppKey", e.key},
                      {"CloudIssueSign" + n + "AppSecret", e.secret},
                      {"CloudIssueSignNonce", "306491258136904472"}});
            ASSERT_EQ(Run(e.outMode, optionsXml), 0) << Log::Lines();
            EXPECT_TRUE(ContainerVerifies());
            ASSERT_EQ(right.Requests().size(), 1u);
            const std::string target = TargetOf(right.Requests()[0]);
            ASSERT_EQ(target.rfind("/api/v1/method/issue_and_sign?app_key=" + std::string(e.key) + "&data=", 0), 0u)
                << target;
            const std::string query = target.substr(target.find('?') + 1);
            // Base64 of the 40 hex digits as text, not of the 20 raw bytes, so the value is 56
            // characters long.
            const std::string dataValue = ql::Base64EncodeString(HexDigest());
            EXPECT_EQ(Field(query, "data"), dataValue);  // "+", "/", "=" unescaped
            // Form escaping of the UTF-8 name: the space becomes "+", and the middle dot, one GBK
            // character, becomes the two escaped bytes C2 B7.
            EXPECT_EQ(Field(query, "subject_2.5.4.3"), "Li+%C2%B7Ming");
            EXPECT_EQ(Field(query, "nonce"), "306491258136904472");
            // The time comes from the clock of the call, so it is read from the request and put
            // into the expected signature.
            const std::string time = Field(query, "time");
            // The signed text is the secret followed by each name and value without separators, in
            // order of the names: data, data_type (2), extension, nonce, subject, time. The name
            // goes in as plain UTF-8 here, although the query carries it escaped; signing the
            // escaped form would give a different hash.
            EXPECT_EQ(Field(query, "signature"),
                      Sha256Hex(std::string(e.secret) + "data" + dataValue + "data_type2extension_1.2.156.10260.4.1.4" +
                                "110101199001011234nonce306491258136904472subject_2.5.4.3" + nameUtf8 + "time" + time));
            // All parameters travel in the query, and the body stays empty.
            EXPECT_EQ(BodyOf(right.Requests()[0]), "");
            // Neither the secret nor the person's id may reach the log.
            EXPECT_EQ(Log::Lines().find(e.secret), std::string::npos);
            EXPECT_EQ(Log::Lines().find("110101199001011234"), std::string::npos);
        }
    }
}

TEST_F(CaseWorld, IssueAndSignCodes) {
    const std::string person = ql::Base64EncodeString("<appparams><username>A</username><userid>1</userid></appparams>");
    struct Case {
        const char* what;
        std::string options, reply;
        int rc;
    };
    // The first four rows fail while the options are read, each with its own code, and have an
    // empty reply. The last two have valid options and fail on the service's answer.
    const Case cases[] = {
        {"no appparams", "<Params/>", "", 11},
        {"not XML", "<Params><appparams>" + ql::Base64EncodeString("not xml") + "</appparams></Params>", "", 1},
        {"no root", "<Params><appparams>" + ql::Base64EncodeString("<other/>") + "</appparams></Params>", "", 2},
        {"no userid", "<Params><appparams>" + ql::Base64EncodeString("<appparams><username>A</username></appparams>") +
                          "</appparams></Params>",
         "", 4},
        {"ret 0 without response", "<Params><appparams>" + person + "</appparams></Params>", "{\"ret\":\"0\"}", 113},
        {"ret other than 0", "<Params><appparams>" + person + "</appparams></Params>", "{\"ret\":\"7\"}", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qltest::FakeService service({qltest::HttpReply(200, c.reply)});
        Settings({{"CloudSignPublicAddress", service.Url("")}});
        EXPECT_EQ(Run(104, c.options), c.rc) << Log::Lines();
        // An empty reply marks a row that must stop before the network, so the fake may not have
        // seen a request at all.
        if (c.reply.empty()) {
            EXPECT_EQ(service.Requests().size(), 0u);
        }
    }
}

// --- 1001, 1002 -----------------------------------------------------------------------------

TEST_F(CaseWorld, CustomerLibrariesGetTheirRequestsAndAnswerContainers) {
    qltest::TestFolder jw, dv;
    // Each fake library gets the same certificate and key in its own folder, so that it can answer
    // with a signature that verifies.
    for (const qltest::TestFolder* f : {&jw, &dv}) {
        qltest::WriteFile(*f / "cert.b64", CertB64());
        qltest::WriteFile(*f / "key.pem", signer->KeyPem());
    }
    // The fake libraries find their folders through the environment, so both variables must be set
    // before the first run and stay set until the last.
    qltest::ScopedEnv jwDir("QL_FAKE_JWSERVICESIGNATURE_DIR", jw.Path());
    qltest::ScopedEnv dvDir("QL_FAKE_DVSERVICESIGN_DIR", dv.Path());
    Settings({});
    // Both libraries are expected to receive the Base64 of the hex digest, only under different
    // element names: "hash" for 1001 and "datavalue" for 1002.
    const std::string hash = ql::Base64EncodeString(HexDigest());
    // The customer's XML is escaped inside appparams, so the options reader sees it as text and
    // the case parses it a second time.
    ASSERT_EQ(Run(QL_OUT_CUSTOMER_1001, "<Params><appparams>&lt;appinfo&gt;&lt;a&gt;1&lt;/a&gt;&lt;b/&gt;&lt;/appinfo&gt;"
                                        "</appparams></Params>"),
              0)
        << Log::Lines();
    EXPECT_TRUE(ContainerVerifies());
    const std::string jwRequest = qltest::ReadFile(jw / "VN_GetSignatureInfo.calls");
    EXPECT_NE(jwRequest.find("<a>1</a>"), std::string::npos) << jwRequest;  // every child kept
    EXPECT_NE(jwRequest.find("<hash>" + hash + "</hash>"), std::string::npos) << jwRequest;
    // "filter" before "action" is found; only the four elements go.
    ASSERT_EQ(Run(QL_OUT_CUSTOMER_1002, "<Params><appparams>&lt;r&gt;&lt;filter&gt;F&lt;/filter&gt;&lt;x/&gt;"
                                        "&lt;action&gt;A&lt;/action&gt;&lt;/r&gt;</appparams></Params>"),
              0)
        << Log::Lines();
    EXPECT_TRUE(ContainerVerifies());
    // Line breaks become spaces so that the layout of the request does not matter to the searches
    // below.
    std::string dvRequest = qltest::ReadFile(dv / "VN_GetSignatureInfo.calls");
    for (char& ch : dvRequest)
        if (ch == '\r' || ch == '\n') ch = ' ';
    // The option's root was "r", yet the request's root is "appinfo": the request is built anew,
    // not edited in place.
    EXPECT_NE(dvRequest.find("<appinfo>"), std::string::npos) << dvRequest;
    for (const std::string& part : {std::string("<action>A</action>"), "<datavalue>" + hash + "</datavalue>",
                                    std::string("<datatype>2</datatype>"), std::string("<filter>F</filter>")})
        EXPECT_NE(dvRequest.find(part), std::string::npos) << part;
    // The option had "filter" first, but in the request "action" must precede "datavalue", and
    // "datatype" must precede "filter".
    EXPECT_LT(dvRequest.find("<action>"), dvRequest.find("<datavalue>"));
    EXPECT_LT(dvRequest.find("<datatype>"), dvRequest.find("<filter>"));
    // The extra child "x" is dropped here, unlike in 1001, where the children of the option are
    // kept.
    EXPECT_EQ(dvRequest.find("<x"), std::string::npos);
}

TEST_F(CaseWorld, CustomerLibraryCodes) {
    qltest::TestFolder jw;
    qltest::ScopedEnv jwDir("QL_FAKE_JWSERVICESIGNATURE_DIR", jw.Path());
    Settings({});
    // Valid options for 1001, so the failures that use them come from the library and not from the
    // reading of the options.
    const std::string good = "<Params><appparams>&lt;appinfo/&gt;</appparams></Params>";
    // The wrong root: 11 before any library is loaded.
    EXPECT_EQ(Run(QL_OUT_CUSTOMER_1001, "<Params><appparams>&lt;other/&gt;</appparams></Params>"), 11);
    // The fake records its calls in this file, so its absence shows that the signing function was
    // not reached.
    EXPECT_FALSE(qltest::Exists(jw / "VN_GetSignatureInfo.calls"));
    // "action" alone is not enough: without "filter" the options are refused with 11.
    EXPECT_EQ(Run(QL_OUT_CUSTOMER_1002, "<Params><appparams>&lt;r&gt;&lt;action/&gt;&lt;/r&gt;</appparams></Params>"), 11);
    {
        // Hides the exported function for this block only. A missing function and one that returns
        // an error, as with the 5 below, both give 2002.
        qltest::ScopedEnv hide("QL_FAKE_JWSERVICESIGNATURE_HIDE", "VN_GetSignatureInfo");
        EXPECT_EQ(Run(QL_OUT_CUSTOMER_1001, good), 2002);
    }
    qltest::WriteFile(jw / "VN_GetSignatureInfo.rc", "5");
    EXPECT_EQ(Run(QL_OUT_CUSTOMER_1001, good), 2002);
    // Outputs that fill their buffers to the last byte still end there.
    std::remove((jw / "VN_GetSignatureInfo.rc").c_str());
    // Output of 5120 and 1024 characters leaves no room for a terminating zero written by the
    // library, so reading must stop at the buffer's size.
    qltest::WriteFile(jw / "cert.out", std::string(5120, 'A'));
    qltest::WriteFile(jw / "sig.out", std::string(1024, 'B'));
    // The library call succeeds, but the run of one letter is no usable certificate, so the
    // failure comes from building the container.
    EXPECT_EQ(Run(QL_OUT_CUSTOMER_1001, good), 113);
    // No library where the library looks: 2001.
    settings.reset();
    // Built directly because Settings would put the usual library folder back. The test folder
    // holds no library and the system search is off, so loading has nowhere left to succeed.
    settings = std::make_unique<qltest::ScopedSettings>(folder.Path(), std::map<std::string, std::string>{
                                                                           {"SiblingFolder", folder.Path()},
                                                                           {"SystemLibrarySearch", "0"}});
    EXPECT_EQ(Run(QL_OUT_CUSTOMER_1002, "<Params><appparams>&lt;r&gt;&lt;action/&gt;&lt;filter/&gt;&lt;/r&gt;"
                                        "</appparams></Params>"),
              2001);
}

// --- hand-offs ------------------------------------------------------------------------------

TEST_F(CaseWorld, HandOffsReadTheirOptionsInOrderAndSendTheirDigestForm) {
    Settings({});
    // 1010: "companyid" before "userid" is out of order.
    EXPECT_EQ(Run(QL_OUT_HANDOFF_1010, "<Params><outurl>u</outurl><companyid>c</companyid><userid>i</userid></Params>"),
              11);
    // 1011 and 1012 without their options.
    EXPECT_EQ(Run(QL_OUT_HANDOFF_1011, "<Params><outurl>u</outurl><userid>i</userid></Params>"), 11);
    // The missing option here is "outurl"; for 1011 above it is "wxid".
    EXPECT_EQ(Run(QL_OUT_HANDOFF_1012, "<Params><userid>i</userid></Params>"), 11);
    // 1003 needs all three options; a "usercert" that is no certificate gives 113 only after the
    // provider was asked, which here fails first (no library): 12.
    EXPECT_EQ(Run(QL_OUT_HANDOFF_1003, "<Params><outurl>u</outurl><userid>i</userid></Params>"), 11);
    // With all three options present the reading succeeds, so the code changes from 11 to 12, this
    // time on the digest-signing road.
    EXPECT_EQ(Run(QL_OUT_HANDOFF_1003, "<Params><outurl>u</outurl><userid>i</userid><usercert>x</usercert></Params>",
                  ql::ServiceRoad::DigestSigning),
              12);
}

// The hand-offs end to end against their fakes: 1010 through the headless QR-code dialog, where a
// test phone reads the picture and confirms at the shield; 1011 over HTTPS with the test CA; 1012
// over http and https. Each sends its digest form (1010 and 1011 the Base64 of the upper-case hex
// digest, 1012 the hex digest), and the answered certificate and signature make a container that
// verifies over the data.
TEST_F(CaseWorld, HandOffsSignEndToEndWithTheirDigestForm) {
    // Clears the global dialog hook when the test ends, also when a failed ASSERT returns early.
    // The hook refers to locals of a block and must not outlive them into another test.
    struct HookGuard {
        ~HookGuard() { ql::port::SetHeadlessDialogHook(nullptr); }
    } guard;
    const std::string b64Hex = ql::Base64EncodeString(HexDigest());
    qltest::ScopedEnv tmpdir("TMPDIR", folder.Path());
    // Shared by all the hand-offs: the test CA for HTTPS, and a dialog without a window that ticks
    // every 20 ms so that the wait for the phone stays short.
    const std::map<std::string, std::string> common = {{"HttpCaFile", qltest::SharedPki().caCert},
                                                       {"QrDialogPresenter", "headless"},
                                                       {"QrDialogTickMs", "20"}};
    {
        SCOPED_TRACE("1010");
        qltest::FakeFormSignService shield;
        auto values = common;
        // Taken from the fake's default configuration, so that both sides use the same id and
        // secret.
        values["MobileShieldKeyId"] = qltest::FakeFormSignService::Config{}.keyId;
        values["MobileShieldKeySecret"] = qltest::FakeFormSignService::Config{}.keySecret;
        Settings(values);
        std::string shown, scanned;
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        // The text before the path is 15 characters long and one bracket follows it, hence size
        // minus 16: "picture shown (/t/q.png)" has 24 characters and gives the 8 of "/t/q.png".
        // The hook relies on each text it hears having this form.
        hook->heard = [&](const std::string& s) { shown = s.substr(15, s.size() - 16); };  // "picture shown (<path>)"
        // The phone acts once, on tick 2, when the path of the picture has been heard. It reads
        // the code from the picture itself and confirms what it read, so a wrong picture would
        // leave the signing unconfirmed.
        hook->beforeTick = [&](int tick) {
            if (tick != 2) return;
            scanned = qltest::ZbarRead(shown);
            shield.Confirm(scanned);
        };
        // Must be in place before Run, which stays in the dialog until the phone has confirmed.
        ql::port::SetHeadlessDialogHook(hook);
        EXPECT_EQ(Run(QL_OUT_HANDOFF_1010, "<Params><outurl>" + shield.BaseUrl() +
                                               "</outurl><userid>u-1</userid><companyid>c-9</companyid></Params>"),
                  0)
            << Log::Lines();
        // Removed before the block ends, because the hook holds references to shown, scanned and
        // the fake shield.
        ql::port::SetHeadlessDialogHook(nullptr);
        ASSERT_EQ(shield.QrIds().size(), 1u);
        // The id read from the picture equals the one the service issued, so the picture carries
        // it unchanged.
        EXPECT_EQ(scanned, shield.QrIds()[0]);
        EXPECT_EQ(shield.Payloads().at(0)["signdata"].asString(), b64Hex);
        EXPECT_TRUE(ContainerVerifies());
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(shield.Problems().empty()) << shield.Problems().front();
    }
    {
        SCOPED_TRACE("1011 over https");
        qltest::FakeFormSignService::Config config;
        // The same id and secret go to the fake here and to the settings below; a mismatch would
        // be a failure of the set-up and not of the case.
        config.keyId = "kwbcustomer";
        config.keySecret = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
        config.tls = true;
        qltest::FakeFormSignService kwb(config);
        auto values = common;
        values["WebSignKwbKeyId"] = config.keyId;
        values["WebSignKwbRequestKey"] = config.keySecret;
        Settings(values);
        // Makes sure the fake really serves TLS, so the run below cannot pass over plain http by
        // accident.
        ASSERT_EQ(kwb.BaseUrl().rfind("https://", 0), 0u);
        EXPECT_EQ(Run(QL_OUT_HANDOFF_1011, "<Params><outurl>" + kwb.BaseUrl() +
                                               "</outurl><userid>u-31</userid><wxid>wx-9</wxid></Params>"),
                  0)
            << Log::Lines();
        ASSERT_EQ(kwb.Payloads().size(), 1u);
        EXPECT_EQ(kwb.Payloads()[0]["sourcedata"].asString(), b64Hex);
        EXPECT_EQ(kwb.Payloads()[0]["userid"].asString(), "u-31");
        EXPECT_TRUE(ContainerVerifies());
        EXPECT_TRUE(kwb.Problems().empty()) << kwb.Problems().front();
    }
    // The same exchange runs with both schemes; only the fake's address and transport change.
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "1012 over https" : "1012 over http");
        qltest::FakeGovService::Config config;
        config.tls = tls;
        qltest::FakeGovService gov(config);
        auto values = common;
        values["WebSignMostrelSysCode"] = config.webSysCode;
        Settings(values);
        EXPECT_EQ(Run(QL_OUT_HANDOFF_1012, "<Params><outurl>" + gov.BaseUrl() + "</outurl><userid>91330000X|2</userid></Params>"),
                  0)
            << Log::Lines();
        ASSERT_EQ(gov.Envelopes().size(), 1u);
        // This is the hex text itself, whereas 1010 and 1011 wrap it in Base64. Mixing up the
        // forms would sign a different text.
        EXPECT_EQ(gov.Envelopes()[0]["message_content"]["plainValue"].asString(), HexDigest());
        EXPECT_TRUE(ContainerVerifies());
        EXPECT_TRUE(gov.Problems().empty()) << gov.Problems().front();
    }
}

TEST_F(CaseWorld, ResourcePfxHandOffLeaves106InTheBlock) {
    Settings({});
    // Starts at 0, so the value found in the block afterwards must have been written by the run.
    param.nIsDemo = 0;
    const int rc = Run(QL_OUT_RESOURCE_PFX, "<Params/>");
    EXPECT_NE(rc, 0);  // no resource configured here: the resource signer's own code
    EXPECT_EQ(Log::Lines().find("not available"), std::string::npos) << Log::Lines();
    // The hand-off changes the key source in the request, and WriteBackChanges in Run carries it
    // into the block even though the signing failed.
    EXPECT_EQ(param.nIsDemo, QL_KEY_RESOURCE_PFX_FIXED);
    EXPECT_FALSE(buffer.Filled());
}

// Every value a road offers runs its case: none answers "not available" any more.
TEST_F(CaseWorld, NoOfferedValueAnswersThePlaceholder) {
    Settings({});
    for (ql::ServiceRoad road : {ql::ServiceRoad::RoadAMode0, ql::ServiceRoad::RoadAMode1, ql::ServiceRoad::DigestSigning}) {
        for (int value : {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 1001, 1002, 1003, 1010, 1011, 1012}) {
            // Each road offers its own subset of the values, so the pairs that the road table
            // rejects are skipped.
            if (!ql::RoadOffersServiceCase(road, value)) continue;
            if (value == 100 || value == 101 || value == 102 || value == 107 || value == 108) continue;  // providers
            // Cleared for each value, so that a message is blamed on the value that caused it.
            Log::Lines().clear();
            // The code is ignored on purpose: most cases lack their options or services here and
            // fail. Only the log text tells whether a case exists.
            Run(value, "<Params/>", road);
            EXPECT_EQ(Log::Lines().find("not available"), std::string::npos) << value << "\n" << Log::Lines();
        }
    }
}

// --- 109 ------------------------------------------------------------------------------------

using qltest::Sm2SignatureVerifies;

// An SM2 certificate whose public X takes `xBytes` bytes as the smallest big-endian number.
std::unique_ptr<keystest::TestCert> Sm2CertWithX(int xBytes) {
    // Key coordinates are random, so certificates are made until one fits. An X of 31 bytes needs
    // a zero top byte, roughly one key in 256, so 5000 tries are very likely to find one; if not,
    // the result is null and the caller has to check it.
    for (int i = 0; i < 5000; ++i) {
        auto cert = keystest::MakeCert("Cloud Person", keystest::KeyKind::Sm2);
        BIGNUM* x = nullptr;
        // Allocates x, which has to be freed here. If the call fails x stays null, counts as 0
        // bytes, and BN_free accepts it.
        EVP_PKEY_get_bn_param(cert->key, "qx", &x);
        const int n = x ? BN_num_bytes(x) : 0;
        BN_free(x);
        if (n == xBytes) return cert;
    }
    return nullptr;
}

// Adds the fake SM2 tool and the cloud certificate service to the fixture. The tool is steered by
// files in its folder, and its recorded calls are read back from there.
class CloudCertCase : public CaseWorld {
protected:
    qltest::TestFolder tool;
    // Declared after the folder because it takes the folder's path, and so it is also destroyed
    // first.
    qltest::ScopedEnv toolDir{"QL_FAKE_CRYPTOTOOL_DIR", tool.Path()};
    const std::string person = ql::Base64EncodeString(
        "<appparams><username>Li \xA1\xA4Ming</username><userid>110101199001011234</userid></appparams>");

    // Starts the service for one certificate and points the settings at it. The caller must keep
    // the returned object alive while it signs. A text in certInSign replaces the certificate in
    // the reply to the sign request; left empty, the fake uses its normal reply.
    std::unique_ptr<qltest::FakeCloudCertService> Service(const keystest::TestCert& cert, std::string certInSign = {}) {
        qltest::FakeCloudCertService::Config config;
        config.certDer = cert.CertDer();
        config.key = cert.key;
        config.certInSignReply = certInSign;
        auto service = std::make_unique<qltest::FakeCloudCertService>(config);
        Settings({{"CloudSignIntranetAddress", service->Address()},
                  {"CloudCertAppKey", config.appKey},
                  {"CloudCertAppSecret", config.secret}});
        return service;
    }
    int Sign() { return Run(QL_OUT_CLOUD_SM2TOOL, "<Params><appparams>" + person + "</appparams></Params>"); }
};

TEST_F(CloudCertCase, TheServicesSm2SignatureVerifiesOverThePreparedFile) {
    auto cert = Sm2CertWithX(31);  // a coordinate of 31 bytes goes right-aligned into 32
    // Sm2CertWithX returns null when it finds no match, and the certificate is dereferenced below.
    ASSERT_TRUE(cert);
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty data file" : "data file");
        // Both the member and the file are emptied, since Run hashes the one and passes the path
        // of the other. The call record of the first pass is removed too, or it would look like a
        // call made in this one.
        if (empty) {
            data.clear();
            qltest::WriteFile(dataFile, data);
            std::remove((tool / "Update.calls").c_str());
        }
        auto service = Service(*cert);
        ASSERT_EQ(Sign(), 0) << Log::Lines();
        ASSERT_EQ(service->Signatures().size(), 1u);
        // Verifies the service's signature over the file's bytes, which also proves that the SM3
        // digest made by the tool and sent to the service was the right one.
        EXPECT_TRUE(Sm2SignatureVerifies(cert->key, data, service->Signatures()[0]));
        // The GM container holds that signature and the certificate.
        const std::string container(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
        EXPECT_NE(container.find(cert->CertDer()), std::string::npos);
        // The sign data ends with a line feed; the nonce of the sign request is the first time.
        const std::string signData = service->SignData()[0];
        EXPECT_EQ(signData.back(), '\n');
        EXPECT_EQ(signData.rfind("[{\"dataType\":1,\"signData\":\"", 0), 0u) << signData;
        const std::vector<std::string> requests = service->Requests();
        // Two requests are expected, first issuing the certificate, then signing; the comparison
        // of nonce and time depends on this order.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(Field(BodyOf(requests[1]), "nonce"), Field(BodyOf(requests[0]), "time"));
        const std::string setKey = qltest::ReadFile(tool / "SetPublicKeyAndUserId.calls");
        // The record begins with the two coordinate lengths, both 32 although X has only 31
        // significant bytes, followed by the first byte of X. Both passes use the same
        // certificate, so the check holds for each.
        EXPECT_EQ(setKey.substr(0, 8), "32 32 00") << setKey;  // the leading zero byte of X
        // With an empty file there is nothing to feed the tool, so Update is not called and the
        // digest is finished straight away.
        EXPECT_EQ(qltest::Exists(tool / "Update.calls"), !empty);
        EXPECT_EQ(Log::Lines().find("110101199001011234"), std::string::npos);
    }
}

TEST_F(CloudCertCase, ToolAndServiceFailuresAnswerTheirCodes) {
    auto cert = keystest::MakeCert("Cloud Person", keystest::KeyKind::Sm2);
    {
        // A certificate that differs from the issued one only in white space is refused.
        auto service = Service(*cert, ql::Base64EncodeString(cert->CertDer()) + " ");
        // The certificate in the sign reply is compared as text, so one trailing space is enough
        // to refuse it, even though the signature itself would be good.
        EXPECT_EQ(Sign(), 15);
        EXPECT_FALSE(buffer.Filled());
    }
    auto service = Service(*cert);
    struct Case {
        const char* file;
        const char* text;
        int rc;
    };
    // Each row names a control file that makes one function of the tool fail, and the code
    // expected for that step. The codes rise with the order of the steps, from 16 for Init to 21
    // for Final; a tool that cannot be created gives 15.
    const Case cases[] = {
        {"Init.rc", "3", 16},
        {"GetCertPublicKeyXY.rc", "3", 17},
        {"GetCertPublicKeyXY.pad", "1", 17},  // a coordinate of 33 bytes does not fit
        {"SetPublicKeyAndUserId.rc", "3", 18},
        {"Update.rc", "3", 20},
        {"Final.rc", "3", 21},
        {"CreateCryptoTool.null", "", 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        qltest::WriteFile(tool / c.file, c.text);
        EXPECT_EQ(Sign(), c.rc) << Log::Lines();
        // Removed before the next row, so that each run has exactly one failure and an earlier
        // step does not hide a later one.
        std::remove((tool / c.file).c_str());
    }
    {
        // A library without DestroyCryptoTool is refused with 15, the same code as a failed
        // creation, although that function would be needed only at the end.
        qltest::ScopedEnv hide("QL_FAKE_CRYPTOTOOL_HIDE", "DestroyCryptoTool");
        EXPECT_EQ(Sign(), 15);
    }
    // Comes last because the data file is not written again. Code 19 for a file that cannot be
    // read lies between those for setting the key (18) and Update (20).
    std::remove(dataFile.c_str());
    EXPECT_EQ(Sign(), 19);
}

}  // namespace

namespace {

// --- 1003 -------------------------------------------------------------------------------------

// The SM3 provider signs the hex digest for the certificate of the option "usercert", which is also
// the container's certificate; one that is no certificate stops the provider first (12).
TEST_F(CaseWorld, Sm3ProviderCaseTakesTheCertificateFromTheOptions) {
    const certtest::KeyPair kp = certtest::MakeSm2KeyPair(folder.Path(), "sm2", "SM2 Signer");
    // The fake signs with this key under the id "cert-0001", which the options pass as "userid",
    // so request and key fit together.
    qltest::FakeSm3SignService service({kp.keyPath, kp.derPath, "cert-0001"});
    Settings({});
    const std::string cert = ql::Base64EncodeString(qltest::ReadFile(kp.derPath));
    // The common start of the options; each run adds its own "usercert" and the closing tag.
    const std::string head = "<Params><outurl>" + service.Url("/") + "</outurl><userid>cert-0001</userid>";
    // All three roads offer 1003 and have to give the same outcome for the same options.
    for (ql::ServiceRoad road : {ql::ServiceRoad::RoadAMode0, ql::ServiceRoad::RoadAMode1, ql::ServiceRoad::DigestSigning}) {
        EXPECT_EQ(Run(QL_OUT_HANDOFF_1003, head + "<usercert>" + cert + "</usercert></Params>", road), 0) << Log::Lines();
        EXPECT_TRUE(buffer.Filled());
    }
    // The option "userid" travels as the form field "certId". The last request is read here,
    // before the failing run below.
    EXPECT_EQ(Field(BodyOf(service.Requests().back()), "certId"), "cert-0001");
    EXPECT_EQ(Run(QL_OUT_HANDOFF_1003, head + "<usercert>bm90IGEgY2VydA==</usercert></Params>"), 12);
    // Run starts with an empty buffer, so this shows that the failed run itself left nothing
    // behind, not even the container of the earlier successes.
    EXPECT_FALSE(buffer.Filled());
}

}  // namespace
