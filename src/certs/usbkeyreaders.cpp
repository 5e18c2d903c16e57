/*
 * Finds the signer's certificate on a USB key by whatever means the driver offers.
 * ReadCertFromUsbKey first tries the driver's combined certificate-and-PIN entry, then the
 * driver's certificate alone when no CSP is named, and otherwise the CSP's containers; the
 * built-in PFX serves only when there is neither a CSP name nor a driver certificate. Once a CSP
 * is named, the certificate found is just a candidate that FindStoreCertificate must meet again in
 * the MY store. ReadCertByKeyCsp returns its candidate directly, without a name or store lookup.
 */
#include "certs/usbkeyreaders.h"

#include <vector>

#include "foundation/log.h"
#include "certs/builtinpfxreader.h"
#include "bindings/ordvanedriver.h"
#include "oldapi/projectname.h"
#include "certs/signername.h"

namespace ql {
namespace {

constexpr int kNoCertificate = 1;
constexpr int kStoreNotOpened = 11;

const char* PinText(const char* pszPin) { return pszPin ? pszPin : ""; }

}  // namespace

// chosen goes in and out. A certificate already in it is kept, and the walk then only checks the
// PIN and counts; when it is null, the first container certificate with a private key fills it.
// With a driver certificate passed in and two usable containers, counted is 2 and chosen is
// unchanged.
ContainerSearchResult SearchCspContainers(const std::shared_ptr<port::KeyProvider>& provider, const char* pszPin,
                                          port::CertContextPtr& chosen, bool firstKeyOnly) {
    ContainerSearchResult result;
    if (!provider) return result;
    result.providerOpened = true;
    for (const std::string& container : provider->Containers()) {
        if (container.size() <= 1) continue;
        port::CertContextPtr cert = provider->ContainerCertificate(container);
        if (!cert) break;                  // the container cannot be acquired: the walk ends
        if (!cert->HasKeySpec()) continue;  // no key reference at all
        if (!cert->SetPin(PinText(pszPin))) {
            GetLogHook()("SearchCspContainers...3:PIN refused, search ends");
            // The walk stops at the first refusal instead of offering the same PIN to the next
            // container, since repeated wrong PINs can lock a key.
            result.pinRefused = true;
            break;
        }
        if (!cert->PrivateKey()) continue;  // the PIN was taken, but no key belongs to this certificate
        ++result.counted;
        if (!chosen) chosen = cert;
        if (firstKeyOnly) break;
    }
    return result;
}

int FindStoreCertificate(const port::CertContextPtr& chosen, char* pszName, port::CertContextPtr& found) {
    if (!chosen) return kNoCertificate;
    port::CertStore store;
    if (!store.OpenMy()) return kStoreNotOpened;
    for (const port::CertContextPtr& cert : store.Certificates()) {
        if (!cert->HasKeySpec() || !cert->SameCertificate(*chosen)) continue;
        WriteSignerName(pszName, *cert);
        // The caller gets the store's own context, not the candidate it was compared with.
        found = cert;
        return 0;
    }
    return kNoCertificate;
}

// A positive capacity means a fixed buffer and a single driver call. With 0 the driver is asked
// for the length first: an answer of 900 gives a buffer of 901 bytes.
port::CertContextPtr ReadDriverCertificate(COrdvaneDriverHelper& driver, int capacity) {
    if (!driver.pVNKeyReadCert) return nullptr;
    int length = capacity;
    if (capacity <= 0) {
        length = 0;
        if (driver.pVNKeyReadCert(nullptr, &length) != 0 || length <= 0) return nullptr;
        ++length;  // room for the NUL the original allowed
    }
    std::vector<unsigned char> buffer(static_cast<size_t>(length));
    int used = length;
    // used goes in as the buffer size and comes back as the certificate's length; a value above
    // the buffer is refused, because decoding would read past its end.
    if (driver.pVNKeyReadCert(buffer.data(), &used) != 0 || used <= 0 || used > length) return nullptr;
    return port::CertContext::FromDer(buffer.data(), static_cast<size_t>(used));
}

int ReadCertFromUsbKey(char* pszName, port::CertContextPtr& cert, const char* pszPin, int* keySource) {
    COrdvaneDriverHelper driver(ProjectName().c_str());
    // A missing entry is given the same code as a driver that answers it has none, so both cases
    // go on alike below.
    int exist = driver.pVNIsExistCertAndSetPin ? driver.pVNIsExistCertAndSetPin(PinText(pszPin), "")
                                               : kDriverNoCertAndPinEntry;
    GetLogHook()("ReadCertFromUsbKey...1:%d", exist);
    if (exist == 0) {
        // The driver set the PIN; the signer certificate is the store's first signature certificate.
        port::CertStore store;
        if (!store.OpenMy()) return kStoreNotOpened;
        for (const port::CertContextPtr& c : store.Certificates()) {
            if (!c->HasKeySpec()) continue;
            WriteSignerName(pszName, *c);
            cert = c;
            return 0;
        }
        return kNoCertificate;
    }
    // Any other non-zero answer ends the search here; only the lack of the combined entry opens
    // the roads below.
    if (exist != kDriverNoCertAndPinEntry) return kNoCertificate;

    std::string cspName = driver.CspName();
    port::CertContextPtr chosen;
    if (cspName.empty()) {
        // Without a CSP name there are no containers to walk, so the driver's certificate is
        // returned as it is, with no store lookup.
        chosen = ReadDriverCertificate(driver, 0);
        if (!chosen) {
            GetLogHook()("ReadCertFromUsbKey...2:no certificate source, built-in PFX");
            return ReadCertFromBuiltinPfxAsFallback(pszName, cert, keySource);
        }
        WriteSignerName(pszName, *chosen);
        cert = chosen;
        return 0;
    }

    std::shared_ptr<port::KeyProvider> provider = port::KeyProvider::Open(cspName);
    if (!provider) {
        // No provider: the driver's own certificate, with the PIN checked by the driver once.
        chosen = ReadDriverCertificate(driver, 0);
        if (!chosen) return kNoCertificate;
        if (driver.pVNKeyVerifyUserPin && driver.pVNKeyVerifyUserPin(PinText(pszPin)) != 0) {
            GetLogHook()("ReadCertFromUsbKey...3:PIN refused by the driver");
            return kNoCertificate;
        }
        return FindStoreCertificate(chosen, pszName, cert);
    }
    // The driver's certificate takes precedence over those in the containers. The walk still has
    // to run, because that is where the PIN is set; if the driver gives none, the walk supplies
    // the candidate.
    chosen = ReadDriverCertificate(driver, 10240);
    ContainerSearchResult search = SearchCspContainers(provider, pszPin, chosen, false);
    GetLogHook()("ReadCertFromUsbKey...4:%d", search.counted);
    // Tested before the lookup, since chosen may already hold the driver's certificate although
    // the PIN was refused.
    if (search.pinRefused) return kNoCertificate;
    return FindStoreCertificate(chosen, pszName, cert);
}

int ReadCertByKeyCsp(const char* pszPin, port::CertContextPtr& cert) {
    try {
        COrdvaneDriverHelper driver(ProjectName().c_str());
        std::string cspName = driver.CspName();
        if (cspName.empty()) return kNoCertificate;
        port::CertContextPtr chosen = ReadDriverCertificate(driver, 5048);
        // When the provider does not open, the search returns an empty result and the driver's
        // certificate alone decides.
        ContainerSearchResult search = SearchCspContainers(port::KeyProvider::Open(cspName), pszPin, chosen, false);
        GetLogHook()("VN_SignPDF_New_ReadCertByKeyCSP...2:%d %d", search.providerOpened ? 1 : 0, search.counted);
        // A refused PIN outweighs a certificate already found; cert is assigned only past this
        // check, so on failure the caller's context stays as it was.
        if (search.pinRefused || !chosen) return kNoCertificate;
        cert = chosen;
        return 0;
    } catch (const std::exception& e) {
        GetLogHook()("VN_SignPDF_New_ReadCertByKeyCSP...exception:%s", e.what());
        return kNoCertificate;
    } catch (...) {
        GetLogHook()("VN_SignPDF_New_ReadCertByKeyCSP...exception");
        return kNoCertificate;
    }
}

}  // namespace ql
