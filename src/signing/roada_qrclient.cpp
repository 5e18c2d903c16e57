// Road A's QR-code client (out mode 3): the mobile-signing QR flow signs the digest, given as
// upper-case hexadecimal; its certificate and signature are wrapped into a PKCS#7.
#include "foundation/options.h"
#include "services/qrcodeentries.h"
#include "signing/containerstep.h"
#include "signing/roada_steps.h"
#include "signing/signer.h"

namespace ql {

int QrClientStep(RoadCall& call, SignatureBuffer& buffer) {
    std::string userType, account;
    if (!FindOption(call.options, "usertype", userType)) {
        call.log("%s...A:option usertype missing", kSignerName);
        return kSignRequestNotOpened;
    }
    // "appaccount" is looked for after "usertype" only.
    if (!FindNextOption(call.options, "appaccount", account)) {
        call.log("%s...A:option appaccount missing after usertype", kSignerName);
        return kSignOptionMissing;
    }
    std::string certificate, signature;
    const int rc = QRCodeShowVN(HexOf(call.digest.data(), call.digest.size(), true), userType, account, certificate,
                                signature);
    if (rc != 0) {
        call.log("%s...A:QR-code client answered %d", kSignerName, rc);
        return kSignClientFailed;
    }
    return ContainerStep(certificate, signature, ContainerLayout::Rsa, buffer, call.log, "A:QR-code client");
}

}  // namespace ql
