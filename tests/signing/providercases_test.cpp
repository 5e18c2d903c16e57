// The signature-provider service cases 100, 101, 102, 107 and 108 as the export calls the signer,
// against the provider and the fakes of its libraries: the app parameters each case sends, the
// container it leaves, its codes, and a log that holds no secret and no app parameters.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/base64.h"
#include "signing/roads_env.h"
#include "signing/servicecase_list.h"
#include "support/services/phone.h"

namespace {

using namespace roadstest;

// The expected document in TempCertSendsTheSameDocumentInBothModes spells out this value and the
// key below as literal text, so a change here has to be made there too.
const char kAppSecret[] = "E20B47C-1D68-4A3E-BF05-9C2E61DA0857C3E90F1B-25AC-4E7F-8D13-0B6FE4C27A59";
const char kAppKey[] = "C41E0B72-5F3A-4B86-A1D0-6E29C57F03B4";

// Member order matters: the base creates dir first, then both folders are made, and only then do
// the environment variables that name them take effect. The trailing slash in each path lets file
// names be appended directly.
struct ProviderCasesEnv : RoadsEnv {
    std::string grx = MadeFolder(dir / "grx/");
    std::string nq = MadeFolder(dir / "nq/");
    qltest::ScopedEnv grxDir{"QL_FAKE_GRXAPPSIGNATURE_DIR", grx};
    qltest::ScopedEnv nqDir{"QL_FAKE_NQSERVICESIGNATURE_DIR", nq};

    // The base constructor has already run, so the signer's key files exist and can be copied.
    // copy_file throws when the target is already there.
    ProviderCasesEnv() {
        settings.Set("QrDialogPresenter", "headless");
        settings.Set("QrDialogTickMs", "20");
        settings.Set("LogFile", dir / "quillora.log");
        settings.Set("DebugOutput", dir / "debug.log");
        settings.Set("TempCertServiceUrl", "http://sign.example:8896");
        settings.Set("TempCertAppKey", kAppKey);
        settings.Set("TempCertAppSecret", kAppSecret);
        settings.Set("TempCertEmail", "signer@example.com");
        // The nq fake signs with the same key pair as the rest of the environment.
        std::filesystem::copy_file(signer.keyPath, nq + "signer.key");
        std::filesystem::copy_file(signer.certPath, nq + "signer.pem");
        // These two texts come back in the expected document of the temporary-certificate test.
        // The base constructor has zeroed param, so the fields stay terminated.
        std::strcpy(param.szUserName, "Zhang San");
        std::strcpy(param.szUserId, "110101199001011234");
    }
    // Key type and out mode are set again before each call because Sign writes the signer's
    // changes back into param. The length 3000 counts only in mode 1; it lies inside the prepared
    // file, which has at least 5000 bytes.
    int SignCase(int mode, int outMode) {
        param.nKeyType = 0;
        param.nOutMode = outMode;
        return Sign(0, mode, 3000);
    }
    // The fakes are steered by files named after the function: a ".rc" file gives the result code,
    // a ".out" file the answer, and ".calls" is the record the tests read back.
    void Grx_(const std::string& name, const std::string& text) const { qltest::WriteFile(grx + name, text); }
    void Nq_(const std::string& name, const std::string& text) const { qltest::WriteFile(nq + name, text); }
    // A missing file reads as empty text. A check that something is absent therefore also passes
    // when nothing was written, so it needs a positive check beside it.
    static std::string Read(const std::string& path) { return qltest::Exists(path) ? qltest::ReadFile(path) : ""; }
    // Joins the log and the debug output, so one search covers both places where a secret could
    // appear.
    std::string Logs() const { return Read(dir / "quillora.log") + Read(dir / "debug.log"); }
    // The signer's certificate and its signature of D1, as a service answers them.
    std::string CertB64() const { return ql::Base64EncodeString(qltest::ReadFile(signer.derPath)); }
    // pkeyutl is given the finished 20-byte digest and the digest name, so it wraps and signs that
    // digest without hashing again. The result is the signature of the range itself. Both work
    // files are overwritten on each call.
    std::string SignatureB64(const std::string& range) const {
        qltest::WriteFile(dir / "d1.bin", Sha1(range));
        qltest::RunCommand("openssl pkeyutl -sign -inkey '" + signer.keyPath + "' -pkeyopt digest:sha1 -in '" +
                           (dir / "d1.bin") + "' -out '" + (dir / "d1.sig") + "'");
        return ql::Base64EncodeString(qltest::ReadFile(dir / "d1.sig"));
    }
};

// Case 100: the caller's document gets the project name and seal parameter inside "requestdata",
// the QR time-out and dialog style after it; the phone confirms; the container verifies.
TEST(ProviderCases, QrAppSignatureCompletesTheDocumentAndWrapsTheAnswer) {
    // A new environment for each mode keeps the record of calls and the logs limited to one
    // signature.
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ProviderCasesEnv env;
        const std::string app =
            "<appparams><appcompany>100</appcompany><requestdata><orderid>7</orderid></requestdata></appparams>";
        // The order of the elements is part of the input: with projectname ahead of appparams the
        // signer answers kSignOptionMissing, as the codes test below shows.
        env.Options("<Params><appparams>" + ql::Base64EncodeString(app) +
                    "</appparams><projectname>P-1</projectname><grxsealparam>S-2</grxsealparam>"
                    "<qrtime>30000</qrtime></Params>");
        // Certificate and signature are computed before signing starts, so the phone's callback
        // has only files to write.
        const std::string range = env.Range(mode, 3000);
        const std::string cert = env.CertB64(), sig = env.SignatureB64(range);
        const std::string folder = env.grx;
        // The callback refers to folder, cert and sig. The phone is declared after them and so is
        // destroyed before them.
        qltest::Phone phone(qltest::LookInFolder(env.tmpFolder), [&](const std::string& id) {
            qltest::WriteFile(folder + "VN_SearchQRCodeReq.out", cert);
            qltest::WriteFile(folder + "VN_SearchQRCodeReq.second", sig);
            // The result code for this id comes last, so both answers are in place when the 0
            // appears.
            qltest::WriteFile(folder + "VN_SearchQRCodeReq." + id + ".rc", "0");
        });
        ASSERT_EQ(env.SignCase(mode, QL_OUT_PROVIDER), 0) << env.Logs();
        EXPECT_TRUE(env.Verifies(range));
        const std::string sent = env.Read(env.grx + "VN_CreateQRCodeReq.calls");
        const std::string expected = "<requestdata><orderid>7</orderid><projectname>P-1</projectname>"
                                     "<setgrxsealparam>S-2</setgrxsealparam></requestdata><qrtime>30000</qrtime>"
                                     "<qrdlgstyle/>";
        // The record keeps the document's layout, so tabs and the two-character backslash-n marks
        // are removed before the comparison with the one-line expected text.
        std::string flat;
        for (char ch : sent)
            if (ch != '\t') flat += ch;
        for (std::string from : {"\\n"}) {
            // The search restarts from the beginning after each removal. It ends because each pass
            // shortens the text by two characters.
            for (size_t at; (at = flat.find(from)) != std::string::npos;) flat.erase(at, from.size());
        }
        EXPECT_NE(flat.find(expected), std::string::npos) << sent;
        EXPECT_EQ(env.Logs().find("orderid"), std::string::npos);
        // Whatever the QR step put into the temporary folder must be gone once the call returns.
        EXPECT_TRUE(qltest::ListFolder(env.tmpFolder).empty());
    }
}

TEST(ProviderCases, QrAppSignatureCodes) {
    const std::string app = ql::Base64EncodeString("<appparams><appcompany>100</appcompany><requestdata/></appparams>");
    // The cases separate where the document is rejected: absent, in the wrong order, unreadable,
    // without the element that takes the additions, and finally refused by the library.
    struct Case {
        const char* what;
        std::string options;
        int code;
    } cases[] = {
        {"no appparams", "<Params><projectname>P</projectname></Params>", ql::kSignRequestNotOpened},
        {"projectname before appparams", "<Params><projectname>P</projectname><appparams>" + app + "</appparams></Params>",
         ql::kSignOptionMissing},
        {"appparams not XML", "<Params><appparams>" + ql::Base64EncodeString("<appparams>") +
                                  "</appparams><projectname>P</projectname></Params>",
         ql::kSignOptionMissing},
        {"no requestdata", "<Params><appparams>" + ql::Base64EncodeString("<appparams/>") +
                               "</appparams><projectname>P</projectname></Params>",
         ql::kSignCipherSigningFailed},
        {"the provider fails (the library refuses the request)",
         "<Params><appparams>" + app + "</appparams><projectname>P</projectname></Params>", ql::kSignClientFailed},
    };
    ProviderCasesEnv env;
    // The refusal is set for the whole table. The first four cases expect codes other than
    // kSignClientFailed, so they would fail here if their error were overlooked and the request
    // went on to the library.
    env.Grx_("VN_CreateQRCodeReq.rc", "7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.Options(c.options);
        EXPECT_EQ(env.SignCase(0, QL_OUT_PROVIDER), c.code);
        // Sign deletes the content file first, so its absence speaks for this call and not an
        // earlier one.
        EXPECT_FALSE(qltest::Exists(env.content));
    }
}

// Cases 101 and 107 send the same document, built from the settings and the block; the service's
// container goes into the window as it came.
TEST(ProviderCases, TempCertSendsTheSameDocumentInBothModes) {
    ProviderCasesEnv env;
    // One element a line, as the XML class writes the elements it adds.
    const std::string golden =
        "<appparams>\r\n<appkey>C41E0B72-5F3A-4B86-A1D0-6E29C57F03B4</appkey>\r\n"
        "<appsecret>E20B47C-1D68-4A3E-BF05-9C2E61DA0857C3E90F1B-25AC-4E7F-8D13-0B6FE4C27A59</appsecret>\r\n"
        "<signserver>cfca</signserver>\r\n<url>http://sign.example:8896/VOZeviRidaDorivez/pdfsign</url>\r\n"
        "<email>signer@example.com</email>\r\n<useridtype>Z</useridtype>\r\n<username>Zhang San</username>\r\n"
        "<userid>110101199001011234</userid>\r\n</appparams>";
    // The document is built directly from a request without PIN and with length 0, since its
    // content comes from the settings and the parameter block alone.
    EXPECT_EQ(ql::TempCertAppParams(ql::SignRequest(env.param, nullptr, 0)), golden);
    // The fake records line ends as "\n".
    std::string recorded;
    // Each CR LF pair becomes a backslash and an "n", and the extra increment steps over the LF.
    // At the last character compare sees a shorter piece, which cannot match, so nothing is read
    // past the end.
    for (size_t i = 0; i < golden.size(); ++i) {
        if (golden.compare(i, 2, "\r\n") == 0) {
            recorded += "\\n";
            ++i;
        } else {
            recorded += golden[i];
        }
    }
    std::vector<std::string> sent;
    // The first two runs share mode 0 and so the same digest, which is why their records can be
    // compared for equality. The third signs another range and is checked only for the common
    // part.
    for (auto [mode, outMode] : {std::pair{0, 101}, {0, 107}, {1, 101}}) {
        SCOPED_TRACE(outMode);
        // Starting without a record makes each stored text the record of one run.
        std::filesystem::remove(env.nq + "VN_GetServiceSignatureEx.calls");
        ASSERT_EQ(env.SignCase(mode, outMode), 0) << env.Logs();
        // The fake signs the "signhash" text the provider added (the digest in lower case).
        std::string hash = Hex(Sha1(env.Range(mode, 3000)));
        for (char& ch : hash) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // This container covers the 40-character hexadecimal text of the digest and not the file
        // bytes, so env.Verifies over the range would not fit here.
        EXPECT_TRUE(keystest::CmsVerifies(env.dir.Path(), env.Container(), hash));
        sent.push_back(env.Read(env.nq + "VN_GetServiceSignatureEx.calls"));
        // The last 12 characters, the closing appparams tag, are cut off because the provider
        // inserts its "signhash" element before that tag. The rest must appear unchanged.
        EXPECT_NE(sent.back().find(recorded.substr(0, recorded.size() - 12)), std::string::npos) << sent.back();
    }
    EXPECT_EQ(sent[0], sent[1]) << "only the mode differs";
    // Missing settings give empty elements.
    env.settings.Set("TempCertEmail", "");
    EXPECT_NE(ql::TempCertAppParams(ql::SignRequest(env.param, nullptr, 0)).find("<email/>"), std::string::npos) << ql::TempCertAppParams(ql::SignRequest(env.param, nullptr, 0));
    // A service that fails, and a container over the 4096-byte buffer.
    env.Nq_("VN_GetServiceSignatureEx.rc", "8");
    EXPECT_EQ(env.SignCase(0, 101), ql::kSignClientFailed);
    // The failing result code has to go first, or the next call would stop there and never reach
    // the size check.
    std::filesystem::remove(env.nq + "VN_GetServiceSignatureEx.rc");
    // 4097 bytes is the smallest answer that does not fit.
    env.Nq_("VN_GetServiceSignatureEx.out", std::string(4097, '\x30'));
    EXPECT_EQ(env.SignCase(0, 107), ql::kSignDerBuildFailed);
    EXPECT_FALSE(qltest::Exists(env.content));
    // Neither the app secret, the app key nor the document reaches the log.
    const std::string logs = env.Logs();
    // Proves that something was logged; without it the searches below would also pass on an empty
    // log.
    EXPECT_NE(logs.find("...101"), std::string::npos) << "the case logs its steps";
    for (const char* secret : {kAppSecret, kAppKey, "appparams", "Zhang San"})
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
}

TEST(ProviderCases, CloudCasesTakeTheirParametersAndAnswerTheirCodes) {
    ProviderCasesEnv env;
    // The answer carries a signature over the range of the given mode, so it has to be written
    // again for each case. A mode 0 signature would not verify for a mode 1 call.
    auto answer = [&](int mode) {
        env.Grx_("VN_SignByFYCloundCert.out", "<signresult><result><signdata>" +
                                                  env.SignatureB64(env.Range(mode, 3000)) + "</signdata><signcert>" +
                                                  env.CertB64() + "</signcert></result></signresult>");
    };
    const std::string certParams = ql::Base64EncodeString("<appparams><certid>C-9</certid></appparams>");
    // The fake's answer is valid in each case, so the failures come from the options. A missing
    // appparams and one that reaches no cloud service have different codes.
    struct Case {
        const char* what;
        int mode, outMode;
        std::string options;
        int code;
    } cases[] = {
        {"108 from Params\\appparams", 0, 108, "<Params><appparams>" + certParams + "</appparams></Params>", 0},
        {"108 in mode 1", 1, 108, "<Params><appparams>" + certParams + "</appparams></Params>", 0},
        {"108 without Params: empty parameters", 0, 108, "<Other><appparams>" + certParams + "</appparams></Other>",
         ql::kSignClientFailed},
        {"102 without appparams", 0, 102, "<Params/>", ql::kSignRequestNotOpened},
        {"102 without the cloud service", 0, 102,
         "<Params><appparams>" + ql::Base64EncodeString("<appparams><appcompany>1</appcompany><username>U</username>"
                                                        "</appparams>") + "</appparams></Params>",
         ql::kSignClientFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env.Options(c.options);
        answer(c.mode);
        EXPECT_EQ(env.SignCase(c.mode, c.outMode), c.code);
        if (c.code == 0) {
            EXPECT_TRUE(env.Verifies(env.Range(c.mode, 3000)));
        }
    }
    // Shows that the certificate id did reach the library, which gives the next check, that the
    // log lacks it, its meaning.
    EXPECT_NE(env.Read(env.grx + "VN_SignByFYCloundCert.calls").find("C-9"), std::string::npos);
    EXPECT_EQ(env.Logs().find("C-9"), std::string::npos);
}

}  // namespace
