// The container builder: a raw signature and its certificate into a detached SignedData.
#include "crypto/rawcontainer.h"

#include <cstring>
#include <new>

#include "crypto/der.h"
#include "foundation/base64.h"

namespace ql {

// Decodes only the signature; the certificate stays Base64 text until WrapRawSignatureBytes
// decodes it.
RawContainerResult WrapRawSignature(const std::string& certificateBase64, const std::string& signatureBase64,
                                    std::vector<uint8_t>& der) {
    return WrapRawSignatureBytes(certificateBase64, Base64DecodeString(signatureBase64), der);
}

// Copies the signature into a buffer the DER builder can own, picks the builder by layout, and
// copies the finished container into the caller's vector.
bool BuildSignatureContainer(const port::CertContext& cert, const std::string& signature,
                             ContainerLayout layout, std::vector<uint8_t>& der) {
    DerBuffer sig;
    if (!signature.empty()) {
        // Must come from new[], because the builder releases it with delete[]. An empty signature
        // skips this and goes on as a null buffer of length 0.
        sig.bytes = new (std::nothrow) uint8_t[signature.size()];
        if (!sig.bytes) return false;
        std::memcpy(sig.bytes, signature.data(), signature.size());
        sig.length = static_cast<uint32_t>(signature.size());
    }
    DerBuffer out;
    // Both builders take and release the signature's bytes.
    const int rc = layout == ContainerLayout::Gm ? BuildGMSignedData(sig, out, cert)
                                                 : BuildPKCS7SignedData(out, cert, sig);
    // `der` is assigned only after this check, so a failed build keeps its earlier contents.
    if (rc != 0 || !out.bytes) {
        FreeDerBuffer(out);
        return false;
    }
    der.assign(out.bytes, out.bytes + out.length);
    FreeDerBuffer(out);
    return true;
}

RawContainerResult WrapRawSignatureBytes(const std::string& certificateBase64, const std::string& signature,
                                         std::vector<uint8_t>& der) {
    const std::string certDer = Base64DecodeString(certificateBase64);
    // The certificate is parsed before any building starts, so unusable text gives 113 and the
    // builder's own failures give 114.
    port::CertContextPtr cert = port::CertContext::FromX509OrPkcs7(certDer.data(), certDer.size());
    if (!cert) return kRawContainerBadCertificate;
    return BuildSignatureContainer(*cert, signature, ContainerLayout::Rsa, der) ? kRawContainerBuilt
                                                                                : kRawContainerNotBuilt;
}

}  // namespace ql
