// The container step: certificate text and raw signature into a detached PKCS#7.
#include "crypto/rawcontainer.h"

#include <cstring>
#include <new>

#include "crypto/der.h"
#include "foundation/base64.h"
#include "port/crypto.h"

namespace ql {

RawContainerResult WrapRawSignature(const std::string& certificateBase64, const std::string& signatureBase64,
                                    std::vector<uint8_t>& der) {
    return WrapRawSignatureBytes(certificateBase64, Base64DecodeString(signatureBase64), der);
}

RawContainerResult WrapRawSignatureBytes(const std::string& certificateBase64, const std::string& signature,
                                         std::vector<uint8_t>& der) {
    const std::string certDer = Base64DecodeString(certificateBase64);
    port::CertContextPtr cert = port::CertContext::FromX509OrPkcs7(certDer.data(), certDer.size());
    if (!cert) return kRawContainerBadCertificate;
    DerBuffer sig;
    if (!signature.empty()) {
        sig.bytes = new (std::nothrow) uint8_t[signature.size()];
        if (!sig.bytes) return kRawContainerNotBuilt;
        std::memcpy(sig.bytes, signature.data(), signature.size());
        sig.length = static_cast<uint32_t>(signature.size());
    }
    DerBuffer out;
    const int rc = BuildPKCS7SignedData(out, *cert, sig);  // releases the signature's bytes
    if (rc != 0 || !out.bytes) {
        FreeDerBuffer(out);
        return kRawContainerNotBuilt;
    }
    der.assign(out.bytes, out.bytes + out.length);
    FreeDerBuffer(out);
    return kRawContainerBuilt;
}

}  // namespace ql
