// The certificate reader by key source and the PFX path-and-password reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "certs/keyfixtures.h"
#include "foundation/base64.h"
#include "foundation/options.h"
#include "certs/certreader.h"
#include "oldapi/projectname.h"
#include "port/clock.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

using certtest::KeyPair;
using qltest::ScopedEnv;
using qltest::ScopedSettings;
using qltest::TestFolder;

namespace {

class CertReader : public ::testing::Test {
protected:
    // The store folder starts empty and "nodriver" is never created, so each test adds just the
    // certificate source it wants to see used.
    void SetUp() override {
        std::filesystem::create_directories(folder / "MY");
        settings.Set("CertStoreFolder", folder / "MY");
        settings.Set("SystemFolder", folder / "nodriver");
        settings.Set("SystemLibrarySearch", "0");
        signer = certtest::MakeRsaKeyPair(folder.Path(), "signer", "PFX Signer");
        pfxPath = MakePfx(signer, "signer.pfx", "secret-pw");
    }
    // The check is an EXPECT because a gtest ASSERT can only be used in a function that returns
    // void.
    std::string MakePfx(const KeyPair& kp, const std::string& name, const std::string& password) {
        std::string path = folder / name;
        EXPECT_EQ(qltest::RunCommand("openssl pkcs12 -export -inkey '" + kp.keyPath + "' -in '" + kp.certPath +
                                     "' -passout pass:" + password + " -out '" + path + "'"),
                  0);
        return path;
    }
    // The key source is taken by reference because ReadCert may change it. Tests that care about
    // the change call this one; Read works on a copy.
    int ReadKeep(int& isDemo, const std::string& optionsText, const char* pin = "") {
        EXPECT_TRUE(ql::ParseSignOptions(options, optionsText.c_str()));
        name[0] = '\0';
        cert.reset();
        return ql::ReadCert(name, options, cert, pin, &isDemo);
    }
    int Read(int isDemo, const std::string& optionsText, const char* pin = "") {
        return ReadKeep(isDemo, optionsText, pin);
    }

    TestFolder folder;
    ScopedEnv tmp{"TMPDIR", folder.Path()};
    ScopedSettings settings{folder.Path()};
    KeyPair signer;
    std::string pfxPath;
    ql::port::Markup options;
    char name[128] = {};
    ql::port::CertContextPtr cert;
};

// A missing setting and a wrong password give the same answer, 1. The settings are completed step
// by step, so the last read differs from the one before it only in the password.
TEST_F(CertReader, BuiltinPfxRoad) {
    EXPECT_EQ(Read(1, "<Params/>"), 1);  // none configured
    settings.Set("BuiltinPfxPath", pfxPath);
    settings.Set("BuiltinPfxPassword", "wrong");
    EXPECT_EQ(Read(1, "<Params/>"), 1);
    settings.Set("BuiltinPfxPassword", "secret-pw");
    ASSERT_EQ(Read(1, "<Params/>"), 0);
    EXPECT_STREQ(name, "PFX Signer");
    EXPECT_NE(cert, nullptr);
}

TEST_F(CertReader, StoreCertificateRoadMatchesCertinfoInTheStore) {
    // The option carries the DER form while the store file is PEM, so the match has to be made on
    // the certificate and not on the bytes of the file.
    std::string certinfo = ql::Base64EncodeString(qltest::ReadFile(signer.derPath));
    std::string opts = "<Params><pwd>1234</pwd><certinfo>" + certinfo + "</certinfo></Params>";
    EXPECT_EQ(Read(2, opts), 1);  // not in the store
    EXPECT_EQ(cert, nullptr);
    std::filesystem::copy_file(signer.certPath, folder / "MY/signer.pem");
    EXPECT_EQ(Read(2, opts), 1);  // in the store, but without a key
    // The key is stored under the same base name as the certificate, "signer". Until it is there,
    // the answer is the same 1 as for a certificate that is not in the store.
    std::filesystem::copy_file(signer.keyPath, folder / "MY/signer.key");
    ASSERT_EQ(Read(2, opts), 0);
    EXPECT_STREQ(name, "PFX Signer");
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(cert->SimpleDisplayName(), "PFX Signer");
    // "certinfo" is looked for after "pwd": before it, it is not found.
    EXPECT_EQ(Read(2, "<Params><certinfo>" + certinfo + "</certinfo><pwd>1</pwd></Params>"), 2);
    EXPECT_EQ(Read(2, "<Params><pwd/><certinfo>bm90IGEgY2VydA==</certinfo></Params>"), 2);
    // The store setting now names a file instead of a folder, which has its own answer, 11, apart
    // from the 1 for no match.
    settings.Set("CertStoreFolder", signer.certPath);
    EXPECT_EQ(Read(2, opts), 11);
}

// The password that opens the file is the pin argument. The last case shows that a "pwd" option
// does not stand in for the path: without "pfxfilepath" the answer is 8, while a path to a missing
// file gives 9.
TEST_F(CertReader, PfxFileRoad) {
    struct Case {
        std::string options;
        const char* password;
        int answer;
    } cases[] = {
        {"<Params><pfxfilepath>" + pfxPath + "</pfxfilepath></Params>", "secret-pw", 0},
        {"<Params><pfxfilepath>" + pfxPath + "</pfxfilepath></Params>", "wrong", 4},
        {"<Params><pfxfilepath>" + folder / "missing.pfx" + "</pfxfilepath></Params>", "secret-pw", 9},
        {"<Params><pwd>secret-pw</pwd></Params>", "secret-pw", 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(100, c.options, c.password), c.answer) << c.options;
        // A certificate is handed out exactly when the answer is 0.
        EXPECT_EQ(cert != nullptr, c.answer == 0);
    }
    // The loop ended on a failing case and Read clears the name first, so the good case is read
    // once more before the name is checked.
    Read(100, cases[0].options, "secret-pw");
    EXPECT_STREQ(name, "PFX Signer");
}

TEST_F(CertReader, RemoteRoadsTouchNothingAndResourceRoadNeedsItsLibrary) {
    // ReadCert is called directly here because Read would clear the name, and the test has to see
    // that it is left as it was.
    std::strcpy(name, "untouched");
    int isDemo = -3;
    ASSERT_TRUE(ql::ParseSignOptions(options, "<Params/>"));
    EXPECT_EQ(ql::ReadCert(name, options, cert, "", &isDemo), 0);
    isDemo = -4;
    EXPECT_EQ(ql::ReadCert(name, options, cert, "", &isDemo), 0);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(cert, nullptr);
    EXPECT_EQ(Read(10005, "<Params/>"), 7);  // no resource library installed
}

// With no driver to load, source 0 falls back to the configured PFX and changes the caller's key
// source from 0 to 1. ReadKeep is used so that the change can be seen.
TEST_F(CertReader, UsbKeyRoadWithoutDriverEndsWithTheBuiltinPfx) {
    settings.Set("BuiltinPfxPath", pfxPath);
    settings.Set("BuiltinPfxPassword", "secret-pw");
    int isDemo = 0;
    ASSERT_EQ(ReadKeep(isDemo, "<Params/>", "1234"), 0);
    EXPECT_EQ(isDemo, 1);
    EXPECT_STREQ(name, "PFX Signer");
}

TEST_F(CertReader, PfxPathReaderChecksTheValidityEnd) {
    ql::port::CertContextPtr c;
    ASSERT_EQ(ql::ReadCertByPfxPathPassword(pfxPath.c_str(), name, c, "secret-pw"), 0);
    EXPECT_STREQ(name, "PFX Signer");
    EXPECT_EQ(ql::ReadCertByPfxPathPassword(pfxPath.c_str(), name, c, "wrong"), 1);
    // The certificate from the successful read above must not survive the failed one.
    EXPECT_EQ(c, nullptr);
    std::string missing = folder / "missing.pfx";
    EXPECT_EQ(ql::ReadCertByPfxPathPassword(missing.c_str(), name, c, "x"), 404);
    // Valid 30 days: 31 days later it has ended, and is still handed back with its name.
    ql::port::SetFixedTimeForTests(time(nullptr) + 31 * 86400);
    // The name is cleared so that the check at the end proves it was filled by the read that
    // answered 110, not by an earlier one.
    name[0] = '\0';
    EXPECT_EQ(ql::ReadCertByPfxPathPassword(pfxPath.c_str(), name, c, "secret-pw"), 110);
    // The clock setting would outlast this test. The check above is an EXPECT, so this line is
    // reached even when that check fails.
    ql::port::SetFixedTimeForTests(0);
    EXPECT_NE(c, nullptr);
    EXPECT_STREQ(name, "PFX Signer");
}

}  // namespace
