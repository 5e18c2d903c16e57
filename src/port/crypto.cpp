#include "port/crypto.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "port/files.h"
#include "port/settings.h"

namespace ql::port {

bool Digest(DigestAlg alg, const void* data, size_t size, std::vector<uint8_t>& out) {
    const EVP_MD* md = nullptr;
    switch (alg) {
        case DigestAlg::Md5: md = EVP_md5(); break;
        case DigestAlg::Sha1: md = EVP_sha1(); break;
        case DigestAlg::Sha256: md = EVP_sha256(); break;
        case DigestAlg::Sm3: md = EVP_get_digestbyname("SM3"); break;
    }
    if (!md) return false;
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data, size, buf, &len, md, nullptr) != 1) return false;
    out.assign(buf, buf + len);
    return true;
}

CertContext::CertContext(X509* cert) : cert_(cert) {}
CertContext::~CertContext() { X509_free(cert_); }

std::vector<uint8_t> CertContext::Der() const {
    unsigned char* der = nullptr;
    int len = i2d_X509(cert_, &der);
    if (len <= 0) return {};
    std::vector<uint8_t> out(der, der + len);
    OPENSSL_free(der);
    return out;
}

std::string CertContext::SimpleDisplayName() const {
    X509_NAME* subject = X509_get_subject_name(cert_);
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
        int idx = X509_NAME_get_index_by_NID(subject, nid, -1);
        if (idx < 0) continue;
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, idx));
        unsigned char* utf8 = nullptr;
        int len = ASN1_STRING_to_UTF8(&utf8, value);
        if (len < 0) continue;
        std::string name(reinterpret_cast<char*>(utf8), static_cast<size_t>(len));
        OPENSSL_free(utf8);
        return name;
    }
    return {};
}

std::shared_ptr<CertContext> CertContext::FromDer(const void* der, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(der);
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (!cert) return nullptr;
    return std::make_shared<CertContext>(cert);
}

std::shared_ptr<CertContext> CertContext::FromPemOrDer(const std::string& bytes) {
    if (bytes.find("-----BEGIN") != std::string::npos) {
        BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (cert) return std::make_shared<CertContext>(cert);
        return nullptr;
    }
    return FromDer(bytes.data(), bytes.size());
}

bool CertStore::OpenMy() {
    certs_.clear();
    files_.clear();
    std::string def;
    if (const char* home = std::getenv("HOME"); home && *home) def = std::string(home) + "/.quillora/MY";
    folder_ = Setting("CertStoreFolder", def);
    if (folder_.empty()) return false;
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0) return true;  // no folder yet: an empty store
    if (!S_ISDIR(st.st_mode)) return false;
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return false;
    std::vector<std::string> names;
    while (struct dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        auto ends = [&](const char* s) {
            std::string suf = s;
            return name.size() > suf.size() && name.compare(name.size() - suf.size(), suf.size(), suf) == 0;
        };
        if (ends(".pem") || ends(".crt") || ends(".cer") || ends(".der")) names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    std::string base = folder_.back() == '/' ? folder_ : folder_ + "/";
    for (const std::string& name : names) {
        std::string bytes;
        if (!ReadWholeFile(base + name, bytes, 1 << 20)) continue;
        if (auto cert = CertContext::FromPemOrDer(bytes)) {
            certs_.push_back(cert);
            files_.push_back(base + name);
        }
    }
    return true;
}

}  // namespace ql::port
