// Inside the CryptoAPI layer, shared by its files: where a certificate context's private key comes
// from, and the digest method of each algorithm.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "port/crypto.h"

typedef struct evp_md_st EVP_MD;

namespace ql::port {

// The digest method of `alg`; null when it is unavailable.
const EVP_MD* DigestMethod(DigestAlg alg);

class KeySource {
public:
    virtual ~KeySource() = default;
    // CryptAcquireCertificatePrivateKey: the key's source can be reached.
    virtual bool Acquire() = 0;
    // PP_SIGNATURE_PIN; false when the source refuses the PIN at once.
    virtual bool SetPin(const std::string& pin) = 0;
    // The key, or null when it cannot be had (yet).
    virtual EVP_PKEY* Key() = 0;
    // Runs `use` with the key while it signs: a token's key runs it under its slot's lock. False
    // when there is no key or `use` answers false.
    virtual bool UseKey(const std::function<bool(EVP_PKEY*)>& use) {
        EVP_PKEY* key = Key();
        return key && use(key);
    }
};

std::shared_ptr<KeySource> MakeMemoryKeySource(EVP_PKEY* key);
std::shared_ptr<KeySource> MakePemFileKeySource(const std::string& path);
// From the text of a "NAME.p11" reference file; null when it names no provider or id.
std::shared_ptr<KeySource> MakePkcs11KeySource(const std::string& referenceText);

}  // namespace ql::port
