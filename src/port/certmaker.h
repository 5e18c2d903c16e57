// Certificates made on the fly: what CryptGenKey (AT_SIGNATURE, CRYPT_EXPORTABLE),
// CertStrToName (CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG) and
// CertCreateSelfSignCertificate gave the created-certificate signer.
//
// The original generated the key in a CSP container ("VN", or a new GUID-named one) and left the
// container behind; here the key is a new RSA key held in memory by the returned context and
// gone when the context is released. Subject and issuer are the parsed name; the serial number
// is 16 random bytes; the self-signature uses SHA-256 with RSA; the certificate is X.509 v3
// without extensions.
#pragma once

#include <ctime>
#include <string>

#include "port/crypto.h"

namespace ql::port {

// An X.500 name text whose parts are separated by ";" ("CN=Zhang San;OU=Sales"): each part is
// "KEY=value" with KEY one of CN, O, OU, L, S or ST, C, E, T, STREET, DC, G, SN, I; blanks around
// a part and around "=" are dropped, and a value may be enclosed in double quotes. False (and no
// text) when a part does not parse. The result is the DER Name.
bool EncodeX500Name(const std::string& text, std::string& derName);

// A new RSA key of `keyBits` bits and a self-signed certificate for it, valid from `notBefore`
// to `notAfter`, with the key attached to the context. Null when the name does not parse or a
// step fails.
CertContextPtr CreateSelfSignedCertificate(const std::string& x500Name, time_t notBefore, time_t notAfter,
                                           int keyBits = 2048);

}  // namespace ql::port
