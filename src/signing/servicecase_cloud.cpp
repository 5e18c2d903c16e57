// Service cases 102 and 108: the cloud QR-code provider (the option "appparams", decoded and
// passed on) and the cloud-certificate provider (the text of "Params\appparams" of the option
// document, passed on unchanged). Both answer a certificate and a raw signature.
#include "foundation/base64.h"
#include "foundation/markupplus.h"
#include "foundation/options.h"
#include "services/signatureprovider.h"
#include "signing/containerstep.h"
#include "signing/servicecase_list.h"
#include "signing/signer.h"

namespace ql {
namespace {

int Provide(ServiceCaseInput& in, const std::string& params, const char* who) {
    std::string certificate, signature;
    const int rc = SignatureProvider_Standard(in.digest, static_cast<int>(in.digestLength), params,
                                              in.call.request.outMode, certificate, signature);
    if (rc != 0) {
        in.call.log("%s...%s:provider answered %d", kSignerName, who, rc);
        return kSignClientFailed;
    }
    return ContainerStep(certificate, signature, ContainerLayout::Rsa, in.buffer, in.call.log, who);
}

}  // namespace

int RunCloudQrCase(ServiceCaseInput& in) {
    std::string appParams;
    if (!FindOption(in.call.options, "appparams", appParams)) {
        in.call.log("%s...102:option appparams missing", kSignerName);
        return kSignRequestNotOpened;
    }
    return Provide(in, Base64DecodeString(appParams), "102");
}

int RunCloudCertCase(ServiceCaseInput& in) {
    // A copy of the option document, addressed by path; it is wiped when it goes.
    CMarkupPlus doc;
    std::string params;
    if (doc.SetDoc(in.call.options.Doc())) params = doc.GetItemData("Params\\appparams", 0);
    return Provide(in, params, "108");
}

}  // namespace ql
