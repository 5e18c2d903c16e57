// Service case 100: the QR-code app-signature provider. The option "appparams" (Base64 of the
// app-parameter document) is completed with the project name, the seal parameter, the QR time-out
// and the dialog style before the provider runs the QR flow.
#include "foundation/base64.h"
#include "foundation/options.h"
#include "port/markup.h"
#include "services/signatureprovider.h"
#include "signing/containerstep.h"
#include "signing/servicecase_list.h"
#include "signing/signer.h"

namespace ql {

int RunQrAppSignatureCase(ServiceCaseInput& in) {
    RoadCall& call = in.call;
    port::Markup& options = call.options;
    std::string appParams, projectName, sealParam, qrTime, dialogStyle;
    if (!FindOption(options, "appparams", appParams)) {
        call.log("%s...100:option appparams missing", kSignerName);
        return kSignRequestNotOpened;
    }
    // "projectname" and "grxsealparam" are looked for after "appparams", in this order.
    if (!FindNextOption(options, "projectname", projectName)) {
        call.log("%s...100:option projectname missing after appparams", kSignerName);
        return kSignOptionMissing;
    }
    FindNextOption(options, "grxsealparam", sealParam);
    FindOption(options, "qrtime", qrTime);
    FindOption(options, "qrdlgstyle", dialogStyle);

    port::Markup doc;
    if (!doc.SetDoc(Base64DecodeString(appParams)) || !doc.FindElement()) {
        call.log("%s...100:app parameters are not XML", kSignerName);
        return kSignOptionMissing;
    }
    if (!doc.FindChildElement("requestdata")) {
        call.log("%s...100:app parameters without requestdata", kSignerName);
        return kSignCipherSigningFailed;
    }
    bool added = doc.IntoElement() && doc.AddChildElement("projectname", projectName) &&
                 doc.AddChildElement("setgrxsealparam", sealParam) && doc.OutOfElement() &&
                 doc.AddChildElement("qrtime", qrTime) && doc.AddChildElement("qrdlgstyle", dialogStyle);
    if (!added) {
        call.log("%s...100:app parameters not completed", kSignerName);
        return kSignCipherSigningFailed;
    }
    std::string certificate, signature;
    const int rc = SignatureProvider_Standard(in.digest, static_cast<int>(in.digestLength), doc.Doc(),
                                              call.request.outMode, certificate, signature);
    if (rc != 0) {
        call.log("%s...100:provider answered %d", kSignerName, rc);
        return kSignClientFailed;
    }
    return ContainerStep(certificate, signature, ContainerLayout::Rsa, in.buffer, call.log, "100");
}

}  // namespace ql
