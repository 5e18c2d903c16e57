// The certificate reader of the newer signing operations: the signer's `SignerCertificate` (a
// certificate context owned by the caller and its display name in a 128-byte buffer) from the
// key source the signing request names (the host's nIsDemo), and the reader of a PFX file given
// as path and password.
#pragma once

#include "port/crypto.h"
#include "port/markup.h"

namespace ql {

// Key sources: 1 built-in PFX; 2 the MY-store certificate equal to option "certinfo"; 100 the
// PFX file of option "pfxfilepath" opened with `pszPinOrPassword`; 10000..10999 the PFX
// resource of that number; -3 and -4 nothing (remote roads); -6 and -7 a PFX applied for online
// (options "username" and "userid"; "pfxfilepath" and "pwd" are added); any other value the USB
// key, which may set *keySource to 1 (built-in PFX fall-back).
// 0 read; 1 not found / not imported (or an unexpected failure); 2 "certinfo" is no certificate,
// or resource not loaded; 3 resource not locked; 4 PFX file or resource not imported; 6 no module
// handle of the resource library; 7 resource library not loaded; 8 no "pfxfilepath"; 9 PFX file
// not opened; 11 MY store not opened; the online application's codes for -6 and -7.
int ReadCert(char* pszName, port::Markup& options, port::CertContextPtr& cert, const char* pszPinOrPassword,
             int* keySource);

// 0 read and still valid; 1 not imported (or no certificate in it); 110 its validity ended (the
// certificate and its name are still returned); 404 the file cannot be read.
int ReadCertByPfxPathPassword(const char* pszPfxPath, char* pszName, port::CertContextPtr& cert,
                                        const char* pszPassword);

}  // namespace ql
