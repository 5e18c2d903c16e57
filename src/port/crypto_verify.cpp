// Detached message verification (CryptVerifyDetachedMessageSignature) over OpenSSL's CMS: the
// signed data goes through the message's digest in chunks, from the caller's buffers.
#include <algorithm>

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include "port/crypto.h"

namespace ql::port {
namespace {

constexpr size_t kChunkBytes = 1 << 24;

bool WriteParts(BIO* chain, const ByteSpan* parts, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* p = static_cast<const unsigned char*>(parts[i].data);
        size_t left = parts[i].size;
        while (left > 0) {
            int n = static_cast<int>(std::min(left, kChunkBytes));
            if (BIO_write(chain, p, n) != n) return false;
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    return BIO_flush(chain) == 1;
}

// The certificate of the message that signer `si` names (issuer and serial, or key id).
X509* SignerCertificate(CMS_ContentInfo* cms, CMS_SignerInfo* si) {
    STACK_OF(X509)* certs = CMS_get1_certs(cms);
    X509* found = nullptr;
    for (int i = 0; certs && i < sk_X509_num(certs) && !found; ++i) {
        X509* x = sk_X509_value(certs, i);
        if (CMS_SignerInfo_cert_cmp(si, x) == 0 && X509_up_ref(x) == 1) found = x;
    }
    sk_X509_pop_free(certs, X509_free);
    return found;
}

}  // namespace

bool VerifyDetachedMessage(const void* message, size_t size, const ByteSpan* parts, size_t partCount,
                           CertContextPtr& signer) {
    InitCrypto();
    if (!message || size == 0 || size > (1u << 30) || (partCount && !parts)) return false;
    const unsigned char* p = static_cast<const unsigned char*>(message);
    CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(size));
    if (!cms) return false;
    bool ok = OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed && CMS_set_detached(cms, 1) == 1;
    STACK_OF(CMS_SignerInfo)* signers = ok ? CMS_get0_SignerInfos(cms) : nullptr;
    CMS_SignerInfo* si = signers && sk_CMS_SignerInfo_num(signers) > 0 ? sk_CMS_SignerInfo_value(signers, 0) : nullptr;
    X509* cert = si ? SignerCertificate(cms, si) : nullptr;
    ok = cert != nullptr;
    if (ok) CMS_SignerInfo_set1_signer_cert(si, cert);
    BIO* chain = ok ? CMS_dataInit(cms, nullptr) : nullptr;
    ok = chain && WriteParts(chain, parts, partCount);
    // With signed attributes the signature covers them and they carry the data's digest.
    if (ok && CMS_signed_get_attr_count(si) >= 0) ok = CMS_SignerInfo_verify(si) == 1;
    ok = ok && CMS_SignerInfo_verify_content(si, chain) == 1;
    BIO_free_all(chain);
    CMS_ContentInfo_free(cms);
    if (ok) {
        signer = std::make_shared<CertContext>(cert);
    } else {
        X509_free(cert);
    }
    ERR_clear_error();
    return ok;
}

}  // namespace ql::port
