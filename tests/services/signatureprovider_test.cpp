// SignatureProvider_Standard against the fakes of its libraries and services: the code table of
// every mode, the QR flows of modes 100 and 102 through the headless dialog with a test phone
// (zbarimg reads the shown picture), the records of the fakes as golden texts, and lengths that a
// library answers outside its buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base64.h"
#include "services/provider_env.h"
#include "services/signatureprovider.h"
#include "support/services/fake_cloud_qr.h"

using providertest::ProviderWorld;

namespace {

// Calls SignatureProvider_Standard with one fixed 20-byte digest and varies the mode, the
// parameter document and the behaviour of the fakes. A case builds a ProviderWorld, writes control
// files that tell the fake libraries what to answer, starts a phone if a picture will be shown,
// and only then makes the blocking call. Afterwards it compares the return code, the two output
// strings and the calls the fakes recorded, and looks for leftover files and for parameters or
// secrets in the log.
const unsigned char kDigest[] = {0x6E, 0x34, 0x0B, 0x9C, 0xFF, 0xB3, 0x7A, 0x98, 0x9C, 0xA5,
                                 0x44, 0xE6, 0xBB, 0x78, 0x0A, 0x2C, 0x78, 0x90, 0x1D, 0x3F};
// The digest as text, two characters a byte, so 40 in all. Modes 100, 102 and 108 send this
// upper-case form; 100 and 108 wrap it in Base64 as well.
const char kHexUpper[] = "6E340B9CFFB37A989CA544E6BB780A2C78901D3F";
// Modes 101 and 107 send the lower-case form. The case matters, because the signature covers the
// characters and not the digest bytes.
const char kHexLower[] = "6e340b9cffb37a989ca544e6bb780a2c78901d3f";

int Provide(const std::string& params, int mode, std::string& cert, std::string& sig) {
    return ql::SignatureProvider_Standard(kDigest, sizeof kDigest, params, mode, cert, sig);
}

// Mode 108 takes its parameter document as Base64, while the other modes take the XML as it is.
std::string CertParams(const std::string& inner) {
    return ql::Base64EncodeString("<appparams>" + inner + "</appparams>");
}

// Every answer that needs no confirmation; outputs untouched on each failure.
TEST(SignatureProvider, CodeTable) {
    struct Row {
        const char* what;
        int mode;
        std::string params;
        // Each pair is a control file's name and content. The name is the library function plus a
        // suffix: ".rc" sets its return code, ".out" its reply and ".len" the length it reports.
        std::vector<std::pair<std::string, std::string>> grx, nq;  // control files
        // The entry point that the fake library hides in this row, to act out a library that loads
        // but lacks the function.
        const char* hideGrx;
        const char* hideNq;
        bool noLibraries;
        int rc;
    };
    const std::string app = "<appparams><appcompany>100</appcompany></appparams>";
    const std::string cloud = "<appparams><appcompany>7</appcompany><username>U-1</username></appparams>";
    // A complete, well-formed reply, so in the rows that use it only the reported length can cause
    // the 1084.
    const std::string ok108 = "<signresult><result><signdata>S</signdata><signcert>C</signcert></result></signresult>";
    // The small codes are shared and depend on the mode: 2 is an unusable document or a missing
    // entry point, and 3 is a failed call, a bad length or, in mode 102, a missing username. Mode
    // 108 has its own range, 1081 to 1084. Length 20481 is one more than the 20480 bytes offered
    // to the library. In the "signcert first" row both texts are present but in the wrong order,
    // which is refused.
    const std::vector<Row> rows = {
        {"unknown mode", 103, app, {}, {}, "", "", false, 9},
        {"mode 0", 0, app, {}, {}, "", "", false, 9},
        {"100 not xml", 100, "<appparams>", {}, {}, "", "", false, 2},
        {"100 no appcompany", 100, "<appparams/>", {}, {}, "", "", false, 2},
        {"100 other company", 100, "<appparams><appcompany>200</appcompany></appparams>", {}, {}, "", "", false, 4},
        {"100 no library", 100, app, {}, {}, "", "", true, 1},
        {"100 no entry", 100, app, {}, {}, "VN_CreateQRCodeReq", "", false, 2},
        {"100 request fails", 100, app, {{"VN_CreateQRCodeReq.rc", "7"}}, {}, "", "", false, 3},
        {"101 no library", 101, app, {}, {}, "", "", true, 1},
        {"107 no entry", 107, app, {}, {}, "", "VN_GetServiceSignatureEx", false, 2},
        {"101 fails", 101, app, {}, {{"VN_GetServiceSignatureEx.rc", "8"}}, "", "", false, 3},
        {"101 length 0", 101, app, {}, {{"VN_GetServiceSignatureEx.out", "x"}, {"VN_GetServiceSignatureEx.len", "0"}}, "", "", false, 3},
        {"101 length 20481", 101, app, {}, {{"VN_GetServiceSignatureEx.out", "x"}, {"VN_GetServiceSignatureEx.len", "20481"}}, "", "", false, 3},
        {"107 length -5", 107, app, {}, {{"VN_GetServiceSignatureEx.out", "x"}, {"VN_GetServiceSignatureEx.len", "-5"}}, "", "", false, 3},
        {"102 no appcompany", 102, "<appparams><username>U</username></appparams>", {}, {}, "", "", false, 2},
        {"102 no username", 102, "<appparams><appcompany>1</appcompany></appparams>", {}, {}, "", "", false, 3},
        {"102 no service", 102, cloud, {}, {}, "", "", false, 1},
        {"108 not base64 xml", 108, "not xml", {}, {}, "", "", false, 1081},
        {"108 no library", 108, CertParams(""), {}, {}, "", "", true, 1082},
        {"108 no entry", 108, CertParams(""), {}, {}, "VN_SignByFYCloundCert", "", false, 1082},
        {"108 fails", 108, CertParams(""), {{"VN_SignByFYCloundCert.rc", "3"}}, {}, "", "", false, 1083},
        {"108 reply not xml", 108, CertParams(""), {{"VN_SignByFYCloundCert.out", "<signresult>"}}, {}, "", "", false, 1084},
        {"108 no result", 108, CertParams(""), {{"VN_SignByFYCloundCert.out", "<signresult><x/></signresult>"}}, {}, "", "", false, 1084},
        {"108 signcert first", 108, CertParams(""),
         {{"VN_SignByFYCloundCert.out", "<signresult><result><signcert>C</signcert><signdata>S</signdata></result></signresult>"}},
         {}, "", "", false, 1084},
        {"108 length 0", 108, CertParams(""), {{"VN_SignByFYCloundCert.out", ok108}, {"VN_SignByFYCloundCert.len", "0"}}, {}, "", "", false, 1084},
        {"108 length 20481", 108, CertParams(""), {{"VN_SignByFYCloundCert.out", ok108}, {"VN_SignByFYCloundCert.len", "20481"}}, {}, "", "", false, 1084},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new world for each row, so that control files of one row cannot change the next.
        ProviderWorld w;
        w.env.settings.Set("CloudQrServiceUrl", "");
        if (r.noLibraries) {
            // Both settings are needed: the first takes away the folder with the fakes, the second
            // stops the search from falling back to the system's libraries.
            w.env.settings.Set("SiblingFolder", w.env.dir / "none");
            w.env.settings.Set("SystemLibrarySearch", "0");
        }
        for (const auto& [name, text] : r.grx) w.Grx(name, text);
        for (const auto& [name, text] : r.nq) w.Nq(name, text);
        // Named locals, so the variables stay set during the call and are restored before the next
        // row.
        qltest::ScopedEnv hideGrx("QL_FAKE_GRXAPPSIGNATURE_HIDE", r.hideGrx);
        qltest::ScopedEnv hideNq("QL_FAKE_NQSERVICESIGNATURE_HIDE", r.hideNq);
        std::string cert = "cert", sig = "sig";
        EXPECT_EQ(Provide(r.params, r.mode, cert, sig), r.rc);
        EXPECT_EQ(cert, "cert");
        EXPECT_EQ(sig, "sig");
        EXPECT_TRUE(w.env.TempFiles().empty());
        // The parameter document can carry user data, so not even its root element may reach the
        // log. For mode 108 this also covers the decoded text.
        EXPECT_EQ(w.env.Logs().find("appparams"), std::string::npos);
    }
    ProviderWorld w;  // a missing digest
    std::string cert, sig;
    // A null digest with a plausible length and a real digest with a negative length both answer
    // 5. The empty call record below shows that this is checked before the library is used.
    EXPECT_EQ(ql::SignatureProvider_Standard(nullptr, 20, "<appparams/>", 101, cert, sig), 5);
    EXPECT_EQ(ql::SignatureProvider_Standard(kDigest, -1, "<appparams/>", 101, cert, sig), 5);
    EXPECT_EQ(w.NqCalls("VN_GetServiceSignatureEx"), "");
}

// Mode 100: the phone reads the request id from the shown picture and confirms it (or the
// library refuses); "srcdata" is appended after the caller's own; the picture is gone after.
TEST(SignatureProvider, AppQrModeWithThePhone) {
    // 0 lets the phone confirm and 1 makes the library refuse, which the provider turns into 101.
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        ProviderWorld w;
        w.Grx("VN_CreateQRCodeReq.id", "REQ-42");
        // The phone must be ready before Provide, which does not return until the dialog has
        // ended.
        auto phone = w.AppPhone(answer, "CERT-B64", "SIG-B64");
        std::string cert = "keep", sig = "keep";
        // The caller's own "srcdata" is there to show that the provider adds a second element and
        // does not replace the first.
        const std::string params =
            "<appparams><appcompany>100</appcompany><srcdata>first</srcdata><qrtime>5000</qrtime></appparams>";
        EXPECT_EQ(Provide(params, 100, cert, sig), answer == 0 ? 0 : 101);
        EXPECT_EQ(phone->Scanned(), "REQ-42");
        EXPECT_EQ(cert, answer == 0 ? "CERT-B64" : "keep");
        EXPECT_EQ(sig, answer == 0 ? "SIG-B64" : "keep");
        // The doubled backslash is meant: the fake records a line break as the two characters \n,
        // which keeps each call on one line.
        const std::string sent = "<appparams><appcompany>100</appcompany><srcdata>first</srcdata><qrtime>5000</qrtime>"
                                 "\\n<srcdata>" + ql::Base64EncodeString(kHexUpper) + "</srcdata></appparams>";
        const std::string create = w.GrxCalls("VN_CreateQRCodeReq");
        EXPECT_EQ(create.substr(0, create.find('|')), sent);
        // A starts-with test: rfind returns the last match at or before the given position, so it
        // equals that position only if the field after the first bar begins with the temporary
        // folder.
        EXPECT_EQ(create.rfind(w.env.tmp, create.find('|') + 1), create.find('|') + 1);
        const std::string search = w.GrxCalls("VN_SearchQRCodeReq");
        // There may be several polls; rfind picks the last one, which must carry the same document
        // and the id from the picture.
        EXPECT_EQ(search.substr(search.rfind(sent)), sent + "|REQ-42|0\n");
        EXPECT_TRUE(w.env.TempFiles().empty());
        EXPECT_EQ(w.env.Logs().find("appparams"), std::string::npos);
    }
    {  // a request id that fills all 100 bytes: the spare byte ends it
        ProviderWorld w;
        w.Grx("VN_CreateQRCodeReq.fill", "1");
        // The first search already answers a refusal, so the dialog ends without a phone.
        w.Grx("VN_SearchQRCodeReq.rc", "1");
        std::string cert, sig;
        EXPECT_EQ(Provide("<appparams><appcompany>100</appcompany></appparams>", 100, cert, sig), 101);
        const std::string search = w.GrxCalls("VN_SearchQRCodeReq");
        // The bar right after the hundredth x proves that nothing beyond the id was read.
        EXPECT_NE(search.find("|" + std::string(100, 'x') + "|0\n"), std::string::npos) << search;
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
}

// Modes 101 and 107 send the same document with "signhash" and hand back the container the
// library made (it verifies over the "signhash" text with openssl cms).
TEST(SignatureProvider, ServiceModesAreOneRoad) {
    std::vector<std::string> records;
    for (int mode : {101, 107}) {
        ProviderWorld w;
        const certtest::KeyPair kp = certtest::MakeRsaKeyPair(w.env.dir.Path(), "nq", "NQ Signer");
        // Gives the fake library a key and certificate to sign with, so that it returns a real
        // container that openssl can check.
        qltest::RunCommand("cp '" + kp.keyPath + "' '" + w.nq + "signer.key' && cp '" + kp.certPath + "' '" + w.nq +
                           "signer.pem'");
        std::string cert = "untouched", sig;
        ASSERT_EQ(Provide("<appparams><appkey>K</appkey></appparams>", mode, cert, sig), 0);
        // These modes return only the container; the certificate output stays as it was even on
        // success.
        EXPECT_EQ(cert, "untouched");
        // Copied out now, because the world and its record files end with this pass of the loop.
        records.push_back(w.NqCalls("VN_GetServiceSignatureEx"));
        qltest::WriteFile(w.env.dir / "p7.der", ql::Base64DecodeString(sig));
        // The detached content is the 40-character text, not the 20 digest bytes.
        qltest::WriteFile(w.env.dir / "hash.txt", kHexLower);
        // -binary keeps openssl from changing line ends in the content, and -noverify skips the
        // certificate check, since the test certificate has no trusted issuer. The signature
        // itself is still verified.
        EXPECT_EQ(qltest::RunCommand("openssl cms -verify -binary -noverify -inform DER -in '" + (w.env.dir / "p7.der") +
                                     "' -content '" + (w.env.dir / "hash.txt") + "' -out /dev/null 2>/dev/null"),
                  0);
    }
    // Both entries exist here, because a failed ASSERT in the loop would have left the test. Equal
    // records mean that the library cannot tell the two modes apart.
    EXPECT_EQ(records[0], std::string("0|<appparams><appkey>K</appkey>\\n<signhash>") + kHexLower +
                              "</signhash></appparams>\n");
    EXPECT_EQ(records[0], records[1]);
}

// Mode 108: the "signparams" document in its order (a missing parameter, here "clientmac", gives
// an empty element), the reply's two texts.
TEST(SignatureProvider, CloudCertificateMode) {
    ProviderWorld w;
    // "signdata" stands before "signcert", the order the provider insists on.
    w.Grx("VN_SignByFYCloundCert.out",
          "<signresult><result><signdata>SIG-108</signdata><signcert>CERT-108</signcert></result></signresult>");
    std::string cert, sig;
    const std::string params = CertParams(
        "<userid>u1</userid><certid>c1</certid><authobj>a1</authobj><operuserid>o1</operuserid>"
        "<sealid>s1</sealid><filename>f.pdf</filename><clientip>10.0.0.1</clientip>");
    ASSERT_EQ(Provide(params, 108, cert, sig), 0);
    EXPECT_EQ(cert, "CERT-108");
    EXPECT_EQ(sig, "SIG-108");
    // The first field is the buffer size offered for the reply. After it comes the rebuilt
    // document: "srctosign", which the caller did not supply, goes between "authobj" and
    // "operuserid".
    EXPECT_EQ(w.GrxCalls("VN_SignByFYCloundCert"),
              "20480|<signparams>\\n<userid>u1</userid>\\n<certid>c1</certid>\\n<authobj>a1</authobj>\\n<srctosign>" +
                  ql::Base64EncodeString(kHexUpper) +
                  "</srctosign>\\n<operuserid>o1</operuserid>\\n<sealid>s1</sealid>\\n<filename>f.pdf</filename>\\n"
                  "<clientip>10.0.0.1</clientip>\\n<clientmac/>\\n</signparams>\\n\n");
    EXPECT_EQ(w.env.Logs().find("u1"), std::string::npos);
}

// Mode 102: the cloud service's picture shown, the phone confirms the event; the picture is gone
// on both paths.
TEST(SignatureProvider, CloudQrModeWithThePhone) {
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        ProviderWorld w;
        qltest::FakeCloudQrService fake;
        const qltest::FakeCloudQrService::Config config;
        w.env.settings.Set("CloudQrServiceUrl", fake.BaseUrl());
        w.env.settings.Set("CloudQrAppId", config.appKey);
        w.env.settings.Set("CloudQrAppSecret", config.secret);
        // The phone looks for the picture in the temporary folder, where the provider writes it.
        // Declared after the fake, it is destroyed first, so its callback never refers to a fake
        // that is gone.
        qltest::Phone phone(qltest::LookInFolder(w.env.tmp), [&](const std::string& id) {
            confirm ? fake.Confirm(id) : fake.Refuse(id);
        });
        std::string cert = "keep", sig = "keep";
        EXPECT_EQ(Provide("<appparams><appcompany>9</appcompany><username>U-17</username></appparams>", 102, cert, sig),
                  confirm ? 0 : 101);
        ASSERT_EQ(fake.EventIds().size(), 1u);
        EXPECT_EQ(phone.Scanned(), fake.EventIds()[0]);
        // The service must receive the upper-case text of the digest, and the signature below is
        // verified over that same text.
        EXPECT_EQ(fake.DataOf(fake.EventIds()[0]), kHexUpper);
        if (confirm) {
            EXPECT_EQ(cert, qltest::TestSignerCertBase64());
            EXPECT_TRUE(qltest::VerifyTestSignature(kHexUpper, sig));
        } else {
            EXPECT_EQ(cert, "keep");
        }
        EXPECT_TRUE(w.env.TempFiles().empty());
        EXPECT_TRUE(fake.Problems().empty());
        // The secret is needed to call the service but must not be written to the log on either
        // path.
        EXPECT_EQ(w.env.Logs().find(config.secret), std::string::npos);
    }
}

}  // namespace
