// The USB-key certificate readers: the signer's certificate through the key's driver
// (COrdvaneDriverHelper) and through the key containers of the CSP the driver names (a PKCS#11
// provider of the CryptoAPI layer). The older interface's ReadCertAndSetPin is in oldkeys.h.
//
// The PIN is the caller's text: handed to the driver and the provider, never logged, never kept.
// A PIN the provider refuses is not presented again: the container search stops there and the
// reader answers "no certificate" (presenting a wrong PIN to every container can lock a key).
#pragma once

#include <string>

#include "port/crypto.h"

namespace ql {

class COrdvaneDriverHelper;

// What one pass over the provider's containers found.
struct ContainerSearchResult {
    bool providerOpened = false;  // the verify context was acquired
    int counted = 0;              // containers with a signature key that took the PIN
    bool pinRefused = false;      // the search stopped at a refusal
};

// The CSP container search: walks the containers of the provider (null: not acquired; names of one character or none
// skipped), presents the PIN to the first container with a signature key and to the later ones
// while it is taken; the first certificate of such a container becomes `chosen` unless one was
// chosen before. `firstKeyOnly` ends the walk at the first container with a key.
ContainerSearchResult SearchCspContainers(const std::shared_ptr<port::KeyProvider>& provider, const char* pszPin,
                                          port::CertContextPtr& chosen, bool firstKeyOnly);

// The current user's MY-store certificate with a key that equals `chosen`; its display name is
// written. 0 found; 1 none equal; 11 the store cannot be opened.
int FindStoreCertificate(const port::CertContextPtr& chosen, char* pszName, port::CertContextPtr& found);

// The driver's certificate through VNKeyReadCert: with `capacity` 0 the size is asked first,
// otherwise a buffer of that capacity is offered. Null when the entry is missing, answers
// non-zero or the bytes make no certificate.
port::CertContextPtr ReadDriverCertificate(COrdvaneDriverHelper& driver, int capacity);

// The USB-key road of ReadCert (every key source the reader does not list).
// 0 with the certificate and its name; 1 no certificate; 11 MY store not opened. Where the key
// gives no certificate source at all, the built-in PFX is taken when the settings configure one
// (then *keySource becomes 1); otherwise the answer is 1.
int ReadCertFromUsbKey(char* pszName, port::CertContextPtr& cert, const char* pszPin, int* keySource);

// ReadCertByKeyCsp: the certificate the driver and the CSP's containers give, not
// matched against the MY store; no name is written. 0 with a certificate; 1 without.
int ReadCertByKeyCsp(const char* pszPin, port::CertContextPtr& cert);

}  // namespace ql
