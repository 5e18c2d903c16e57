// The readers the newer signing operations try first on a USB key: the SM2 reader, which takes
// only an SM2 key and records it in the option document, and the CSP reader they fall back to.
#pragma once

#include "port/crypto.h"
#include "port/markup.h"

namespace ql {

// The driver's certificate and key type. For an SM2 key (type 2) the options gain "SM2" = 1 and
// "PWD" = the PIN (kept in memory only; the calling operation wipes the document), and the
// certificate and its name are returned. 0 done; 1 the bytes make no certificate; 2015 no
// driver, no VNKeyReadCertAndType, or not an SM2 key (options unchanged); 404 an unexpected
// failure; any other answer is the driver's own, passed up (2016: read through the CSP).
int ReadCertSm2(port::Markup& options, char* pszName, port::CertContextPtr& cert, const char* pszPin);

// The certificate of the key's CSP containers (or the driver's own); no name is written and the
// options are not read. 0 with a certificate; 1 without.
int ReadCertByKeyCsp(const char* pszPin, port::Markup& options, port::CertContextPtr& cert);

}  // namespace ql
