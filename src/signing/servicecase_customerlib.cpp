// Service cases 1001 and 1002: a customer signing library answers the certificate and the raw
// RSA signature for a request built from the option "appparams" (plain XML) and the Base64 hex
// digest; they are wrapped into a PKCS#7 container.
#include <string>

#include "bindings/customersign.h"
#include "foundation/options.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "signing/containerstep.h"
#include "signing/servicecase_list.h"
#include "signing/servicecase_support.h"
#include "signing/signer.h"

namespace ql {
namespace {

// 1001: the option's "appinfo" document with "hash" added as its last child.
int Request1001(const std::string& appParams, const std::string& hash, std::string& request) {
    port::Markup doc;
    if (!doc.SetDoc(appParams) || !doc.FindElement("appinfo")) return kSignRequestNotOpened;
    if (!doc.AddChildElement("hash", hash)) return kSignRequestNotOpened;
    request = doc.Doc();
    return 0;
}

// 1002: a new "appinfo" of "action", "datavalue", "datatype" 2 and "filter", in this order.
int Request1002(const std::string& appParams, const std::string& hash, std::string& request) {
    port::Markup doc;
    if (!doc.SetDoc(appParams) || !doc.FindElement()) return kSignRequestNotOpened;
    std::string action, filter;
    if (!doc.FindChildElement("action")) return kSignRequestNotOpened;
    action = doc.ChildText();
    doc.ResetPos();  // "filter" is looked for from the first child again
    if (!doc.FindElement() || !doc.FindChildElement("filter")) return kSignRequestNotOpened;
    filter = doc.ChildText();
    port::Markup out;
    if (!out.SetDoc("<appinfo/>") || !out.FindElement("appinfo") || !out.AddChildElement("action", action) ||
        !out.AddChildElement("datavalue", hash) || !out.AddChildElement("datatype", "2") ||
        !out.AddChildElement("filter", filter))
        return kSignRequestNotOpened;
    request = out.Doc();
    return 0;
}

}  // namespace

int RunCustomerLibraryCase(ServiceCaseInput& in) {
    const bool first = in.call.request.outMode == QL_OUT_CUSTOMER_1001;
    const char* who = first ? "1001" : "1002";
    const std::string hash = Base64HexDigestOf(in);
    std::string appParams;
    in.call.options.ResetPos();
    if (!FindOption(in.call.options, "appparams", appParams)) {
        in.call.log("%s...%s:no appparams", kSignerName, who);
        return kSignRequestNotOpened;
    }
    std::string request;
    int rc = first ? Request1001(appParams, hash, request) : Request1002(appParams, hash, request);
    if (rc != 0) {
        in.call.log("%s...%s:appparams not usable", kSignerName, who);
        return rc;
    }
    std::string certificate, signature;
    rc = CallCustomerSignatureLibrary(first ? "JWServiceSignature.dll" : "DVServiceSign.dll", request, certificate,
                                      signature);
    if (rc != 0) {
        in.call.log("%s...%s:customer library failed %d", kSignerName, who, rc);
        return rc;
    }
    return ContainerStep(certificate, signature, ContainerLayout::Rsa, in.buffer, in.call.log, who);
}

}  // namespace ql
