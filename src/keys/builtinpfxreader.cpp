/*
 * Reads a signer certificate from a PFX file whose path and password come from the settings. The
 * path doubles as the switch: when it is empty, no built-in PFX is configured. The fallback reader
 * wraps the plain one and also marks the result as a demo certificate.
 */
#include "keys/builtinpfxreader.h"

#include "foundation/log.h"
#include "keys/signername.h"
#include "port/files.h"
#include "keys/secrets.h"
#include "port/settings.h"

namespace ql {
namespace {

std::string BuiltinPfxPath() { return port::Setting("BuiltinPfxFile"); }

}  // namespace

bool BuiltinPfxConfigured() { return !BuiltinPfxPath().empty(); }

int ReadCertFromBuiltinPfx(char* pszName, port::CertContextPtr& cert) {
    std::string path = BuiltinPfxPath();
    if (path.empty()) {
        GetLogHook()("ReadCertFromBuiltinPfx...1:no built-in PFX configured");
        return 1;
    }
    std::string pfx;
    if (!port::ReadWholeFile(path, pfx, 1 << 20)) return 1;
    std::string password = port::Setting("BuiltinPfxPassword");
    port::CertContextPtr imported;
    port::PfxImportResult result = port::ImportPfx(pfx.data(), pfx.size(), password, imported);
    // Wiped before the result is tested, so a failed import clears the password as well.
    WipeSecret(password);
    if (result != port::PfxImportResult::Ok || !imported) return 1;
    // The name and the certificate are handed out only after a successful import; on the failures
    // above, both stay as the caller had them.
    WriteSignerName(pszName, *imported);
    cert = imported;
    return 0;
}

int ReadCertFromBuiltinPfxAsFallback(char* pszName, port::CertContextPtr& cert, int* pnIsDemo) {
    if (!BuiltinPfxConfigured()) return 1;
    int answer = ReadCertFromBuiltinPfx(pszName, cert);
    // The flag is only ever set here, never cleared, so the caller must initialise it.
    if (answer == 0 && pnIsDemo) *pnIsDemo = 1;
    return answer;
}

}  // namespace ql
