// CXRDSignature over signed queries and PostDataByHttp11.
#include "services/xrdsignature.h"

#include <json/json.h>

#include <initializer_list>

#include "foundation/base64.h"
#include "foundation/jsondoc.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/settings.h"
#include "remote/posthelpers.h"
#include "remote/signedquery.h"
#include "services/replyfile.h"

namespace ql {
namespace {

// One signed request. 0 ok, else `firstCode` + 0 (POST failed), 1 (unreadable), 2 (not JSON),
// 3 (errCode not "200"). The reply stays in `file` for the caller.
int CloudRequest(const char* name, const char* path, std::initializer_list<SignParam> params,
                 const std::string& secret, int firstCode, ReplyFile& file, Json::Value& reply) {
    // Common part of the three requests: sign the parameters, post, read, parse, check errCode.
    // With firstCode 1 the failures are 1 to 4, with 11 they are 11 to 14, so a caller can tell
    // which request failed.
    LogHookProc log = GetLogHook();
    CSignParamList list;
    for (const SignParam& p : params) list.AddParam(p);
    list.SetSecret(SignParam{"secret", secret});
    std::string url = port::Setting("CloudQrServiceUrl") + path + "?" + BuildSignedQuery("sign", list);
    // Logs the path alone, because the full address holds the signed parameters.
    log("%s...1:%u: %s", name, port::TickCount(), path);
    // Without a reply file nothing is posted, and the answer is the same as for a failed POST. The
    // parameters travel in the address, so the body is null with length 0.
    bool posted = file.Made() && PostDataByHttp11(url, "", "", nullptr, 0, file.Path());
    // Placed before the result is examined, so the address is overwritten on failure as well.
    port::WipeString(url);  // it carries the access token of the last request
    if (!posted) {
        log("%s...2:%u: the POST failed", name, port::TickCount());
        return firstCode;
    }
    std::string bytes;
    if (!file.Read(bytes)) return firstCode + 1;
    if (!ParseJsonReply(bytes, reply)) {
        log("%s...3:%u: the reply is not JSON (%zu bytes)", name, port::TickCount(), bytes.size());
        return firstCode + 2;
    }
    const std::string errCode = JsonText(reply, {"errCode"});
    if (errCode != "200") {
        log("%s...4:%u: errCode %.32s", name, port::TickCount(), errCode.c_str());
        return firstCode + 3;
    }
    return 0;
}

}  // namespace

// Overwrites the secret before its memory is given back.
CXRDSignature::~CXRDSignature() { port::WipeString(m_secret); }

int CXRDSignature::SetAppKey(const std::string& key) {
    m_appKey = key;
    return 0;
}

int CXRDSignature::SetAppSecret(const std::string& secret) {
    // The old secret is overwritten first; assigning a shorter text alone could leave the tail of
    // the old one in the buffer.
    port::WipeString(m_secret);
    m_secret = secret;
    return 0;
}

// Creates the signing event and hands out its id and picture. Both outputs are set after the
// picture has been written, so a failure leaves them unchanged.
int CXRDSignature::GetSignQRImg(std::string& eventId, std::string& picturePath) {
    ReplyFile file;
    Json::Value reply;
    // The data list is a one-element JSON array made by concatenation; the data is not escaped.
    int rc = CloudRequest("GetSignQRImg", "biz/web/event/batch/p1",
                          {{"appKey", m_appKey}, {"account", m_account}, {"originalDataList", "[\"" + m_data + "\"]"}},
                          m_secret, 1, file, reply);
    if (rc != 0) return rc;
    // The picture takes the reply file's place.
    if (!WriteBase64ToFile(JsonText(reply, {"data", "eventData"}), file.Path())) {
        GetLogHook()("GetSignQRImg...5:%u: the picture cannot be written", port::TickCount());
        return 5;
    }
    eventId = JsonText(reply, {"data", "eventId"});
    // Keep releases the file from the deletion that otherwise ends a ReplyFile, so the picture
    // outlives this call and removing it is up to the caller.
    picturePath = file.Keep();
    return 0;
}

// Exchanges the event id for an access token, then uses the token to fetch the result. Codes 1 to
// 4 belong to the first exchange and 11 to 15 to the second.
int CXRDSignature::GetSignReslut(const std::string& eventId, std::string& certificate, std::string& signature) {
    Json::Value reply;
    std::string accToken;
    {
        // The inner block ends the life of this reply file, which contains the access token,
        // before the second request starts.
        ReplyFile file;
        int rc = CloudRequest("GetSignReslut", "biz/result/long_connection", {{"appKey", m_appKey}, {"eventId", eventId}},
                              m_secret, 1, file, reply);
        if (rc != 0) return rc;
        accToken = JsonText(reply, {"data", "accToken"});
    }
    int rc = GetSignData(accToken, certificate, signature);
    // Follows the call directly, before its code is returned, so the local token is overwritten
    // whether or not the result could be fetched.
    port::WipeString(accToken);
    return rc;
}

// Second exchange of GetSignReslut. The outputs are written after all checks have passed.
int CXRDSignature::GetSignData(const std::string& accToken, std::string& certificate, std::string& signature) {
    ReplyFile file;
    Json::Value reply;
    int rc = CloudRequest("GetSignData", "biz/result/sign_value", {{"appKey", m_appKey}, {"accToken", accToken}},
                          m_secret, 11, file, reply);
    if (rc != 0) return rc;
    Json::Value stamp;
    // stampResult is a JSON document packed as Base64 text inside the outer JSON, so it is decoded
    // and parsed a second time. Code 15 continues the range 11 to 14 used by CloudRequest.
    if (!ParseJsonReply(Base64DecodeString(JsonText(reply, {"data", "stampResult"})), stamp)) {
        GetLogHook()("GetSignData...5:%u: stampResult is not JSON", port::TickCount());
        return 15;
    }
    certificate = JsonText(stamp, {"keyInfo", "cert"});
    // Index 0 is enough because GetSignQRImg sends a list with one element, so the first signature
    // is the one for m_data.
    signature = JsonText(stamp, {"signValues", 0, "signValue"});
    return 0;
}

}  // namespace ql
