/*
 * Checks one signature through OpenSSL's digest-verify calls. The signer identity enters the SM3
 * hash, so it is set on the key context and attached before verification starts. A null key or a
 * failing step gives false.
 */
#include "support/sm2check.h"

#include <openssl/evp.h>

namespace qltest {

bool Sm2SignatureVerifies(EVP_PKEY* key, const std::string& data, const std::string& derSignature) {
    if (!key) return false;
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
    static const char kId[] = "1234567812345678";
    // The array has 17 bytes; the closing NUL is left out, so 16 are hashed.
    bool ok = md && pctx && EVP_PKEY_CTX_set1_id(pctx, kId, sizeof kId - 1) == 1;
    if (ok) EVP_MD_CTX_set_pkey_ctx(md, pctx);
    ok = ok && EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, key) == 1 &&
         EVP_DigestVerify(md, reinterpret_cast<const unsigned char*>(derSignature.data()), derSignature.size(),
                          reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    // A context attached by the caller stays the caller's, so both are freed here.
    EVP_MD_CTX_free(md);
    EVP_PKEY_CTX_free(pctx);
    return ok;
}

}  // namespace qltest
