// Digests and public-key helpers shared by the signers, certificate readers, time stamps and
// service clients: a raw SHA-1 digest, the public key of a certificate, and the check of a raw
// RSA signature. Small integer codes, never an exception to the caller.
// Why two digest units: this one gives raw digests to the key code; foundation/digesthex.h
// gives hexadecimal text, which the lower layers (logs, signed queries, folder names) need.
#pragma once

#include "port/crypto.h"

namespace ql {

// SHA-1 of `nLength` bytes into the caller's buffer (at least 20 bytes); *pnDigestLen = 20.
// 0 ok; 22 hashing failed (a negative length, or no data for a positive length); 404 an
// exception was caught. On failure the buffer and the length are left as they were.
int CalcSHA1Digest(const void* pData, int nLength, unsigned char* pDigest, unsigned* pnDigestLen);

namespace cryptsdk {
// Checks that the certificate's public key can be imported for verification (no key container
// is made: the key stays in the certificate context). 0 ok; 1 no certificate given; 3 the
// public key cannot be imported (not an RSA key, or unreadable).
int GetPubKey(const port::CertContext* pCert);
}  // namespace cryptsdk

// Checks a raw RSA signature over the SHA-1 of the data against the certificate's public key.
// The signature is in PKCS#1 order (most significant byte first), the order the DER builder
// wraps. 0 valid; 401 GetPubKey failed; 6 hashing failed (a negative length); 7 not valid.
int _VerifyData(const port::CertContext* pCert, const void* pData, int nDataLen, const void* pSignature,
                int nSignatureLen);

}  // namespace ql
