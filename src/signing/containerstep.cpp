// The container step: certificate, raw signature, the container builder, bounded copy.
#include "signing/containerstep.h"

#include <vector>

#include "foundation/base64.h"
#include "signing/roadendings.h"
#include "signing/signer.h"

namespace ql {

// Empty text and text that decodes to nothing both give null, so callers need only one test.
port::CertContextPtr CertificateFromBase64(const std::string& base64) {
    const std::string der = Base64DecodeString(base64);
    if (der.empty()) return nullptr;
    return port::CertContext::FromDer(der.data(), der.size());
}

int WrapSignature(const port::CertContext& cert, const std::string& signature, ContainerLayout layout,
                  SignatureBuffer& buffer) {
    std::vector<uint8_t> der;
    // The container is built in a local vector first, and the buffer is touched only once that
    // succeeded. A failed build and a container too large for the buffer give the same code.
    const bool copied =
        BuildSignatureContainer(cert, signature, layout, der) && buffer.Assign(der.data(), der.size());
    return copied ? 0 : kSignDerBuildFailed;
}

int ContainerStep(const std::string& certBase64, const std::string& signatureBase64, ContainerLayout layout,
                  SignatureBuffer& buffer, LogHookProc log, const char* who) {
    const std::string signature = Base64DecodeString(signatureBase64);
    port::CertContextPtr cert = CertificateFromBase64(certBase64);
    // Checked before wrapping because WrapSignature takes the certificate by reference and needs a
    // real one. The signature text gets no check of its own here.
    if (!cert) {
        log("%s...%s:the returned certificate does not decode", kSignerName, who);
        return kSignCertificateFailed;
    }
    // The code is passed on unchanged; the caller should use the buffer only after 0.
    int rc = WrapSignature(*cert, signature, layout, buffer);
    if (rc != 0) {
        log("%s...%s:container not built or over %zu bytes", kSignerName, who, kSignatureBufferSize);
        return rc;
    }
    log("%s...%s:container %zu bytes", kSignerName, who, buffer.Length());
    return 0;
}

}  // namespace ql
