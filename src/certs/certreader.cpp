/*
 * Picks the road to the signer's certificate by key source and hands back a context, a display
 * name and a code. ReadCert is the outer guard, refusing a null keySource and turning exceptions
 * into 1, while ReadCertByKeySource dispatches on the class KeySourceOf gives. The roads that load
 * PFX bytes here import them through ImportPfxCert and wipe them afterwards.
 * ReadCertByPfxPathPassword stands apart: it needs no options and also compares the end of
 * validity with the clock.
 */
#include "certs/certreader.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "foundation/base64.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "certs/builtinpfxreader.h"
#include "certs/certapply.h"
#include "certs/keysource.h"
#include "bindings/pfxresource.h"
#include "crypto/secrets.h"
#include "certs/signername.h"
#include "certs/usbkeyreaders.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql {
namespace {

constexpr size_t kMaxPfxBytes = 16u << 20;

// Imports PFX bytes with a password; the certificate and its name on success.
bool ImportPfxCert(const std::string& pfx, const std::string& password, char* pszName, port::CertContextPtr& cert) {
    // Imported into a local first, so the caller's name and context change only on success. An Ok
    // result without a certificate counts as a failure.
    port::CertContextPtr imported;
    if (port::ImportPfx(pfx.data(), pfx.size(), password, imported) != port::PfxImportResult::Ok || !imported) {
        return false;
    }
    WriteSignerName(pszName, *imported);
    cert = imported;
    return true;
}

int ReadStoreCertificate(char* pszName, port::Markup& options, port::CertContextPtr& cert) {
    std::string pwd, certInfo;
    FindOption(options, "pwd", pwd);  // read in its turn, not used by this road
    WipeSecret(pwd);
    FindNextOption(options, "certinfo", certInfo);
    GetLogHook()("VN_SignPDF_New_ReadCert...2:xmlinfo1:%s", certInfo.c_str());
    std::string der = Base64DecodeString(certInfo);
    GetLogHook()("VN_SignPDF_New_ReadCert...2:strCertInfo:%d", static_cast<int>(der.size()));
    port::CertContextPtr wanted = port::CertContext::FromDer(der.data(), der.size());
    if (!wanted) {
        GetLogHook()("VN_SignPDF_New_ReadCert...2:certinf:%s", "error");
        return 2;
    }
    port::CertStore store;
    if (!store.OpenMy()) return 11;
    for (const port::CertContextPtr& c : store.Certificates()) {
        // Entries without a key reference are passed over even when the certificate is the same.
        // The store entry supplies the name, while cert receives the context decoded from
        // "certinfo".
        if (!c->HasKeySpec() || !c->SameCertificate(*wanted)) continue;
        WriteSignerName(pszName, *c);
        cert = wanted;
        return 0;
    }
    return 1;
}

// The password is the caller's argument; the option "pwd" is not read here. A null password is
// taken as an empty one.
int ReadPfxFile(char* pszName, port::Markup& options, port::CertContextPtr& cert, const char* pszPassword) {
    std::string path;
    if (!FindOption(options, "pfxfilepath", path)) return 8;
    port::File file;
    // Opened once only to test the path. Failing to open and failing to read both give 9, which
    // leaves 4 for bytes that were read but did not import.
    if (!file.Open(path, port::File::Mode::Read)) return 9;
    file.Close();
    std::string pfx;
    if (!port::ReadWholeFile(path, pfx, kMaxPfxBytes)) return 9;
    bool ok = ImportPfxCert(pfx, pszPassword ? pszPassword : "", pszName, cert);
    WipeSecret(pfx);
    return ok ? 0 : 4;
}

int ReadResourcePfx(char* pszName, port::CertContextPtr& cert, int keySource) {
    std::string pfx, password;
    // Only a loaded resource is imported, and both buffers are wiped before either return. A
    // loader code such as 7 is passed up unchanged; a resource that loads but does not import
    // gives 4.
    int code = LoadResourcePfx(keySource, true, pfx, password);
    bool ok = code == kResourceOk && ImportPfxCert(pfx, password, pszName, cert);
    WipeSecret(password);
    WipeSecret(pfx);
    if (code != kResourceOk) return code;
    return ok ? 0 : 4;
}

int ReadCertByKeySource(char* pszName, port::Markup& options, port::CertContextPtr& cert, const char* pszPin,
                        int* keySource) {
    const int source = *keySource;
    GetLogHook()("VN_SignPDF_New_ReadCert...1:%d", source);
    switch (KeySourceOf(source)) {
        case KeySource::BuiltinPfx: return ReadCertFromBuiltinPfx(pszName, cert);
        case KeySource::StoreCert: return ReadStoreCertificate(pszName, options, cert);
        case KeySource::PfxFile: return ReadPfxFile(pszName, options, cert, pszPin);
        case KeySource::ResourcePfx: return ReadResourcePfx(pszName, cert, source);
        // Success without a certificate: cert and the name buffer stay as they were.
        case KeySource::RemoteService: return 0;
        // This road yields a PFX file and two options, not a context, so after a 0 cert is still
        // what the caller passed in.
        case KeySource::AppliedPfx: return ApplyCertOnline(source, options, pszName);
        // Leaves the switch for the USB key, the only road that gets the keySource pointer itself,
        // because its fall-back may change the value.
        case KeySource::Device: break;
    }
    return ReadCertFromUsbKey(pszName, cert, pszPin, keySource);
}

}  // namespace

int ReadCert(char* pszName, port::Markup& options, port::CertContextPtr& cert, const char* pszPinOrPassword,
             int* keySource) {
    if (!keySource) return 1;
    try {
        return ReadCertByKeySource(pszName, options, cert, pszPinOrPassword, keySource);
    } catch (const std::exception& e) {
        GetLogHook()("VN_SignPDF_New_ReadCert...exception:%s", e.what());
    } catch (...) {
        GetLogHook()("VN_SignPDF_New_ReadCert...exception");
    }
    return 1;
}

int ReadCertByPfxPathPassword(const char* pszPfxPath, char* pszName, port::CertContextPtr& cert,
                                        const char* pszPassword) {
    try {
        // Cleared first, so a failed call does not hand back the context of an earlier one.
        cert.reset();
        std::string pfx;
        if (!pszPfxPath || !port::ReadWholeFile(pszPfxPath, pfx, kMaxPfxBytes)) return 404;
        bool ok = ImportPfxCert(pfx, pszPassword ? pszPassword : "", pszName, cert);
        WipeSecret(pfx);
        if (!ok) return 1;
        // Both times in the library's local time, as texts that sort by time.
        auto text = [](const port::SystemTime& t) {
            char s[64];
            // The zero padding makes text order equal time order: "2024-03-09" sorts before
            // "2024-10-01", while an unpadded "2024-3-9" would sort after it.
            std::snprintf(s, sizeof s, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                          t.second);
            return std::string(s);
        };
        // The comparison is strict, so a certificate ending in this very second still gives 0.
        // With an end of 2024-03-09 10:00:00 and a clock at 2024-10-01 08:00:00 the answer is 110.
        return text(port::LocalTimeOf(cert->NotAfter())) < text(port::LocalTime()) ? 110 : 0;
    } catch (const std::exception& e) {
        GetLogHook()("VN_SignPDF_New_ReadCertByPFXPathPwd...exception:%s", e.what());
        return 404;
    } catch (...) {
        return 404;
    }
}

}  // namespace ql
