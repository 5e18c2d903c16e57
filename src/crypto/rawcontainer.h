// The container of a raw signature: the signature's bytes and the signer's certificate wrapped
// into a detached SignedData by the DER builder. `BuildSignatureContainer` is the one builder;
// the service signing exports call it through `WrapRawSignature` (the certificate as a service
// hands it back, bare X.509 or inside a PKCS#7 message), the signer's roads through
// signing/containerstep.h (a bare certificate, the result in the signature buffer, the signer's
// codes and log lines).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "port/crypto.h"

namespace ql {

enum class ContainerLayout {
    Rsa,  // PKCS#7 SignedData, SHA-1 with RSA
    Gm    // GM SignedData, SM3 with SM2
};

// The container of `signature` (bytes as decoded) and `cert` in `layout`. False when the DER
// builder fails; `der` receives the container on success and is left as it was otherwise.
bool BuildSignatureContainer(const port::CertContext& cert, const std::string& signature,
                             ContainerLayout layout, std::vector<uint8_t>& der);

enum RawContainerResult {
    kRawContainerBuilt = 0,
    kRawContainerBadCertificate = 113,  // the certificate text does not decode to a certificate
    kRawContainerNotBuilt = 114,        // the DER builder failed
};

// The RSA container from a service's Base64 texts. `der` receives the container on success and is
// left as it was otherwise.
RawContainerResult WrapRawSignature(const std::string& certificateBase64, const std::string& signatureBase64,
                                    std::vector<uint8_t>& der);
// The same with the signature's bytes already decoded.
RawContainerResult WrapRawSignatureBytes(const std::string& certificateBase64, const std::string& signature,
                                         std::vector<uint8_t>& der);

}  // namespace ql
