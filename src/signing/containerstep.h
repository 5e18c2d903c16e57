// The container step the service cases and the returned-signature roads share: a certificate
// and a raw signature, both as the services answer them (Base64), wrapped into the DER container
// in the signature buffer. The container itself comes from crypto/rawcontainer.h, which the
// service signing exports call directly; this step adds what the signer's roads ask: the
// certificate read as bare X.509 only, the 4096-byte buffer, the signer's codes and log lines.
#pragma once

#include <string>

#include "crypto/rawcontainer.h"
#include "foundation/log.h"
#include "port/crypto.h"
#include "signing/sigbuffer.h"

namespace ql {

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
