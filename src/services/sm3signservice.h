// The SM3 signature service: a remote service that signs for a signer it knows by a certificate
// id. The library binds the data to the signer's SM2 public key with an SM3 digest (through the
// SM2/SM3 library GM_Interface: the key's X and Y from the certificate, then SM3 of ZA and the
// data), posts the digest's Base64 as a form ("certId=…&fileHash=…", nothing URL-encoded) to the
// base URL followed by "signature.shtml" and reads a JSON reply {"code", "signValue",
// "signCert"}. Mode 1003 gives the signature value as it came; mode 1004 digests the
// 40-character upper-case SHA-1 hexadecimal of the data instead, and gives the Base64 of a
// PKCS#7 built around the signature and the certificate in the RSA layout of the DER builder
// (the service's signature is SM2: a relying party may not take it).
#pragma once

#include <cstddef>
#include <string>

namespace ql {

enum Sm3ServiceResult {
    kSm3ServiceOk = 0,
    kSm3ServiceModeZero = 1,        // mode 0: a failure, not the success its value would read as
    kSm3ServiceReplyNotJson = 4,
    kSm3ServiceSha1Failed = 11,     // mode 1004
    kSm3ServicePostFailed = 12,
    kSm3ServiceLibMissing = 13,     // GM_Interface or an entry missing, or the reply file unreadable
    kSm3ServiceRefused = 14,        // GetCerXY failed, or "code" is not "0"
    kSm3ServiceNoSignature = 15,    // SM3Hash_WithXY failed or answered a length outside 1 to 64,
                                    // "signValue"/"signCert" empty, bad data, or no room for the text
    kSm3ServiceBadCertificate = 113,
    kSm3ServiceNotBuilt = 114,
};

constexpr int kSm3ServiceRawMode = 1003;
constexpr int kSm3ServiceContainerMode = 1004;

// The result text of a mode: 0 with `result` set; any other mode than 1003 and 1004 answers its
// own value at once (0 answers 1), with nothing loaded or sent. Null texts count as empty.
int Sm3ServiceSign(int mode, const char* baseUrl, const char* certId, const char* certBase64,
                   const unsigned char* data, int dataLength, std::string& result);

// The signer's form: the text goes into `out` only when it fits with one NUL after it
// (`capacity` counts the whole buffer); 15 otherwise, the buffer untouched.
int SignatureProvider_StandardEx(int mode, const char* baseUrl, const char* certId, const char* certBase64,
                                 const unsigned char* data, int dataLength, char* out, size_t capacity);

}  // namespace ql
