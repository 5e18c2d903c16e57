// The container step of the service roads: a raw RSA signature and the signer's certificate,
// both as a service hands them back (Base64), wrapped into a detached PKCS#7 SignedData with the
// DER builder. The certificate may come bare (X.509) or inside a PKCS#7 message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

enum RawContainerResult {
    kRawContainerBuilt = 0,
    kRawContainerBadCertificate = 113,  // the certificate text does not decode to a certificate
    kRawContainerNotBuilt = 114,        // the DER builder failed
};

// `der` receives the container on success and is left as it was otherwise.
RawContainerResult WrapRawSignature(const std::string& certificateBase64, const std::string& signatureBase64,
                                    std::vector<uint8_t>& der);
// The same with the signature's bytes already decoded.
RawContainerResult WrapRawSignatureBytes(const std::string& certificateBase64, const std::string& signature,
                                         std::vector<uint8_t>& der);

}  // namespace ql
