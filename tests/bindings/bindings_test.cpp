// The cipher and time-stamp library bindings against their fakes, through a real dlopen:
// the cipher library's path, passed-through answers, and the fixed codes of missing entries.
#include <gtest/gtest.h>

#include <cstring>

#include "oldapi/globalparam.h"
#include "bindings/cipherlib.h"
#include "support/keys/fixtures.h"
#include "bindings/tsalibs.h"
#include "port/crypto.h"
#include "support/testenv.h"

using namespace keystest;
using namespace ql;

namespace {

// Common ground of these tests: a temporary folder, and settings whose SiblingFolder is the folder
// of the built fakes. The order of the members matters: settings takes dir's path, so dir is
// declared first and is destroyed last.
struct BindingFixture : ::testing::Test {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings{dir.Path(), {{"SiblingFolder", qltest::OutDir()}}};
    // The file name is appended without a separator, so the folder text has to bring its own
    // trailing slash. Call this before making a CCipherLibHelper, since the tests expect a new
    // helper to be loaded without a LoadDll call.
    void SetModulePath(const std::string& folder) {
        std::snprintf(OldApi().modulePath, sizeof OldApi().modulePath, "%slibQuillora.so", folder.c_str());
    }
};

}  // namespace

TEST_F(BindingFixture, CipherLibraryIsLoadedFromTheLibrarysOwnFolder) {
    SetModulePath(qltest::OutDir());
    CCipherLibHelper helper;
    EXPECT_TRUE(helper.IsLoaded());
    EXPECT_EQ(helper.LoadedPath(), qltest::OutDir() + "libZUVeruvIvo.so");
    EXPECT_EQ(helper.LoadDll(), 0);  // again: the same path
    EXPECT_EQ(helper.LoadedPath(), qltest::OutDir() + "libZUVeruvIvo.so");
    // The module path is read, never rewritten.
    EXPECT_EQ(std::string(OldApi().modulePath), qltest::OutDir() + "libQuillora.so");

    // Not in the library's folder: not loaded, every wrapper answers 4041.
    SetModulePath(dir.Path());
    // SiblingFolder still names the folder that holds the fake, so this failure also shows that
    // the cipher binding does not fall back to the sibling folder.
    CCipherLibHelper missing;
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(missing.LoadDll(), 1);
    unsigned char digest[20];
    EXPECT_EQ(CalcFileSha1WithCipherLib(missing, "/etc/hostname", 1, digest), kCipherEntryMissing);
    auto tc = MakeCert("Cipher");
    auto cert = port::CertContext::FromDer(tc->CertDer().data(), tc->CertDer().size());
    unsigned char sig[64];
    int len = sizeof sig;
    EXPECT_EQ(missing.SignMessage_SHA1_ALL("/etc/hostname", *cert, sig, &len, 1, "pin"), kCipherEntryMissing);
}

TEST_F(BindingFixture, CipherLibraryEntriesAndHiddenOnes) {
    SetModulePath(qltest::OutDir());
    // The fake takes its key and PIN from this folder and leaves its call records there, so the
    // variable has to be set before the first call.
    qltest::ScopedEnv control("QL_FAKE_ZUVERUVIVO_DIR", dir.Path());
    auto tc = MakeCert("Cipher signer");
    auto cert = port::CertContext::FromDer(tc->CertDer().data(), tc->CertDer().size());
    qltest::WriteFile(dir / "key.pem", tc->KeyPem());
    qltest::WriteFile(dir / "pin", "8888");
    const std::string data = "file signed by the cipher library";
    qltest::WriteFile(dir / "data.bin", data);
    std::vector<unsigned char> sig(4096);
    // The length goes in as the room in the buffer and comes back as the size of the container. It
    // is set to 4096 again before each call, or the next container would have only the last one's
    // size as room.
    int len = 4096;
    {
        CCipherLibHelper helper;
        ASSERT_EQ(helper.SignMessage_SHA1_ALL((dir / "data.bin").c_str(), *cert, sig.data(), &len, 1 << 20, "8888"), 0);
        EXPECT_TRUE(CmsVerifies(dir.Path(), std::string(sig.begin(), sig.begin() + len), data));
        len = 4096;
        // This entry signs only the leading bytes: with 4, the container must verify over "file",
        // the first 4 of the 33 bytes of data.
        ASSERT_EQ(helper.SignMessage_SHA1_D((dir / "data.bin").c_str(), 4, *cert, sig.data(), &len, 1 << 20, "8888"), 0);
        EXPECT_TRUE(CmsVerifies(dir.Path(), std::string(sig.begin(), sig.begin() + len), data.substr(0, 4)));
        len = 4096;
        // The PIN "1" is not the "8888" in the pin file; the fake's answer 6 reaches the caller
        // unchanged.
        EXPECT_EQ(helper.SignMessage_SHA1_ALL((dir / "data.bin").c_str(), *cert, sig.data(), &len, 1 << 20, "1"), 6);
        unsigned char digest[20];
        ASSERT_EQ(CalcFileSha1WithCipherLib(helper, dir / "data.bin", static_cast<int>(data.size()), digest), 0);
        std::vector<uint8_t> want;
        port::Digest(port::DigestAlg::Sha1, data.data(), data.size(), want);
        EXPECT_EQ(std::vector<uint8_t>(digest, digest + 20), want);
    }
    // The first helper's block has ended by now, so the next helper looks up its entries with this
    // list in place.
    qltest::ScopedEnv hide("QL_FAKE_ZUVERUVIVO_HIDE", "CalcHash_SHA1_D,SignMessage_SHA1_D");
    // The successful call above has left this record. Without the removal, the check below could
    // not tell an old call from a new one.
    std::remove((dir / "SignMessage_SHA1_D.calls").c_str());
    CCipherLibHelper helper;
    // 2 means that the library is there but lacks entries, against 1 for no library at all. The
    // entries it does have stay usable, as the last call of this test shows.
    EXPECT_EQ(helper.LoadDll(), 2);
    len = 4096;
    EXPECT_EQ(helper.SignMessage_SHA1_D((dir / "data.bin").c_str(), 4, *cert, sig.data(), &len, 1, "8888"),
              kCipherEntryMissing);
    EXPECT_FALSE(qltest::Exists(dir / "SignMessage_SHA1_D.calls"));  // no call made
    len = 4096;
    EXPECT_EQ(helper.SignMessage_SHA1_ALL((dir / "data.bin").c_str(), *cert, sig.data(), &len, 1 << 20, "8888"), 0);
}

TEST_F(BindingFixture, TsaDllPassesCallsAndAnswersThrough) {
    qltest::ScopedEnv control("QL_FAKE_TSADLL_DIR", dir.Path());
    // An .out file holds what the fake hands out and an .rc file what it returns; without an .rc
    // file the return value is 0, as for CreateTSRequest here.
    qltest::WriteFile(dir / "CreateTSRequest.out", "MIIBBASE64REPLY==");
    qltest::WriteFile(dir / "GetTSSignInfo.out", "2026-12-27 08:00:00");
    qltest::WriteFile(dir / "VerifyTSValidity.rc", "3");
    CTsaDllHelper tsa;
    ASSERT_TRUE(tsa.IsLoaded());
    EXPECT_EQ(tsa.InitEnvironment("tsa.example", 8199), 0);
    EXPECT_EQ(qltest::ReadFile(dir / "InitEnvironment.calls"), "tsa.example 8199\n");
    // The 18 bytes not named are zero, so the recorded digest is DE AD and then zeros, 40 hex
    // digits in all.
    const unsigned char digest[20] = {0xDE, 0xAD};
    char reply[5120] = {};
    int replyLen = sizeof reply;
    ASSERT_EQ(tsa.CreateTSRequest(digest, 20, 0, 1, 0, reply, &replyLen), 0);
    // replyLen went in as 5120 and comes back as 17, the length of the text; the string is built
    // by that length and needs no closing zero.
    EXPECT_EQ(std::string(reply, replyLen), "MIIBBASE64REPLY==");
    EXPECT_EQ(qltest::ReadFile(dir / "CreateTSRequest.calls"), Hex(std::string(reinterpret_cast<const char*>(digest), 20)) + " 0 1 0\n");
    EXPECT_EQ(tsa.VerifyTSValidity(digest, 20, reply, replyLen), 3);
    unsigned char info[kTsSignInfoSize];
    ASSERT_EQ(tsa.GetTSSignInfo(reply, info), 0);
    // The time is text inside the info block and must end in a zero, because the comparison reads
    // up to it.
    EXPECT_STREQ(reinterpret_cast<char*>(info + kTsSignInfoTimeOffset), "2026-12-27 08:00:00");
    // The release happens while the object lives on, so its destructor later runs on a helper that
    // holds no library.
    ReleaseDllModule(tsa);
    EXPECT_FALSE(tsa.IsLoaded());

    qltest::ScopedEnv hide("QL_FAKE_TSADLL_HIDE", "InitEnvironment,CreateTSRequest,VerifyTSValidity,GetTSSignInfo");
    CTsaDllHelper hidden;
    EXPECT_EQ(hidden.InitEnvironment("x", 1), kTsaEntryMissing);
    EXPECT_EQ(hidden.CreateTSRequest(digest, 20, 0, 1, 0, reply, &replyLen), kTsaEntryMissing);
    EXPECT_EQ(hidden.VerifyTSValidity(digest, 20, reply, replyLen), kTsaEntryMissing);
    EXPECT_EQ(hidden.GetTSSignInfo(reply, info), kTsaEntryMissing);
}

TEST_F(BindingFixture, SuresecTsaPassesCallsAndAnswersThrough) {
    qltest::ScopedEnv control("QL_FAKE_SURESECTSA_DIR", dir.Path());
    qltest::WriteFile(dir / "GenTokenByPlain.out", "TOKEN");
    qltest::WriteFile(dir / "GetTokenGenerateTime.out", "1798358400");
    qltest::WriteFile(dir / "GetTokenCertificate.out", "CERT");
    {
        CSuresecTSAHelper tsa;
        ASSERT_TRUE(tsa.IsLoaded());
        EXPECT_EQ(tsa.SetTcpServerInfo("10.0.0.1", 9000, 3), 0);
        unsigned char token[64];
        int tokenLen = sizeof token;
        ASSERT_EQ(tsa.GenTokenByPlain("SM3", reinterpret_cast<const unsigned char*>("ab"), 2, 1, token, &tokenLen), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(token), tokenLen), "TOKEN");
        // The two bytes "ab" are recorded as the hex text 6162, followed by the fourth argument.
        EXPECT_EQ(qltest::ReadFile(dir / "GenTokenByPlain.calls"), "SM3 6162 1\n");
        // The time comes back as the return value, converted from the text in the .out file. The
        // same return value carries kTsaEntryMissing further down, so a caller has to check for
        // that code before using it as a time.
        EXPECT_EQ(tsa.GetTokenGenerateTime(token, tokenLen), 1798358400);
        unsigned char cert[16];
        int certLen = sizeof cert;
        ASSERT_EQ(tsa.GetTokenCertificate(token, tokenLen, cert, &certLen), 0);
        EXPECT_EQ(certLen, 4);
    }
    qltest::ScopedEnv hide("QL_FAKE_SURESECTSA_HIDE",
                           "SetTcpServerInfo,GenTokenByPlain,GetTokenGenerateTime,GetTokenCertificate");
    CSuresecTSAHelper hidden;
    int n = 4;
    unsigned char buf[4];
    EXPECT_EQ(hidden.SetTcpServerInfo("x", 1, 2), kTsaEntryMissing);
    EXPECT_EQ(hidden.GenTokenByPlain("SM3", buf, 1, 1, buf, &n), kTsaEntryMissing);
    EXPECT_EQ(hidden.GetTokenGenerateTime(buf, 1), kTsaEntryMissing);
    EXPECT_EQ(hidden.GetTokenCertificate(buf, 1, buf, &n), kTsaEntryMissing);
}
