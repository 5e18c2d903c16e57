/*
 * Builds DER values bottom-up and assembles them into a detached SignedData. The encoders put a
 * tag and length before bytes, either given by the caller or already in the buffer, so nested
 * values grow from the inside out in place. BuildSignedData makes the parts in separate buffers
 * and joins them through Wrap in the order the structure demands. The two public builders differ
 * only in their object identifiers and argument order, and both release the signature they are
 * given. Errors come back as integer codes, and the first non-zero code ends the build.
 */
#include "crypto/der.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace ql {

// Contents octets only: EncodeDerTLV adds the tag and length. The array sizes are repeated by hand
// in the Oids tables of the two builders, so a changed length must be changed there too.
const uint8_t kOidRsaEncryption[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const uint8_t kOidSha1[5] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
const uint8_t kOidPkcs7Data[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const uint8_t kOidPkcs7SignedData[9] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const uint8_t kOidSm2Sign[9] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x82, 0x2D, 0x01};
const uint8_t kOidSm3[8] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x01, 0x83, 0x11};
const uint8_t kOidGmData[10] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x06, 0x01, 0x04, 0x02, 0x01};
const uint8_t kOidGmSignedData[10] = {0x2A, 0x81, 0x1C, 0xCF, 0x55, 0x06, 0x01, 0x04, 0x02, 0x02};

namespace {

uint8_t TagOf(int code) {
    switch (code) {
        case kDerInteger: return 0x02;
        case kDerOctetString: return 0x04;
        case kDerObjectId: return 0x06;
        case kDerPrintable: return 0x13;
        case kDerSequence: return 0x30;
        case kDerSet: return 0x31;
        case kDerContext0: return 0xA0;
        default: return 0x00;
    }
}

// The new array is filled before the old one is deleted, so a failed allocation leaves the buffer
// as it was. Empty input still gets a one-byte array, giving a non-null pointer with length 0.
int Replace(DerBuffer& buf, const std::vector<uint8_t>& bytes) {
    uint8_t* fresh = new (std::nothrow) uint8_t[bytes.empty() ? 1 : bytes.size()];
    if (!fresh) return kDerNoMemory;
    if (!bytes.empty()) std::memcpy(fresh, bytes.data(), bytes.size());
    delete[] buf.bytes;
    buf.bytes = fresh;
    buf.length = static_cast<uint32_t>(bytes.size());
    return 0;
}

std::vector<uint8_t> View(const DerBuffer& b) {
    return b.bytes ? std::vector<uint8_t>(b.bytes, b.bytes + b.length) : std::vector<uint8_t>{};
}

// Concatenates the parts into `out` and wraps them with the tag.
int Wrap(int code, DerBuffer& out, std::initializer_list<const DerBuffer*> parts) {
    std::vector<uint8_t> joined;
    for (const DerBuffer* p : parts) {
        std::vector<uint8_t> v = View(*p);
        joined.insert(joined.end(), v.begin(), v.end());
    }
    // Checked before the cast to 32 bits below, so an oversized total is refused and never
    // truncated.
    if (joined.size() > 0xFFFFFF) return kDerTooLong;
    static const uint8_t kNothing = 0;  // a value is always given, so `out` is never wrapped itself
    return EncodeDerTLV(code, out, static_cast<uint32_t>(joined.size()), joined.empty() ? &kNothing : joined.data());
}

// DerBuffer has no destructor of its own. This holder frees the parts whenever BuildSignedData
// leaves, which is what lets each step there return its error at once.
struct Buffers {
    std::vector<DerBuffer> items;
    explicit Buffers(size_t n) : items(n) {}
    ~Buffers() {
        for (DerBuffer& b : items) FreeDerBuffer(b);
    }
    DerBuffer& operator[](size_t i) { return items[i]; }
};

// Filled by position in both builders: outer type, inner type, digest, signature algorithm, each
// followed by its length. Reordering the fields would silently mix up the identifiers.
struct Oids {
    const uint8_t* contentType;
    uint32_t contentTypeLen;
    const uint8_t* innerType;
    uint32_t innerTypeLen;
    const uint8_t* digest;
    uint32_t digestLen;
    const uint8_t* sigAlg;
    uint32_t sigAlgLen;
};

int BuildSignedData(DerBuffer& out, const port::CertContext& cert, DerBuffer& signature, const Oids& o) {
    // Releases old contents first, so every early return leaves the output empty.
    FreeDerBuffer(out);
    int rc = 0;
    try {
        enum { kOne, kDigestSet, kInner, kCerts, kIas, kDigestAlg, kSigAlg, kSig, kSignerInfo, kSigners,
               kSignedData, kExplicit, kType, kCount };
        Buffers b(kCount);
        const uint8_t one = 1;
        std::vector<uint8_t> certDer = cert.Der();
        if (certDer.empty()) return kDerNoMemory;
        if ((rc = EncodeDerTLV(kDerInteger, b[kOne], 1, &one))) return rc;
        // The digest identifier is built here and then wrapped again in place as a one-element
        // SET. For SHA-1 that is 7 bytes of OID, 9 with the NULL, 11 as a SEQUENCE and 13 as the
        // SET.
        if ((rc = EncodeAlgorithmIdentifier(b[kDigestSet], o.digestLen, o.digest))) return rc;
        if ((rc = EncodeDerTLV(kDerSet, b[kDigestSet], b[kDigestSet].length, nullptr))) return rc;
        // The inner content holds only its type and no data, which is what makes the signature
        // detached.
        if ((rc = EncodeDerTLV(kDerObjectId, b[kInner], o.innerTypeLen, o.innerType))) return rc;
        if ((rc = EncodeDerTLV(kDerSequence, b[kInner], b[kInner].length, nullptr))) return rc;
        // The context tag directly encloses the certificate's own DER, with no SET in between.
        if ((rc = EncodeDerTLV(kDerContext0, b[kCerts], static_cast<uint32_t>(certDer.size()), certDer.data())))
            return rc;
        if ((rc = EncodeIssuerAndSerialNumber(b[kIas], cert))) return rc;
        if ((rc = EncodeAlgorithmIdentifier(b[kDigestAlg], o.digestLen, o.digest))) return rc;
        if ((rc = EncodeAlgorithmIdentifier(b[kSigAlg], o.sigAlgLen, o.sigAlg))) return rc;
        if ((rc = EncodeDerTLV(kDerOctetString, b[kSig], signature.length,
                               signature.bytes ? signature.bytes : &one)))
            return rc;
        // The signer's version number lies outside the holder, so it is freed by hand before the
        // result of Wrap is looked at.
        DerBuffer oneCopy;
        if ((rc = EncodeDerTLV(kDerInteger, oneCopy, 1, &one))) return rc;
        rc = Wrap(kDerSequence, b[kSignerInfo], {&oneCopy, &b[kIas], &b[kDigestAlg], &b[kSigAlg], &b[kSig]});
        FreeDerBuffer(oneCopy);
        if (rc) return rc;
        if ((rc = Wrap(kDerSet, b[kSigners], {&b[kSignerInfo]}))) return rc;
        if ((rc = Wrap(kDerSequence, b[kSignedData], {&b[kOne], &b[kDigestSet], &b[kInner], &b[kCerts], &b[kSigners]})))
            return rc;
        if ((rc = Wrap(kDerContext0, b[kExplicit], {&b[kSignedData]}))) return rc;
        if ((rc = EncodeDerTLV(kDerObjectId, b[kType], o.contentTypeLen, o.contentType))) return rc;
        DerBuffer result;
        if ((rc = Wrap(kDerSequence, result, {&b[kType], &b[kExplicit]}))) return rc;
        // Hands over the array without copying. The local record frees nothing when it goes, so
        // the caller becomes the sole owner.
        out = result;
        return 0;
    } catch (const std::exception&) {
        FreeDerBuffer(out);
        return kDerNoMemory;
    }
}

}  // namespace

int EncodeDerTLV(int typeCode, DerBuffer& buf, uint32_t valueLen, const uint8_t* value) {
    try {
        if (valueLen > 0xFFFFFF) return kDerTooLong;
        std::vector<uint8_t> v;
        if (value) {
            v.assign(value, value + valueLen);
        } else {
            v = View(buf);
            // In wrap mode a shorter length cuts the buffer's bytes, and a longer one is reduced
            // to what is there.
            if (v.size() != valueLen) v.resize(std::min<size_t>(v.size(), valueLen));
        }
        std::vector<uint8_t> out;
        // One tag byte plus at most four length octets.
        out.reserve(v.size() + 5);
        out.push_back(TagOf(typeCode));
        size_t n = v.size();
        // Shortest length form, as DER requires: 100 gives 64, 200 gives 81 C8, and 300 gives 82
        // 01 2C. The 0xFFFFFF limit above guarantees that three octets are enough for the last
        // case.
        if (n < 128) {
            out.push_back(static_cast<uint8_t>(n));
        } else if (n < 256) {
            out.push_back(0x81);
            out.push_back(static_cast<uint8_t>(n));
        } else if (n <= 0xFFFF) {
            out.push_back(0x82);
            out.push_back(static_cast<uint8_t>(n >> 8));
            out.push_back(static_cast<uint8_t>(n));
        } else {
            out.push_back(0x83);
            out.push_back(static_cast<uint8_t>(n >> 16));
            out.push_back(static_cast<uint8_t>(n >> 8));
            out.push_back(static_cast<uint8_t>(n));
        }
        out.insert(out.end(), v.begin(), v.end());
        return Replace(buf, out);
    } catch (const std::exception&) {
        return kDerNoMemory;
    }
}

// Works inside the existing array, so pointers to it stay valid.
int ReverseDerBytes(DerBuffer& buf) {
    if (buf.bytes && buf.length > 1) std::reverse(buf.bytes, buf.bytes + buf.length);
    return 0;
}

void FreeDerBuffer(DerBuffer& buf) {
    delete[] buf.bytes;
    buf.bytes = nullptr;
    buf.length = 0;
}

// Appends 05 00 behind the existing bytes without wrapping them. The caller adds the enclosing
// SEQUENCE afterwards.
int AppendDerNull(DerBuffer& buf) {
    try {
        std::vector<uint8_t> v = View(buf);
        v.push_back(0x05);
        v.push_back(0x00);
        return Replace(buf, v);
    } catch (const std::exception&) {
        return kDerNoMemory;
    }
}

// Unlike EncodeDerTLV, which keeps the old bytes on failure, this empties the output when any step
// fails.
int EncodeAlgorithmIdentifier(DerBuffer& out, uint32_t oidLen, const uint8_t* oid) {
    int rc = EncodeDerTLV(kDerObjectId, out, oidLen, oid);
    if (!rc) rc = AppendDerNull(out);
    if (!rc) rc = EncodeDerTLV(kDerSequence, out, out.length, nullptr);
    if (rc) FreeDerBuffer(out);
    return rc;
}

int EncodeIssuerAndSerialNumber(DerBuffer& out, const port::CertContext& cert) {
    try {
        std::vector<uint8_t> serial = cert.SerialBytes();
        std::vector<uint8_t> issuer = cert.IssuerDer();
        // A certificate that yields no serial number or issuer shares the code for lack of memory.
        if (serial.empty() || issuer.empty()) return kDerNoMemory;
        DerBuffer integer, name;
        int rc = EncodeDerTLV(kDerInteger, integer, static_cast<uint32_t>(serial.size()), serial.data());
        // The issuer is already a complete DER value, so it is copied as it stands; another header
        // would nest it once too often.
        if (!rc) rc = Replace(name, issuer);
        if (!rc) rc = Wrap(kDerSequence, out, {&name, &integer});
        FreeDerBuffer(integer);
        FreeDerBuffer(name);
        if (rc) FreeDerBuffer(out);
        return rc;
    } catch (const std::exception&) {
        FreeDerBuffer(out);
        return kDerNoMemory;
    }
}

int BuildPKCS7SignedData(DerBuffer& out, const port::CertContext& cert, DerBuffer& signature) {
    Oids o{kOidPkcs7SignedData, 9, kOidPkcs7Data, 9, kOidSha1, 5, kOidRsaEncryption, 9};
    int rc = BuildSignedData(out, cert, signature, o);
    // Released on success and failure alike, so the caller must not use the signature's bytes
    // afterwards.
    FreeDerBuffer(signature);
    return rc;
}

// The signature comes first here but last in BuildPKCS7SignedData. Both are DerBuffer references,
// so swapped arguments still compile.
int BuildGMSignedData(DerBuffer& signature, DerBuffer& out, const port::CertContext& cert) {
    Oids o{kOidGmSignedData, 10, kOidGmData, 10, kOidSm3, 8, kOidSm2Sign, 9};
    int rc = BuildSignedData(out, cert, signature, o);
    FreeDerBuffer(signature);
    return rc;
}

}  // namespace ql
