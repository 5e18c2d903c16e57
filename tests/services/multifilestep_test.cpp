// The multi-signature export's multi-file step with a list signer of the test's own, whose
// signatures are made with the driver fake's key: what the option and the process's last list
// hold for each key kind and failure, and the export that reads the last list.
#include "operations/multifilestep.h"

#include <openssl/pem.h>

#include "foundation/options.h"
#include "services/multifilelist.h"
#include "services_env.h"

using namespace servicestest;

namespace {

// A raw signature over `data` with the PEM key (SHA-1 for RSA, SM3 for SM2).
std::string SignWithKey(const std::string& keyPath, const std::string& data) {
    const std::string pem = qltest::ReadFile(keyPath);
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) return {};
    const bool sm2 = EVP_PKEY_is_a(key, "SM2") || EVP_PKEY_is_a(key, "EC");
    std::string sig(static_cast<size_t>(EVP_PKEY_get_size(key)) + 16, '\0');
    size_t len = sig.size();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool ok = EVP_DigestSignInit(md, nullptr, sm2 ? EVP_sm3() : EVP_sha1(), nullptr, key) == 1 &&
              EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                             reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_free(key);
    sig.resize(ok ? len : 0);
    return sig;
}

// The option's text, read with pugixml; "(missing)" when there is no such option.
std::string OptionOf(const ql::port::Markup& options, const char* name) {
    pugi::xml_document doc;
    if (!doc.load_string(options.Doc().c_str())) return "(not XML)";
    pugi::xml_node node = doc.first_child().child(name);
    return node ? node.text().get() : "(missing)";
}

class MultiFileStep : public ::testing::Test {
protected:
    void Prepare(bool sm2) {
        env = std::make_unique<ServicesEnv>(sm2);
        prepared = env->Document("prepared.pdf", 4000, 'p');
        certificate = env->CertBase64();
    }
    // Signs every entry of the list it is given with the driver's key and answers the certificate.
    ql::MultiFileListSigner Signer() {
        return [this](const std::string& list, std::string& signedList, std::string& cert, const std::string&,
                      const std::string&, const std::string&) {
            seen = list;
            std::vector<Entry> entries = Entries(list);
            for (Entry& e : entries) e.emplace_back("signdata", B64Encode(SignWithKey(env->keys.keyPath, B64Decode(e[0].second))));
            signedList = MakeList(entries);
            cert = certificate;
            return signerAnswer;
        };
    }
    int Run(bool notRsa) {
        const ql::SignRequest request;  // signature mode 0, data length 0
        return ql::RunMultiFileStep(options, request, prepared, ql::QrIdentity{}, notRsa, Signer(), cert);
    }

    std::unique_ptr<ServicesEnv> env;
    std::string prepared, certificate, seen;
    int signerAnswer = 0;
    ql::port::Markup options;
    ql::port::CertContextPtr cert;
};

TEST_F(MultiFileStep, AnRsaKeyLeavesTheProcessListAloneAndExtendsTheCarriedList) {
    Prepare(false);
    std::string before;
    const bool stored = ql::LastMultiFileList(before);
    const Entry earlier = {{"hashvalue", B64Encode(Sha1("an earlier document"))}, {"filelen", "19"}};
    const std::string carried = B64Encode(MakeList({earlier}));
    ASSERT_TRUE(ql::ParseSignOptions(options, ("<Params><multifileinfo>" + carried + "</multifileinfo></Params>").c_str()));

    ASSERT_EQ(Run(false), 0);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(Entries(seen).size(), 2u);  // the earlier entry and the prepared file's
    std::vector<Entry> entries = Entries(B64Decode(OptionOf(options, "multifileinfo")));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1][0], (std::pair<std::string, std::string>{"hashvalue", B64Encode(Sha1(qltest::ReadFile(prepared)))}));
    ASSERT_EQ(entries[1].size(), 3u);
    EXPECT_EQ(entries[1][2].first, "signdata");
    EXPECT_FALSE(B64Decode(entries[1][2].second).empty());  // the service's signature as it came
    std::string after;
    EXPECT_EQ(ql::LastMultiFileList(after), stored);
    EXPECT_EQ(after, before);
}

TEST_F(MultiFileStep, ANonRsaKeyCombinesAndStoresTheListTheExportThenGives) {
    Prepare(true);
    ASSERT_TRUE(ql::ParseSignOptions(options, "<Params><outurl>x</outurl></Params>"));
    ASSERT_EQ(Run(true), 0);
    const std::string option = OptionOf(options, "multifileinfo");
    std::vector<Entry> entries = Entries(B64Decode(option));
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_EQ(entries[0].size(), 3u);
    pugi::xml_document info;
    ASSERT_TRUE(info.load_string(Unhex(entries[0][2].second).c_str()));
    EXPECT_EQ(std::string(info.child("signinfo").child("certdata").text().get()), certificate);
    std::string last;
    ASSERT_TRUE(ql::LastMultiFileList(last));
    EXPECT_EQ(last, option);

    // The export, as a host calls it: the length first, then the text without a NUL.
    int length = -1;
    EXPECT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(nullptr, &length), 0);
    EXPECT_EQ(length, static_cast<int>(option.size()));
    std::string buffer(option.size() + 8, 'x');
    int copied = -1;
    EXPECT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(buffer.data(), &copied), 0);
    EXPECT_EQ(copied, length);
    EXPECT_EQ(buffer, option + std::string(8, 'x'));
    EXPECT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(buffer.data(), nullptr), 1);
}

TEST_F(MultiFileStep, EachFailureAnswersItsCodeAndStoresNothing) {
    struct Case {
        const char* name;
        std::string hide;           // of the cipher fake
        int signerAnswer;
        std::string driverControl;  // a forced answer of the driver fake's combine
        bool badCertificate;
        int rc;
        bool signerCalled;
    };
    const Case cases[] = {
        {"no digest of the prepared file", "CalcHash_SHA1_D", 0, "", false, 1, false},
        {"the list signer fails", "", 5, "", false, 2, true},
        {"a failing combine", "", 0, "2020", false, 3, true},
        {"a certificate that does not decode", "", 0, "", true, 100, true},
    };
    Prepare(true);
    const std::string goodCertificate = certificate;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string before;
        const bool stored = ql::LastMultiFileList(before);
        qltest::ScopedEnv hide("QL_FAKE_ZUVERUVIVO_HIDE", c.hide);
        if (!c.driverControl.empty()) env->driver.Set("combine", c.driverControl);
        signerAnswer = c.signerAnswer;
        certificate = c.badCertificate ? "!!!!" : goodCertificate;
        seen.clear();
        ASSERT_TRUE(ql::ParseSignOptions(options, "<Params/>"));
        cert = nullptr;
        // A non-RSA kind: every sub-step runs, so each failure is met where it stands.
        EXPECT_EQ(Run(!c.badCertificate), c.rc);
        EXPECT_EQ(!seen.empty(), c.signerCalled);
        EXPECT_EQ(cert, nullptr);
        if (c.rc != 100) {
            EXPECT_EQ(OptionOf(options, "multifileinfo"), "");  // added empty, not filled
        }
        std::string after;
        EXPECT_EQ(ql::LastMultiFileList(after), stored);
        EXPECT_EQ(after, before);
        env->driver.Erase("combine");
    }
}

}  // namespace
