// The USB-key road of the certificate reader and the CSP reader: the driver fake answers, the
// key containers live in a SoftHSM2 token, and the MY store is a folder of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "certs/keyfixtures.h"
#include "oldapi/projectname.h"
#include "port/crypto.h"
#include "certs/usbkeyreaders.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

using certtest::DriverFixture;
using certtest::KeyPair;
using qltest::ScopedEnv;
using qltest::ScopedSettings;
using qltest::TestFolder;

namespace {

constexpr char kProvider[] = "Test Token CSP";

class UsbKeyReader : public ::testing::Test {
protected:
    void SetUp() override {
        VN_SetRYProjectName_Quillora("UsbKeyProject");
        std::filesystem::create_directories(folder / "MY");
        settings.Set("SystemFolder", driver.SystemFolder());
        settings.Set("CertStoreFolder", folder / "MY");
        driver.Set("pin", "1234");
        signer = certtest::MakeRsaKeyPair(folder.Path(), "signer", "Signer On Key");
    }
    void TearDown() override { VN_SetRYProjectName_Quillora(nullptr); }

    // A MY-store entry for the certificate, with a PEM key or a key reference beside it.
    void AddToStore(const std::string& name, const KeyPair& kp, const std::string& keyFile = "",
                    const std::string& p11 = "") {
        std::filesystem::copy_file(kp.certPath, folder / ("MY/" + name + ".pem"));
        if (!keyFile.empty()) std::filesystem::copy_file(keyFile, folder / ("MY/" + name + ".key"));
        if (!p11.empty()) qltest::WriteFile(folder / ("MY/" + name + ".p11"), p11);
    }
    void UseTokenOf(certtest::SoftHsmToken& token) {
        settings.Set("Pkcs11Providers", token.ProviderSetting(kProvider));
        driver.Set("csp", kProvider);
    }
    int Read(const char* pin, int& isDemo) {
        name[0] = 'X';
        name[1] = 0;
        cert.reset();
        return ql::ReadCertFromUsbKey(name, cert, pin, &isDemo);
    }

    TestFolder folder;
    ScopedEnv tmp{"TMPDIR", folder.Path()};
    ScopedSettings settings{folder.Path()};
    DriverFixture driver{folder.Path(), "UsbKeyProject"};
    KeyPair signer;
    char name[128] = {};
    ql::port::CertContextPtr cert;
};

TEST_F(UsbKeyReader, DriverThatSetsThePinSendsTheReaderToTheStore) {
    driver.Set("exist", "0");
    int isDemo = 0;
    EXPECT_EQ(Read("1234", isDemo), 1);  // the store holds no certificate with a key
    AddToStore("a-nokey", certtest::MakeRsaKeyPair(folder.Path(), "other", "No Key Here"));
    EXPECT_EQ(Read("1234", isDemo), 1);
    AddToStore("b-signer", signer, signer.keyPath);
    ASSERT_EQ(Read("1234", isDemo), 0);
    EXPECT_STREQ(name, "Signer On Key");
    ASSERT_NE(cert, nullptr);
    EXPECT_TRUE(cert->HasKeySpec());
    EXPECT_EQ(Read("9999", isDemo), 1);  // the driver refused the PIN: an answer other than 0 and 1010
    EXPECT_EQ(isDemo, 0);
}

TEST_F(UsbKeyReader, WithoutCspTheDriverCertificateIsTheSigner) {
    driver.Set("hide", "VNIsExistCertAndSetPin");  // counts as 1010
    driver.Set("cert", signer.certPath);
    int isDemo = 0;
    ASSERT_EQ(Read("1234", isDemo), 0);
    EXPECT_STREQ(name, "Signer On Key");
    std::string der = qltest::ReadFile(signer.derPath);
    EXPECT_EQ(cert->Der(), std::vector<uint8_t>(der.begin(), der.end()));
    EXPECT_EQ(isDemo, 0);
}

TEST_F(UsbKeyReader, NoCertificateSourceFallsBackToTheBuiltinPfxOnlyWhenConfigured) {
    int isDemo = 0;
    EXPECT_EQ(Read("1234", isDemo), 1);  // the key has no certificate and no PFX is configured
    EXPECT_EQ(isDemo, 0);
    auto builtin = certtest::MakeRsaKeyPair(folder.Path(), "builtin", "Built-in Test Signer");
    ASSERT_EQ(qltest::RunCommand("openssl pkcs12 -export -inkey '" + builtin.keyPath + "' -in '" + builtin.certPath +
                                 "' -passout pass:builtinpw -out '" + folder / "builtin.pfx" + "'"),
              0);
    settings.Set("BuiltinPfxPath", folder / "builtin.pfx");
    settings.Set("BuiltinPfxPassword", "builtinpw");
    ASSERT_EQ(Read("1234", isDemo), 0);
    EXPECT_EQ(isDemo, 1);
    EXPECT_STREQ(name, "Built-in Test Signer");
    // Without any driver the road is the same.
    settings.Set("SystemFolder", folder / "nodriver");
    isDemo = 0;
    ASSERT_EQ(Read("1234", isDemo), 0);
    EXPECT_EQ(isDemo, 1);
}

TEST_F(UsbKeyReader, UnconfiguredCspTakesTheDriverCertificateAndChecksThePinOnce) {
    driver.Set("csp", "Provider Not Installed");
    driver.Set("cert", signer.certPath);
    int isDemo = 0;
    EXPECT_EQ(Read("1234", isDemo), 1);  // equal certificate not in the store
    AddToStore("signer", signer, signer.keyPath);
    ASSERT_EQ(Read("1234", isDemo), 0);
    EXPECT_STREQ(name, "Signer On Key");
    ql::port::CertContextPtr byCsp;  // the CSP reader: the driver's certificate, no store
    ASSERT_EQ(ql::ReadCertByKeyCsp("1234", byCsp), 0);
    EXPECT_EQ(byCsp->SimpleDisplayName(), "Signer On Key");
    std::filesystem::remove(folder / "driver.calls");
    EXPECT_EQ(Read("0000", isDemo), 1);
    EXPECT_EQ(driver.Calls(),
              "VNIsExistCertAndSetPin 1010\nVNKeyReadCspName Provider Not Installed\nVNKeyReadCert 0\n"
              "VNKeyReadCert 0\nVNKeyVerifyUserPin 2013\n");
}

TEST_F(UsbKeyReader, StoreThatCannotBeOpenedAnswers11) {
    settings.Set("CertStoreFolder", signer.certPath);  // a file, not a folder
    driver.Set("exist", "0");
    int isDemo = 0;
    EXPECT_EQ(Read("1234", isDemo), 11);
}

class CspContainers : public UsbKeyReader {
protected:
    void SetUp() override {
        UsbKeyReader::SetUp();
        ASSERT_FALSE(certtest::SoftHsmToken::ModulePath().empty()) << "SoftHSM2 (softhsm2, installed by scripts/install-deps.sh) is not installed";
        token = std::make_unique<certtest::SoftHsmToken>(folder.Path(), "QLKEY", "1234");
        UseTokenOf(*token);
    }
    // The library keeps a module loaded for the process; the next test's token folder needs it anew.
    void TearDown() override {
        UsbKeyReader::TearDown();
        ql::port::ForgetPkcs11ModulesForTests();
    }
    std::unique_ptr<certtest::SoftHsmToken> token;
};

TEST_F(CspContainers, ContainerCertificateIsMatchedInTheStore) {
    // A container without a key is passed over, whichever order the token lists them in.
    token->AddContainer(certtest::MakeRsaKeyPair(folder.Path(), "second", "Certificate Only"), "02", false);
    token->AddContainer(signer, "01");
    AddToStore("signer", signer, "", token->KeyReference(kProvider, "01"));
    driver.Set("readcert", "2010");  // the driver itself gives no certificate
    int isDemo = 0;
    ASSERT_EQ(Read("1234", isDemo), 0);
    EXPECT_STREQ(name, "Signer On Key");
    ASSERT_NE(cert, nullptr);

    // The CSP reader takes the container's certificate as it is, without the store.
    std::filesystem::remove_all(folder / "MY");
    ql::port::CertContextPtr byCsp;
    ASSERT_EQ(ql::ReadCertByKeyCsp("1234", byCsp), 0);
    ASSERT_NE(byCsp, nullptr);
    EXPECT_EQ(byCsp->SimpleDisplayName(), "Signer On Key");
}

TEST_F(CspContainers, RefusedPinEndsTheSearchWithoutPresentingItAgain) {
    auto second = certtest::MakeRsaKeyPair(folder.Path(), "second", "Second");
    token->AddContainer(signer, "01");
    token->AddContainer(second, "02");
    AddToStore("signer", signer, "", token->KeyReference(kProvider, "01"));
    AddToStore("second", second, "", token->KeyReference(kProvider, "02"));
    driver.Set("readcert", "2010");
    int isDemo = 0;
    EXPECT_EQ(Read("0000", isDemo), 1);
    EXPECT_EQ(cert, nullptr);
    EXPECT_EQ(driver.Calls().find("VNKeyVerifyUserPin"), std::string::npos);
    ql::port::CertContextPtr byCsp;
    EXPECT_EQ(ql::ReadCertByKeyCsp("0000", byCsp), 1);
    EXPECT_EQ(byCsp, nullptr);
    // The right PIN still works afterwards: nothing was locked.
    EXPECT_EQ(Read("1234", isDemo), 0);
}

TEST_F(CspContainers, PinNeverReachesTheLog) {
    settings.Set("SiblingFolder", qltest::OutDir());  // the log sink
    settings.Set("LogFile", folder / "quillora.log");
    token->AddContainer(signer, "01");
    AddToStore("signer", signer, "", token->KeyReference(kProvider, "01"));
    driver.Set("readcert", "2010");
    int isDemo = 0;
    EXPECT_EQ(Read("1234", isDemo), 0);
    EXPECT_EQ(Read("wr0ng-P1N", isDemo), 1);
    std::string log = qltest::ReadFile(folder / "quillora.log");
    EXPECT_NE(log.find("ReadCertFromUsbKey"), std::string::npos);
    EXPECT_EQ(log.find("=1234"), std::string::npos) << log;
    EXPECT_EQ(log.find(":1234"), std::string::npos) << log;
    EXPECT_EQ(log.find("wr0ng-P1N"), std::string::npos) << log;
}

TEST_F(CspContainers, CspReaderPrefersTheDriverCertificateAndNeedsACspName) {
    token->AddContainer(certtest::MakeRsaKeyPair(folder.Path(), "second", "Container Only"), "02");
    driver.Set("cert", signer.certPath);
    ql::port::CertContextPtr byCsp;
    ASSERT_EQ(ql::ReadCertByKeyCsp("1234", byCsp), 0);
    EXPECT_EQ(byCsp->SimpleDisplayName(), "Signer On Key");
    driver.Erase("csp");
    byCsp.reset();
    EXPECT_EQ(ql::ReadCertByKeyCsp("1234", byCsp), 1);
}

}  // namespace
