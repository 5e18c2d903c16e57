/*
 * Puts the port layer's SHA-1 digest and RSA signature check behind integer result codes.
 * _VerifyData runs GetPubKey first, then checks its data and signature arguments, and only then
 * calls the port's verification. No state is kept between calls.
 */
#include "crypto/digests.h"

#include <cstring>
#include <exception>
#include <vector>

#include "foundation/log.h"

namespace ql {

int CalcSHA1Digest(const void* pData, int nLength, unsigned char* pDigest, unsigned* pnDigestLen) {
    try {
        // A negative length must be refused before the cast to size_t, where -1 would become a
        // huge count. Null data is accepted for length 0.
        if (nLength < 0 || (nLength > 0 && !pData) || !pDigest || !pnDigestLen) return 22;
        std::vector<uint8_t> digest;
        // The digest goes to a local vector first, so a failure leaves the caller's buffer
        // untouched.
        if (!port::Digest(port::DigestAlg::Sha1, pData, static_cast<size_t>(nLength), digest)) return 22;
        std::memcpy(pDigest, digest.data(), digest.size());
        *pnDigestLen = static_cast<unsigned>(digest.size());
        return 0;
    } catch (const std::exception& e) {
        GetLogHook()("CalcSHA1Digest exception: %s", e.what());
        return 404;
    }
}

namespace cryptsdk {

int GetPubKey(const port::CertContext* pCert) {
    OutputDebugPrintf("cryptsdk::GetPubKey------1");
    if (!pCert) {
        OutputDebugPrintf("cryptsdk::GetPubKey------1 no certificate");
        return 1;
    }
    OutputDebugPrintf("cryptsdk::GetPubKey------3");
    if (pCert->PublicKeyAlg() != port::KeyAlg::Rsa) {
        OutputDebugPrintf("cryptsdk::GetPubKey------3 public key not imported");
        return 3;
    }
    return 0;
}

}  // namespace cryptsdk

int _VerifyData(const port::CertContext* pCert, const void* pData, int nDataLen, const void* pSignature,
                int nSignatureLen) {
    OutputDebugPrintf("_VerifyData------1");
    // This also rules out a null certificate, which the dereference in the verification call below
    // relies on.
    if (cryptsdk::GetPubKey(pCert) != 0) {
        OutputDebugPrintf("_VerifyData------1 GetPubKey failed");
        return 401;
    }
    OutputDebugPrintf("_VerifyData------2");
    // No hashing happens here; only the arguments are checked, and the port call does the digest
    // itself.
    if (nDataLen < 0 || (nDataLen > 0 && !pData)) {
        OutputDebugPrintf("_VerifyData------2 hashing failed");
        return 6;
    }
    OutputDebugPrintf("_VerifyData------3");
    if (nSignatureLen <= 0 || !pSignature) return 7;
    int r = port::VerifyRsaSha1(*pCert, pData, static_cast<size_t>(nDataLen), pSignature,
                                static_cast<size_t>(nSignatureLen));
    // The port's answer 1 is reported with the same code as a GetPubKey failure, and any other
    // non-zero answer means not valid.
    if (r == 1) return 401;
    if (r != 0) {
        OutputDebugPrintf("_VerifyData------3 signature not valid");
        return 7;
    }
    return 0;
}

}  // namespace ql
