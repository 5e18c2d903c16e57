// The SM2 signing tool's binding against its fake: the object's operations answer from the slots
// the tool gives them, the digest is the SM2 message digest of the data under the key (an SM2
// signature made by OpenSSL over the data verifies against it), and a missing library, entry or
// object leaves nothing held.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "bindings/cryptotool.h"
#include "support/keys/fixtures.h"
#include "support/testenv.h"

namespace {

// The tool's digest of `data` under the certificate's public key and the default identity.
bool ToolDigest(ql::CryptoToolSession& tool, const std::string& certDer, const std::string& data, std::string& digest) {
    unsigned char x[100], y[100];
    int xl = 0, yl = 0;
    if (tool.Init(0) != 0) return false;
    if (tool.GetCertPublicKeyXY(reinterpret_cast<const unsigned char*>(certDer.data()), static_cast<int>(certDer.size()),
                                x, &xl, y, &yl) != 0)
        return false;
    unsigned char fx[32] = {}, fy[32] = {};
    if (xl > 32 || yl > 32) return false;
    std::memcpy(fx + 32 - xl, x, static_cast<size_t>(xl));
    std::memcpy(fy + 32 - yl, y, static_cast<size_t>(yl));
    if (tool.SetPublicKeyAndUserId(fx, 32, fy, 32, "1234567812345678", 16) != 0) return false;
    if (!data.empty() &&
        tool.Update(reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size())) != 0)
        return false;
    unsigned char out[1024];
    int n = 0;
    if (tool.Final(out, &n) != 0 || n <= 0 || n > 1024) return false;
    digest.assign(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    return true;
}

// OpenSSL's SM2 signature over the data with the identity "1234567812345678" (DER r, s).
std::string SignWithIdentity(EVP_PKEY* key, const std::string& data) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
    std::string sig(128, '\0');
    size_t len = sig.size();
    bool ok = md && pctx && EVP_PKEY_CTX_set1_id(pctx, "1234567812345678", 16) == 1;
    if (ok) EVP_MD_CTX_set_pkey_ctx(md, pctx);
    ok = ok && EVP_DigestSignInit(md, nullptr, EVP_sm3(), nullptr, key) == 1 &&
         EVP_DigestSign(md, reinterpret_cast<unsigned char*>(sig.data()), &len,
                        reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
    sig.resize(ok ? len : 0);
    return sig;
}

// SM2 verification of a signature over a message digest that was computed elsewhere.
bool VerifiesOverDigest(EVP_PKEY* key, const std::string& digest, const std::string& sigDer) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    bool ok = ctx && EVP_PKEY_verify_init(ctx) == 1 &&
              EVP_PKEY_verify(ctx, reinterpret_cast<const unsigned char*>(sigDer.data()), sigDer.size(),
                              reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

TEST(CryptoTool, DigestIsTheSm2MessageDigestOfTheData) {
    qltest::TestFolder control;
    qltest::ScopedEnv dir("QL_FAKE_CRYPTOTOOL_DIR", control.Path());
    auto cert = keystest::MakeCert("Tool Signer", keystest::KeyKind::Sm2);
    ql::CryptoToolSession session;
    ASSERT_TRUE(session.Open());
    for (const std::string& data : {std::string("data of the prepared file"), std::string()}) {
        std::string digest;
        ASSERT_TRUE(ToolDigest(session, cert->CertDer(), data, digest));
        EXPECT_EQ(digest.size(), 32u);
        EXPECT_TRUE(VerifiesOverDigest(cert->key, digest, SignWithIdentity(cert->key, data))) << data.size();
    }
    session.Close();
    EXPECT_EQ(qltest::ReadFile(control / "CreateCryptoTool.calls"), "\n");
    EXPECT_EQ(qltest::ReadFile(control / "DestroyCryptoTool.calls"), "\n");
    EXPECT_EQ(qltest::ReadFile(control / "Update.calls"), "25\n");  // the empty data gave no call
}

TEST(CryptoTool, MissingEntriesOrObjectHoldNothing) {
    qltest::TestFolder control;
    qltest::ScopedEnv dir("QL_FAKE_CRYPTOTOOL_DIR", control.Path());
    for (const char* hidden : {"CreateCryptoTool", "DestroyCryptoTool"}) {
        qltest::ScopedEnv hide("QL_FAKE_CRYPTOTOOL_HIDE", hidden);
        ql::CryptoToolSession session;
        EXPECT_FALSE(session.Open()) << hidden;
        EXPECT_FALSE(session.IsOpen());
    }
    qltest::WriteFile(control / "CreateCryptoTool.null", "");
    ql::CryptoToolSession session;
    EXPECT_FALSE(session.Open());
    EXPECT_FALSE(qltest::Exists(control / "DestroyCryptoTool.calls"));  // nothing made, nothing released
}

}  // namespace
