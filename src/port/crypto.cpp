/*
 * Turns encoded certificates, PFX files and name texts into CertContext objects, each owning one
 * X509 and holding a KeySource when there is a private key. OpenMy, ImportPfx and
 * CreateSelfSignedCertificate can also bring the key: from a file beside the certificate, from the
 * PFX, or newly made. CertContext passes its key calls on to the source, so callers need not know
 * where the key lies. A PEM file's key needs AcquirePrivateKey before PrivateKey and, if it is
 * encrypted, its PIN before PrivateKey too.
 */
#include "port/crypto.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/provider.h>
#include <openssl/rand.h>
#include <openssl/bn.h>
#include <openssl/x509.h>

#include "port/codepage.h"
#include "port/crypto_keysource.h"
#include "port/files.h"
#include "port/settings.h"

namespace ql::port {

void InitCrypto() {
    // Loading "legacy" explicitly would unload the implicit default provider, so both go in.
    // They are unloaded at exit, before OpenSSL's own clean-up runs.
    static OSSL_PROVIDER* defaultProvider = nullptr;
    static OSSL_PROVIDER* legacyProvider = nullptr;
    static std::once_flag once;
    std::call_once(once, [] {
        defaultProvider = OSSL_PROVIDER_load(nullptr, "default");
        legacyProvider = OSSL_PROVIDER_load(nullptr, "legacy");
        // Exit handlers run in reverse order of registration, so this one is registered after the
        // loads, which have initialised OpenSSL and its own handler. The lambda captures nothing
        // and reaches the providers because they are static.
        std::atexit([] {
            if (legacyProvider) OSSL_PROVIDER_unload(legacyProvider);
            if (defaultProvider) OSSL_PROVIDER_unload(defaultProvider);
            legacyProvider = defaultProvider = nullptr;
        });
    });
}

void WipeString(std::string& s) {
    // OPENSSL_cleanse is not optimised away as a plain memset may be; it comes before clear(),
    // which drops the length but need not overwrite the bytes.
    if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

const EVP_MD* DigestMethod(DigestAlg alg) {
    switch (alg) {
        case DigestAlg::Md5: return EVP_md5();
        case DigestAlg::Sha1: return EVP_sha1();
        case DigestAlg::Sha256: return EVP_sha256();
        // Looked up by name, so an OpenSSL built without SM3 gives null here and Digest answers
        // false.
        case DigestAlg::Sm3: return EVP_get_digestbyname("SM3");
    }
    return nullptr;
}

bool Digest(DigestAlg alg, const void* data, size_t size, std::vector<uint8_t>& out) {
    InitCrypto();
    const EVP_MD* md = DigestMethod(alg);
    if (!md) return false;
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // Empty input hashes the literal "", so a null pointer with size 0 is accepted.
    if (EVP_Digest(size ? data : "", size, buf, &len, md, nullptr) != 1) return false;
    out.assign(buf, buf + len);
    return true;
}

// --- certificate contexts -------------------------------------------------------------------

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

std::vector<uint8_t> CertContext::IssuerDer() const {
    unsigned char* der = nullptr;
    int len = i2d_X509_NAME(X509_get_issuer_name(cert_), &der);
    if (len <= 0) return {};
    std::vector<uint8_t> out(der, der + len);
    OPENSSL_free(der);
    return out;
}

std::vector<uint8_t> CertContext::SerialBytes() const {
    // The INTEGER as encoded in the certificate, so a sign byte (00 before a high bit) stays.
    unsigned char* der = nullptr;
    int len = i2d_ASN1_INTEGER(X509_get_serialNumber(cert_), &der);
    if (len <= 2) {
        OPENSSL_free(der);
        return {};
    }
    const unsigned char* p = der;
    long contentLen = 0;
    int tag = 0, cls = 0;
    // Moves p past the header and sets contentLen: 02 02 00 80 leaves the two bytes 00 80. Bit
    // 0x80 of the result marks a header that did not parse.
    int r = ASN1_get_object(&p, &contentLen, &tag, &cls, len);
    std::vector<uint8_t> out;
    if (!(r & 0x80)) out.assign(p, p + contentLen);
    OPENSSL_free(der);
    return out;
}

static time_t AsnTimeToUnix(const ASN1_TIME* t) {
    struct tm tm {};
    // The null check matters because ASN1_TIME_to_tm fills in the current time for null. 0 stands
    // for a time that cannot be read.
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
    return timegm(&tm);
}

time_t CertContext::NotBefore() const { return AsnTimeToUnix(X509_get0_notBefore(cert_)); }
time_t CertContext::NotAfter() const { return AsnTimeToUnix(X509_get0_notAfter(cert_)); }

std::string CertContext::SignatureAlgorithmOid() const {
    const X509_ALGOR* alg = nullptr;
    X509_get0_signature(nullptr, &alg, cert_);
    if (!alg) return {};
    const ASN1_OBJECT* obj = nullptr;
    X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    char buf[128] = {};
    // The final 1 asks for the dotted digits even when OpenSSL knows a name for the identifier, as
    // with 1.2.840.113549.1.1.5.
    if (OBJ_obj2txt(buf, sizeof buf, obj, 1) <= 0) return {};
    return buf;
}

KeyAlg CertContext::PublicKeyAlg() const {
    InitCrypto();
    EVP_PKEY* key = X509_get0_pubkey(cert_);
    if (!key) return KeyAlg::None;
    if (EVP_PKEY_is_a(key, "RSA")) return KeyAlg::Rsa;
    if (EVP_PKEY_is_a(key, "SM2")) return KeyAlg::Sm2;
    // An SM2 key may be decoded as a plain EC key on the SM2 curve, so the group name decides.
    if (EVP_PKEY_is_a(key, "EC")) {
        char group[64] = {};
        size_t glen = 0;
        if (EVP_PKEY_get_group_name(key, group, sizeof group, &glen) == 1 && std::strcmp(group, "SM2") == 0)
            return KeyAlg::Sm2;
        return KeyAlg::Ec;
    }
    return KeyAlg::Other;
}

bool CertContext::SameCertificate(const CertContext& other) const {
    return X509_issuer_and_serial_cmp(cert_, other.cert_) == 0;
}

bool CertContext::AcquirePrivateKey() { return keySource_ && keySource_->Acquire(); }

bool CertContext::SetPin(const std::string& pin) { return keySource_ && keySource_->SetPin(pin); }

EVP_PKEY* CertContext::PrivateKey() { return keySource_ ? keySource_->Key() : nullptr; }

bool CertContext::UsePrivateKey(const std::function<bool(EVP_PKEY*)>& use) {
    return keySource_ && keySource_->UseKey(use);
}

void CertContext::AttachKey(EVP_PKEY* key) { keySource_ = MakeMemoryKeySource(key); }

// Bytes after the certificate are ignored here, whereas FromX509OrPkcs7 refuses them.
std::shared_ptr<CertContext> CertContext::FromDer(const void* der, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(der);
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    if (!cert) return nullptr;
    return std::make_shared<CertContext>(cert);
}

std::shared_ptr<CertContext> CertContext::FromX509OrPkcs7(const void* der, size_t size) {
    if (!der || size == 0 || size > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = static_cast<const unsigned char*>(der);
    if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size))) {
        // Bytes after a whole certificate are not a certificate encoding.
        if (p == static_cast<const unsigned char*>(der) + size) return std::make_shared<CertContext>(cert);
        X509_free(cert);
        return nullptr;
    }
    p = static_cast<const unsigned char*>(der);
    PKCS7* message = d2i_PKCS7(nullptr, &p, static_cast<long>(size));
    if (!message) return nullptr;
    X509* first = nullptr;
    if (PKCS7_type_is_signed(message) && message->d.sign && message->d.sign->cert &&
        sk_X509_num(message->d.sign->cert) > 0) {
        // Copied because PKCS7_free releases the message's certificates along with it.
        first = X509_dup(sk_X509_value(message->d.sign->cert, 0));
    }
    PKCS7_free(message);
    return first ? std::make_shared<CertContext>(first) : nullptr;
}

std::shared_ptr<CertContext> CertContext::FromPemOrDer(const std::string& bytes) {
    // The marker settles the format: a text that has it but yields no certificate is not tried as
    // DER.
    if (bytes.find("-----BEGIN") != std::string::npos) {
        BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
        X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        if (cert) return std::make_shared<CertContext>(cert);
        return nullptr;
    }
    return FromDer(bytes.data(), bytes.size());
}

// --- key sources in memory and in PEM files ---------------------------------------------------

namespace {

class MemoryKeySource : public KeySource {
public:
    explicit MemoryKeySource(EVP_PKEY* key) : key_(key) {}
    ~MemoryKeySource() override { EVP_PKEY_free(key_); }
    bool Acquire() override { return key_ != nullptr; }
    bool SetPin(const std::string&) override { return true; }
    EVP_PKEY* Key() override { return key_; }

private:
    EVP_PKEY* key_;
};

int PinCallback(char* buf, int size, int, void* u) {
    // `u` is the pin_ that Decode passes. Returning 0 for an empty PIN makes an encrypted key fail
    // to decode.
    const std::string* pin = static_cast<const std::string*>(u);
    if (!pin || pin->empty() || size <= 0) return 0;
    int n = std::min(size, static_cast<int>(pin->size()));
    std::memcpy(buf, pin->data(), static_cast<size_t>(n));
    return n;
}

// Goes from path to file text to key: Acquire reads the text, Decode makes the key, and key_ once
// set stays until destruction. The text is kept so that Key can try again after a new PIN.
class PemFileKeySource : public KeySource {
public:
    explicit PemFileKeySource(std::string path) : path_(std::move(path)) {}
    ~PemFileKeySource() override {
        EVP_PKEY_free(key_);
        WipeString(pem_);
        WipeString(pin_);
    }
    bool Acquire() override {
        if (key_) return true;
        WipeString(pem_);
        if (!ReadWholeFile(path_, pem_, 1 << 20)) return false;
        // Tried with the PIN held so far, maybe none. If that fails, true only says that the text
        // mentions encryption; whether the PIN fits shows when Key returns a key or null.
        if (Decode()) return true;
        // An encrypted key waits for its PIN.
        return pem_.find("ENCRYPTED") != std::string::npos;
    }
    bool SetPin(const std::string& pin) override {
        WipeString(pin_);
        pin_ = pin;
        return true;
    }
    EVP_PKEY* Key() override {
        if (!key_ && !pem_.empty()) Decode();
        return key_;
    }

private:
    // Called only while key_ is null, since it overwrites the pointer without freeing it. The BIO
    // reads pem_ in place, without a copy, and is gone before pem_ can change.
    bool Decode() {
        InitCrypto();
        BIO* bio = BIO_new_mem_buf(pem_.data(), static_cast<int>(pem_.size()));
        key_ = PEM_read_bio_PrivateKey(bio, nullptr, &PinCallback, &pin_);
        BIO_free(bio);
        return key_ != nullptr;
    }
    std::string path_;
    std::string pem_;
    std::string pin_;
    EVP_PKEY* key_ = nullptr;
};

bool EndsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    // Strictly longer, so a file named just ".pem" does not count and a name is left once the
    // suffix is cut off.
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

std::shared_ptr<KeySource> MakeMemoryKeySource(EVP_PKEY* key) { return std::make_shared<MemoryKeySource>(key); }
std::shared_ptr<KeySource> MakePemFileKeySource(const std::string& path) {
    return std::make_shared<PemFileKeySource>(path);
}

// --- the "MY" store ------------------------------------------------------------------------------

bool CertStore::OpenMy() {
    certs_.clear();
    files_.clear();
    std::string def;
    // Without a HOME the default is empty, and opening fails unless the setting names a folder.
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
        if (EndsWith(name, ".pem") || EndsWith(name, ".crt") || EndsWith(name, ".cer") || EndsWith(name, ".der"))
            names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    std::string base = folder_.back() == '/' ? folder_ : folder_ + "/";
    for (const std::string& name : names) {
        std::string bytes;
        if (!ReadWholeFile(base + name, bytes, 1 << 20)) continue;
        auto cert = CertContext::FromPemOrDer(bytes);
        if (!cert) continue;
        // Each suffix accepted above has four characters with its dot: "a.pem" leaves "a", so the
        // key is looked for in "a.key".
        std::string stem = base + name.substr(0, name.size() - 4);
        // A .key file wins: the .p11 beside it is then not read. A reference that yields no source
        // leaves the certificate listed without a key.
        if (FileExists(stem + ".key")) {
            cert->AttachKeySource(MakePemFileKeySource(stem + ".key"));
        } else if (std::string ref; FileExists(stem + ".p11") && ReadWholeFile(stem + ".p11", ref, 4096)) {
            if (auto source = MakePkcs11KeySource(ref)) cert->AttachKeySource(source);
        }
        // Both lists grow together, so index i of Files() is the file of Certificates()[i].
        certs_.push_back(cert);
        files_.push_back(base + name);
    }
    return true;
}

// --- PFX import ------------------------------------------------------------------------------------

PfxImportResult ImportPfx(const void* data, size_t size, const std::string& ansiPassword, CertContextPtr& cert) {
    InitCrypto();
    cert.reset();
    if (!data || size == 0 || size > (1u << 30)) return PfxImportResult::NotImported;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(size));
    if (!p12) return PfxImportResult::NotImported;
    std::string utf8;
    if (!ConvertCodePage(AnsiCodePage(), kCodePageUtf8, ansiPassword, utf8)) utf8 = ansiPassword;
    EVP_PKEY* key = nullptr;
    X509* owner = nullptr;
    STACK_OF(X509)* others = nullptr;
    int ok = PKCS12_parse(p12, utf8.c_str(), &key, &owner, &others);
    WipeString(utf8);
    PKCS12_free(p12);
    if (ok != 1) return PfxImportResult::NotImported;
    // PKCS12_parse sets owner only to the certificate that matches the key. Shifting takes the
    // first of the rest off the stack, so the pop_free below does not release it.
    if (!owner && others && sk_X509_num(others) > 0) owner = sk_X509_shift(others);
    sk_X509_pop_free(others, X509_free);
    if (!owner) {
        EVP_PKEY_free(key);
        return PfxImportResult::NoCertificate;
    }
    cert = std::make_shared<CertContext>(owner);
    // A key that does not belong to the certificate is dropped, and the import still counts as Ok,
    // with a context that has no key.
    if (key && X509_check_private_key(owner, key) == 1) cert->AttachKey(key);
    else EVP_PKEY_free(key);
    return PfxImportResult::Ok;
}

// --- certificates made on the fly ------------------------------------------------------------------

CertContextPtr CreateSelfSignedCertificate(const std::string& x500Name, time_t notBefore, time_t notAfter) {
    InitCrypto();
    X509_NAME* name = X509_NAME_new();
    bool ok = name != nullptr && !x500Name.empty();
    size_t pos = 0;
    // For "CN=a;O=b" pos goes 0, 5, 9 and stops past size 8. The <= matters at the end: "CN=a;"
    // leaves an empty last part, which has no "=" and fails the name.
    while (ok && pos <= x500Name.size()) {
        size_t end = x500Name.find(';', pos);
        if (end == std::string::npos) end = x500Name.size();
        std::string part = x500Name.substr(pos, end - pos);
        size_t b = part.find_first_not_of(' ');
        part = b == std::string::npos ? std::string() : part.substr(b);
        // The first "=" splits the part, so a value may hold further ones: "CN=a=b" gives CN and
        // "a=b".
        size_t eq = part.find('=');
        // Written as a UTF8String directly: the caller bounds the name's length, not the
        // table of upper bounds that the text forms would apply (64 characters for a CN).
        ok = eq != std::string::npos && eq > 0 &&
             X509_NAME_add_entry_by_txt(name, part.substr(0, eq).c_str(), V_ASN1_UTF8STRING,
                                        reinterpret_cast<const unsigned char*>(part.c_str() + eq + 1), -1, -1,
                                        0) == 1;
        pos = end + 1;
    }
    EVP_PKEY* key = ok ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)) : nullptr;
    X509* cert = key ? X509_new() : nullptr;
    ok = cert != nullptr;
    if (ok) {
        unsigned char serial[16];
        ok = RAND_bytes(serial, sizeof serial) == 1;
        // Clearing the top bit avoids a sign byte and setting the next one avoids a leading zero:
        // 0x85 becomes 0x45, 0x00 becomes 0x40.
        serial[0] = static_cast<unsigned char>((serial[0] & 0x7F) | 0x40);  // positive, always 16 bytes
        BIGNUM* bn = ok ? BN_bin2bn(serial, sizeof serial, nullptr) : nullptr;
        ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
        BN_free(bn);
    }
    // Version 2 stands for v3, as the field counts from 0. X509_sign comes last because the
    // signature covers the fields set before it. The setters keep their own copy of the name and
    // their own reference to the key, so both remain to be freed or handed over below.
    ok = ok && X509_set_version(cert, 2) == 1 && X509_set_subject_name(cert, name) == 1 &&
         X509_set_issuer_name(cert, name) == 1 && ASN1_TIME_set(X509_getm_notBefore(cert), notBefore) &&
         ASN1_TIME_set(X509_getm_notAfter(cert), notAfter) && X509_set_pubkey(cert, key) == 1 &&
         X509_sign(cert, key, EVP_sha1()) > 0;
    X509_NAME_free(name);
    if (!ok) {
        X509_free(cert);
        EVP_PKEY_free(key);
        return nullptr;
    }
    auto context = std::make_shared<CertContext>(cert);
    context->AttachKey(key);
    return context;
}

}  // namespace ql::port
