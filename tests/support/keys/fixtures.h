// Key material made at test time: RSA and SM2 keys, self-signed certificates, PFX files, and
// the openssl command line run over what the library wrote.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace keystest {

struct TestCert {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    ~TestCert();
    std::string CertDer() const;
    std::string CertPem() const;
    std::string KeyPem(const std::string& passphrase = {}) const;
    std::string KeyPkcs8Pem() const;
};

enum class KeyKind { Rsa2048, Sm2 };

// A self-signed certificate with a new key. `serialHex` is the serial's INTEGER content octets in
// hexadecimal (e.g. "00C345"); days may be negative for an expired certificate.
std::unique_ptr<TestCert> MakeCert(const std::string& commonName, KeyKind kind = KeyKind::Rsa2048,
                                   const std::string& serialHex = "0A1B2C", int days = 365);

// A PKCS#12 file of the certificate and its key. `legacy`: RC2-40 and 3DES with a SHA-1 MAC, as
// older tools wrote them; otherwise AES-256 and SHA-256. `withKey` false: certificate only;
// `withCert` false: key only.
std::string MakePfx(const TestCert& cert, const std::string& password, bool legacy = false, bool withKey = true,
                    bool withCert = true);

// RSA PKCS#1 v1.5 over SHA-1 of the data (most significant byte first).
std::string SignSha1Rsa(const TestCert& cert, const std::string& data);
// SM2 over SM3 with the default signer id; the DER SEQUENCE of r and s.
std::string SignSm2Sm3(const TestCert& cert, const std::string& data);
bool VerifySm2Sm3(const TestCert& cert, const std::string& data, const std::string& sigDer);

// `openssl cms -verify` of a detached DER message over the content file; true when it verifies.
bool CmsVerifies(const std::string& folder, const std::string& messageDer, const std::string& content);
// `openssl asn1parse -inform DER` output of the bytes.
std::string Asn1Parse(const std::string& folder, const std::string& der);
// The algorithms a DER PKCS#7 SignedData names, as OpenSSL reads them: "set: OID PARAM, …;
// signer: DIGEST-OID PARAM, SIGNATURE-OID PARAM" with dotted OIDs and PARAM NULL or absent.
// Empty when the bytes are not a SignedData with one signer.
std::string ContainerAlgorithms(const std::string& der);
// What every RSA container must name: SHA-1 with NULL parameters as the digest algorithm (in the
// set and the signer), rsaEncryption as the signature algorithm.
inline constexpr const char* kRsaSha1ContainerAlgorithms =
    "set: 1.3.14.3.2.26 NULL; signer: 1.3.14.3.2.26 NULL, 1.2.840.113549.1.1.1 NULL";

std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);
std::vector<uint8_t> Bytes(const std::string& s);
std::string Str(const std::vector<uint8_t>& v);

}  // namespace keystest
