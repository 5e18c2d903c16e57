// CryptoAPI's part in the library, over OpenSSL 3 (default and legacy providers; older PFX files
// use RC2-40 and 3DES): digests, certificate contexts with their private keys, PFX import, the
// current user's "MY" store, the key containers of a provider and their PINs, detached PKCS#7
// signing as CryptSignMessage made it, decoding a message to its signer's signature, adding an
// unsigned attribute, and raw RSA verification.
//
// Keys live in memory only. Importing a PFX, hashing or verifying never writes to any key store
// (CryptoAPI left key containers behind; this layer has none to leave).
//
// The "MY" store is a folder (setting "CertStoreFolder", default "$HOME/.quillora/MY") whose
// certificate files (*.pem, *.crt, *.cer, *.der; PEM or DER) are taken in file-name order, as a
// store enumerates in a stable order. A folder that does not exist is an empty store; a path that
// is not a folder cannot be opened. A certificate has a key (CryptoAPI: a readable key
// kind, AT_SIGNATURE) when a key reference lies beside it under the same base name:
//   NAME.key  a PEM private key (PKCS#8 or traditional; unencrypted, or encrypted under the PIN)
//   NAME.p11  a key object of a provider: lines "provider=<provider name>", "token=<label>"
//             (optional: the first token otherwise) and "id=<hex CKA_ID>"
// Certificates without a key reference are listed but have no key.
//
// Providers (CSPs) are PKCS#11 modules reached through libp11. The setting "Pkcs11Providers"
// maps provider names to modules: entries "<provider name>=<module path>" separated by ";" or
// line ends. A provider's key containers are the certificate objects of its tokens; a container's
// key is the private key object with the same CKA_ID, visible once the PIN is given.
//
// A module is loaded once per process and path and kept until the process ends (CryptoAPI kept
// its providers loaded the same way): unloading a module finalises it for every user in the
// process. The tokens a module reports when it is first loaded are those the process sees. The
// first PIN a token accepts logs it in for the process; every later PIN is checked against that
// one (a wrong PIN is refused, the token is not asked again). Calls on one token are serialised
// by a lock of its slot; every other call here may run in several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace ql::port {

// Loads the default and legacy providers once per process; every function below calls it.
void InitCrypto();

// Wipes a secret (a PIN, a password) held in a string and empties it.
void WipeString(std::string& s);

enum class DigestAlg { Md5, Sha1, Sha256, Sm3 };

// Digest of a buffer; false when the algorithm is unavailable.
bool Digest(DigestAlg alg, const void* data, size_t size, std::vector<uint8_t>& out);
// Digest of the first `length` bytes of a file, read in chunks (memory does not grow with the
// file); false when the algorithm is unavailable, the file cannot be read or holds fewer bytes.
bool DigestFile(DigestAlg alg, const std::string& path, long long length, std::vector<uint8_t>& out);
// Digest of byte ranges of a file (offset, length), one after the other, read the same way.
struct FileRange {
    long long offset, length;
};
bool DigestFileRanges(DigestAlg alg, const std::string& path, const std::vector<FileRange>& ranges,
                      std::vector<uint8_t>& out);

enum class KeyAlg { None, Rsa, Sm2, Ec, Other };

class KeySource;  // where a context's private key comes from (memory, a PEM file, a token)

// A certificate context: one certificate, shared by whoever holds it, and the private key that
// goes with it when its source has one.
class CertContext {
public:
    explicit CertContext(X509* cert);  // takes ownership
    ~CertContext();
    CertContext(const CertContext&) = delete;
    CertContext& operator=(const CertContext&) = delete;

    X509* Get() const { return cert_; }
    std::vector<uint8_t> Der() const;
    // Simple display name: the subject's common name, else OU, else O, else the e-mail address.
    std::string SimpleDisplayName() const;
    // The encoded issuer Name (CERT_INFO Issuer bytes).
    std::vector<uint8_t> IssuerDer() const;
    // The serial number's INTEGER contents octets as the certificate holds them (most significant
    // byte first, a sign byte kept). CryptoAPI keeps the reverse order; callers reverse as needed.
    std::vector<uint8_t> SerialBytes() const;
    // Validity as seconds since 1970 (UTC).
    time_t NotBefore() const;
    time_t NotAfter() const;
    // The certificate's signature algorithm as a dotted object identifier.
    std::string SignatureAlgorithmOid() const;
    KeyAlg PublicKeyAlg() const;
    // CertCompareCertificate: equal issuer and serial number.
    bool SameCertificate(const CertContext& other) const;

    // A key kind is readable (the context has a key reference or a key).
    bool HasKeySpec() const { return keySource_ != nullptr; }
    // CryptAcquireCertificatePrivateKey: makes the key usable (reads the key file, opens the
    // provider's token). False when no key can be had for this certificate.
    bool AcquirePrivateKey();
    // PP_SIGNATURE_PIN: keeps the PIN for the key. For a provider's key it logs in to the token
    // at once and answers false when the token refuses the PIN (a refused PIN is not kept).
    bool SetPin(const std::string& pin);
    // The private key for signing (after AcquirePrivateKey / SetPin), or null. Owned by the context.
    EVP_PKEY* PrivateKey();
    // Runs `use` with the private key for the moment it signs; a key on a token is used under the
    // lock of its slot, so signatures of several threads on one token do not interleave. False
    // when there is no key or `use` answers false.
    bool UsePrivateKey(const std::function<bool(EVP_PKEY*)>& use);

    // Binds an in-memory private key (PFX import); takes ownership.
    void AttachKey(EVP_PKEY* key);
    void AttachKeySource(std::shared_ptr<KeySource> source) { keySource_ = std::move(source); }

    static std::shared_ptr<CertContext> FromDer(const void* der, size_t size);
    static std::shared_ptr<CertContext> FromPemOrDer(const std::string& bytes);
    // CryptQueryObject over an encoded certificate that may come bare (X.509 DER) or inside a
    // PKCS#7 message (its first certificate); null when it is neither.
    static std::shared_ptr<CertContext> FromX509OrPkcs7(const void* der, size_t size);

private:
    X509* cert_;
    std::shared_ptr<KeySource> keySource_;
};
using CertContextPtr = std::shared_ptr<CertContext>;

class CertStore {
public:
    // Opens the current user's "MY" store; false when it cannot be opened.
    bool OpenMy();
    const std::vector<CertContextPtr>& Certificates() const { return certs_; }
    const std::vector<std::string>& Files() const { return files_; }
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    std::vector<CertContextPtr> certs_;
    std::vector<std::string> files_;
};

// PFXImportCertStore and the first certificate of the imported store. The password is text in
// the ANSI code page (CryptoAPI took it as wide text); it is converted to UTF-8 for PKCS#12. The
// certificate taken is the one that owns the private key, else the first one of the file.
enum class PfxImportResult { Ok, NotImported, NoCertificate };
PfxImportResult ImportPfx(const void* data, size_t size, const std::string& ansiPassword,
                          CertContextPtr& cert);

// CertCreateSelfSignCertificate with a new key held in memory: an RSA 2048 key pair (CryptoAPI's
// AT_SIGNATURE key of a fresh container; nothing is left behind here), subject and issuer the
// X.500 name `x500Name` written as CERT_X500_NAME_STR with CERT_NAME_STR_SEMICOLON_FLAG ("CN=a;
// O=b": ";" separates the parts, each "<attribute>=<value>", values UTF-8), the validity given,
// serial number random, signature sha1WithRSAEncryption (the provider's default), no extensions.
// Null when the name cannot be encoded or the key cannot be made.
CertContextPtr CreateSelfSignedCertificate(const std::string& x500Name, time_t notBefore, time_t notAfter);

// CryptSignMessage as the signers called it: a detached PKCS#7 SignedData (DER ContentInfo) over
// the data; digest algorithm SHA-1 (1.3.14.3.2.26) with NULL parameters in the SignerInfo and in
// the digestAlgorithms set, where CryptoAPI was handed the signature algorithm's identifier
// 1.2.840.113549.1.1.5 (strict verifiers refuse that in a digest field), rsaEncryption as the
// signature algorithm, RSA PKCS#1 v1.5 over SHA-1, the signer certificate as the only certificate, no
// authenticated or unauthenticated attributes, no CRLs, inner content type data. False when the
// context has no usable private key or signing fails.
bool SignMessageDetached(CertContext& cert, const void* data, size_t size, std::vector<uint8_t>& message);
// The same message over the first `length` bytes of a file, read in chunks: byte for byte what
// SignMessageDetached makes of those bytes. False also when the file cannot be read or holds
// fewer bytes.
bool SignFileDetached(CertContext& cert, const std::string& path, long long length, std::vector<uint8_t>& message);

// CMSG_ENCRYPTED_DIGEST of signer 0: the signature value of a DER PKCS#7 SignedData message.
bool MessageSignerSignature(const void* message, size_t size, std::vector<uint8_t>& signature);

// CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR on signer 0, then CMSG_ENCODED_MESSAGE: adds the attribute
// `oid` (dotted) with one value, `valueDer` (a whole DER value such as a time-stamp token), to
// the unauthenticated attributes of the message's first signer and re-encodes the message. The
// message must be a PKCS#7 SignedData (content type 1.2.840.113549.1.7.2); the GM/T containers of
// the DER builder are not decoded here. False, `out` unchanged, when the re-encoded message does
// not decode again as a SignedData with a signer.
bool AddSignerUnsignedAttribute(const void* message, size_t size, const char* oid,
                                const void* valueDer, size_t valueSize, std::vector<uint8_t>& out);

// CryptVerifySignature over SHA-1 with the certificate's RSA public key; the signature in
// PKCS#1 order (most significant byte first). 0 valid; 1 the key cannot be imported; 2 the
// signature does not verify.
int VerifyRsaSha1(const CertContext& cert, const void* data, size_t size, const void* sig, size_t sigSize);

// CryptVerifyDetachedMessageSignature with signer index 0: decodes the PKCS#7 SignedData
// `message` (DER, or BER with indefinite lengths; bytes after its end are ignored), takes the
// signer's certificate from the certificates the message carries (no lookup outside it), and
// checks signer 0's signature over the data, the concatenation of `parts` (streamed through the
// digest, never copied). The digest algorithm may be named as SHA-1 (1.3.14.3.2.26) or, as older
// messages do, as sha1WithRSAEncryption; signed attributes, when present, are checked too.
// Integrity only: no chain, trust, validity period or revocation is checked. True with `signer`
// set to that certificate; false when the message does not decode, carries no such certificate
// or does not verify. Content inside the message is ignored: the parts are what is verified.
struct ByteSpan {
    const void* data;
    size_t size;
};
bool VerifyDetachedMessage(const void* message, size_t size, const ByteSpan* parts, size_t partCount,
                           CertContextPtr& signer);

// A provider's key containers (a PKCS#11 module named by "Pkcs11Providers").
class KeyProvider {
public:
    // CryptAcquireContext with CRYPT_VERIFYCONTEXT: null when the provider is not configured or
    // its module cannot be loaded.
    static std::shared_ptr<KeyProvider> Open(const std::string& providerName);
    ~KeyProvider();
    // PP_ENUMCONTAINERS: "<token label>/<hex id>" of every certificate object of its tokens.
    std::vector<std::string> Containers();
    // The container's certificate (KP_CERTIFICATE) with its AT_SIGNATURE key reference; null when
    // the container is unknown. The key itself needs SetPin on the context: SetPin false means the
    // token refused the PIN (do not present it again); after SetPin true, a null PrivateKey()
    // means the container has no signature key (CryptGetUserKey failed).
    CertContextPtr ContainerCertificate(const std::string& container);

    struct Impl;

private:
    explicit KeyProvider(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

// Tests only: the registry forgets the PKCS#11 modules it keeps; each is unloaded once the last
// key or provider that uses it goes, and the next use loads it anew (a test's own token folder).
void ForgetPkcs11ModulesForTests();

}  // namespace ql::port
