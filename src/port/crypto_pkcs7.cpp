// Message signing, decoding and re-encoding (CryptSignMessage, CryptMsgOpenToDecode with
// CMSG_ENCRYPTED_DIGEST and CMSG_CTRL_ADD_SIGNER_UNAUTH_ATTR) and raw RSA verification; the
// signing and the digest of a file's first bytes, streamed in chunks so memory stays flat.
#include <algorithm>
#include <cstring>
#include <functional>

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "port/crypto.h"
#include "port/crypto_keysource.h"
#include "port/files.h"

namespace ql::port {
namespace {

bool EncodePkcs7(PKCS7* p7, std::vector<uint8_t>& out) {
    unsigned char* der = nullptr;
    int len = i2d_PKCS7(p7, &der);
    if (len <= 0) return false;
    out.assign(der, der + len);
    OPENSSL_free(der);
    return true;
}

PKCS7* DecodeSigned(const void* message, size_t size) {
    if (!message || size == 0 || size > (1u << 30)) return nullptr;
    const unsigned char* p = static_cast<const unsigned char*>(message);
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(size));
    if (!p7) return nullptr;
    if (!PKCS7_type_is_signed(p7) || !p7->d.sign) {
        PKCS7_free(p7);
        return nullptr;
    }
    return p7;
}

PKCS7_SIGNER_INFO* FirstSigner(PKCS7* p7) {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7);
    if (!signers || sk_PKCS7_SIGNER_INFO_num(signers) < 1) return nullptr;
    return sk_PKCS7_SIGNER_INFO_value(signers, 0);
}

// The digest algorithm field names the digest: SHA-1 (1.3.14.3.2.26) with NULL parameters, in the
// signer and in the message's digest set. The signature algorithm stays rsaEncryption.
void NameDigestAsSha1(X509_ALGOR* alg) { X509_ALGOR_set0(alg, OBJ_nid2obj(NID_sha1), V_ASN1_NULL, nullptr); }

// The form every signed message takes: SHA-1 named as the digest algorithm wherever the message
// names one, then the DER encoding.
bool FinishDetached(PKCS7* p7, std::vector<uint8_t>& message) {
    PKCS7_SIGNER_INFO* si = FirstSigner(p7);
    X509_ALGOR* digestAlg = nullptr;
    if (si) PKCS7_SIGNER_INFO_get0_algs(si, nullptr, &digestAlg, nullptr);
    if (!digestAlg) return false;
    NameDigestAsSha1(digestAlg);
    for (int i = 0; i < sk_X509_ALGOR_num(p7->d.sign->md_algs); ++i)
        NameDigestAsSha1(sk_X509_ALGOR_value(p7->d.sign->md_algs, i));
    return EncodePkcs7(p7, message);
}

constexpr int kSignFlags = PKCS7_DETACHED | PKCS7_BINARY | PKCS7_NOATTR | PKCS7_NOSMIMECAP | PKCS7_PARTIAL;
constexpr size_t kChunkBytes = 1 << 20;

// Hands the first `length` bytes of a file to `sink` in chunks of at most kChunkBytes. False
// when the file cannot be opened, holds fewer bytes, a read fails or the sink refuses a chunk.
bool ForEachChunk(const std::string& path, long long length,
                  const std::function<bool(const unsigned char*, size_t)>& sink, long long offset = 0) {
    if (length < 0 || offset < 0) return false;
    File file;
    if (!file.Open(path, File::Mode::Read)) return false;
    long long size = file.Size();
    if (size < 0 || length > size - offset || (offset > 0 && file.Seek(offset, SEEK_SET) != offset)) return false;
    std::vector<unsigned char> chunk(static_cast<size_t>(std::min<long long>(length, kChunkBytes)));
    long long left = length;
    while (left > 0) {
        size_t want = static_cast<size_t>(std::min<long long>(left, static_cast<long long>(chunk.size())));
        if (!file.ReadExact(chunk.data(), want) || !sink(chunk.data(), want)) return false;
        left -= static_cast<long long>(want);
    }
    return true;
}

}  // namespace

bool DigestFileRanges(DigestAlg alg, const std::string& path, const std::vector<FileRange>& ranges,
                      std::vector<uint8_t>& out) {
    InitCrypto();
    const EVP_MD* md = DigestMethod(alg);
    EVP_MD_CTX* ctx = md ? EVP_MD_CTX_new() : nullptr;
    if (!ctx) return false;
    unsigned char buf[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    bool ok = EVP_DigestInit_ex(ctx, md, nullptr) == 1;
    for (const FileRange& r : ranges)
        ok = ok && ForEachChunk(
                       path, r.length,
                       [ctx](const unsigned char* p, size_t n) { return EVP_DigestUpdate(ctx, p, n) == 1; }, r.offset);
    ok = ok && EVP_DigestFinal_ex(ctx, buf, &len) == 1;
    EVP_MD_CTX_free(ctx);
    if (ok) out.assign(buf, buf + len);
    return ok;
}

bool DigestFile(DigestAlg alg, const std::string& path, long long length, std::vector<uint8_t>& out) {
    return DigestFileRanges(alg, path, {{0, length}}, out);
}

bool SignFileDetached(CertContext& cert, const std::string& path, long long length, std::vector<uint8_t>& message) {
    InitCrypto();
    if (!cert.PrivateKey()) return false;
    PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, kSignFlags);
    BIO* body = nullptr;
    bool ok = p7 && cert.UsePrivateKey([&](EVP_PKEY* k) {
        return PKCS7_sign_add_signer(p7, cert.Get(), k, EVP_sha1(), kSignFlags) != nullptr;
    }) && (body = PKCS7_dataInit(p7, nullptr)) != nullptr;
    ok = ok && ForEachChunk(path, length, [body](const unsigned char* p, size_t n) {
             return BIO_write(body, p, static_cast<int>(n)) == static_cast<int>(n);
         });
    if (ok) (void)BIO_flush(body);
    // The key signs here; the file was digested above without the key's lock.
    ok = ok && cert.UsePrivateKey([&](EVP_PKEY*) { return PKCS7_dataFinal(p7, body) == 1; });
    std::vector<uint8_t> encoded;
    ok = ok && FinishDetached(p7, encoded);
    if (ok) message.swap(encoded);
    BIO_free_all(body);
    PKCS7_free(p7);
    return ok;
}

bool SignMessageDetached(CertContext& cert, const void* data, size_t size, std::vector<uint8_t>& message) {
    InitCrypto();
    if (!cert.PrivateKey()) return false;
    BIO* in = BIO_new_mem_buf(size ? data : "", static_cast<int>(size));
    PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, kSignFlags);
    bool ok = in && p7 && cert.UsePrivateKey([&](EVP_PKEY* k) {
        return PKCS7_sign_add_signer(p7, cert.Get(), k, EVP_sha1(), kSignFlags) != nullptr &&
               PKCS7_final(p7, in, kSignFlags) == 1;
    }) && FinishDetached(p7, message);
    PKCS7_free(p7);
    BIO_free(in);
    return ok;
}

bool MessageSignerSignature(const void* message, size_t size, std::vector<uint8_t>& signature) {
    InitCrypto();
    PKCS7* p7 = DecodeSigned(message, size);
    if (!p7) return false;
    PKCS7_SIGNER_INFO* si = FirstSigner(p7);
    bool ok = si && si->enc_digest && ASN1_STRING_length(si->enc_digest) > 0;
    if (ok) {
        const unsigned char* bytes = ASN1_STRING_get0_data(si->enc_digest);
        signature.assign(bytes, bytes + ASN1_STRING_length(si->enc_digest));
    }
    PKCS7_free(p7);
    return ok;
}

bool AddSignerUnsignedAttribute(const void* message, size_t size, const char* oid, const void* valueDer,
                                size_t valueSize, std::vector<uint8_t>& out) {
    InitCrypto();
    if (!oid || !valueDer || valueSize < 2 || valueSize > (1u << 24)) return false;
    // The value must be one whole DER SEQUENCE (a time-stamp token is a ContentInfo).
    const unsigned char* vp = static_cast<const unsigned char*>(valueDer);
    const unsigned char* end = vp;
    long len = 0;
    int tag = 0, cls = 0;
    int r = ASN1_get_object(&end, &len, &tag, &cls, static_cast<long>(valueSize));
    if ((r & 0x80) || tag != V_ASN1_SEQUENCE || cls != V_ASN1_UNIVERSAL || !(r & V_ASN1_CONSTRUCTED) ||
        static_cast<size_t>(end - vp) + static_cast<size_t>(len) != valueSize)
        return false;
    ASN1_OBJECT* obj = OBJ_txt2obj(oid, 1);
    if (!obj) return false;
    PKCS7* p7 = DecodeSigned(message, size);
    PKCS7_SIGNER_INFO* si = p7 ? FirstSigner(p7) : nullptr;
    bool ok = si && X509at_add1_attr_by_OBJ(&si->unauth_attr, obj, V_ASN1_SEQUENCE, vp,
                                            static_cast<int>(valueSize)) != nullptr;
    std::vector<uint8_t> encoded;
    if (ok) ok = EncodePkcs7(p7, encoded);
    // OpenSSL reads some values that it then writes in a form it does not read back (an algorithm
    // parameter of an odd tag): a message that does not decode as one with a signer is no result.
    if (ok) {
        PKCS7* again = DecodeSigned(encoded.data(), encoded.size());
        ok = again && FirstSigner(again);
        PKCS7_free(again);
    }
    if (ok) out.swap(encoded);
    PKCS7_free(p7);
    ASN1_OBJECT_free(obj);
    return ok;
}

int VerifyRsaSha1(const CertContext& cert, const void* data, size_t size, const void* sig, size_t sigSize) {
    InitCrypto();
    EVP_PKEY* key = X509_get0_pubkey(cert.Get());
    if (!key || !EVP_PKEY_is_a(key, "RSA")) return 1;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return 1;
    int result = 1;
    if (EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, key) == 1) {
        result = EVP_DigestVerify(ctx, static_cast<const unsigned char*>(sig), sigSize,
                                  static_cast<const unsigned char*>(size ? data : ""), size) == 1
                     ? 0
                     : 2;
    }
    EVP_MD_CTX_free(ctx);
    return result;
}

}  // namespace ql::port
