// The signer frame: the key-source switch, the general road's digest and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "signing/signer.h"
#include "oldapi/globalparam.h"
#include "foundation/options.h"
#include "support/keys/fixtures.h"
#include "support/testenv.h"

namespace {

struct SignerEnv {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings{dir.Path(), {{"SiblingFolder", qltest::OutDir()}, {"CertStoreFolder", dir / "MY"}}};
    qltest::ScopedEnv tmp{"TMPDIR", dir.Path()};
    qltest::ScopedEnv cipher{"QL_FAKE_ZUVERUVIVO_DIR", dir / "cipher"};
    SignPDFParamEx param{};
    std::string prepared = dir / "prepared.pdf";
    std::string content = dir / "content.txt";
    std::string pfx = dir / "signer.pfx";
    ql::port::Markup options;

    SignerEnv() {
        // The cipher library is looked for beside this library only: the fakes' folder.
        std::snprintf(ql::OldApi().modulePath, sizeof ql::OldApi().modulePath, "%slibQuillora.so", qltest::OutDir().c_str());
        std::memset(&param, 0, sizeof param);
        qltest::RunCommand("mkdir -p '" + (dir / "cipher") + "'");
        qltest::WriteFile(prepared, "%PDF-1.4\r\n" + std::string(5000, 'x'));
        auto cert = keystest::MakeCert("Frame Signer");
        qltest::WriteFile(pfx, keystest::MakePfx(*cert, "123456"));
    }
    void Options(const std::string& xml) { ASSERT_TRUE(ql::ParseSignOptions(options, xml.c_str())); }
    int Sign(int isDemo, int mode = 0, int length = 0) {
        param.nIsDemo = isDemo;
        param.nSignatureMode = mode;
        ql::SignRequest request(param, "123456", length);
        const int rc = ql::SignPrepared(request, nullptr, content.c_str(), options, prepared.c_str());
        ql::WriteBackChanges(request, param);
        return rc;
    }
    // The data length the cipher library was asked to digest.
    std::string CipherCalls() const { return qltest::ReadFile(dir / "cipher/CalcHash_SHA1_D.calls"); }
};

TEST(SignerFrame, KeySourcesAreDelegatedOrTakeTheGeneralRoad) {
    SignerEnv env;
    env.Options("<Params><pfxfilepath>" + env.pfx + "</pfxfilepath><pwd>123456</pwd></Params>");
    ASSERT_EQ(env.Sign(QL_KEY_PFX_FILE), 0);
    EXPECT_TRUE(qltest::Exists(env.content));
    EXPECT_EQ(env.CipherCalls(), "") << "the PFX-file signer needs no digest of the frame";

    // 10999 is a resource PFX (the resource signer answers its own codes); 11000 is not.
    qltest::RunCommand("rm -f '" + env.content + "'");
    EXPECT_NE(env.Sign(10999), ql::kSignCipherSigningFailed);
    EXPECT_EQ(env.CipherCalls(), "");
    // The general road: road A's cipher library, which signs nothing without a certificate.
    EXPECT_EQ(env.Sign(11000), ql::kSignCipherSigningFailed);
    EXPECT_NE(env.CipherCalls(), "");
    EXPECT_FALSE(qltest::Exists(env.content));
}

TEST(SignerFrame, PresetsOfTheRemoteKeySources) {
    SignerEnv env;
    env.Options("<Params/>");
    env.param.nOutMode = 0;
    // Case 101 runs: the service library (its fake, given no key here) fails, so the case answers 1.
    EXPECT_EQ(env.Sign(QL_KEY_REMOTE_TEMPCERT), ql::kSignClientFailed);
    EXPECT_EQ(env.param.nOutMode, QL_OUT_TEMPCERT);
    env.param.nOutMode = 0;
    // The JSON-RPC case with no service address configured: the request is not posted.
    EXPECT_EQ(env.Sign(QL_KEY_REMOTE_JSONRPC), ql::kSignRequestNotOpened);
    EXPECT_EQ(env.param.nOutMode, QL_OUT_JSONRPC);
}

TEST(SignerFrame, AppliedForPfxIsDeletedWhateverTheSignerAnswered) {
    SignerEnv env;
    env.Options("<Params><pwd>123456</pwd></Params>");
    EXPECT_NE(env.Sign(QL_KEY_ONLINE_APPLY_A), 0);  // no "pfxfilepath": the PFX signer's own code
    EXPECT_TRUE(qltest::Exists(env.pfx));
    SignerEnv other;
    other.Options("<Params><pfxfilepath>" + other.pfx + "</pfxfilepath><pwd>wrong</pwd></Params>");
    EXPECT_NE(other.Sign(QL_KEY_ONLINE_APPLY_B), 0);
    EXPECT_FALSE(qltest::Exists(other.pfx));
}

TEST(SignerFrame, GeneralRoadDigestLengthAndRefusals) {
    SignerEnv env;
    env.Options("<Params/>");
    // Mode 0: the whole file is digested, whatever length the caller gave.
    env.Sign(0, 0, 100);
    EXPECT_NE(env.CipherCalls().find(" 5010"), std::string::npos) << env.CipherCalls();
    // Modes 1 and 2: the caller's length; more than the file holds is refused.
    qltest::RunCommand("rm -f '" + (env.dir / "cipher/CalcHash_SHA1_D.calls") + "'");
    env.Sign(0, 1, 100);
    EXPECT_NE(env.CipherCalls().find(" 100"), std::string::npos) << env.CipherCalls();
    EXPECT_EQ(env.Sign(0, 1, 6000), ql::kSignDigestFailed);
    // A mode outside 0, 1 and 2 is refused before anything is signed.
    qltest::RunCommand("rm -f '" + (env.dir / "cipher/CalcHash_SHA1_D.calls") + "'");
    EXPECT_EQ(env.Sign(QL_KEY_PFX_FILE, 5), ql::kSignModeInvalid);
    EXPECT_EQ(env.Sign(0, 101), ql::kSignModeInvalid);
    EXPECT_EQ(env.CipherCalls(), "");
    // A prepared file that cannot be read: a failure code, not an exception.
    env.prepared = env.dir / "missing.pdf";
    EXPECT_EQ(env.Sign(0, 0), ql::kSignDigestFailed);
    EXPECT_FALSE(qltest::Exists(env.content));
}

TEST(SignerFrame, MissingCipherLibraryEntryAndRoadChoice) {
    SignerEnv env;
    env.Options("<Params/>");
    {
        qltest::ScopedEnv hide("QL_FAKE_ZUVERUVIVO_HIDE", "CalcHash_SHA1_D");
        EXPECT_EQ(env.Sign(0), ql::kSignDigestFailed);
    }
    // Key source 2016 with mode 2 and an SM2 key takes the hash-mode SM2 road (its list option is
    // missing: 12), not the digest road.
    env.param.nKeyType = QL_KEYTYPE_SM2;
    env.param.nOutMode = QL_OUT_MULTIFILE;
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 2, 100), ql::kSignOptionMissing);
    // The digest road: the driver found in the sibling folder holds no key and refuses to sign.
    env.param.nKeyType = 0;
    env.param.nOutMode = 0;
    EXPECT_EQ(env.Sign(QL_KEY_USBKEY_DIGEST, 0), ql::kSignDriverRefused);
    EXPECT_FALSE(qltest::Exists(env.content));
}

}  // namespace
