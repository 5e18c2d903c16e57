// The web-signature clients over the signed form post and the government envelope.
#include "services/websignature.h"

#include <exception>
#include <stdexcept>

#include "foundation/jsondoc.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "port/settings.h"
#include "remote/posthelpers.h"
#include "services/govenvelope.h"
#include "services/signedform.h"

namespace ql {

// Checks the inputs, posts the signed form and copies out two members of the reply. Failures
// inside PostSignedForm keep their own codes, while 1, 6 and 404 are decided here.
int GetWebSignatureSignInfo_KWB(const std::string& baseUrl, const std::string& userId, const std::string& wxId,
                                const std::string& sourceData, std::string& certInfo, std::string& signature) {
    LogHookProc log = GetLogHook();
    try {
        log("GetWebSignatureSignInfo_KWB...1:%u", port::TickCount());
        // sourceData is not part of this check, so an empty text to sign is still sent.
        if (baseUrl.empty() || userId.empty() || wxId.empty()) {
            log("GetWebSignatureSignInfo_KWB...1:%u: an empty input", port::TickCount());
            return 1;
        }
        SignedFormRequest request;
        request.name = "GetWebSignatureSignInfo_KWB";
        request.url = baseUrl + "business/sign";
        request.keyId = port::Setting("WebSignKwbKeyId");
        request.keySecret = port::Setting("WebSignKwbRequestKey");
        request.payload = Json::Value(Json::objectValue);
        // Each text is converted straight into its payload member, and the first failure stops the
        // chain. The exception raised for it is caught at the end of this function, so a failed
        // conversion answers 404 and nothing is posted.
        if (!JsonFromAnsi(userId, request.payload["userid"]) || !JsonFromAnsi(wxId, request.payload["wxid"]) ||
            !JsonFromAnsi(sourceData, request.payload["sourcedata"]))
            throw std::runtime_error("the request cannot be converted to UTF-8");
        request.post = PostDataByHttps_Form;
        Json::Value reply;
        int rc = PostSignedForm(request, reply);
        if (rc != kSignedFormOk) return rc;
        // Both values are read into locals first, so a reply that has one without the other
        // answers 6 and leaves the caller's outputs unchanged.
        const std::string cert = JsonText(reply, {"data", "certinfo"});
        const std::string sig = JsonText(reply, {"data", "signature"});
        if (cert.empty() || sig.empty()) {
            log("GetWebSignatureSignInfo_KWB...9:%u: certinfo or signature empty", port::TickCount());
            return 6;
        }
        certInfo = cert;
        signature = sig;
        log("GetWebSignatureSignInfo_KWB...10:%u", port::TickCount());
        return 0;
    } catch (const std::exception& e) {
        // The precision limits how much of the exception text enters the log line.
        log("GetWebSignatureSignInfo_KWB...error:%u: %.1024s", port::TickCount(), e.what());
        return 404;
    }
}

// Sends the plain text value in a government envelope and reads the reply with the same helpers as
// CTKQRCodeSign. This envelope has no "authcode" member, and the signer is named by the user id
// instead of a scanned QR code.
int GetWebSignatureSignInfo_VN_Mostrel(const std::string& baseUrl, const std::string& userId,
                                       const std::string& plainValue, std::string& licenceEntity,
                                       std::string& signValue) {
    LogHookProc log = GetLogHook();
    log("GetWebSignatureSignInfo_VN_Mostrel...1:%u", port::TickCount());
    const size_t bar = userId.find('|');
    // For "123|2" the type is "2"; for "a|b|c" it is "b|c", because the first bar decides. Without
    // a bar the whole id serves as the type too, and with a bar at the very end the type is empty.
    const std::string userType = bar == std::string::npos ? userId : userId.substr(bar + 1);
    std::string envelope;
    Json::Value reply;
    // Stays at this value when the envelope cannot be built, so that case also answers 5 without a
    // request.
    GovPostResult posted = GovPostResult::PostFailed;
    if (BuildGovEnvelope({{"sign", "sign"},
                          {"version", "1"},
                          {"syscode", port::Setting("WebSignMostrelSysCode")},
                          {"businesstype", "002"}},
                         {{"qrtype", "1201"},
                          {"usertype", userType},
                          {"opertime", GovOperTime()},
                          {"tragetSn", ""},
                          {"plainValue", plainValue},
                          {"uniscid", userId},
                          {"sigtype", "0"}},
                         envelope))
        posted = PostGovEnvelope("GetWebSignatureSignInfo_VN_Mostrel", baseUrl + "authenticationService/httpserver.do",
                                 GovPlainRoad::TimeStampQuery, envelope, reply);
    // The separate reasons, no POST, unreadable reply and no JSON, are merged into 5.
    if (posted != GovPostResult::Ok) return 5;
    // Has to come before the outputs are set: on a refusal they keep what the caller had in them.
    if (!GovAccepted(reply)) {
        log("GetWebSignatureSignInfo_VN_Mostrel...6:%u: errorCode %.32s", port::TickCount(),
            GovErrorCode(reply).c_str());
        return 6;
    }
    licenceEntity = GovReplyText(reply, {"message_content", "licenceEntity"});
    signValue = GovReplyText(reply, {"message_content", "signValue"});
    log("GetWebSignatureSignInfo_VN_Mostrel...7:%u", port::TickCount());
    return 0;
}

}  // namespace ql
