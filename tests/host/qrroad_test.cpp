// The QR-code road of VN_SignPDF_New_MutiSignature and VN_SignPDF_New_FindTXTSignature as a host
// meets it: "outmode" 2 (with "outurl" for the first), the dialog headless, the government
// service's fake on 127.0.0.1 and a test phone that reads the shown picture in the temporary
// folder and confirms or refuses there.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "VN_SigReadPDF.h"
#include "certs/keyfixtures.h"
#include "host_signing.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/services/fake_common.h"
#include "support/services/fake_gov_service.h"
#include "support/services/phone.h"

namespace {

using qltest::FakeGovService;
using qltest::GovIdentity;

struct ProjectNameReset {
    ~ProjectNameReset() { VN_SetRYProjectName_Quillora(nullptr); }
};

struct QrWorld {
    hosttest::SignEnv env;
    FakeGovService fake;
    certtest::DriverFixture driver{env.folder.Path(), "QrRoadProject"};
    certtest::KeyPair keys = certtest::MakeRsaKeyPair(env.folder.Path(), "driver", "Driver Key");
    qltest::ScopedEnv noProxy{"no_proxy", "*"};
    ProjectNameReset reset;
    explicit QrWorld(const std::string& certType) : fake(Config(certType)) {
        env.settings.Set("GovQrServiceUrl", fake.Url());
        env.settings.Set("GovQrSysCode", FakeGovService::Config{}.sysCode);
        env.settings.Set("GovQrAuthCode", FakeGovService::Config{}.authCode);
        env.settings.Set("QrDialogTickMs", "20");
        env.settings.Set("QrDialogPresenter", "headless");
        env.settings.Set("SystemFolder", driver.SystemFolder());
        driver.Set("key", keys.keyPath);
        driver.Set("cert", keys.certPath);
        VN_SetRYProjectName_Quillora("QrRoadProject");
    }
    static FakeGovService::Config Config(const std::string& certType) {
        FakeGovService::Config config;
        config.certType = certType;
        return config;
    }
    hosttest::Request QrRequest() const {
        hosttest::Request r = env.SampleRequest("signed.pdf");
        r.options = "<Params><outmode>2</outmode><outurl>http://127.0.0.1:1/unused</outurl></Params>";
        return r;
    }
};

std::string Sha1HexUpper(const std::string& bytes) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha1(), nullptr);
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned i = 0; i < len; ++i) {
        hex += digits[md[i] >> 4];
        hex += digits[md[i] & 15];
    }
    return hex;
}

// "/Name(...)" as the generator writes an ASCII signer name: UTF-16BE with its byte-order mark.
std::string NameEntry(const std::string& ascii) {
    std::string entry = "/Name(\xFE\xFF";
    for (char ch : ascii) {
        entry += '\0';
        entry += ch;
    }
    return entry + ")";
}

// The prepared file with an empty window in place of its signature must be a sound PDF.
void ExpectSoundPrepared(const std::string& prepared, const std::string& work) {
    const std::string bytes = qltest::ReadFile(prepared);
    const size_t window = bytes.find("/Contents/ByteRange[");
    ASSERT_NE(window, std::string::npos);
    qltest::WriteFile(work, bytes.substr(0, window + 9) + "<" + std::string(12288, '0') + ">" + bytes.substr(window + 9));
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(work, &report)) << report;
}

// The prepared file the signer was given: the signed output less the signature window that the
// second pass put after "/Contents".
std::string PreparedOf(const std::string& signedBytes) {
    const size_t window = signedBytes.find("/Contents<");
    if (window == std::string::npos) return {};
    std::string prepared = signedBytes;
    prepared.erase(window + 9, 12290);
    return prepared;
}

TEST(QrRoad, ARefusalOnThePhoneAnswersTwelveAndWritesNothing) {
    QrWorld w("SM2");
    qltest::Phone phone(qltest::LookInFolder(w.env.tmp.Path()), [&](const std::string& id) { w.fake.Refuse(id); });
    hosttest::Result res = hosttest::Sign(w.QrRequest());
    EXPECT_EQ(res.rc, QL_NEWSIGN_QR_STEP_FAILED);
    EXPECT_FALSE(phone.Scanned().empty());
    EXPECT_FALSE(qltest::Exists(w.env.folder / "signed.pdf"));
    EXPECT_EQ(res.contents, "");
    EXPECT_EQ(res.param.nIsDemo, QL_KEY_PFX_FILE);  // untouched without a confirmation
    EXPECT_EQ(res.param.nKeyType, 0);
    EXPECT_EQ(qltest::ListFolder(w.env.tmp.Path()), std::vector<std::string>{});
}

TEST(QrRoad, ConfirmedWithAnRsaKey) {
    QrWorld w("rsa");
    std::string before;
    int beforeLength = -1;
    const bool stored = VN_SignPDF_New_GetMultiFileSignatureInfo(nullptr, &beforeLength) == 0;
    qltest::Phone phone(qltest::LookInFolder(w.env.tmp.Path()),
                        [&](const std::string& id) { w.fake.Confirm(id, GovIdentity{"SN-R", "UNI-R", "ENT-R"}); });
    hosttest::Result res = hosttest::Sign(w.QrRequest());
    ASSERT_EQ(res.rc, QL_NEWSIGN_OK);
    EXPECT_EQ(res.param.nIsDemo, 0);
    EXPECT_EQ(res.param.nKeyType, 0);
    EXPECT_EQ(res.signer, "");
    const std::string out = w.env.folder / "signed.pdf";
    hosttest::ExpectSignedAndValid(out, w.env.folder.Path(), 1);
    // The "002" request signed the prepared file's SHA-1, for the confirmed identity.
    const std::string prepared = PreparedOf(qltest::ReadFile(out));
    ASSERT_FALSE(prepared.empty());
    const Json::Value sign = w.fake.Envelopes().back()["message_content"];
    EXPECT_EQ(sign["plainValue"].asString(), Sha1HexUpper(prepared));
    EXPECT_EQ(sign["tragerSn"].asString(), "SN-R");
    EXPECT_NE(prepared.find(NameEntry("")), std::string::npos);  // the signer-name buffer stayed empty
    // The process's last list is not touched by an RSA key.
    int length = -1;
    EXPECT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(nullptr, &length) == 0, stored);
    if (stored) {
        EXPECT_EQ(length, beforeLength);
    }
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
    // Only the content file stays for the host.
    EXPECT_EQ(qltest::ListFolder(w.env.tmp.Path()).size(), 1u);
    EXPECT_TRUE(qltest::Exists(res.contents));
}

TEST(QrRoad, ConfirmedWithAKeyThatIsNotRsa) {
    QrWorld w("SM2");
    qltest::Phone phone(qltest::LookInFolder(w.env.tmp.Path()),
                        [&](const std::string& id) { w.fake.Confirm(id, GovIdentity{"SN-S", "UNI-S", "ENT-S"}); });
    hosttest::Result res = hosttest::Sign(w.QrRequest());
    EXPECT_EQ(res.param.nIsDemo, 0);
    EXPECT_EQ(res.param.nKeyType, QL_KEYTYPE_SM2);
    EXPECT_EQ(res.signer, "");  // the host's buffer is not written on this road
    const std::string out = w.env.folder / "signed.pdf";
    const std::string bytes = qltest::ReadFile(out);
    // The seal text's part before its first "@" names the signer in the prepared file.
    EXPECT_NE(bytes.find(NameEntry("Test Signer")), std::string::npos);
    // The prepared file (the output less the window the second pass filled) is a sound PDF.
    ASSERT_EQ(res.rc, QL_NEWSIGN_OK);
    qltest::WriteFile(w.env.folder / "prepared.pdf", PreparedOf(bytes));
    ExpectSoundPrepared(w.env.folder / "prepared.pdf", w.env.folder / "completed.pdf");
    // The combined list is the process's last list now: one entry, with the driver's combined
    // signature information beside the service's signature.
    int length = -1;
    ASSERT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(nullptr, &length), 0);
    std::string list(static_cast<size_t>(length), '\0');
    ASSERT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(list.data(), &length), 0);
    const std::string decoded = qltest::FromBase64(list);
    ASSERT_NE(decoded.find("<files>"), std::string::npos) << decoded;
    const size_t open = decoded.find("<file>") + 6;
    const std::string entry = qltest::FromBase64(decoded.substr(open, decoded.find("</file>") - open));
    EXPECT_NE(entry.find("<hashvalue>"), std::string::npos) << entry;
    EXPECT_NE(entry.find("<signdata>"), std::string::npos) << entry;
    EXPECT_NE(w.driver.Calls().find("VNCombinSignature 0"), std::string::npos) << w.driver.Calls();
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
}

// Confirmed on the phone, then pass 1 fails (a page the file does not have): the host's block
// shows what the confirmation changed, as it does after a signed call.
TEST(QrRoad, AFailureAfterTheConfirmationLeavesTheConfirmedKeyInTheBlock) {
    QrWorld w("SM2");
    qltest::Phone phone(qltest::LookInFolder(w.env.tmp.Path()), [&](const std::string& id) {
        w.fake.Confirm(id, GovIdentity{"SN-P", "UNI-P", "ENT-P"});
    });
    hosttest::Request r = w.QrRequest();
    r.startPage = r.endPage = 9;
    hosttest::Result res = hosttest::Sign(r);
    EXPECT_EQ(res.rc, QL_NEWSIGN_GENERATOR_FAILED);
    EXPECT_FALSE(phone.Scanned().empty());
    EXPECT_EQ(res.param.nIsDemo, 0);
    EXPECT_EQ(res.param.nKeyType, QL_KEYTYPE_SM2);
}

// The find-text export on the same road: "outmode" 2 needs no "outurl" there, and with a key that
// is not RSA the QR step's name goes into the host's argument 14 and becomes /Name.
TEST(QrRoad, FindTextSignatureNamesTheSignerByTheSealText) {
    QrWorld w("SM2");
    qltest::Phone phone(qltest::LookInFolder(w.env.tmp.Path()),
                        [&](const std::string& id) { w.fake.Confirm(id, GovIdentity{"SN-F", "UNI-F", "ENT-F"}); });
    SignPDFParamEx param;
    std::memset(&param, 0, sizeof param);
    param.nIsDemo = QL_KEY_PFX_FILE;
    std::snprintf(param.szSignatureVersion, sizeof param.szSignatureVersion, "V2.0");
    TextSignPosition items[] = {{1, 100, 100}, {2, 200, 300}};
    QlHostArray positions{items, 2, 2, 0, 0};
    const std::string out = w.env.folder / "found.pdf";
    int err = 0;
    void* reader = VN_SigReadPDF_Open(w.env.sample.c_str(), &err);
    ASSERT_NE(reader, nullptr);
    char contents[1024] = {};
    char signer[1024] = {};
    const int rc = VN_SignPDF_New_FindTXTSignature(
        &param, &positions, w.env.sample.c_str(), out.c_str(), contents, w.env.seal.c_str(), 1, reader, 0, "",
        "seal-Quillora Test Seal", "Test Signer@Seal Office@0001", "info2", signer, "20261227120000",
        "<Params><outmode>2</outmode></Params>");
    VN_SigReadPDF_Close(reader);
    ASSERT_EQ(rc, QL_NEWSIGN_OK) << w.env.Logs();
    EXPECT_EQ(param.nIsDemo, 0);
    EXPECT_EQ(param.nKeyType, QL_KEYTYPE_SM2);
    EXPECT_EQ(std::string(signer), "Test Signer");
    const std::string bytes = qltest::ReadFile(out);
    EXPECT_NE(bytes.find(NameEntry("Test Signer")), std::string::npos);
    EXPECT_EQ(items[1].nX, 200 - 45);  // centred in the host's array
    qltest::WriteFile(w.env.folder / "prepared.pdf", PreparedOf(bytes));
    ExpectSoundPrepared(w.env.folder / "prepared.pdf", w.env.folder / "completed.pdf");
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
}

}  // namespace
