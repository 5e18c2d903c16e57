// Service cases 104, 105 and 110: the cloud certificate service issues a certificate for the
// person of the app-parameter document and signs the digest with it in one request, every field
// in the query string under a SHA-256 request signature. The three values differ only in the
// endpoint and the key pair (deployment settings).
#include <string>

#include "crypto/secrets.h"
#include "foundation/encodings.h"
#include "foundation/jsondoc.h"
#include "port/clock.h"
#include "port/settings.h"
#include "quillora/Quillora.h"
#include "remote/posthelpers.h"
#include "signing/containerstep.h"
#include "signing/replyexchange.h"
#include "signing/servicecase_list.h"
#include "signing/servicecase_support.h"
#include "signing/signer.h"

namespace ql {
namespace {

struct Endpoint {
    const char* who;
    const char* addressSetting;
    const char* keySetting;
    const char* secretSetting;
};

Endpoint EndpointOf(int outMode) {
    if (outMode == QL_OUT_CLOUD_105) return {"105", "CloudSignPublicAddress", "CloudIssueSign105AppKey", "CloudIssueSign105AppSecret"};
    if (outMode == QL_OUT_CLOUD_110) return {"110", "CloudSignIntranetAddress", "CloudIssueSign110AppKey", "CloudIssueSign110AppSecret"};
    return {"104", "CloudSignPublicAddress", "CloudIssueSign104AppKey", "CloudIssueSign104AppSecret"};
}

}  // namespace

int RunIssueAndSignCase(ServiceCaseInput& in) {
    const Endpoint e = EndpointOf(in.call.request.outMode);
    AppPerson person;
    int rc = ReadAppPerson(in.call.options, person);
    if (rc != 0) {
        in.call.log("%s...%s:app parameters not read %d", kSignerName, e.who, rc);
        return rc;
    }
    const std::string data = Base64HexDigestOf(in);
    const std::string nonce = port::Setting("CloudIssueSignNonce");
    const std::string time = std::to_string(port::UnixSeconds());
    // Signed keys in alphabetical order; the name as UTF-8, not form-encoded.
    const std::string base = "data" + data + "data_type2extension_1.2.156.10260.4.1.4" + person.userId + "nonce" +
                             nonce + "subject_2.5.4.3" + person.nameUtf8 + "time" + time;
    std::string secretText = port::Setting(e.secretSetting);
    Secret secret(secretText.data(), secretText.size());
    WipeSecret(secretText);
    std::string signature;
    if (!SecretSignature(secret.Text(), base, signature)) {
        in.call.log("%s...%s:request signature failed", kSignerName, e.who);
        return kSignDigestFailed;
    }
    std::string name;
    if (!UrlEncode(person.nameAnsi.c_str(), name)) {
        in.call.log("%s...%s:name not form-encoded", kSignerName, e.who);
        return kSignOptionMissing;
    }
    const std::string url = port::Setting(e.addressSetting) + "/api/v1/method/issue_and_sign?app_key=" +
                            port::Setting(e.keySetting) + "&data=" + data + "&data_type=2&subject_2.5.4.3=" + name +
                            "&extension_1.2.156.10260.4.1.4=" + person.userId + "&nonce=" + nonce + "&time=" + time +
                            "&signature=" + signature;
    in.call.log("%s...%s:request at %s", kSignerName, e.who, time.c_str());
    Json::Value reply;
    rc = ExchangeReply(
        [&](const std::string& replyFile) { return PostDataByHttp_Form(url, "", "", "", 0, replyFile); }, "ret", "0",
        reply, in.call.log, e.who);
    if (rc != 0) return rc;
    return ContainerStep(JsonText(reply, {"response", "certificate"}), JsonText(reply, {"response", "signature"}),
                         ContainerLayout::Rsa, in.buffer, in.call.log, e.who);
}

}  // namespace ql
