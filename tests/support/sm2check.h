// OpenSSL's check of an SM2 signature as the library and its peers make them: SM3 over the data
// with the standard's signer identity "1234567812345678", the signature as DER (r, s).
#pragma once

#include <openssl/types.h>

#include <string>

namespace qltest {

// True when `derSignature` verifies over `data` with `key`'s public part.
bool Sm2SignatureVerifies(EVP_PKEY* key, const std::string& data, const std::string& derSignature);

}  // namespace qltest
