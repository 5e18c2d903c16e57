// The container step the service cases and the returned-signature roads share: a certificate
// and a raw signature, both as the services answer them (Base64), wrapped into the DER container
// in the signature buffer.
#pragma once

#include <string>

#include "foundation/log.h"
#include "port/crypto.h"
#include "signing/sigbuffer.h"

namespace ql {

enum class ContainerLayout {
    Rsa,  // PKCS#7 SignedData, SHA-1 with RSA
    Gm    // GM SignedData, SM3 with SM2
};

// A certificate context from DER bytes (X.509); null when they are no certificate.
port::CertContextPtr CertificateFromBase64(const std::string& base64);

// Wraps raw signature bytes and the certificate into the buffer. 0; 114 when the builder fails
// or the container would not fit the buffer (nothing is copied then).
int WrapSignature(const port::CertContext& cert, const std::string& signature, ContainerLayout layout,
                  SignatureBuffer& buffer);

// The whole step: 0; 113 the certificate text gives no certificate (before any container is
// built); 114 as WrapSignature. `who` names the case or road in the log line.
int ContainerStep(const std::string& certBase64, const std::string& signatureBase64, ContainerLayout layout,
                  SignatureBuffer& buffer, LogHookProc log, const char* who);

}  // namespace ql
