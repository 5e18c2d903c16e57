/*
 * Finds the certificate on the USB key and signs the prepared file, with the outcome passed on
 * through the process-wide record and the work files it names. ReadCertAndSetPin has to run first:
 * SignPDFMessage picks its store certificate by the one recorded there and presents the same PIN.
 * The built-in PFX road needs neither and shares only the prepared file and the output file. The
 * three entry points at the end turn exceptions into a log line and a 0. Nothing here takes a
 * lock, so the caller must hold the one of the older operations.
 */
#include "oldsign/oldkeys.h"

#include <cstdio>
#include <string>
#include <vector>

#include "oldapi/globalparam.h"
#include "foundation/log.h"
#include "certs/builtinpfx.h"
#include "bindings/ordvanedriver.h"
#include "oldapi/projectname.h"
#include "crypto/secrets.h"
#include "crypto/signaturecontents.h"
#include "certs/signername.h"
#include "certs/usbkeyreaders.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql {
namespace {

constexpr char kReadTrace[] = "LT.ReadCertAndSetPin.log";
constexpr char kSignTrace[] = "LT.SignPDFMessage.log";

void Trace(const char* file, const char* step, uint32_t since) {
    char line[128];
    // snprintf bounds the write: a step text too long for the buffer is cut and still ends with a
    // null.
    std::snprintf(line, sizeof line, "%s %u", step, port::TickCount() - since);
    WriteTmpNamedLog(line, file);
}

void ReadKeyCertificate() {
    SignPDFGlobalParam& g = OldApi().record;
    uint32_t start = port::TickCount();
    // Cleared before the driver is touched: if a later step throws, the record shows no
    // certificate and no name instead of those of the previous call.
    g.pKeyCertContext.reset();
    g.szSignerName[0] = '\0';
    COrdvaneDriverHelper driver(ProjectName().c_str());
    uint32_t step = port::TickCount();
    // Three outcomes follow. A driver without this entry leads to the container search, another
    // non-zero answer sets bNoKeyCert, and 0 leaves keyCert null, so the store lookup is skipped
    // and the signer name stays empty.
    int exist = driver.pVNIsExistCertAndSetPin ? driver.pVNIsExistCertAndSetPin(g.szPin, "")
                                               : kDriverNoCertAndPinEntry;
    Trace(kReadTrace, "IsExistCertAndSetPin", step);
    g.bNoKeyCert = 0;

    port::CertContextPtr keyCert;
    if (exist == kDriverNoCertAndPinEntry) {
        std::string cspName = driver.CspName();
        WritePdfSigLog("ReadCertAndSetPin Start 3");
        step = port::TickCount();
        std::shared_ptr<port::KeyProvider> provider = cspName.empty() ? nullptr : port::KeyProvider::Open(cspName);
        Trace(kReadTrace, "CryptAcquireContext", step);
        if (provider) {
            step = port::TickCount();
            ContainerSearchResult search = SearchCspContainers(provider, g.szPin, keyCert, true);
            Trace(kReadTrace, search.pinRefused ? "VerifyUserPin" : "CryptSetProvParam", step);
            // The search may have filled keyCert before the PIN was refused, so it is dropped
            // here.
            if (search.pinRefused) keyCert.reset();
            if (search.counted == 0) g.bNoKeyCert = 1;
        } else {
            // Without a provider the certificate is read through the driver itself. bNoKeyCert is
            // 1 on this road even when that read finds one.
            WritePdfSigLog("ReadCertAndSetPin Start 4");
            g.bNoKeyCert = 1;
            keyCert = ReadDriverCertificate(driver, 0);
        }
    } else if (exist != 0) {
        g.bNoKeyCert = 1;
    }

    // The display name comes from the equal certificate in the user's store, and only from an
    // entry tied to a key. Without such an entry the name stays empty, yet the key certificate is
    // still recorded below.
    if (keyCert) {
        port::CertStore store;
        if (store.OpenMy()) {
            for (const port::CertContextPtr& c : store.Certificates()) {
                if (!c->HasKeySpec() || !c->SameCertificate(*keyCert)) continue;
                std::string name = SignerDisplayName(*c);
                WriteSignerName(g.szSignerName, sizeof g.szSignerName, name);
                break;
            }
        }
    }
    // Recorded last, so a throw during the name lookup leaves pKeyCertContext null.
    g.pKeyCertContext = keyCert;
    WritePdfSigLog("ReadCertAndSetPin Start");
    Trace(kReadTrace, "ReadCertAndSetPin", start);
}

bool WriteContents(const std::vector<uint8_t>& message) {
    return WriteSignatureContents(OldApi().record.szTmpSignMessage, message.data(), message.size()) ==
           kContentsWritten;
}

int SignWithStoreCertificate() {
    SignPDFGlobalParam& g = OldApi().record;
    uint32_t start = port::TickCount();
    WritePdfSigLog("..............................");
    const std::string prepared = g.szTmpAppenFileName;
    const long long length = port::FileSize(prepared);
    if (length < 0) return 0;
    port::CertStore store;
    if (!store.OpenMy()) {
        WritePdfSigLog("打开证书存储区失败");
        return 0;
    }
    uint32_t step = port::TickCount();
    port::CertContextPtr signer;
    for (const port::CertContextPtr& c : store.Certificates()) {
        if (!c->HasKeySpec()) continue;
        // With a recorded key certificate only its equal will do, and a store without it fails the
        // call. With none recorded, the first entry that has a key is taken.
        if (!g.pKeyCertContext || c->SameCertificate(*g.pKeyCertContext)) {
            signer = c;
            break;
        }
    }
    if (!signer) {
        WritePdfSigLog("获取证书信息失败");
        return 0;
    }
    Trace(kSignTrace, "枚举可用的签名证书耗时:", step);
    step = port::TickCount();
    std::vector<uint8_t> message;
    // The order matters and each step stops the chain: the private key is acquired, then given its
    // PIN, then used. `length` is the size measured at the start of the call.
    bool signedOk = signer->AcquirePrivateKey() && signer->SetPin(g.szPin) &&
                    port::SignFileDetached(*signer, prepared, length, message);
    if (!signedOk) {
        WritePdfSigLog("签名失败2");
        return 0;
    }
    Trace(kSignTrace, "使用证书签名耗时:", step);
    if (!WriteContents(message)) return 0;
    // Built a second time for the debug output only; the work file is already written.
    std::string contents = BuildSignatureContents(message.data(), message.size());
    OutputDebugPrintf("%s", contents.c_str());
    Trace(kSignTrace, "End:", start);
    return 1;
}

int SignWithBuiltinPfx() {
    const std::string prepared = OldApi().record.szTmpAppenFileName;
    const long long length = port::FileSize(prepared);
    if (length < 0) return 0;
    std::string pfx, password;
    if (!ReadBuiltinPfx(pfx, password)) return 0;
    port::CertContextPtr cert;
    port::PfxImportResult imported = port::ImportPfx(pfx.data(), pfx.size(), password, cert);
    // Wiped before the import result is looked at, so a refused import also returns with both
    // texts cleared.
    WipeSecret(password);
    WipeSecret(pfx);
    if (imported != port::PfxImportResult::Ok || !cert) return 0;
    std::vector<uint8_t> message;
    if (!port::SignFileDetached(*cert, prepared, length, message)) return 0;
    return WriteContents(message) ? 1 : 0;
}

}  // namespace

// The 0 says nothing about success: what was found is seen only in the record, and a failure only
// in the log.
int ReadCertAndSetPin() {
    try {
        ReadKeyCertificate();
    } catch (const std::exception& e) {
        WritePdfSigLog(std::string("ReadCertAndSetPin exception: ") + e.what());
    } catch (...) {
        WritePdfSigLog("ReadCertAndSetPin exception");
    }
    return 0;
}

int SignPDFMessage() {
    try {
        return SignWithStoreCertificate();
    } catch (const std::exception& e) {
        WritePdfSigLog(std::string("SignPDFMessage exception: ") + e.what());
    } catch (...) {
        WritePdfSigLog("SignPDFMessage exception");
    }
    return 0;
}

int SignPDFMessageByBuiltinPFX() {
    try {
        return SignWithBuiltinPfx();
    } catch (...) {
        WritePdfSigLog("SignPDFMessageByBuiltinPFX exception");
    }
    return 0;
}

}  // namespace ql
