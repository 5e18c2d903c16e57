// Service cases 101 and 107: the temporary-certificate signing service, reached through the
// provider. The signer builds the app parameters from the settings and the request; the service
// answers a complete container, copied into the signature buffer as it comes.
#include "foundation/base64.h"
#include "port/markup.h"
#include "port/settings.h"
#include "services/signatureprovider.h"
#include "signing/servicecase_list.h"
#include "signing/signer.h"

namespace ql {

std::string TempCertAppParams(const SignRequest& request) {
    port::Markup doc;
    doc.SetDoc("<appparams/>");
    doc.FindElement("appparams");
    const std::string url = port::Setting("TempCertServiceUrl") + "/VOZeviRidaDorivez/pdfsign";
    const std::pair<const char*, std::string> children[] = {
        {"appkey", port::Setting("TempCertAppKey")},
        {"appsecret", port::Setting("TempCertAppSecret")},
        {"signserver", port::Setting("TempCertSignServer", "cfca")},
        {"url", url},
        {"email", port::Setting("TempCertEmail")},
        {"useridtype", "Z"},
        {"username", request.userName},
        {"userid", request.userId},
    };
    for (const auto& [name, value] : children) doc.AddChildElement(name, value);
    return doc.Doc();
}

int RunTempCertCase(ServiceCaseInput& in) {
    RoadCall& call = in.call;
    const int mode = call.request.outMode;
    std::string certificate, signature;
    const int rc = SignatureProvider_Standard(in.digest, static_cast<int>(in.digestLength),
                                              TempCertAppParams(call.request), mode, certificate, signature);
    if (rc != 0) {
        call.log("%s...%d:provider answered %d", kSignerName, mode, rc);
        return kSignClientFailed;
    }
    // The service's own container: no certificate is decoded; it must fit the buffer.
    if (!in.buffer.Assign(Base64DecodeString(signature))) {
        call.log("%s...%d:the service's container is empty or over %zu bytes", kSignerName, mode, kSignatureBufferSize);
        return kSignDerBuildFailed;
    }
    call.log("%s...%d:container %zu bytes", kSignerName, mode, in.buffer.Length());
    return 0;
}

}  // namespace ql
