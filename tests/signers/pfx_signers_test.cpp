// The PFX signers (path and password, built-in, options) and their result codes.
#include <gtest/gtest.h>

#include "foundation/base64.h"
#include "oldapi/globalparam.h"
#include "signers/pfxsigners.h"
#include "support/keys/signer_env.h"

using namespace keystest;
using namespace ql;

namespace {

struct PfxFixture : ::testing::Test {
    SignerEnv env;
    std::unique_ptr<TestCert> tc = MakeCert("PFX Signer");
    std::string pfxPath = env.File("signer.pfx", MakePfx(*tc, "123456"));

    int PathPwd(const char* password, int mode, int length) {
        env.param.nSignatureMode = mode;
        return SignByPfxPathPassword({env.prepared.c_str(), env.content.c_str(), env.Request().get(), length}, pfxPath.c_str(),
                                     password);
    }
};

}  // namespace

TEST_F(PfxFixture, PathAndPasswordSignsWholeFileOrFirstBytes) {
    ASSERT_EQ(PathPwd("123456", 0, 0), 0);
    EXPECT_TRUE(env.SignedWhole());
    // Mode 0 signs the whole file even when a length is given.
    ASSERT_EQ(PathPwd("123456", 0, 100), 0);
    EXPECT_TRUE(env.SignedWhole());
    ASSERT_EQ(PathPwd("123456", 1, 100), 0);
    EXPECT_TRUE(env.SignedPrefix(100));
    EXPECT_FALSE(env.SignedWhole());
    ASSERT_EQ(PathPwd("123456", 1, 0), 0);  // no length: the whole file
    EXPECT_TRUE(env.SignedWhole());
}

TEST_F(PfxFixture, PathAndPasswordFailures) {
    EXPECT_EQ(PathPwd("000000", 0, 0), 2);
    EXPECT_FALSE(qltest::Exists(env.content));
    // More bytes than the file holds: refused, nothing written.
    EXPECT_EQ(PathPwd("123456", 1, static_cast<int>(env.preparedBytes.size()) + 1), 6);
    EXPECT_FALSE(qltest::Exists(env.content));
    // A PFX with a certificate but no key: no message size.
    pfxPath = env.File("certonly.pfx", MakePfx(*tc, "123456", false, false));
    EXPECT_EQ(PathPwd("123456", 0, 0), 4);
    pfxPath = env.File("keyonly.pfx", MakePfx(*tc, "123456", false, true, false));
    EXPECT_EQ(PathPwd("123456", 0, 0), 3);
    pfxPath = env.dir / "missing.pfx";
    EXPECT_EQ(PathPwd("123456", 0, 0), 6);
    pfxPath = env.File("legacy.pfx", MakePfx(*tc, "123456", true));
    EXPECT_EQ(PathPwd("123456", 0, 0), 0);
    env.prepared = env.dir / "missing.pdf";
    EXPECT_EQ(PathPwd("123456", 0, 0), 6);
    EXPECT_EQ(SignByPfxPathPassword({env.prepared.c_str(), env.content.c_str(), nullptr, 0}, pfxPath.c_str(), "123456"),
              6);
}

TEST_F(PfxFixture, UnreachableTimeStampServerLeavesAValidUnstampedSignature) {
    std::strcpy(env.param.szTsaUrl, "http://127.0.0.1:9/tsa");
    ASSERT_EQ(PathPwd("123456", 0, 0), 0);
    EXPECT_TRUE(env.SignedWhole());
}

TEST_F(PfxFixture, BuiltinPfxComesFromTheSettings) {
    auto builtin = [&] {
        return SignByBuiltinPfx({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 0});
    };
    EXPECT_EQ(builtin(), 2);  // nothing configured, nothing built in
    EXPECT_FALSE(qltest::Exists(env.content));
    env.settings.Set("BuiltinPfxPath", pfxPath);
    env.settings.Set("BuiltinPfxPassword", "wrong");  // (a different size: the settings file is re-read)
    EXPECT_EQ(builtin(), 2);
    env.settings.Set("BuiltinPfxPassword", "123456");
    ASSERT_EQ(builtin(), 0);
    EXPECT_TRUE(env.SignedWhole());
    // The file may hold the base64 text of the PKCS#12, with line breaks.
    std::string b64 = Base64EncodeString(qltest::ReadFile(pfxPath));
    for (size_t i = 64; i < b64.size(); i += 65) b64.insert(i, "\n");
    env.settings.Set("BuiltinPfxPath", env.File("builtin.b64", b64));
    std::remove(env.content.c_str());
    ASSERT_EQ(builtin(), 0);
    EXPECT_TRUE(env.SignedWhole());
}

TEST_F(PfxFixture, OptionsPfxFileRoad) {
    auto pfxEx = [&](ListOptions options, int mode, int length) {
        env.param.nSignatureMode = mode;
        return SignByPfxFile({env.prepared.c_str(), env.content.c_str(), env.Request().get(), length, &options});
    };
    EXPECT_EQ(pfxEx(ListOptions{{"pwd", "123456"}}, 0, 0), 1);
    EXPECT_EQ(pfxEx(ListOptions{{"pfxfilepath", env.dir / "none.pfx"}, {"pwd", "123456"}}, 0, 0), 8);
    EXPECT_EQ(pfxEx(ListOptions{{"pfxfilepath", pfxPath}, {"pwd", "bad"}}, 0, 0), 2);
    // "pwd" is searched after "pfxfilepath": one before it is not seen.
    EXPECT_EQ(pfxEx(ListOptions{{"pwd", "123456"}, {"pfxfilepath", pfxPath}}, 0, 0), 2);
    ASSERT_EQ(pfxEx(ListOptions{{"pfxfilepath", pfxPath}, {"pwd", "123456"}}, 0, 0), 0);
    EXPECT_TRUE(env.SignedWhole());
}

TEST_F(PfxFixture, OptionsPfxFileRoadDigestsThroughTheCipherLibrary) {
    qltest::ScopedEnv control("QL_FAKE_ZUVERUVIVO_DIR", env.dir.Path());
    std::snprintf(OldApi().modulePath, sizeof OldApi().modulePath, "%slibQuillora.so", qltest::OutDir().c_str());
    ListOptions options{{"pfxfilepath", pfxPath}, {"pwd", "123456"}};
    env.param.nSignatureMode = 2;
    // The fake refuses working buffers above 10 MiB: the third size answers.
    env.File("CalcHash_SHA1_D.maxbuffer", std::to_string(10 * 1024 * 1024));
    ASSERT_EQ(SignByPfxFile({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 200, &options}), 0);
    EXPECT_EQ(qltest::ReadFile(env.dir / "CalcHash_SHA1_D.calls"), "104857600 200\n52428800 200\n10485760 200\n");
    EXPECT_EQ(std::string(OldApi().modulePath), qltest::OutDir() + "libQuillora.so");  // read, never rewritten
    // What was signed is the digest itself.
    std::vector<uint8_t> digest;
    ql::port::Digest(ql::port::DigestAlg::Sha1, env.preparedBytes.data(), 200, digest);
    EXPECT_TRUE(CmsVerifies(env.dir.Path(), env.Container(), Str(digest)));

    // All four sizes refused, or the entry missing: 10.
    env.File("CalcHash_SHA1_D.maxbuffer", "1000");
    options.ResetPos();
    EXPECT_EQ(SignByPfxFile({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 200, &options}), 10);
    qltest::ScopedEnv hide("QL_FAKE_ZUVERUVIVO_HIDE", "CalcHash_SHA1_D");
    std::remove((env.dir / "CalcHash_SHA1_D.maxbuffer").c_str());
    EXPECT_EQ(SignByPfxFile({env.prepared.c_str(), env.content.c_str(), env.Request().get(), 200, &options}), 10);
}
