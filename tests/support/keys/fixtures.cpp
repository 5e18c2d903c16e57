/*
 * Makes keys, certificates, PFX files and signatures with OpenSSL, and reads back signed
 * containers to check them. MakeCert hands out a TestCert that owns its key and certificate; the
 * PFX, signing and verifying functions only borrow them. CmsVerifies and Asn1Parse write their
 * input into the given folder and run the openssl command on it, while ContainerAlgorithms parses
 * in the process. Failed key generation, PFX creation or signing is thrown as a runtime_error
 * through Check.
 */
#include "support/keys/fixtures.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <stdexcept>

#include "support/testenv.h"

namespace keystest {
namespace {

// Takes over the BIO and frees it. The data pointer leads into the BIO's own memory, so the text
// is copied first.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string s(data, static_cast<size_t>(len));
    BIO_free(bio);
    return s;
}

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace

// Both free functions accept null, so a TestCert given up halfway through MakeCert is released as
// well.
TestCert::~TestCert() {
    EVP_PKEY_free(key);
    X509_free(cert);
}

std::string TestCert::CertDer() const {
    // With a null pointer i2d_X509 allocates the output itself, which is why it is released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    int len = i2d_X509(cert, &der);
    std::string s(reinterpret_cast<char*>(der), static_cast<size_t>(len));
    OPENSSL_free(der);
    return s;
}

std::string TestCert::CertPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    return BioText(bio);
}

// An empty passphrase means an unencrypted key; any other gives PKCS#8 encrypted with AES-256-CBC.
std::string TestCert::KeyPem(const std::string& passphrase) const {
    BIO* bio = BIO_new(BIO_s_mem());
    if (passphrase.empty()) {
        PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    } else {
        PEM_write_bio_PKCS8PrivateKey(bio, key, EVP_aes_256_cbc(), passphrase.data(),
                                      static_cast<int>(passphrase.size()), nullptr, nullptr);
    }
    return BioText(bio);
}

std::string TestCert::KeyPkcs8Pem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    // A null cipher leaves the PKCS#8 form unencrypted.
    PEM_write_bio_PKCS8PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    return BioText(bio);
}

std::unique_ptr<TestCert> MakeCert(const std::string& commonName, KeyKind kind, const std::string& serialHex,
                                   int days) {
    auto tc = std::make_unique<TestCert>();
    if (kind == KeyKind::Rsa2048) {
        // The arguments after the type are variadic and the RSA size is read as a size_t, so the
        // cast is needed: a plain int could have the wrong width.
        tc->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    } else {
        tc->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "SM2");
    }
    Check(tc->key != nullptr, "keygen");
    tc->cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3.
    X509_set_version(tc->cert, 2);
    BIGNUM* bn = nullptr;
    // The number drops leading zeros and the DER encoding puts back the one it needs: "00C345"
    // becomes C345, whose top bit is set, so it is written as 00 C3 45.
    BN_hex2bn(&bn, serialHex.c_str());
    ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(bn, nullptr);
    BN_free(bn);
    X509_set_serialNumber(tc->cert, serial);
    ASN1_INTEGER_free(serial);
    if (days >= 0) {
        // Starting an hour back keeps the certificate valid when clocks differ a little.
        X509_gmtime_adj(X509_getm_notBefore(tc->cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(tc->cert), 86400L * days);
    } else {
        // The start must also lie in the past, before the end: days = -1 gives a certificate valid
        // from 31 days ago until yesterday.
        X509_gmtime_adj(X509_getm_notBefore(tc->cert), 86400L * (days - 30));
        X509_gmtime_adj(X509_getm_notAfter(tc->cert), 86400L * days);
    }
    X509_NAME* name = X509_get_subject_name(tc->cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    // The issuer is the subject's own name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(tc->cert, name);
    X509_set_pubkey(tc->cert, tc->key);
    const EVP_MD* md = kind == KeyKind::Sm2 ? EVP_get_digestbyname("SM3") : EVP_sha256();
    // Signing comes last because the signature covers every field set above.
    Check(X509_sign(tc->cert, tc->key, md) > 0, "x509 sign");
    return tc;
}

// withCert counts only together with withKey; without the key the certificate is always put in.
std::string MakePfx(const TestCert& tc, const std::string& password, bool legacy, bool withKey, bool withCert) {
    int keyNid = legacy ? NID_pbe_WithSHA1And3_Key_TripleDES_CBC : NID_aes_256_cbc;
    int certNid = legacy ? NID_pbe_WithSHA1And40BitRC2_CBC : NID_aes_256_cbc;
    STACK_OF(X509)* ca = nullptr;
    PKCS12* p12 = nullptr;
    if (withKey) {
        p12 = PKCS12_create(password.c_str(), "test", tc.key, withCert ? tc.cert : nullptr, nullptr, keyNid, certNid,
                            0, 0, 0);
    } else {
        // With no key to pair it with, the certificate goes in through the list of extra
        // certificates. sk_X509_free then releases the list alone, and tc still owns the
        // certificate.
        ca = sk_X509_new_null();
        sk_X509_push(ca, tc.cert);
        p12 = PKCS12_create(password.c_str(), "test", nullptr, nullptr, ca, keyNid, certNid, 0, 0, 0);
        sk_X509_free(ca);
    }
    Check(p12 != nullptr, "pkcs12 create");
    // The MAC has to be set before i2d_PKCS12 encodes the structure, or it would not reach the
    // returned bytes.
    if (!legacy) PKCS12_set_mac(p12, password.c_str(), -1, nullptr, 0, 2048, EVP_sha256());
    unsigned char* der = nullptr;
    int len = i2d_PKCS12(p12, &der);
    PKCS12_free(p12);
    std::string s(reinterpret_cast<char*>(der), static_cast<size_t>(len));
    OPENSSL_free(der);
    return s;
}

std::string SignSha1Rsa(const TestCert& tc, const std::string& data) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    EVP_DigestSignInit(ctx, nullptr, EVP_sha1(), nullptr, tc.key);
    // The first call, without a buffer, only asks for the largest signature size; the second signs
    // and sets the real length.
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string sig(len, '\0');
    Check(EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1,
          "rsa sign");
    sig.resize(len);
    EVP_MD_CTX_free(ctx);
    return sig;
}

std::string SignSm2Sm3(const TestCert& tc, const std::string& data) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t len = 0;
    Check(EVP_DigestSignInit_ex(ctx, nullptr, "SM3", nullptr, nullptr, tc.key, nullptr) == 1, "sm2 init");
    EVP_DigestSign(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size());
    std::string sig(len, '\0');
    Check(EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(sig.data()), &len,
                         reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1,
          "sm2 sign");
    // The DER form of r and s varies in length, so the buffer is cut from the upper bound to what
    // was written.
    sig.resize(len);
    EVP_MD_CTX_free(ctx);
    return sig;
}

bool VerifySm2Sm3(const TestCert& tc, const std::string& data, const std::string& sigDer) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY* pub = X509_get0_pubkey(tc.cert);
    // Only 1 means verified. A malformed signature can give a negative value, which must not pass
    // as true.
    bool ok = EVP_DigestVerifyInit_ex(ctx, nullptr, "SM3", nullptr, nullptr, pub, nullptr) == 1 &&
              EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sigDer.data()), sigDer.size(),
                               reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// The file names are appended directly, so folder must end with a slash. -noverify skips only the
// certificate chain, which a self-signed certificate would fail, and the signature is still
// checked. -binary keeps the content's line ends as they are.
bool CmsVerifies(const std::string& folder, const std::string& messageDer, const std::string& content) {
    qltest::WriteFile(folder + "verify.p7s", messageDer);
    qltest::WriteFile(folder + "verify.content", content);
    std::string out;
    int rc = qltest::RunCommand("openssl cms -verify -noverify -binary -inform DER -in '" + folder +
                                    "verify.p7s' -content '" + folder + "verify.content' -out /dev/null 2>&1",
                                &out);
    return rc == 0;
}

std::string Asn1Parse(const std::string& folder, const std::string& der) {
    qltest::WriteFile(folder + "parse.der", der);
    std::string out;
    // Error text is captured too, so bytes that do not parse give openssl's message.
    qltest::RunCommand("openssl asn1parse -inform DER -in '" + folder + "parse.der' 2>&1", &out);
    return out;
}

namespace {
std::string AlgorithmText(const X509_ALGOR* alg) {
    const ASN1_OBJECT* oid = nullptr;
    int paramType = 0;
    X509_ALGOR_get0(&oid, &paramType, nullptr, alg);
    char text[128] = {};
    // The final 1 asks for dotted numbers even where OpenSSL knows a name, as the expected texts
    // are written that way.
    OBJ_obj2txt(text, sizeof text, oid, 1);
    return std::string(text) + (paramType == V_ASN1_NULL ? " NULL" : paramType == V_ASN1_UNDEF ? " absent" : " other");
}
}  // namespace

std::string ContainerAlgorithms(const std::string& der) {
    // d2i_PKCS7 moves the pointer it is given, so it gets a copy.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    std::string out;
    if (p7 && PKCS7_type_is_signed(p7) && p7->d.sign) {
        STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
        if (signers && sk_PKCS7_SIGNER_INFO_num(signers) == 1) {
            out = "set:";
            for (int i = 0; i < sk_X509_ALGOR_num(p7->d.sign->md_algs); ++i)
                out += std::string(i ? ", " : " ") + AlgorithmText(sk_X509_ALGOR_value(p7->d.sign->md_algs, i));
            PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(signers, 0);
            out += "; signer: " + AlgorithmText(si->digest_alg) + ", " + AlgorithmText(si->digest_enc_alg);
        }
    }
    PKCS7_free(p7);
    return out;
}

// The loop variable is unsigned so that bytes from 80 up give a valid index: C3 picks digits 12
// and 3.
std::string Hex(const std::string& bytes) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (unsigned char c : bytes) {
        s += d[c >> 4];
        s += d[c & 15];
    }
    return s;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    // Only whole pairs are read, so an odd last digit is dropped: "30820" gives the two bytes 30
    // 82.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
std::string Str(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

}  // namespace keystest
