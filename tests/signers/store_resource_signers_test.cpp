// The store signer (MY store with key files) and the resource signer (the resource library's
// enciphered PFX), with their result codes.
#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "signers/pfxsigners.h"
#include "crypto/rc4.h"
#include "port/crypto.h"
#include "support/keys/signer_env.h"

using namespace keystest;
using namespace ql;

namespace {

struct StoreFixture : ::testing::Test {
    SignerEnv env;
    std::unique_ptr<TestCert> noKey = MakeCert("A without key");
    std::unique_ptr<TestCert> first = MakeCert("B first with key");
    std::unique_ptr<TestCert> second = MakeCert("C under PIN", KeyKind::Rsa2048, "0C");

    StoreFixture() {
        qltest::RunCommand("mkdir -p '" + env.dir / "MY" + "'");
        env.File("MY/a.pem", noKey->CertPem());
        env.File("MY/b.pem", first->CertPem());
        env.File("MY/b.key", first->KeyPem());
        env.File("MY/c.cer", second->CertDer());
        env.File("MY/c.key", second->KeyPem("4321"));
    }

    int Sign(ListOptions options, int mode = 0, int length = 0) {
        env.param.nSignatureMode = mode;
        std::remove(env.content.c_str());
        return SignByStoreCert({env.prepared.c_str(), env.content.c_str(), env.Request().get(), length, &options});
    }

    bool SignedBy(const TestCert& tc) {
        std::string msg = env.Container();
        return !msg.empty() && msg.find(tc.CertDer()) != std::string::npos;
    }
};

}  // namespace

TEST_F(StoreFixture, ChoosesTheCertificateAndUsesThePin) {
    ASSERT_EQ(Sign({}), 0);  // no certinfo: the first certificate with a signature key
    EXPECT_TRUE(SignedBy(*first));
    EXPECT_TRUE(env.SignedWhole());
    std::string certinfo = Base64EncodeString(second->CertDer());
    ASSERT_EQ(Sign({{"pwd", "4321"}, {"certinfo", certinfo}}), 0);
    EXPECT_TRUE(SignedBy(*second));
    EXPECT_TRUE(env.SignedWhole());
    EXPECT_EQ(Sign({{"pwd", "1111"}, {"certinfo", certinfo}}), 7);
    EXPECT_FALSE(qltest::Exists(env.content));
    // "certinfo" is searched after "pwd": one before it is not seen, so the first key signs.
    ASSERT_EQ(Sign({{"certinfo", certinfo}, {"pwd", "4321"}}), 0);
    EXPECT_TRUE(SignedBy(*first));
}

TEST_F(StoreFixture, LengthRulesAndDigestMode) {
    ASSERT_EQ(Sign({}, 0, 100), 0);  // mode 0: whole file even with a length
    EXPECT_TRUE(env.SignedWhole());
    ASSERT_EQ(Sign({}, 1, 100), 0);
    EXPECT_TRUE(env.SignedPrefix(100));
    ASSERT_EQ(Sign({}, 7, 100), 0);  // other modes: whole file
    EXPECT_TRUE(env.SignedWhole());
    ASSERT_EQ(Sign({}, 2, 100), 0);
    std::vector<uint8_t> digest;
    port::Digest(port::DigestAlg::Sha1, env.preparedBytes.data(), 100, digest);
    EXPECT_TRUE(CmsVerifies(env.dir.Path(), env.Container(), Str(digest)));
    EXPECT_EQ(Sign({}, 1, static_cast<int>(env.preparedBytes.size()) + 10), 6);
}

TEST_F(StoreFixture, FailureCodes) {
    // A certificate without a key, or not in the store, or a certinfo that is not a certificate.
    EXPECT_EQ(Sign({{"certinfo", Base64EncodeString(noKey->CertDer())}}), 3);
    auto stranger = MakeCert("Stranger");
    EXPECT_EQ(Sign({{"certinfo", Base64EncodeString(stranger->CertDer())}}), 3);
    EXPECT_EQ(Sign({{"certinfo", Base64EncodeString("not a certificate")}}), 3);
    // A key file that holds no key: no private key.
    env.File("MY/b.key", "garbage");
    EXPECT_EQ(Sign({}), 30);
    // The store cannot be opened.
    env.settings.Set("CertStoreFolder", env.File("plainfile", "x"));
    EXPECT_EQ(Sign({}), 2);
    env.settings.Set("CertStoreFolder", env.dir / "MY");
    // An unreachable time-stamp server leaves the signature unstamped, not failed.
    std::strcpy(env.param.szTsaUrl, "http://127.0.0.1:9/");
    EXPECT_EQ(Sign({{"pwd", "4321"}, {"certinfo", Base64EncodeString(second->CertDer())}}), 0);
}

namespace {

const char kRc4Key[] = "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9";

std::string Encipher(std::string bytes) {
    unsigned char st[kRc4StateSize];
    RC4InitWithKey(st, kRc4Key, sizeof kRc4Key - 1);
    RC4Crypt(st, reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
    return bytes;
}

struct ResourceFixture : ::testing::Test {
    SignerEnv env;
    qltest::ScopedEnv control{"QL_FAKE_VNPDFRESOURCE_DIR", env.dir.Path()};
    std::unique_ptr<TestCert> tc = MakeCert("Resource signer");

    ResourceFixture() { env.settings.Set("ResourceRc4Key", kRc4Key); }

    void AddResource(int id, const std::string& pfxPassword, const std::string& storedPassword) {
        env.File("PFX_" + std::to_string(id), Encipher(MakePfx(*tc, pfxPassword)));
        env.File("STRING_" + std::to_string(id + 1000), Base64EncodeString(Encipher(storedPassword)));
    }

    int Sign(int keySource, int mode = 0, int length = 0) {
        env.param.nIsDemo = keySource;
        env.param.nSignatureMode = mode;
        std::remove(env.content.c_str());
        return SignByResourcePfx({env.prepared.c_str(), env.content.c_str(), env.Request().get(), length});
    }
};

}  // namespace

TEST_F(ResourceFixture, EncipheredResourceSigns) {
    AddResource(10001, "resource-pw", "resource-pw");
    ASSERT_EQ(Sign(10001), 0);
    EXPECT_TRUE(env.SignedWhole());
    ASSERT_EQ(Sign(10001, 2, 64), 0);
    std::vector<uint8_t> digest;
    port::Digest(port::DigestAlg::Sha1, env.preparedBytes.data(), 64, digest);
    EXPECT_TRUE(CmsVerifies(env.dir.Path(), env.Container(), Str(digest)));
}

TEST_F(ResourceFixture, ResourceStepCodes) {
    AddResource(10002, "pw", "pw");
    env.File("fail_load", "10003\n");
    env.File("fail_lock", "10004\n");
    AddResource(10003, "pw", "pw");
    AddResource(10004, "pw", "pw");
    EXPECT_EQ(Sign(10009), 1);
    EXPECT_EQ(Sign(10003), 2);
    EXPECT_EQ(Sign(10004), 3);
    EXPECT_EQ(Sign(500), 1);
    EXPECT_EQ(Sign(10002, 1, 1 << 20), 16);  // more bytes than the file holds
    {
        qltest::ScopedEnv hide("QL_FAKE_VNPDFRESOURCE_HIDE", "VNRes_FindResource");
        EXPECT_EQ(Sign(10002), 1);
    }
    EXPECT_EQ(Sign(10002), 0);
    // The content file's folder is missing: 11.
    env.param.nIsDemo = 10002;
    EXPECT_EQ(SignByResourcePfx({env.prepared.c_str(), (env.dir / "no/such/c").c_str(), env.Request().get(), 0}),
              11);
    std::strcpy(env.param.szTsaUrl, "http://127.0.0.1:9/");
    EXPECT_EQ(Sign(10002), 0);  // unreachable time-stamp server: unstamped, not failed
}

TEST_F(ResourceFixture, PasswordFailuresAndTheBuiltinRetry) {
    AddResource(10005, "builtin-pw", "wrong");  // the stored password does not open the PFX
    EXPECT_EQ(Sign(10005), 12);
    env.settings.Set("BuiltinPfxPath", env.File("builtin.pfx", MakePfx(*tc, "builtin-pw")));
    env.settings.Set("BuiltinPfxPassword", "builtin-pw");
    EXPECT_EQ(Sign(10005), 0);
    env.settings.Set("ResourcePfxRetryBuiltinPassword", "0");
    EXPECT_EQ(Sign(10005), 12);
    // A missing password string: empty password, and the import fails.
    env.File("PFX_10006", Encipher(MakePfx(*tc, "pw")));
    EXPECT_EQ(Sign(10006), 12);
    // No RC4 key configured: nothing can be deciphered.
    AddResource(10007, "pw", "pw");
    env.settings.Set("ResourceRc4Key", "");
    EXPECT_EQ(Sign(10007), 12);
}

TEST_F(ResourceFixture, FixedPasswordResource106) {
    env.File("PFX_106", MakePfx(*tc, "0a1b2c3d"));  // in the clear
    EXPECT_EQ(Sign(106), 22);                        // no fixed password configured
    env.settings.Set("ResourcePfx106Password", "0a1b2c3d");
    ASSERT_EQ(Sign(106), 0);
    EXPECT_TRUE(env.SignedWhole());
    env.settings.Set("ResourcePfx106Password", "ffff");
    EXPECT_EQ(Sign(106), 22);
}

TEST(SignerLogs, NoPinOrPasswordReachesTheLog) {
    SignerEnv env;
    const std::string secret = "Zq7SecretPin";
    env.settings.Set("LogFile", env.dir / "signers.log");
    auto tc = MakeCert("Logged signer");
    std::string pfxPath = env.File("s.pfx", MakePfx(*tc, secret));
    // Right and wrong secrets through the PFX roads, and a PIN through the store road.
    EXPECT_EQ(SignByPfxPathPassword({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 0}, pfxPath.c_str(),
                                    secret.c_str()),
              0);
    EXPECT_EQ(SignByPfxPathPassword({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 0}, pfxPath.c_str(),
                                    (secret + "x").c_str()),
              2);
    ListOptions options{{"pfxfilepath", pfxPath}, {"pwd", secret + "y"}};
    EXPECT_EQ(SignByPfxFile({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 0, &options}), 2);
    qltest::RunCommand("mkdir -p '" + env.dir / "MY" + "'");
    env.File("MY/a.pem", tc->CertPem());
    env.File("MY/a.key", tc->KeyPem(secret));
    ListOptions store{{"pwd", secret + "z"}};
    EXPECT_EQ(SignByStoreCert({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 0, &store}), 7);
    std::string log = qltest::ReadFile(env.dir / "signers.log");
    EXPECT_NE(log.find("VN_SignPDF_New_SignPDFMessageByPFXPathPwd"), std::string::npos) << log;
    EXPECT_NE(log.find("Sign: Sign Fail"), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
}
