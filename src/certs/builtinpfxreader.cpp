/*
 * Turns the configured PFX into a certificate context and a display name. The fall-back variant
 * wraps the plain reader and reports through keySource that the built-in PFX was the source really
 * used.
 */
#include "certs/builtinpfxreader.h"

#include "foundation/log.h"
#include "certs/builtinpfx.h"
#include "crypto/secrets.h"
#include "certs/signername.h"

namespace ql {

int ReadCertFromBuiltinPfx(char* pszName, port::CertContextPtr& cert) {
    std::string pfx, password;
    if (!ReadBuiltinPfx(pfx, password)) {
        GetLogHook()("ReadCertFromBuiltinPfx...1:no built-in PFX");
        return 1;
    }
    port::CertContextPtr imported;
    port::PfxImportResult result = port::ImportPfx(pfx.data(), pfx.size(), password, imported);
    // Wiped before the result is looked at, so the failure return passes through the wipes too.
    WipeSecret(password);
    WipeSecret(pfx);
    if (result != port::PfxImportResult::Ok || !imported) {
        GetLogHook()("ReadCertFromBuiltinPfx...2:not imported");
        return 1;
    }
    WriteSignerName(pszName, *imported);
    cert = imported;
    return 0;
}

int ReadCertFromBuiltinPfxAsFallback(char* pszName, port::CertContextPtr& cert, int* keySource) {
    if (!BuiltinPfxConfigured()) return 1;
    int answer = ReadCertFromBuiltinPfx(pszName, cert);
    // Changed only after a successful read; on failure the caller keeps its old key source. A null
    // keySource is accepted.
    if (answer == 0 && keySource) *keySource = 1;
    return answer;
}

}  // namespace ql
