// Key source 1 of the certificate reader: the built-in PFX of the deployment (certs/builtinpfx.h),
// and the USB-key road's fall-back to it.
#pragma once

#include "port/crypto.h"

namespace ql {

// Imports the built-in PFX with its password and writes the certificate's display name.
// 0 done; 1 not configured or not imported.
int ReadCertFromBuiltinPfx(char* pszName, port::CertContextPtr& cert);

// The USB-key road's fall-back: with a built-in PFX configured, its certificate, and *keySource
// becomes 1 so that the signer uses it too; without one, 1 and nothing changes.
int ReadCertFromBuiltinPfxAsFallback(char* pszName, port::CertContextPtr& cert, int* keySource);

}  // namespace ql
