/*
 * Reads RFC 3161 replies and checks the signature of the token inside them. Parsing walks the
 * outer DER headers by hand to find the token's exact bytes, then decodes the same bytes with
 * OpenSSL and demands that both views agree. Verification takes the token bytes alone, so a caller
 * can cut them out by the reported offset and length. Both paths fill the token details through
 * one helper and clear their output on failure.
 */
#include "port/timestamp.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <climits>
#include <memory>

namespace ql::port {
namespace {

struct Pkcs7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using Pkcs7Ptr = std::unique_ptr<PKCS7, Pkcs7Free>;

// Decodes exactly `size` bytes as one DER PKCS#7 ContentInfo with SignedData.
Pkcs7Ptr DecodeSigned(const void* der, size_t size) {
    if (!der || size == 0 || size > static_cast<size_t>(LONG_MAX)) return nullptr;
    const unsigned char* p = static_cast<const unsigned char*>(der);
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &p, static_cast<long>(size)));
    // d2i moves p past what it consumed, so this comparison refuses trailing bytes.
    if (!p7 || p != static_cast<const unsigned char*>(der) + size) return nullptr;
    if (!PKCS7_type_is_signed(p7.get())) return nullptr;
    return p7;
}

// One definite-length DER header at `p` within `end`; false when it does not fit.
bool ReadHeader(const unsigned char*& p, const unsigned char* end, long& length, int& tag) {
    // On success p stands on the first content byte and length counts the content alone; the
    // callers step on from there.
    if (p >= end) return false;
    int cls = 0;
    int r = ASN1_get_object(&p, &length, &tag, &cls, end - p);
    if (r & 0x80) return false;                 // malformed, or the content runs past the end
    // An indefinite length adds a low bit to the constructed flag, so the exact comparison refuses
    // it as well.
    if (r != V_ASN1_CONSTRUCTED) return false;  // primitive, or indefinite length
    return cls == V_ASN1_UNIVERSAL && length >= 0 && length <= end - p;
}

void FillInfo(const TS_TST_INFO* tst, TimeStampTokenInfo& info) {
    info = {};
    TS_MSG_IMPRINT* imprint = TS_TST_INFO_get_msg_imprint(const_cast<TS_TST_INFO*>(tst));
    if (imprint) {
        const ASN1_OBJECT* oid = nullptr;
        X509_ALGOR_get0(&oid, nullptr, nullptr, TS_MSG_IMPRINT_get_algo(imprint));
        // The last argument 1 asks for the dotted number even when OpenSSL knows a name for the
        // OID.
        char text[128] = {};
        if (oid && OBJ_obj2txt(text, sizeof text, oid, 1) > 0) info.imprintAlgorithm = text;
        const ASN1_OCTET_STRING* msg = TS_MSG_IMPRINT_get_msg(imprint);
        if (msg)
            info.imprint.assign(ASN1_STRING_get0_data(msg),
                                ASN1_STRING_get0_data(msg) + ASN1_STRING_length(msg));
    }
    const ASN1_INTEGER* nonce = TS_TST_INFO_get_nonce(tst);
    if (nonce) {
        info.hasNonce = true;
        int64_t value = 0;
        // A nonce wider than 64 bits is still reported as present, but with nonceFits false and
        // the value 0, so test nonceFits before comparing.
        info.nonceFits = ASN1_INTEGER_get_int64(&value, nonce) == 1;
        info.nonce = info.nonceFits ? value : 0;
    }
}

}  // namespace

bool ParseTimeStampReply(const void* reply, size_t size, TimeStampReply& out) {
    out = {};
    if (!reply || size == 0 || size > static_cast<size_t>(LONG_MAX)) return false;
    const unsigned char* begin = static_cast<const unsigned char*>(reply);
    const unsigned char* end = begin + size;

    // Locate the token as it stands: TimeStampResp ::= SEQUENCE { status PKIStatusInfo,
    // timeStampToken TimeStampToken OPTIONAL }.
    const unsigned char* p = begin;
    long length = 0;
    int tag = 0;
    // The outer sequence must fill the buffer exactly. For 30 05 30 03 02 01 00, p moves to offset
    // 2 and 2 + 5 = 7, the size.
    if (!ReadHeader(p, end, length, tag) || tag != V_ASN1_SEQUENCE || p + length != end) return false;
    const unsigned char* status = p;
    if (!ReadHeader(status, end, length, tag) || tag != V_ASN1_SEQUENCE) return false;
    // The status content is skipped by its length. In the same example it starts at offset 4 and
    // is 3 long, so token equals end and the reply has no token.
    const unsigned char* token = status + length;
    if (token < end) {
        const unsigned char* tokenContent = token;
        if (!ReadHeader(tokenContent, end, length, tag) || tag != V_ASN1_SEQUENCE ||
            tokenContent + length != end)
            return false;
        // The offset counts from the token's own header, so the range covers the complete DER
        // element.
        out.tokenOffset = static_cast<size_t>(token - begin);
        out.tokenLength = static_cast<size_t>(end - token);
    }

    // Decode it with the TS API, which also reads the token's TSTInfo and refuses a granted
    // status without a token (and a token beside a refusal).
    const unsigned char* q = begin;
    TS_RESP* resp = d2i_TS_RESP(nullptr, &q, static_cast<long>(size));
    if (!resp) return false;
    bool ok = q == end;
    if (ok) {
        const ASN1_INTEGER* st = TS_STATUS_INFO_get0_status(TS_RESP_get_status_info(resp));
        long value = st ? ASN1_INTEGER_get(st) : -1;
        // Anything outside 0 to 1000, or a missing status, becomes -1 and so cannot be mistaken
        // for 0, granted.
        out.status = value >= 0 && value <= 1000 ? static_cast<int>(value) : -1;
        TS_TST_INFO* tst = TS_RESP_get_tst_info(resp);
        if (tst) FillInfo(tst, out.info);
        // The header walk and the decoder must agree on whether a token is present.
        ok = (tst != nullptr) == (out.tokenLength != 0);
    }
    TS_RESP_free(resp);
    if (!ok) out = {};
    return ok;
}

bool VerifyTimeStampTokenSignature(const void* token, size_t size, TimeStampTokenInfo& info) {
    info = {};
    Pkcs7Ptr p7 = DecodeSigned(token, size);
    if (!p7) return false;
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
    // Exactly one signer is accepted, so the signature checked below is the token's only one.
    if (!signers || sk_PKCS7_SIGNER_INFO_num(signers) != 1) return false;
    TS_TST_INFO* tst = PKCS7_to_TS_TST_INFO(p7.get());
    if (!tst) return false;
    FillInfo(tst, info);
    TS_TST_INFO_free(tst);

    // The signer's certificate as the token carries it.
    STACK_OF(X509)* certs = PKCS7_get0_signers(p7.get(), nullptr, 0);
    if (!certs) return false;
    X509* signer = sk_X509_num(certs) == 1 ? sk_X509_value(certs, 0) : nullptr;
    bool verified = false;
    if (signer) {
        BIO* content = PKCS7_dataInit(p7.get(), nullptr);
        if (content) {
            unsigned char buf[4096];
            // Reading to the end pushes the content through the digest filter; the verify call
            // takes the finished hash from this BIO chain, so the loop must come first.
            while (BIO_read(content, buf, sizeof buf) > 0) {
            }
            verified =
                PKCS7_signatureVerify(content, p7.get(), sk_PKCS7_SIGNER_INFO_value(signers, 0), signer) > 0;
            BIO_free_all(content);
        }
    }
    // Frees the stack only: the certificates in it still belong to p7.
    sk_X509_free(certs);
    if (!verified) info = {};
    return verified;
}

}  // namespace ql::port
