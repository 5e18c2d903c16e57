// CryptoAPI's part in the library, over OpenSSL 3: digests, certificate contexts and the current
// user's "MY" certificate store.
//
// The "MY" store is a folder (setting "CertStoreFolder", default "$HOME/.quillora/MY") whose
// certificate files (*.pem, *.crt, *.cer, *.der; PEM or DER) are taken in file-name order, as a
// store enumerates in a stable order. A folder that does not exist is an empty store; a path that
// is not a folder cannot be opened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;

namespace ql::port {

enum class DigestAlg { Md5, Sha1, Sha256, Sm3 };

// Digest of a buffer; false when the algorithm is unavailable.
bool Digest(DigestAlg alg, const void* data, size_t size, std::vector<uint8_t>& out);

// A certificate context: one certificate, shared by whoever holds it.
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

    static std::shared_ptr<CertContext> FromDer(const void* der, size_t size);
    static std::shared_ptr<CertContext> FromPemOrDer(const std::string& bytes);

private:
    X509* cert_;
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

}  // namespace ql::port
