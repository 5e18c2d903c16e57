// The DER builder: values built bottom-up in owned byte buffers, and the two SignedData builders
// that wrap one raw signature and the signer's certificate into a detached PKCS#7 ContentInfo:
// RSA with SHA-1, and SM2 with SM3 under the GM/T object identifiers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/crypto.h"

namespace ql {

// A length and a heap array owned by the record (new[]), or null. Every operation replaces the
// bytes with a new array; FreeDerBuffer releases them.
struct DerBuffer {
    uint32_t length = 0;
    uint8_t* bytes = nullptr;
};

// DerTypeCode: the tag EncodeDerTLV writes.
enum DerTypeCode {
    kDerInteger = 0,       // 0x02
    kDerOctetString = 2,   // 0x04
    kDerObjectId = 4,      // 0x06
    kDerPrintable = 6,     // 0x13
    kDerSequence = 8,      // 0x30
    kDerSet = 9,           // 0x31
    kDerContext0 = 10      // 0xA0, constructed; any other code: tag byte 0
};

constexpr int kDerTooLong = 1111;
constexpr int kDerNoMemory = 404;

// Object identifiers (contents octets) the builders use.
extern const uint8_t kOidRsaEncryption[9];
extern const uint8_t kOidSha1[5];
extern const uint8_t kOidPkcs7Data[9];
extern const uint8_t kOidPkcs7SignedData[9];
extern const uint8_t kOidSm2Sign[9];
extern const uint8_t kOidSm3[8];
extern const uint8_t kOidGmData[10];
extern const uint8_t kOidGmSignedData[10];

// Tag, length octets and value. With `value` given the value is those bytes; with null the
// record's own bytes are wrapped (`valueLen` is then their length). 0; 1111 a value longer than
// 0xFFFFFF; 404 no memory.
int EncodeDerTLV(int typeCode, DerBuffer& buf, uint32_t valueLen, const uint8_t* value);
int ReverseDerBytes(DerBuffer& buf);
void FreeDerBuffer(DerBuffer& buf);
int AppendDerNull(DerBuffer& buf);
// SEQUENCE { OBJECT IDENTIFIER, NULL }.
int EncodeAlgorithmIdentifier(DerBuffer& out, uint32_t oidLen, const uint8_t* oid);
// SEQUENCE { issuer Name, INTEGER serial number (as the certificate holds it) }.
int EncodeIssuerAndSerialNumber(DerBuffer& out, const port::CertContext& cert);

// ContentInfo(signedData) with one signer: SHA-1 (1.3.14.3.2.26, NULL parameters) as digest
// algorithm in the SignerInfo and the digestAlgorithms set, rsaEncryption as signature algorithm, the signature (PKCS#1, most significant byte first) as
// OCTET STRING, the certificate, detached data. Takes and releases the signature's bytes; the
// output is left empty on failure. 0, 1111 or 404.
int BuildPKCS7SignedData(DerBuffer& out, const port::CertContext& cert, DerBuffer& signature);
// The same tree with SM3, SM2-1, GM data and GM signedData; the signature is the DER SM2 value
// (SEQUENCE of r and s). Argument order as the callers pass it.
int BuildGMSignedData(DerBuffer& signature, DerBuffer& out, const port::CertContext& cert);

}  // namespace ql
