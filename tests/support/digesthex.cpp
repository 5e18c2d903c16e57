/*
 * Hashes the bytes in one EVP_Digest call and writes two digits per digest byte, so MD5 gives 32
 * characters and SHA-1 gives 40.
 */
#include "support/digesthex.h"

#include <openssl/evp.h>

#include <cstdio>

namespace qltest {
namespace {

std::string DigestHex(const std::string& bytes, const EVP_MD* md) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(bytes.data(), bytes.size(), out, &len, md, nullptr);
    std::string hex;
    // Two digits and the terminating null that snprintf adds.
    char two[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(two, sizeof two, "%02X", out[i]);
        hex += two;
    }
    return hex;
}

}  // namespace

std::string Md5HexUpper(const std::string& bytes) { return DigestHex(bytes, EVP_md5()); }
std::string Sha1HexUpper(const std::string& bytes) { return DigestHex(bytes, EVP_sha1()); }

}  // namespace qltest
