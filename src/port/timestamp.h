// RFC 3161 time stamps over OpenSSL: reading a TSA's reply as DER, and checking and verifying
// its token. (Joining a token to a PKCS#7 signer is crypto.h's AddSignerUnsignedAttribute.)
//
// The original read the reply by fixed offsets and handed the rest to CryptoAPI; here the reply
// is decoded with OpenSSL's TS API, so a status of any length (OpenSSL's own TSA answers with a
// bare status, 30 03 02 01 00) is read correctly, and the caller can check the status, the
// message imprint and the nonce before a token is used. The token bytes are taken as they stand
// in the reply, never re-encoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ql::port {

// What a TSTInfo says about the request it answers.
struct TimeStampTokenInfo {
    std::string imprintAlgorithm;  // dotted OID of the message imprint's hash, "1.3.14.3.2.26" for SHA-1
    std::vector<uint8_t> imprint;  // the hashed message
    bool hasNonce = false;
    bool nonceFits = false;  // the nonce fits a signed 64-bit value
    int64_t nonce = 0;
};

struct TimeStampReply {
    int status = -1;          // PKIStatus: 0 granted, 1 granted with modifications, 2.. refused
    size_t tokenOffset = 0;   // where the TimeStampToken starts in the reply
    size_t tokenLength = 0;   // 0: the reply carries no token
    TimeStampTokenInfo info;  // from the token's TSTInfo (empty without a token)
};

// Decodes a TimeStampResp. False when the bytes are not one DER TimeStampResp (garbage, a
// truncated reply, trailing bytes, a token that is not a SignedData over a TSTInfo).
bool ParseTimeStampReply(const void* reply, size_t size, TimeStampReply& out);

// Verifies a TimeStampToken's signature with the signer certificate the token carries (the chain
// of that certificate is not judged here) and reads its TSTInfo. False when the token does not
// decode, carries no signer certificate, or its signature does not verify.
bool VerifyTimeStampTokenSignature(const void* token, size_t size, TimeStampTokenInfo& info);

}  // namespace ql::port
