#include <vector>

#include "signing/digestroad.h"
#include "signing/roadendings.h"
#include "signing/sigbuffer.h"
#include "signing/signer.h"
#include "port/crypto.h"

namespace ql {
namespace {

const char* const kName = kSignerName;

// The store certificate that signs: the one equal to the caller's, or, without a caller's
// certificate, the first with a signature key. Certificates without a key are skipped.
port::CertContextPtr ChooseStoreCertificate(const port::CertStore& store, const port::CertContextPtr& wanted) {
    for (const port::CertContextPtr& c : store.Certificates()) {
        if (!c->HasKeySpec()) continue;
        if (!wanted || c->SameCertificate(*wanted)) return c;
    }
    return nullptr;
}

}  // namespace

int SignByStoreFallback(RoadCall& call) {
    LogHookProc log = call.log;
    const SignRequest& p = call.request;
    // What is signed: the digest's bytes in mode 2, else the signed range of the prepared file,
    // so that the container verifies over the /ByteRange as the driver's would. Never nothing.
    const bool digestBytes = p.signatureMode == 2;
    if ((digestBytes && call.digest.empty()) || (!digestBytes && call.dataLength <= 0)) {
        log("%s...8.1:nothing to sign", kName);
        return kSignStoreSigningFailed;
    }
    port::CertStore store;
    if (!store.OpenMy()) {
        log("%s...8.2:certificate store not opened", kName);
        return kSignStoreNotOpened;
    }
    port::CertContextPtr signer = ChooseStoreCertificate(store, call.cert);
    if (!signer) {
        log("%s...8.3:no store certificate %s", kName, call.cert ? "equal to the signer's" : "with a signature key");
        return kSignNoStoreCertificate;
    }
    if (!signer->AcquirePrivateKey()) {
        log("%s...8.4:private key not acquired", kName);
        return kSignKeyNotAcquired;
    }
    // A PIN the key's provider refuses is not presented again: the signing fails.
    if (!signer->SetPin(call.request.pin.c_str())) {
        log("%s...8.4:the key's provider refused the PIN", kName);
        return kSignStoreSigningFailed;
    }
    std::vector<uint8_t> message;
    bool signedOk = digestBytes
                        ? port::SignMessageDetached(*signer, call.digest.data(), call.digest.size(), message)
                        : port::SignFileDetached(*signer, call.dataFile ? call.dataFile : "", call.dataLength, message);
    if (!signedOk) {
        log("%s...8.5:store signing failed", kName);
        return kSignStoreSigningFailed;
    }
    SignatureBuffer buffer;
    if (!buffer.Assign(message.data(), message.size())) {
        log("%s...8.5:container of %zu bytes is over the signature buffer", kName, message.size());
        return kSignStoreSigningFailed;
    }
    log("%s...8.5:%zu", kName, message.size());
    return OutputContainer(call, buffer, TsadllForm::Request);
}

}  // namespace ql
