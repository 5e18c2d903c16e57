/*
 * Hashes memory through port::Digest and writes the result as hexadecimal text, and reads or
 * writes whole files. CalcDigestHex and CalcSHA256Hex overwrite the caller's buffer through
 * WriteHex, while CalcMD5Hex appends what HexUpper made. Text is written only after the digest
 * succeeded. Null data is accepted when the count is zero.
 */
#include "foundation/digesthex.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/log.h"
#include "port/crypto.h"
#include "port/files.h"

namespace ql {
namespace {

// Each snprintf writes two digits and a NUL, and the next byte's digits overwrite that NUL. The
// buffer needs 2 * digest.size() + 1 bytes, and the format must yield exactly two characters.
void WriteHex(const std::vector<uint8_t>& digest, char* out, const char* format) {
    char* p = out;
    for (uint8_t b : digest) {
        std::snprintf(p, 3, format, b);
        p += 2;
    }
    *p = '\0';
}

}  // namespace

int ReadFileToBuffer(FILE* stream, char** ppBuffer, int* pnLength) {
    if (ppBuffer) *ppBuffer = nullptr;
    if (!stream || !ppBuffer) return 1;
    int result = 0;
    long length = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0) length = std::ftell(stream);
    // The limit keeps the length plus its NUL within an int.
    if (length < 0 || length > INT_MAX - 1 || std::fseek(stream, 0, SEEK_SET) != 0) {
        result = 1;
    } else {
        // calloc zeroes the extra byte, which serves as the NUL; an empty file thus gets a
        // one-byte buffer, not null.
        char* buffer = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
        size_t got = buffer ? std::fread(buffer, 1, static_cast<size_t>(length), stream) : 0;
        // A stream opened in text mode on Windows can deliver fewer bytes than its length and then
        // ends here, so callers should open it in binary mode.
        if (!buffer || got != static_cast<size_t>(length)) {
            std::free(buffer);
            result = 2;
        } else {
            *ppBuffer = buffer;
            if (pnLength) *pnLength = static_cast<int>(length);
        }
    }
    std::fclose(stream);
    return result;
}

int WriteBufferToFile(const char* pszPath, const void* pData, long long nCount) {
    // Checked before the file is opened, so a bad count or null data does not create or empty it.
    if (nCount < 0 || nCount > INT_MAX || (nCount > 0 && !pData)) return 2;
    port::File f;
    if (!pszPath || !f.Open(pszPath, port::File::Mode::CreateTruncate)) return 1;
    // On a short write the former content is already gone, because opening truncated the file.
    return f.WriteAll(pData, static_cast<size_t>(nCount)) ? 0 : 3;
}

int CalcDigestHex(const void* pData, char* pszDigest, int nCount, unsigned algId) {
    port::DigestAlg alg;
    if (algId == kCalgMd5) {
        alg = port::DigestAlg::Md5;
    } else if (algId == kCalgSha1) {
        alg = port::DigestAlg::Sha1;
    } else if (algId == kCalgSha256) {
        alg = port::DigestAlg::Sha256;
    } else {
        OutputDebugPrintf("CalcDigestHex: CryptCreateHash failed, error 0x%08X", static_cast<unsigned>(kNteBadAlgid));
        return kNteBadAlgid;
    }
    if (nCount < 0 || (nCount > 0 && !pData) || !pszDigest) return kNteFail;
    std::vector<uint8_t> digest;
    if (!port::Digest(alg, pData, static_cast<size_t>(nCount), digest)) return kNteFail;
    WriteHex(digest, pszDigest, "%02X");
    return 0;
}

std::string HexUpper(const void* data, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    const auto* p = static_cast<const unsigned char*>(data);
    std::string hex(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        hex[2 * i] = kDigits[p[i] >> 4];
        hex[2 * i + 1] = kDigits[p[i] & 15];
    }
    return hex;
}

int CalcMD5Hex(const void* pData, int nLength, char* pszHex) {
    if (!pszHex || nLength < 0 || (nLength > 0 && !pData)) return 1;
    std::vector<uint8_t> digest;
    if (!port::Digest(port::DigestAlg::Md5, pData, static_cast<size_t>(nLength), digest)) return 2;
    const std::string hex = HexUpper(digest.data(), digest.size());
    // Appending starts at the NUL found by strlen, so the buffer must hold terminated text on
    // entry, even if empty. The extra byte copied is the new NUL.
    std::memcpy(pszHex + std::strlen(pszHex), hex.c_str(), hex.size() + 1);
    return 0;
}

int CalcSHA256Hex(const void* pData, int nCount, char* pszDigest) {
    if (nCount < 0 || (nCount > 0 && !pData) || !pszDigest) return kNteFail;
    std::vector<uint8_t> digest;
    if (!port::Digest(port::DigestAlg::Sha256, pData, static_cast<size_t>(nCount), digest)) return kNteFail;
    OutputDebugPrintf("CalcSHA256Hex: digest ready");
    // Lower case here, upper case in CalcDigestHex: the two texts for the same bytes match only
    // when case is ignored.
    WriteHex(digest, pszDigest, "%02x");
    return 0;
}

}  // namespace ql
