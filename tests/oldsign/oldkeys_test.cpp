// Key reading and signing of the older interface over SignPDFGlobalParam.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "certs/keyfixtures.h"
#include "oldapi/globalparam.h"
#include "oldsign/oldkeys.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

using qltest::ScopedEnv;
using qltest::ScopedSettings;
using qltest::TestFolder;

namespace {

// Checks how the older interface finds its signing key and writes the signature. SetUp puts a
// certificate with its key into the store, writes the prepared update to append.tmp and enters the
// work files and the PIN in the shared record. A test then sets the driver's answers and calls
// ReadCertAndSetPin, which reports through pKeyCertContext, szSignerName and bNoKeyCert;
// SignPDFMessage works from that record and writes signmessage.tmp, which ContentsVerify checks
// against append.tmp. The record outlives the fixture, so TearDown has to drop the certificate and
// the PIN.
class OlderKeys : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver fixture is built with the same project name; TearDown sets the name back to
        // null for the tests that follow.
        VN_SetRYProjectName_Quillora("OlderProject");
        std::filesystem::create_directories(folder / "MY");
        settings.Set("SystemFolder", driver.SystemFolder());
        settings.Set("CertStoreFolder", folder / "MY");
        signer = certtest::MakeRsaKeyPair(folder.Path(), "signer", "Store Signer");
        // The b- prefix leaves room for a certificate that sorts ahead of this one, which the
        // token test adds as a-token.pem.
        std::filesystem::copy_file(signer.certPath, folder / "MY/b-signer.pem");
        std::filesystem::copy_file(signer.keyPath, folder / "MY/b-signer.key");
        prepared = "%PDF-1.4 the prepared update of the older writers";
        qltest::WriteFile(folder / "append.tmp", prepared);
        ql::SignPDFGlobalParam& g = ql::OldApi().record;
        // The record is filled directly, without InitParam, so the signers read and write exactly
        // these files.
        ql::CopyToField(g.szTmpAppenFileName, (folder / "append.tmp").c_str());
        ql::CopyToField(g.szTmpSignMessage, (folder / "signmessage.tmp").c_str());
        ql::CopyToField(g.szPin, "1234");
    }
    void TearDown() override {
        VN_SetRYProjectName_Quillora(nullptr);
        ql::OldApi().record.pKeyCertContext.reset();
        ql::ClearPin();
    }
    // The file has to hold 12290 characters: one delimiter at either end and 12288 hex digits,
    // which decode to 6144 bytes. The loop starts at 1 and stops before the last character to skip
    // the delimiters.
    bool ContentsVerify() {
        std::string contents = qltest::ReadFile(folder / "signmessage.tmp");
        if (contents.size() != 12290) return false;
        std::string der;
        for (size_t i = 1; i + 2 < contents.size(); i += 2) der += static_cast<char>(std::stoi(contents.substr(i, 2), nullptr, 16));
        // Cuts off the fill behind the signature, using the DER header: four header bytes, the
        // last two being the big-endian length. With 05 DC there the length is 1500 and 1504 bytes
        // stay. This holds for the two-byte length form, that is for 256 to 65535 bytes of
        // content.
        der.resize(4 + (static_cast<unsigned char>(der[2]) << 8 | static_cast<unsigned char>(der[3])));
        qltest::WriteFile(folder / "msg.p7", der);
        // The signature is detached, so the signed bytes are passed with -content, and -binary
        // keeps openssl from translating their line ends. -noverify skips the certificate chain
        // but not the signature itself.
        return qltest::RunCommand("openssl cms -verify -binary -noverify -inform DER -in '" + folder / "msg.p7" +
                                  "' -content '" + folder / "append.tmp" + "' -out /dev/null 2>/dev/null") == 0;
    }

    TestFolder folder;
    ScopedEnv tmp{"TMPDIR", folder.Path()};
    ScopedSettings settings{folder.Path()};
    certtest::DriverFixture driver{folder.Path(), "OlderProject"};
    certtest::KeyPair signer;
    std::string prepared;
};

TEST_F(OlderKeys, DriverThatSetsThePinLeavesTheFirstStoreSignatureCertificateToTheSigner) {
    driver.Set("exist", "0");
    // A leftover name, so that the empty name below proves that the read cleared it.
    std::strcpy(ql::OldApi().record.szSignerName, "stale name of an earlier operation");
    EXPECT_EQ(ql::ReadCertAndSetPin(), 0);
    EXPECT_EQ(ql::OldApi().record.pKeyCertContext, nullptr);
    EXPECT_STREQ(ql::OldApi().record.szSignerName, "");
    EXPECT_EQ(ql::OldApi().record.bNoKeyCert, 0);
    // A null context and an empty name do not stop the signer here: it takes the certificate from
    // the store.
    ASSERT_EQ(ql::SignPDFMessage(), 1);
    EXPECT_TRUE(ContentsVerify());
}

TEST_F(OlderKeys, KeyCertificateIsMatchedInTheStore) {
    driver.Set("cert", signer.certPath);  // no CSP: the driver's certificate is the key's
    EXPECT_EQ(ql::ReadCertAndSetPin(), 0);
    ASSERT_NE(ql::OldApi().record.pKeyCertContext, nullptr);
    EXPECT_STREQ(ql::OldApi().record.szSignerName, "Store Signer");
    // The flag does not say whether pKeyCertContext is set: it is 1 here with a context, but 0 in
    // the token test with one and 0 in the driver test above without one.
    EXPECT_EQ(ql::OldApi().record.bNoKeyCert, 1);
    ASSERT_EQ(ql::SignPDFMessage(), 1);
    EXPECT_TRUE(ContentsVerify());

    // A key certificate that is not in the store: no name, and the signer finds nothing.
    auto other = certtest::MakeRsaKeyPair(folder.Path(), "other", "Not In Store");
    driver.Set("cert", other.certPath);
    EXPECT_EQ(ql::ReadCertAndSetPin(), 0);
    EXPECT_STREQ(ql::OldApi().record.szSignerName, "");
    EXPECT_EQ(ql::SignPDFMessage(), 0);
}

TEST_F(OlderKeys, TokenContainerGivesTheKeyCertificateAndTheTokenSigns) {
    ASSERT_FALSE(certtest::SoftHsmToken::ModulePath().empty()) << "SoftHSM2 (softhsm2, installed by scripts/install-deps.sh) is not installed";
    certtest::SoftHsmToken token(folder.Path(), "OLDKEY", "1234");
    auto onToken = certtest::MakeRsaKeyPair(folder.Path(), "ontoken", "Token Signer");
    token.AddContainer(onToken, "0a");
    settings.Set("Pkcs11Providers", token.ProviderSetting("Old CSP"));
    driver.Set("csp", "Old CSP");
    std::filesystem::copy_file(onToken.certPath, folder / "MY/a-token.pem");
    // The .p11 file refers to the key on the token and stands where b-signer has its .key file.
    qltest::WriteFile(folder / "MY/a-token.p11", token.KeyReference("Old CSP", "0a"));

    EXPECT_EQ(ql::ReadCertAndSetPin(), 0);
    ASSERT_NE(ql::OldApi().record.pKeyCertContext, nullptr);
    EXPECT_STREQ(ql::OldApi().record.szSignerName, "Token Signer");
    EXPECT_EQ(ql::OldApi().record.bNoKeyCert, 0);
    ASSERT_EQ(ql::SignPDFMessage(), 1);  // the key on the token, reached through the store
    EXPECT_TRUE(ContentsVerify());

    // The token was made with PIN 1234, so this one is wrong. The read still returns 0; the
    // failure shows in the null context and the flag.
    ql::CopyToField(ql::OldApi().record.szPin, "0000");
    EXPECT_EQ(ql::ReadCertAndSetPin(), 0);
    EXPECT_EQ(ql::OldApi().record.pKeyCertContext, nullptr);
    EXPECT_EQ(ql::OldApi().record.bNoKeyCert, 1);
    EXPECT_EQ(driver.Calls().find("VNKeyVerifyUserPin"), std::string::npos);  // not presented again
}

TEST_F(OlderKeys, BuiltinPfxSignerNeedsAConfiguredPfx) {
    // No PFX is configured yet, and the usable key in the store is not taken as a substitute.
    EXPECT_EQ(ql::SignPDFMessageByBuiltinPFX(), 0);
    ASSERT_EQ(qltest::RunCommand("openssl pkcs12 -export -inkey '" + signer.keyPath + "' -in '" + signer.certPath +
                                 "' -passout pass:pw -out '" + folder / "builtin.pfx" + "'"),
              0);
    settings.Set("BuiltinPfxPath", folder / "builtin.pfx");
    settings.Set("BuiltinPfxPassword", "pw");
    ASSERT_EQ(ql::SignPDFMessageByBuiltinPFX(), 1);
    EXPECT_TRUE(ContentsVerify());
    // Without the prepared update there is nothing to sign, and both signers answer 0.
    std::filesystem::remove(folder / "append.tmp");
    EXPECT_EQ(ql::SignPDFMessageByBuiltinPFX(), 0);
    EXPECT_EQ(ql::SignPDFMessage(), 0);
}

}  // namespace
