// The web-signature road of VN_SignPDF_New_MutiSignature2 against a signing service on 127.0.0.1
// and the USB-key driver fake: the request carries the document's digest, the reply's doubly
// encoded signature and its certificate are combined by the driver, and with local out mode 1
// the combined bytes fill the GM window. Every failure ends the call before the output exists.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <openssl/sha.h>

#include "VN_SigReadPDF.h"
#include "foundation/base64.h"
#include "operations/sm2sign_support.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/services/fake_service.h"
#include "support/services/test_pki.h"
#include "support/testenv.h"

namespace {

using sm2test::Sm2World;

std::string DerOf(const std::string& derPath) { return qltest::ReadFile(derPath); }

// The service's reply: Base64 of the XML whose "signaturedata" is the Base64 text of the Base64
// signature; `padding` lengthens the text before the elements.
std::string WebReply(const std::string& signature, const std::string& certDer, size_t padding = 0) {
    std::string xml = "<?xml version=\"1.0\"?><reply>" + std::string(padding, ' ') + "<signaturedata>" +
                      ql::Base64EncodeString(ql::Base64EncodeString(signature)) + "</signaturedata><certdata>" +
                      ql::Base64EncodeString(certDer) + "</certdata></reply>";
    return ql::Base64EncodeString(xml);
}

std::string Sha1Hex(const std::string& bytes) {
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : d) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

struct Call {
    int rc = -1;
    std::string signer;
    SignPDFParamEx param{};
};

Call SignWeb(Sm2World& world, const std::string& out, const std::string& options) {
    Call r;
    std::strcpy(r.param.szSignatureVersion, "V2.1");
    int err = 0;
    void* reader = VN_SigReadPDF_Open(world.sample.c_str(), &err);
    if (!reader) return r;
    char contents[1024] = {}, signer[1024] = {};
    r.rc = VN_SignPDF_New_MutiSignature2(&r.param, world.sample.c_str(), out.c_str(), contents, world.seal.c_str(), 300,
                                         400, 1, 1, 0, reader, 0, sm2test::kPin, "seal-SM2 Seal",
                                         "SM2 Test Signer@Seal Office@0001", "info2", signer, sm2test::kSignTime, 1,
                                         options.c_str());
    VN_SigReadPDF_Close(reader);
    r.signer = signer;
    return r;
}

std::string WebOptions(const std::string& url, int outMode = 1) {
    return "<Params><outmode>" + std::to_string(outMode) + "</outmode><outurl>" + url + "</outurl></Params>";
}

class WebSignatureRoad : public ::testing::Test {
protected:
    Sm2World world_;
    const std::string signature_ = std::string("\x30\x44\x02\x20", 4) + std::string(32, '\x11') +
                                   std::string("\x02\x20", 2) + std::string(32, '\x22');
};

TEST_F(WebSignatureRoad, CombinedSignatureFillsTheGmWindowOverHttpAndHttps) {
    const std::string certDer = DerOf(world_.key.derPath);
    const std::string digest = Sha1Hex(qltest::ReadFile(world_.sample));
    for (bool https : {false, true}) {
        SCOPED_TRACE(https ? "https" : "http");
        qltest::ScopedSettings ca(world_.folder.Path(), {{"SiblingFolder", qltest::OutDir()},
                                                          {"SystemFolder", world_.driver.SystemFolder()},
                                                          {"LogFile", world_.folder / "quillora.log"},
                                                          {"DebugOutput", world_.folder / "debug.log"},
                                                          {"HttpCaFile", qltest::SharedPki().caCert}});
        // A reply longer than one read of 10239 bytes is read whole.
        qltest::FakeService service({qltest::HttpReply(200, WebReply(signature_, certDer, 20000))},
                                    https ? qltest::TestCaTls() : qltest::ServerTls{});
        const std::string out = world_.folder / (https ? "web-https.pdf" : "web-http.pdf");
        Call r = SignWeb(world_, out, WebOptions(service.Url("/sign/")));
        ASSERT_EQ(r.rc, 0) << world_.Logs();
        ASSERT_EQ(service.Requests().size(), 1u);
        EXPECT_EQ(service.Requests()[0].rfind("GET /sign/" + digest + " HTTP/1.1\r\n", 0), 0u) << service.Requests()[0];
        EXPECT_EQ(r.signer, "SM2 Test Signer");  // the reply certificate's name
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
        sm2test::GmWindow window;
        ASSERT_TRUE(sm2test::FindGmWindow(qltest::ReadFile(out), window));
        const std::string combined = ql::Base64DecodeString(window.base64);
        EXPECT_NE(combined.find(certDer), std::string::npos);
        EXPECT_NE(combined.find(signature_.substr(4, 32)), std::string::npos);
        EXPECT_NE(world_.driver.Calls().find("VNCombinSignature"), std::string::npos);
    }
}

TEST_F(WebSignatureRoad, FailuresEndTheCallBeforeTheOutputExists) {
    const std::string certDer = DerOf(world_.key.derPath);
    qltest::SilentListener silent;
    struct Case {
        const char* what;
        std::string reply;  // empty: no service at all (the address is used as given)
        std::string url;
        int rc;
        const char* combine = nullptr;
    };
    const Case cases[] = {
        {"reply over 1 MiB", WebReply(signature_, certDer, (1u << 20) + 10), "", 11},
        {"not XML", ql::Base64EncodeString("no elements here"), "", 11},
        {"not Base64", "%%%%", "", 11},
        {"certdata before signaturedata",
         ql::Base64EncodeString("<certdata>" + ql::Base64EncodeString(certDer) + "</certdata><signaturedata>" +
                                ql::Base64EncodeString(ql::Base64EncodeString(signature_)) + "</signaturedata>"),
         "", 11},
        {"driver refuses to combine", WebReply(signature_, certDer), "", 11, "2020"},
        {"no outurl: the digest alone is no address", "", "-", 404},
        {"nothing listens", "", "http://127.0.0.1:1/sign/", 404},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.combine) world_.driver.Set("combine", c.combine);
        std::unique_ptr<qltest::FakeService> service;
        std::string options;
        if (!c.reply.empty()) {
            service = std::make_unique<qltest::FakeService>(std::vector<qltest::ServiceReply>{qltest::HttpReply(200, c.reply)});
            options = WebOptions(service->Url("/sign/"));
        } else if (c.url == "-") {
            options = "<Params><outmode>1</outmode></Params>";
        } else {
            options = WebOptions(c.url);
        }
        const std::string out = world_.folder / ("failed-" + std::to_string(n++) + ".pdf");
        Call r = SignWeb(world_, out, options);
        EXPECT_EQ(r.rc, c.rc) << world_.Logs();
        EXPECT_FALSE(qltest::Exists(out));
        if (c.combine) world_.driver.Erase("combine");
    }
}

// Local out mode 0 goes on to the certificate steps: the driver's SM2 key replaces the reply's
// certificate and the window is signed by the key as usual.
TEST_F(WebSignatureRoad, OtherLocalOutModesReadTheCertificateAfterwards) {
    const std::string certDer = DerOf(world_.key.derPath);
    qltest::FakeService service({qltest::HttpReply(200, WebReply(signature_, certDer))});
    const std::string out = world_.folder / "web-mode0.pdf";
    Call r = SignWeb(world_, out, WebOptions(service.Url("/sign/"), 0));
    ASSERT_EQ(r.rc, 0) << world_.Logs();
    EXPECT_EQ(r.param.nOutMode, 0);  // the block's out mode is not this export's
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
    EXPECT_NE(world_.driver.Calls().find("VNSignMessage"), std::string::npos);
}

}  // namespace
