// Road A of VN_SignPDF_New_MutiSignature as a host meets it, on files of the corpus: the cipher
// library with the USB key's certificate, the outurl service, the QR-code app-signature provider
// (case 100) with a test phone, and the driver's signature-information windows of key types 200
// and 201. Containers are judged by qpdf, pdfsig and openssl cms; text windows by their bytes at
// the /ByteRange gap.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "certs/keyfixtures.h"
#include "host_signing.h"
#include "quillora/Quillora.h"
#include "support/services/fake_common.h"
#include "support/services/fake_outurl.h"
#include "support/services/phone.h"

namespace {

const char kProject[] = "RoadAHostProject";

struct RoadAWorld {
    hosttest::SignEnv env;
    certtest::DriverFixture driver{env.folder.Path(), kProject};
    certtest::KeyPair keys = certtest::MakeRsaKeyPair(env.folder.Path(), "driver", "Road A Key");
    std::string cipherDir = env.folder / "cipher/";
    std::string grxDir = env.folder / "grx/";
    qltest::ScopedEnv cipher{"QL_FAKE_ZUVERUVIVO_DIR", cipherDir};
    qltest::ScopedEnv grx{"QL_FAKE_GRXAPPSIGNATURE_DIR", grxDir};
    qltest::ScopedEnv noProxy{"no_proxy", "*"};

    RoadAWorld() {
        std::filesystem::create_directories(cipherDir);
        std::filesystem::create_directories(grxDir);
        std::filesystem::copy_file(keys.keyPath, cipherDir + "key.pem");
        env.settings.Set("SystemFolder", driver.SystemFolder());
        env.settings.Set("QrDialogTickMs", "20");
        env.settings.Set("QrDialogPresenter", "headless");
        driver.Set("key", keys.keyPath);
        driver.Set("cert", keys.certPath);
        VN_SetRYProjectName_Quillora(kProject);
    }
    ~RoadAWorld() { VN_SetRYProjectName_Quillora(nullptr); }

    // A USB-key request (key source 0) for a corpus file.
    hosttest::Request UsbKeyRequest(const std::string& corpusName, const std::string& options) const {
        hosttest::Request r = env.SampleRequest("signed.pdf");
        r.src = qltest::CorpusDir() + corpusName;
        r.nIsDemo = 0;
        r.pin = "1234";
        r.options = options;
        return r;
    }
    std::string Out() const { return env.folder / "signed.pdf"; }
    // The key's PKCS #1 signature of the SHA-1 of `bytes`, as a service answers it (Base64).
    std::string SignatureOf(const std::string& bytes) const {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned len = 0;
        EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha1(), nullptr);
        qltest::WriteFile(env.folder / "digest.bin", std::string(reinterpret_cast<char*>(md), len));
        qltest::RunCommand("openssl pkeyutl -sign -inkey '" + keys.keyPath + "' -pkeyopt digest:sha1 -in '" +
                           (env.folder / "digest.bin") + "' -out '" + (env.folder / "digest.sig") + "'");
        return qltest::Base64Of(qltest::ReadFile(env.folder / "digest.sig"));
    }
    std::string CertBase64() const { return qltest::Base64Of(qltest::ReadFile(keys.derPath)); }
};

// The window of a signed file and the prepared file it was spliced into (the output less it).
struct SplitOutput {
    std::string window, prepared;
};
SplitOutput Split(const std::string& signedBytes) {
    const size_t at = signedBytes.find("/Contents<");
    if (at == std::string::npos || at + 9 + 12290 > signedBytes.size()) return {};
    std::string prepared = signedBytes;
    prepared.erase(at + 9, 12290);
    return {signedBytes.substr(at + 9, 12290), prepared};
}

TEST(RoadAHost, CipherLibrarySignsWithTheUsbKeysCertificate) {
    RoadAWorld w;
    for (const char* name : {"002-trivial-libre-office-writer_002-trivial-libre-office-writer.pdf",
                             "004-pdflatex-4-pages_pdflatex-4-pages.pdf"}) {
        SCOPED_TRACE(name);
        hosttest::Result res = hosttest::Sign(w.UsbKeyRequest(name, "<Params><outmode>0</outmode></Params>"));
        ASSERT_EQ(res.rc, QL_NEWSIGN_OK) << w.env.Logs();
        hosttest::ExpectSignedAndValid(w.Out(), w.env.folder.Path(), 1);
    }
}

TEST(RoadAHost, OuturlServiceSignsTheDigest) {
    RoadAWorld w;
    qltest::FakeOuturlService outurl;
    hosttest::Result res = hosttest::Sign(w.UsbKeyRequest(
        "006-pdflatex-outline_pdflatex-outline.pdf",
        "<Params><outmode>1</outmode><outurl>" + outurl.BaseUrl() + "</outurl></Params>"));
    ASSERT_EQ(res.rc, QL_NEWSIGN_OK) << w.env.Logs();
    hosttest::ExpectSignedAndValid(w.Out(), w.env.folder.Path(), 1);
    ASSERT_EQ(outurl.Digests().size(), 1u);
    EXPECT_EQ(outurl.Digests()[0], qltest::Sha1HexUpper(Split(qltest::ReadFile(w.Out())).prepared));
}

TEST(RoadAHost, QrAppSignatureProviderWithThePhone) {
    RoadAWorld w;
    const std::string app = qltest::Base64Of("<appparams><appcompany>100</appcompany><requestdata/></appparams>");
    hosttest::Request r = w.UsbKeyRequest("001-trivial_minimal-document.pdf",
                                          "<Params><outmode>100</outmode><appparams>" + app +
                                              "</appparams><projectname>P</projectname></Params>");
    // The phone answers once the dialog shows: the prepared file is at the output path by then.
    qltest::Phone phone(qltest::LookInFolder(w.env.tmp.Path()), [&](const std::string& id) {
        qltest::WriteFile(w.grxDir + "VN_SearchQRCodeReq.out", w.CertBase64());
        qltest::WriteFile(w.grxDir + "VN_SearchQRCodeReq.second", w.SignatureOf(qltest::ReadFile(r.des)));
        qltest::WriteFile(w.grxDir + "VN_SearchQRCodeReq." + id + ".rc", "0");
    });
    hosttest::Result res = hosttest::Sign(r);
    ASSERT_EQ(res.rc, QL_NEWSIGN_OK) << w.env.Logs();
    hosttest::ExpectSignedAndValid(w.Out(), w.env.folder.Path(), 1);
    EXPECT_EQ(w.env.Logs().find("requestdata"), std::string::npos);
}

// Key types 200 and 201: the window holds the signature-information document (its Base64 for
// 200) at the /ByteRange gap; the driver's signature in it is over the prepared file.
TEST(RoadAHost, SignatureInformationWindowsThroughTheExport) {
    RoadAWorld w;
    for (int keyType : {QL_KEYTYPE_DRIVER_RSA_INFO, QL_KEYTYPE_SM2}) {
        SCOPED_TRACE(keyType);
        hosttest::Request r = w.UsbKeyRequest("001-trivial_minimal-document.pdf", "<Params/>");
        r.nKeyType = keyType;
        hosttest::Result res = hosttest::Sign(r);
        ASSERT_EQ(res.rc, QL_NEWSIGN_OK) << w.env.Logs();
        const SplitOutput out = Split(qltest::ReadFile(w.Out()));
        ASSERT_EQ(out.window.size(), 12290u);
        EXPECT_EQ(out.window.front(), '<');
        EXPECT_EQ(out.window.back(), '>');
        std::string text = out.window.substr(1, out.window.find_last_not_of('0', 12288));
        const std::string document = keyType == QL_KEYTYPE_SM2 ? text : qltest::FromBase64(text);
        ASSERT_EQ(document.rfind("<signinfo>", 0), 0u) << document.substr(0, 60);
        const size_t sig = document.find("<signdata>") + 10;
        const std::string signature = qltest::FromBase64(document.substr(sig, document.find("</signdata>") - sig));
        qltest::WriteFile(w.env.folder / "info.sig", signature);
        qltest::WriteFile(w.env.folder / "prepared.bin", out.prepared);
        qltest::RunCommand("openssl x509 -in '" + w.keys.certPath + "' -pubkey -noout > '" + (w.env.folder / "pub.pem") +
                           "'");
        EXPECT_EQ(qltest::RunCommand("openssl dgst -sha1 -verify '" + (w.env.folder / "pub.pem") + "' -signature '" +
                                     (w.env.folder / "info.sig") + "' '" + (w.env.folder / "prepared.bin") +
                                     "' >/dev/null"),
                  0);
        EXPECT_NE(document.find("<certdata>" + w.CertBase64() + "</certdata>"), std::string::npos);
    }
}

}  // namespace
