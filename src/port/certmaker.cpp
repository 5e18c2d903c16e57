/*
 * Turns a textual X.500 name such as "CN=Test;O=Example" into an OpenSSL name, and from it either
 * the DER bytes or a new self-signed RSA certificate with its key attached. Both entry points go
 * through ParseName, so they accept the same names and encode them alike. A part that cannot be
 * understood rejects the whole name instead of being left out.
 */
#include "port/certmaker.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>
#include <string_view>
#include <vector>

namespace ql::port {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

const char* ShortNameOf(const std::string& key) {
    // Keys are matched in upper case, which ParseName provides. "S" and "ST" both lead to the
    // state attribute, and an unknown key answers null.
    static const std::pair<const char*, const char*> kKeys[] = {
        {"CN", "CN"}, {"O", "O"},   {"OU", "OU"}, {"L", "L"},          {"S", "ST"}, {"ST", "ST"}, {"C", "C"},
        {"E", "emailAddress"}, {"T", "title"}, {"STREET", "street"}, {"DC", "DC"}, {"G", "GN"}, {"SN", "SN"},
        {"I", "initials"},
    };
    for (const auto& [name, sn] : kKeys) {
        if (key == name) return sn;
    }
    return nullptr;
}

// CertStrToName's choice: PrintableString when every character allows it, else UTF8String (as a
// text type given directly, without the upper bounds OpenSSL's string table puts on a name).
bool IsPrintableString(const std::string& value) {
    // An empty value passes and counts as printable.
    for (unsigned char c : value) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  std::string_view(" '()+,-./:=?").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

struct NameFree {
    void operator()(X509_NAME* n) const { X509_NAME_free(n); }
};
using NamePtr = std::unique_ptr<X509_NAME, NameFree>;

NamePtr ParseName(const std::string& text) {
    NamePtr name(X509_NAME_new());
    if (!name) return nullptr;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string part = Trim(text.substr(start, end - start));
        start = end + 1;
        // Empty parts are skipped, so doubled or trailing semicolons do no harm.
        if (part.empty()) {
            if (end == text.size()) break;
            continue;
        }
        // Only the first "=" separates, so a value may contain more of them.
        size_t eq = part.find('=');
        if (eq == std::string::npos) return nullptr;
        std::string key = Trim(part.substr(0, eq));
        for (char& c : key) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        std::string value = Trim(part.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        const char* sn = ShortNameOf(key);
        if (!sn) return nullptr;
        // For these three OpenSSL picks the string type from its own table, which also applies the
        // table's length limits: a country must have exactly two characters, or adding it fails.
        int type = std::string_view(sn) == "C" || std::string_view(sn) == "DC" || std::string_view(sn) == "emailAddress"
                       ? MBSTRING_UTF8
                       : (IsPrintableString(value) ? V_ASN1_PRINTABLESTRING : V_ASN1_UTF8STRING);
        // The -1 appends and the 0 opens a new RDN, so the entries keep the order of the text, one
        // attribute in each.
        if (X509_NAME_add_entry_by_txt(name.get(), sn, type,
                                       reinterpret_cast<const unsigned char*>(value.data()),
                                       static_cast<int>(value.size()), -1, 0) != 1) {
            return nullptr;
        }
        if (end == text.size()) break;
    }
    // Text that is empty or holds only separators gets this far without an entry and is refused.
    if (X509_NAME_entry_count(name.get()) == 0) return nullptr;
    return name;
}

}  // namespace

bool EncodeX500Name(const std::string& text, std::string& derName) {
    NamePtr name = ParseName(text);
    if (!name) return false;
    unsigned char* der = nullptr;
    // With a null `der`, OpenSSL allocates the buffer itself, so it has to be released with
    // OPENSSL_free after the copy.
    int len = i2d_X509_NAME(name.get(), &der);
    if (len <= 0) return false;
    derName.assign(reinterpret_cast<char*>(der), static_cast<size_t>(len));
    OPENSSL_free(der);
    return true;
}

CertContextPtr CreateSelfSignedCertificate(const std::string& x500Name, time_t notBefore, time_t notAfter,
                                           int keyBits) {
    InitCrypto();
    NamePtr name = ParseName(x500Name);
    if (!name) return nullptr;
    EVP_PKEY* key = EVP_RSA_gen(static_cast<unsigned>(keyBits));
    if (!key) return nullptr;
    X509* cert = X509_new();
    unsigned char serial[16];
    bool ok = cert && RAND_bytes(serial, sizeof serial) == 1;
    if (ok) {
        // Clearing the top bit keeps the DER integer from reading as negative, and setting the
        // next one keeps the first byte from being zero, so the serial always takes 16 bytes: 0x9A
        // becomes 0x1A, then 0x5A.
        serial[0] &= 0x7F;  // a positive INTEGER
        serial[0] |= 0x40;  // of full length
        BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
        ok = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert)) != nullptr;
        BN_free(bn);
    }
    // Version 2 is the encoding of X.509 v3. The same name as subject and issuer makes the
    // certificate self-issued. Signing has to come last, because the signature covers all the
    // fields set before it.
    ok = ok && X509_set_version(cert, 2) == 1 && X509_set_subject_name(cert, name.get()) == 1 &&
         X509_set_issuer_name(cert, name.get()) == 1 && X509_time_adj_ex(X509_getm_notBefore(cert), 0, 0, &notBefore) &&
         X509_time_adj_ex(X509_getm_notAfter(cert), 0, 0, &notAfter) && X509_set_pubkey(cert, key) == 1 &&
         X509_sign(cert, key, EVP_sha256()) > 0;
    if (!ok) {
        // `cert` may still be null here, which X509_free accepts.
        X509_free(cert);
        EVP_PKEY_free(key);
        return nullptr;
    }
    // From here on this function no longer frees `cert` or `key`; both are handed to the context.
    auto context = std::make_shared<CertContext>(cert);
    context->AttachKey(key);
    return context;
}

}  // namespace ql::port
