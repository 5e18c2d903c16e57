// The USB-key driver binding (its folder, the project name, the fixed answers for missing
// entries) and the answers of the driver fake that later readers and signers rely on.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <string>
#include <vector>

#include "certs/keyfixtures.h"
#include "foundation/digesthex.h"
#include "crypto/der.h"
#include "bindings/ordvanedriver.h"
#include "port/crypto.h"
#include "oldapi/projectname.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

using certtest::DriverFixture;
using qltest::ScopedEnv;
using qltest::ScopedSettings;
using qltest::TestFolder;

namespace {

// The project name is shared by the whole process. As a member of the fixture this clears it even
// when an ASSERT ends a test early, so that no name leaks into the next test.
struct ProjectNameReset {
    ~ProjectNameReset() { VN_SetRYProjectName_Quillora(nullptr); }
};

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// What the library's DER builder makes of the same certificate and signature.
std::vector<unsigned char> BuiltByTheLibrary(bool sm2, const std::vector<unsigned char>& certDer,
                                             const std::vector<unsigned char>& sig) {
    auto cert = ql::port::CertContext::FromDer(certDer.data(), certDer.size());
    ql::DerBuffer signature, out;
    signature.length = static_cast<uint32_t>(sig.size());
    signature.bytes = new uint8_t[sig.size()];
    std::copy(sig.begin(), sig.end(), signature.bytes);
    // The two builders take their arguments in different orders: the GM one has the signature
    // first, the PKCS7 one has it last.
    int rc = sm2 ? ql::BuildGMSignedData(signature, out, *cert) : ql::BuildPKCS7SignedData(out, *cert, signature);
    // An ASSERT would not compile here, as it needs a function that returns void; after a failure
    // the helper therefore runs on.
    EXPECT_EQ(rc, 0);
    // The bytes are copied out before FreeDerBuffer releases them.
    std::vector<unsigned char> bytes(out.bytes, out.bytes + out.length);
    ql::FreeDerBuffer(out);
    return bytes;
}

// TMPDIR points into the test's own folder, so temporary files made through it land there.
// Destruction runs backwards: the project name is cleared first, then the variable goes, and the
// folder goes last.
class DriverBinding : public ::testing::Test {
protected:
    TestFolder folder;
    ScopedEnv tmp{"TMPDIR", folder.Path()};
    ProjectNameReset reset;
};

TEST_F(DriverBinding, FolderIsTheMd5OfTheProjectNameBelowTheSystemFolder) {
    ScopedSettings settings(folder.Path(), {{"SystemFolder", folder / "sys"}});
    // Only path text is compared, so the folders need not exist. The result ends in a slash, which
    // lets a file name be appended directly, as the LoadedPath check in the next test does.
    EXPECT_EQ(ql::OrdvaneDriverFolder("ProjectA"),
              folder / "sys/velmarinry/" + certtest::Md5HexByTool("ProjectA") + "/");
    // A name never set counts as the empty text.
    EXPECT_EQ(ql::OrdvaneDriverFolder(""), folder / "sys/velmarinry/D41D8CD98F00B204E9800998ECF8427E/");
    // CalcMD5Hex needs a zero-terminated text in the buffer and room after it: here 1 character,
    // 32 digits and the closing zero take 34 of the 64 bytes. A buffer for the digest alone must
    // start as the empty text.
    char hex[64] = "X";
    ASSERT_EQ(ql::CalcMD5Hex("abc", 3, hex), 0);
    EXPECT_STREQ(hex, "X900150983CD24FB0D6963F7D28E17F72");  // appended to the text already there
}

TEST_F(DriverBinding, EachBindingReadsTheProjectNameSetLast) {
    // The driver is installed under the folder of ProjectB only, so whether a helper loads shows
    // which name it was given.
    DriverFixture driver(folder.Path(), "ProjectB");
    ScopedSettings settings(folder.Path(), {{"SystemFolder", driver.SystemFolder()}});

    VN_SetRYProjectName_Quillora("ProjectA");  // no driver installed for it
    {
        // After a failed load the entry pointers are null, so code that calls them directly has to
        // test them first.
        ql::COrdvaneDriverHelper helper(ql::ProjectName().c_str());
        EXPECT_FALSE(helper.IsLoaded());
        EXPECT_EQ(helper.pVNKeyReadCert, nullptr);
    }
    std::string name = "ProjectB";
    VN_SetRYProjectName_Quillora(name.c_str());
    name = "overwritten";  // the library keeps its own copy
    {
        ql::COrdvaneDriverHelper helper(ql::ProjectName().c_str());
        ASSERT_TRUE(helper.IsLoaded());
        EXPECT_EQ(helper.LoadedPath(), ql::OrdvaneDriverFolder("ProjectB") + "libOrdvaneDriver.so");
        EXPECT_NE(helper.pVNKeyReadCert, nullptr);
        EXPECT_NE(helper.pOtherEntries[0], nullptr);  // VNShowDlg is looked up too
    }
    // Null clears the name, and ProjectName() then gives an empty text. That text has a driver
    // folder of its own, but nothing is installed there.
    VN_SetRYProjectName_Quillora(nullptr);
    EXPECT_EQ(ql::ProjectName(), "");
    ql::COrdvaneDriverHelper cleared(ql::ProjectName().c_str());
    EXPECT_FALSE(cleared.IsLoaded());
}

TEST_F(DriverBinding, NeverLoadsTheDriverByBareNameButFromTheSiblingFolder) {
    // The test program's run path holds the built fake, so a bare-name load would find it.
    ScopedSettings settings(folder.Path(), {{"SystemFolder", folder / "empty"}});
    {
        // The system folder named here holds no driver and SiblingFolder is not set yet, so both
        // places come up empty.
        ql::COrdvaneDriverHelper helper("Anything");
        EXPECT_FALSE(helper.IsLoaded());
        int len = 0, flag = 1;
        // The wrappers answer without a library to call, so the null buffers do not matter. A
        // missing signing entry gives 2014, a missing parse or combine entry 2015.
        EXPECT_EQ(helper.VNSignMessage(nullptr, 0, "1234", nullptr, &len, &flag), 2014);
        EXPECT_EQ(helper.VNParseSignautre(1, nullptr, 0, nullptr, &len), 2015);
        EXPECT_EQ(helper.VNCombinSignature(nullptr, 0, nullptr, 0, nullptr, &len), 2015);
        EXPECT_EQ(helper.CspName(), "");
    }
    // The setting changes in the middle of the test and the helper made next follows it. The
    // project name plays no part in this path: the driver lies directly in the sibling folder.
    settings.Set("SiblingFolder", qltest::OutDir());
    ql::COrdvaneDriverHelper helper("Anything");
    EXPECT_TRUE(helper.IsLoaded());
    EXPECT_EQ(helper.LoadedPath(), qltest::OutDir() + "libOrdvaneDriver.so");
}

TEST_F(DriverBinding, HiddenEntriesAreNullAndTheWrappersAnswerTheirCodes) {
    DriverFixture driver(folder.Path(), "P");
    ScopedSettings settings(folder.Path(), {{"SystemFolder", driver.SystemFolder()}});
    // The list has to be set before the helper is made, because the entries are looked up when the
    // driver is loaded. IsLoaded stays true with entries missing, so it does not replace a check
    // of the single pointer.
    driver.Set("hide", "VNSignMessage,VNParseSignautre,VNCombinSignature,VNIsExistCertAndSetPin");
    ql::COrdvaneDriverHelper helper("P");
    ASSERT_TRUE(helper.IsLoaded());
    EXPECT_EQ(helper.pVNIsExistCertAndSetPin, nullptr);
    EXPECT_NE(helper.pVNKeyReadCert, nullptr);
    int len = 0, flag = 1;
    unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_EQ(helper.VNSignMessage(data, 4, "1234", nullptr, &len, &flag), 2014);
    EXPECT_EQ(helper.VNParseSignautre(1, data, 4, data, &len), 2015);
    EXPECT_EQ(helper.VNCombinSignature(data, 4, data, 4, nullptr, &len), 2015);
    EXPECT_EQ(driver.Calls(), "");  // nothing reached the driver
}

// Adds an installed driver with a known PIN to the base fixture. The settings are made in SetUp
// because they need the driver's system folder, and being declared after driver they are destroyed
// before it.
class DriverFake : public DriverBinding {
protected:
    void SetUp() override {
        settings = std::make_unique<ScopedSettings>(folder.Path(),
                                                    std::map<std::string, std::string>{{"SystemFolder", driver.SystemFolder()}});
        driver.Set("pin", "1234");
        // The count of PIN tries is kept in a file, so another helper made later goes on from the
        // same count.
        driver.Set("retryfile", folder / "retries");
    }
    // Hands the fake a key and its certificate by path. A test that only checks PINs can leave
    // this out.
    void UseKey(const certtest::KeyPair& kp) {
        driver.Set("key", kp.keyPath);
        driver.Set("cert", kp.certPath);
    }
    DriverFixture driver{folder.Path(), "P"};
    std::unique_ptr<ScopedSettings> settings;
};

TEST_F(DriverFake, ReportsTheCertificateAndTheKeyType) {
    auto rsa = certtest::MakeRsaKeyPair(folder.Path(), "rsa", "RSA Key");
    auto sm2 = certtest::MakeSm2KeyPair(folder.Path(), "sm2", "SM2 Key");
    struct Case {
        const certtest::KeyPair* kp;
        const char* forced;
        int answer;
        // Type 1 stands for RSA and 2 for SM2. The forced row expects type to keep its starting
        // value of -1, and it has to stay last, because the forced answer is not taken back and
        // would spoil a row after it.
        int type;
    } cases[] = {{&rsa, nullptr, 0, 1}, {&sm2, nullptr, 0, 2}, {&sm2, "2016", 2016, -1}};
    for (const Case& c : cases) {
        UseKey(*c.kp);
        if (c.forced) driver.Set("readcertandtype", c.forced);
        ql::COrdvaneDriverHelper helper("P");
        ASSERT_NE(helper.pVNKeyReadCertAndType, nullptr);
        // A null buffer asks for the length and already gives the key type; the second call then
        // fills a buffer of exactly that size.
        int len = 0, type = -1;
        ASSERT_EQ(helper.pVNKeyReadCertAndType(nullptr, &len, &type), c.answer);
        EXPECT_EQ(type, c.type);
        if (c.answer != 0) continue;
        std::vector<unsigned char> cert(static_cast<size_t>(len));
        ASSERT_EQ(helper.pVNKeyReadCertAndType(cert.data(), &len, &type), 0);
        EXPECT_EQ(std::string(cert.begin(), cert.end()), qltest::ReadFile(c.kp->derPath));
        // One byte too few is refused with 2011.
        int small = len - 1;
        EXPECT_EQ(helper.pVNKeyReadCert(cert.data(), &small), 2011);
    }
    // With no certificate set, even the question for the length fails, with 2010 rather than a
    // length of 0.
    driver.Erase("cert");
    ql::COrdvaneDriverHelper helper("P");
    int len = 0;
    EXPECT_EQ(helper.pVNKeyReadCert(nullptr, &len), 2010);
}

TEST_F(DriverFake, WrongPinsCountDownUntilTheKeyLocks) {
    driver.Set("retries", "3");
    ql::COrdvaneDriverHelper helper("P");
    ASSERT_NE(helper.pVNKeyVerifyUserPin, nullptr);
    // The tries run 3, 2, back to 3 with the right PIN, then 2, 1 and 0. The wrong PIN that uses
    // up the last try already answers 2012 instead of 2013, and from then on the right PIN gets
    // 2012 as well.
    EXPECT_EQ(helper.pVNKeyVerifyUserPin("0000"), 2013);
    EXPECT_EQ(helper.pVNKeyVerifyUserPin("1234"), 0);  // a right PIN restores the tries
    EXPECT_EQ(helper.pVNKeyVerifyUserPin("0000"), 2013);
    EXPECT_EQ(helper.pVNKeyVerifyUserPin("0000"), 2013);
    ql::COrdvaneDriverHelper later("P");  // the count survives unloading
    EXPECT_EQ(later.pVNKeyVerifyUserPin("0000"), 2012);
    EXPECT_EQ(later.pVNKeyVerifyUserPin("1234"), 2012);  // locked for good
    EXPECT_EQ(driver.Calls().find("1234"), std::string::npos);  // the record never holds a PIN
}

TEST_F(DriverFake, Sm2SignatureParsesToTheRecordAndVerifies) {
    auto sm2 = certtest::MakeSm2KeyPair(folder.Path(), "sm2", "SM2 Key");
    UseKey(sm2);
    ql::COrdvaneDriverHelper helper("P");
    std::vector<unsigned char> data = Bytes("the prepared bytes without the keyword");
    int len = 0, flag = 0;
    ASSERT_EQ(helper.VNSignMessage(data.data(), static_cast<int>(data.size()), "1234", nullptr, &len, &flag), 0);
    std::vector<unsigned char> sig(static_cast<size_t>(len));
    // The refused call must leave len usable, since the next call passes it on as the room in sig.
    EXPECT_EQ(helper.VNSignMessage(data.data(), static_cast<int>(data.size()), "0000", sig.data(), &len, &flag), 2013);
    ASSERT_EQ(helper.VNSignMessage(data.data(), static_cast<int>(data.size()), "1234", sig.data(), &len, &flag), 0);
    // The filling call reports the real length, which may be below the one announced, so the
    // buffer is cut to it before it is parsed and compared.
    sig.resize(static_cast<size_t>(len));

    unsigned char record[1024];
    int recordLen = sizeof record;
    // Part 1 is the signature record of 128 bytes: r lies in bytes 32 to 63 and s in bytes 96 to
    // 127, the second half of each 64-byte field.
    ASSERT_EQ(helper.VNParseSignautre(1, sig.data(), len, record, &recordLen), 0);
    ASSERT_EQ(recordLen, 128);
    // r and s from their offsets make the signature again; OpenSSL verifies it with SM3 and the default id.
    ECDSA_SIG* value = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes over both numbers, so ECDSA_SIG_free releases them too and they must
    // not be freed separately.
    ECDSA_SIG_set0(value, BN_bin2bn(record + 32, 32, nullptr), BN_bin2bn(record + 96, 32, nullptr));
    // With a null pointer, i2d_ECDSA_SIG allocates the output itself, hence the OPENSSL_free
    // further down.
    unsigned char* der = nullptr;
    int derLen = i2d_ECDSA_SIG(value, &der);
    ECDSA_SIG_free(value);
    FILE* f = fopen(sm2.certPath.c_str(), "r");
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    fclose(f);
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(X509_get0_pubkey(cert), nullptr);
    // The identity enters the SM2 digest, so it is set on the key context before
    // EVP_DigestVerifyInit starts the hashing; with another identity the signature would not
    // verify.
    EVP_PKEY_CTX_set1_id(pctx, "1234567812345678", 16);
    EVP_MD_CTX_set_pkey_ctx(md, pctx);
    ASSERT_EQ(EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, X509_get0_pubkey(cert)), 1);
    EXPECT_EQ(EVP_DigestVerify(md, der, static_cast<size_t>(derLen), data.data(), data.size()), 1);
    EVP_MD_CTX_free(md);
    // A key context attached by EVP_MD_CTX_set_pkey_ctx stays the caller's and is freed here,
    // after the digest context that used it.
    EVP_PKEY_CTX_free(pctx);
    OPENSSL_free(der);
    X509_free(cert);

    unsigned char certOut[10240];
    int certLen = sizeof certOut;
    // Part 2 is the signer's certificate, equal byte for byte to the DER file of the key in use.
    ASSERT_EQ(helper.VNParseSignautre(2, sig.data(), len, certOut, &certLen), 0);
    EXPECT_EQ(std::string(certOut, certOut + certLen), qltest::ReadFile(sm2.derPath));

    // The combined container carries the GM/T identifiers and the DER signature value.
    int outLen = 0;
    ASSERT_EQ(helper.VNCombinSignature(certOut, certLen, sig.data(), len, nullptr, &outLen), 0);
    std::vector<unsigned char> container(static_cast<size_t>(outLen));
    ASSERT_EQ(helper.VNCombinSignature(certOut, certLen, sig.data(), len, container.data(), &outLen), 0);
    EXPECT_EQ(container, BuiltByTheLibrary(true, std::vector<unsigned char>(certOut, certOut + certLen),
                                           std::vector<unsigned char>(sig.begin(), sig.end())));
    qltest::WriteFile(folder / "gm.p7", std::string(container.begin(), container.end()));
    std::string parsed;
    // asn1parse shows an identifier that OpenSSL has no name for in dotted form, so the checks
    // look for the numbers. The test needs the openssl command on the path.
    ASSERT_EQ(qltest::RunCommand("openssl asn1parse -inform DER -in '" + folder / "gm.p7" + "'", &parsed), 0);
    EXPECT_NE(parsed.find("1.2.156.10197.6.1.4.2.2"), std::string::npos) << parsed;
    EXPECT_NE(parsed.find("1.2.156.10197.1.301.1"), std::string::npos);
}

TEST_F(DriverFake, RsaCombinedContainerVerifiesWithOpensslCms) {
    auto rsa = certtest::MakeRsaKeyPair(folder.Path(), "rsa", "RSA Key");
    UseKey(rsa);
    driver.Set("signflag", "1");
    ql::COrdvaneDriverHelper helper("P");
    std::string content = "whole data signed by the key";
    // The file must hold exactly the bytes that are signed below, because the container is checked
    // against it as detached content.
    qltest::WriteFile(folder / "data.bin", content);
    int len = 0, flag = 0;
    auto data = Bytes(content);
    ASSERT_EQ(helper.VNSignMessage(data.data(), static_cast<int>(data.size()), "1234", nullptr, &len, &flag), 0);
    EXPECT_EQ(flag, 1);  // handed back as the control file says
    std::vector<unsigned char> sig(static_cast<size_t>(len));
    flag = 0;
    ASSERT_EQ(helper.VNSignMessage(data.data(), static_cast<int>(data.size()), "1234", sig.data(), &len, &flag), 0);
    std::string der = qltest::ReadFile(rsa.derPath);
    auto cert = Bytes(der);
    int outLen = 0;
    ASSERT_EQ(helper.VNCombinSignature(cert.data(), static_cast<int>(cert.size()), sig.data(), len, nullptr, &outLen), 0);
    std::vector<unsigned char> container(static_cast<size_t>(outLen));
    ASSERT_EQ(helper.VNCombinSignature(cert.data(), static_cast<int>(cert.size()), sig.data(), len, container.data(),
                                       &outLen),
              0);
    container.resize(static_cast<size_t>(outLen));
    // Unlike in the SM2 test, sig has not been cut to the final length, so only its first len
    // bytes are compared.
    EXPECT_EQ(container, BuiltByTheLibrary(false, cert, std::vector<unsigned char>(sig.begin(), sig.begin() + len)));
    qltest::WriteFile(folder / "rsa.p7", std::string(container.begin(), container.begin() + outLen));
    std::string out;
    // -noverify leaves out the check of the certificate chain, while the signature is still
    // checked against the content; -binary keeps the content from being converted as text. Error
    // output is joined in so that a failure shows the reason.
    EXPECT_EQ(qltest::RunCommand("openssl cms -verify -binary -noverify -inform DER -in '" + folder / "rsa.p7" +
                                     "' -content '" + folder / "data.bin" + "' -out /dev/null 2>&1",
                                 &out),
              0)
        << out;
}

}  // namespace
