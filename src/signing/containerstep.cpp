// The container step: certificate, raw signature, DER builder, bounded copy.
#include "signing/containerstep.h"

#include <cstring>

#include "crypto/der.h"
#include "foundation/base64.h"
#include "signing/roadendings.h"
#include "signing/signer.h"

namespace ql {

port::CertContextPtr CertificateFromBase64(const std::string& base64) {
    const std::string der = Base64DecodeString(base64);
    if (der.empty()) return nullptr;
    return port::CertContext::FromDer(der.data(), der.size());
}

int WrapSignature(const port::CertContext& cert, const std::string& signature, ContainerLayout layout,
                  SignatureBuffer& buffer) {
    DerBuffer sig;
    sig.length = static_cast<uint32_t>(signature.size());
    sig.bytes = new uint8_t[signature.size() + 1];
    std::memcpy(sig.bytes, signature.data(), signature.size());
    DerBuffer out;
    const int rc = layout == ContainerLayout::Gm ? BuildGMSignedData(sig, out, cert)
                                                 : BuildPKCS7SignedData(out, cert, sig);
    FreeDerBuffer(sig);
    const bool copied = rc == 0 && buffer.Assign(out.bytes, out.length);
    FreeDerBuffer(out);
    return copied ? 0 : kSignDerBuildFailed;
}

int ContainerStep(const std::string& certBase64, const std::string& signatureBase64, ContainerLayout layout,
                  SignatureBuffer& buffer, LogHookProc log, const char* who) {
    const std::string signature = Base64DecodeString(signatureBase64);
    port::CertContextPtr cert = CertificateFromBase64(certBase64);
    if (!cert) {
        log("%s...%s:the returned certificate does not decode", kSignerName, who);
        return kSignCertificateFailed;
    }
    int rc = WrapSignature(*cert, signature, layout, buffer);
    if (rc != 0) {
        log("%s...%s:container not built or over %zu bytes", kSignerName, who, kSignatureBufferSize);
        return rc;
    }
    log("%s...%s:container %zu bytes", kSignerName, who, buffer.Length());
    return 0;
}

}  // namespace ql
