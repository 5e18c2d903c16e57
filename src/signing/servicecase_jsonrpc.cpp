// Service case 103: the digest goes to the JSON-RPC signing service as one call
// "eventcert_easysignature" named by the request's user name and id; the service answers the
// certificate and the raw RSA signature, wrapped into a PKCS#7 container.
#include "foundation/jsondoc.h"
#include "port/settings.h"
#include "remote/posthelpers.h"
#include "signing/containerstep.h"
#include "signing/replyexchange.h"
#include "signing/servicecase_list.h"
#include "signing/servicecase_support.h"
#include "signing/signer.h"

namespace ql {

int RunJsonRpcCase(ServiceCaseInput& in) {
    static const char kWho[] = "103";
    const SignRequest& signing = in.call.request;
    // The name and id go into the document as UTF-8 once; the written document is UTF-8 already
    // (its non-ASCII characters escaped), so it is sent as it stands.
    Json::Value appid, serial;
    if (!JsonFromAnsi(signing.userName, appid) || !JsonFromAnsi(signing.userId, serial)) {
        in.call.log("%s...%s:user name or id not converted", kSignerName, kWho);
        return kSignRequestNotOpened;
    }
    Json::Value params(Json::objectValue);
    params["appid"] = appid;
    params["handsig"] = "aaaaaa";
    params["serial"] = serial;
    params["src"] = HexDigestOf(in);
    Json::Value request(Json::objectValue);
    request["method"] = "eventcert_easysignature";
    request["params"].append(params);
    const std::string body = WriteStyledJson(request);
    if (body.size() > 10240) {
        in.call.log("%s...%s:request body over 10240 bytes", kSignerName, kWho);
        return kSignRequestNotOpened;
    }
    const std::string url = port::Setting("JsonRpcSignUrl");
    in.call.log("%s...%s:request of %zu bytes", kSignerName, kWho, body.size());
    Json::Value reply;
    int rc = ExchangeReply(
        [&](const std::string& replyFile) {
            return PostDataByHttp_TimeStampQuery(url, "", "", body.data(), static_cast<int>(body.size()), replyFile);
        },
        "resultCode", "1001", reply, in.call.log, kWho);
    if (rc != 0) return rc;
    return ContainerStep(JsonText(reply, {"result", "cert"}), JsonText(reply, {"result", "sig"}), ContainerLayout::Rsa,
                         in.buffer, in.call.log, kWho);
}

}  // namespace ql
