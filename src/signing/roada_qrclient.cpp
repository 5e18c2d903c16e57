// The QR-code client of out mode 3: the mobile-signing QR flow signs a text (road A: the digest
// as upper-case hexadecimal; the digest road: its own text of D1); its certificate and signature
// are wrapped into a PKCS#7.
#include "foundation/options.h"
#include "services/qrcodeentries.h"
#include "signing/containerstep.h"
#include "signing/roada_steps.h"
#include "signing/signer.h"

namespace ql {

int QrClientSignText(RoadCall& call, const std::string& text, const char* who, SignatureBuffer& buffer) {
    std::string userType, account;
    if (!FindOption(call.options, "usertype", userType)) {
        call.log("%s...%s:option usertype missing", kSignerName, who);
        return kSignRequestNotOpened;
    }
    // "appaccount" is looked for after "usertype" only.
    if (!FindNextOption(call.options, "appaccount", account)) {
        call.log("%s...%s:option appaccount missing after usertype", kSignerName, who);
        return kSignOptionMissing;
    }
    std::string certificate, signature;
    const int rc = QRCodeShowVN(text, userType, account, certificate, signature);
    if (rc != 0) {
        call.log("%s...%s:QR-code client answered %d", kSignerName, who, rc);
        return kSignClientFailed;
    }
    return ContainerStep(certificate, signature, ContainerLayout::Rsa, buffer, call.log, who);
}

int QrClientStep(RoadCall& call, SignatureBuffer& buffer) {
    return QrClientSignText(call, HexOf(call.digest.data(), call.digest.size(), true), "A:QR-code client", buffer);
}

}  // namespace ql
