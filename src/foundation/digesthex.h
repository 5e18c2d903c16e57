// Digests as hexadecimal text, and whole-file reading and writing.
// Why two digest units: this one answers hexadecimal text for the lower layers;
// crypto/digests.h gives the key code raw digests and public-key checks.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace ql {

// Algorithm ids as the callers pass them.
constexpr unsigned kCalgMd5 = 0x8003;
constexpr unsigned kCalgSha1 = 0x8004;
constexpr unsigned kCalgSha256 = 0x800C;

// Error codes of the digest operations.
constexpr int kNteBadAlgid = static_cast<int>(0x80090008u);
constexpr int kNteFail = static_cast<int>(0x80090020u);

// Reads an open, seekable stream whole into a new buffer (free() it) holding the bytes and a NUL;
// the stream is closed. 0 done; 1 the length cannot be found or exceeds INT_MAX - 1; 2 a short
// read or no memory (the buffer is then null).
int ReadFileToBuffer(FILE* stream, char** ppBuffer, int* pnLength);

// Creates or empties the file and writes `nCount` bytes. 0 written; 1 the file cannot be opened;
// 2 a negative count or one above INT_MAX; 3 a short write.
int WriteBufferToFile(const char* pszPath, const void* pData, long long nCount);

// The digest of `nCount` bytes as upper-case hexadecimal (MD5 or SHA-1 by id) into a buffer of
// at least twice the digest size plus one. 0, or an error code with the text left as it was.
int CalcDigestHex(const void* pData, char* pszDigest, int nCount, unsigned algId);

// Bytes as upper-case hexadecimal, two digits per byte ("%02X"), no separators.
std::string HexUpper(const void* data, size_t size);

// MD5 of `nLength` bytes, each digest byte appended to the text in `pszHex` as "%02X" (the buffer
// must hold its text and 33 more bytes). 0; 1 a bad argument; 2 no digest could be made.
int CalcMD5Hex(const void* pData, int nLength, char* pszHex);

// SHA-256 as lower-case hexadecimal into a buffer of at least 65 bytes. 0 or an error code.
int CalcSHA256Hex(const void* pData, int nCount, char* pszDigest);

}  // namespace ql
