// CTKQRCodeSign: the mobile-signing service (MD5-signed queries sent by POST without a body) and
// the mobile-shield service (SHA-1-signed form posts).
#include <exception>
#include <stdexcept>

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/encodings.h"
#include "foundation/jsondoc.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/settings.h"
#include "remote/posthelpers.h"
#include "services/replyfile.h"
#include "services/signedform.h"
#include "services/tkqrcodesign.h"

namespace ql {
namespace {

// Obtains a certificate and signature through a QR code, in two calls for either service: one
// creates a signing event and writes its picture, the other asks for the result by the event's id.
// InitAppEnverionment must run before GetQRCodeImgVN and GetQRCodeStatusVN, since it fills their
// addresses, key and secret; SetShouJiDunParams does the same for the addresses and data of the
// _ShouJiDun pair. Both status calls leave their result in m_resultCert and m_resultSignValue,
// which change only when the call answers 0. The constant is the prompt sent with the first
// service's request and covered by its sign.
constexpr char kPrompt[] = "Please confirm the fingerprint!";

// The service's base address ("http://host:18443") with a path, or nothing without an address.
std::string MobileUrl(const std::string& base, const char* path) {
    if (base.empty()) return {};
    std::string url = base;
    if (url.back() == '/') url.pop_back();
    return url + path;
}

// "200" and "820000" both mean success.
bool MobileCodeOk(const Json::Value& reply) {
    const std::string code = JsonText(reply, {"code"});
    return code == "200" || code == "820000";
}

// Upper-case MD5 hexadecimal of `text` into `digest`; the text is wiped.
bool Md5Hex(std::string& text, std::string& digest) {
    // Zero-filled and larger than the 32 digits of an MD5, so the assignment below finds a
    // terminating NUL.
    char hex[64] = {};
    int rc = CalcDigestHex(text.data(), hex, static_cast<int>(text.size()), kCalgMd5);
    port::WipeString(text);
    if (rc != 0) return false;
    digest = hex;
    return true;
}

// Callers map these outcomes to their own codes, which lets a code name the step: in
// GetQRCodeStatusVN a PostFailed is 11 for the first query and 6 for the second.
enum class Exchange { Ok, PostFailed, Unreadable, NotJson };

// One query sent by PostData with an empty body; the reply file is gone when it returns.
Exchange PostQuery(const char* name, const std::string& url, Json::Value& reply) {
    LogHookProc log = GetLogHook();
    ReplyFile file;
    // The body is null with length 0 because all the parameters travel in the URL.
    if (!file.Made() || !PostData(url, "", "", nullptr, 0, file.Path())) {
        log("%s...post:%u: the POST failed", name, port::TickCount());
        return Exchange::PostFailed;
    }
    std::string bytes;
    if (!file.Read(bytes)) return Exchange::Unreadable;
    file.Delete();
    if (!ParseJsonReply(bytes, reply)) {
        log("%s...parse:%u: the reply is not JSON (%zu bytes)", name, port::TickCount(), bytes.size());
        return Exchange::NotJson;
    }
    return Exchange::Ok;
}

}  // namespace

// Reads the address, key and secret from the settings anew on each call. `mode` decides only the
// address that creates an event; the two addresses for its status are the same in both modes.
int CTKQRCodeSign::InitAppEnverionment(const std::string& mode, const std::string& account) {
    const std::string base = port::Setting("MobileSignServiceUrl");
    m_appKey = port::Setting("MobileSignAppKey");
    m_account = account;
    // Cleared in place first, because assigning a new value may release the old buffer with the
    // secret still in it.
    port::WipeString(m_appSecret);
    m_appSecret = port::Setting("MobileSignAppSecret");
    m_longUserCheckUrl = MobileUrl(base, "/v2/biz/longUserCheck");
    m_scanResultUrl = MobileUrl(base, "/v2/biz/scanResult");
    if (mode == "1") {
        m_createSignUrl = MobileUrl(base, "/v2.0/biz/company/qrcode/createsign");
    } else if (mode == "2") {
        m_createSignUrl = MobileUrl(base, "/v2.0/biz/createSign");
    } else {
        GetLogHook()("InitAppEnverionment...1:%u: mode %.16s is neither 1 nor 2", port::TickCount(), mode.c_str());
        // The key, account, secret and status addresses have been replaced by now, while
        // m_createSignUrl keeps what it held before the call.
        return 1;
    }
    return 0;
}

// Creates the signing event, writes its picture to `picturePath` and gives the id that
// GetQRCodeStatusVN takes. Codes 11, 12 and 13 arise while the sign is made, before anything is
// sent; 5, 1 and 4 come from the exchange, 2 is a refusal and 3 a picture that was not written.
int CTKQRCodeSign::GetQRCodeImgVN(const std::string& data, const std::string& picturePath, std::string& eventId) {
    LogHookProc log = GetLogHook();
    log("GetQRCodeImgVN...1:%u", port::TickCount());
    m_showInfo = kPrompt;
    // The signature is over the UTF-8 form of the values in key order and the secret; the query
    // carries the 8-bit texts.
    std::string text = m_account + m_appKey + data + m_showInfo + m_appSecret;
    int length = 0;
    // The first conversion has no buffer and only asks for the length; the second one fills the
    // buffer sized from it.
    if (CStringToUtf8(text, nullptr, &length) != 0 || length < 0) {
        port::WipeString(text);
        return 11;
    }
    // The extra byte leaves room for a terminating NUL. The resize after the conversion drops it
    // again, since it would otherwise enter the digest and change the sign.
    std::string utf8(static_cast<size_t>(length) + 1, '\0');
    int rc = CStringToUtf8(text, utf8.data(), &length);
    port::WipeString(text);
    if (rc != 0) {
        // A failed conversion may already have written part of the text, secret included.
        port::WipeString(utf8);
        return 12;
    }
    utf8.resize(static_cast<size_t>(length));
    std::string sign;
    if (!Md5Hex(utf8, sign)) return 13;

    // The secret stays out of the URL and enters only the sign.
    const std::string url = m_createSignUrl + "?account=" + m_account + "&appKey=" + m_appKey +
                            "&originalData=" + data + "&showInfo=" + m_showInfo + "&sign=" + sign;
    Json::Value reply;
    switch (PostQuery("GetQRCodeImgVN", url, reply)) {
        case Exchange::Ok: break;
        case Exchange::PostFailed: return 5;
        case Exchange::Unreadable: return 1;
        case Exchange::NotJson: return 4;
    }
    if (!MobileCodeOk(reply)) {
        log("GetQRCodeImgVN...2:%u: code %.32s", port::TickCount(), JsonText(reply, {"code"}).c_str());
        return 2;
    }
    // Set before the picture is written, so the caller holds a new id even when the answer is 3.
    eventId = JsonText(reply, {"data", "eventId"});
    if (!WriteBase64ToFile(JsonText(reply, {"data", "eventData"}), picturePath)) {
        log("GetQRCodeImgVN...3:%u: the picture cannot be written", port::TickCount());
        return 3;
    }
    log("GetQRCodeImgVN...4:%u", port::TickCount());
    return 0;
}

// Works in two queries: the first trades the event id for an access token, the second presents
// that token with a sign of its own and fetches the result. A refusal of either answers 1; the
// step number in the log, 2 or 3, tells them apart.
int CTKQRCodeSign::GetQRCodeStatusVN(const std::string& eventId) {
    LogHookProc log = GetLogHook();
    log("GetQRCodeStatusVN...1:%u", port::TickCount());
    Json::Value reply;
    switch (PostQuery("GetQRCodeStatusVN", m_longUserCheckUrl + "?eventId=" + eventId, reply)) {
        case Exchange::Ok: break;
        case Exchange::PostFailed: return 11;  // also a pending event's held request
        case Exchange::Unreadable: return 2;
        case Exchange::NotJson: return 4;
    }
    if (!MobileCodeOk(reply)) {
        log("GetQRCodeStatusVN...2:%u: code %.32s", port::TickCount(), JsonText(reply, {"code"}).c_str());
        return 1;
    }
    std::string accToken = JsonText(reply, {"accToken"});
    // With token "T", key "K" and secret "S" the digested text is "TKS". Unlike in GetQRCodeImgVN,
    // the text is digested as it stands, without a UTF-8 conversion.
    std::string text = accToken + m_appKey + m_appSecret;
    std::string sign;
    if (!Md5Hex(text, sign)) {
        // Md5Hex has wiped the joined text even on failure, but this separate copy of the token is
        // still there.
        port::WipeString(accToken);
        return 5;
    }
    std::string url = m_scanResultUrl + "?accToken=" + accToken + "&appKey=" + m_appKey + "&sign=" + sign;
    port::WipeString(accToken);
    Exchange second = PostQuery("GetQRCodeStatusVN", url, reply);
    // The URL carries the token too. The outcome is kept in `second` so that the wipe comes before
    // any of the returns.
    port::WipeString(url);
    switch (second) {
        case Exchange::Ok: break;
        case Exchange::PostFailed: return 6;
        case Exchange::Unreadable: return 7;
        case Exchange::NotJson: return 9;
    }
    if (!MobileCodeOk(reply)) {
        log("GetQRCodeStatusVN...3:%u: code %.32s", port::TickCount(), JsonText(reply, {"code"}).c_str());
        return 1;
    }
    Json::Value stamp;
    // The result is packed twice: "stampResult" is a Base64 text inside the JSON reply, and it
    // decodes to a JSON document of its own.
    if (!ParseJsonReply(Base64DecodeString(JsonText(reply, {"stampResult"})), stamp)) {
        log("GetQRCodeStatusVN...4:%u: stampResult is not JSON", port::TickCount());
        return 10;
    }
    // Only the first entry of "signValues" is taken; further ones are ignored.
    m_resultCert = JsonText(stamp, {"signValues", 0, "cert"});
    m_resultSignValue = JsonText(stamp, {"signValues", 0, "signValue"});
    log("GetQRCodeStatusVN...5:%u: signed", port::TickCount());
    return 0;
}

int CTKQRCodeSign::SetShouJiDunParams(const std::string& baseUrl, const std::string& signData,
                                      const std::string& userId, const std::string& companyId) {
    m_serviceUrl = baseUrl;
    m_signData = signData;
    m_userId = userId;
    m_companyId = companyId;
    return 0;
}

namespace {

// A mobile-shield request with its payload; codes of the signed form post.
int ShieldRequest(const char* name, const std::string& url, Json::Value payload, Json::Value& reply) {
    // Key id and secret are read from the settings for each request. The copy of the secret held
    // here is wiped when `request` goes out of scope.
    SignedFormRequest request;
    request.name = name;
    request.url = url;
    request.keyId = port::Setting("MobileShieldKeyId");
    request.keySecret = port::Setting("MobileShieldKeySecret");
    request.payload = std::move(payload);
    request.post = PostDataByHttp_Form;
    return PostSignedForm(request, reply);
}

}  // namespace

// Codes 2 to 5 come unchanged from the signed form post, 6 means that the reply had no usable
// picture or id, and 404 stands for an exception, not for an HTTP status.
int CTKQRCodeSign::GetQRCodeImgVN_ShouJiDun(const std::string& picturePath, std::string& qrId) {
    LogHookProc log = GetLogHook();
    try {
        log("GetQRCodeImgVN_ShouJiDun...1:%u", port::TickCount());
        Json::Value payload(Json::objectValue);
        // The company id is optional: when it is empty the last test stops early, and no
        // "companyid" member is created in the payload.
        if (!JsonFromAnsi(m_userId, payload["userid"]) || !JsonFromAnsi(m_signData, payload["signdata"]) ||
            (!m_companyId.empty() && !JsonFromAnsi(m_companyId, payload["companyid"])))
            throw std::runtime_error("the payload cannot be converted to UTF-8");
        Json::Value reply;
        int rc = ShieldRequest("GetQRCodeImgVN_ShouJiDun", m_serviceUrl + "business/signdata", std::move(payload),
                               reply);
        if (rc != kSignedFormOk) return rc;
        const std::string image = JsonText(reply, {"data", "qrimage"});
        const std::string id = JsonText(reply, {"data", "qrid"});
        if (image.empty() || id.empty()) {
            log("GetQRCodeImgVN_ShouJiDun...2:%u: no picture or id", port::TickCount());
            return 6;
        }
        // A picture that cannot be written has nothing to show: a failure, not a success.
        if (!WriteBase64ToFile(image, picturePath)) {
            log("GetQRCodeImgVN_ShouJiDun...3:%u: the picture cannot be written", port::TickCount());
            return 6;
        }
        // Set last, so every failure leaves the caller's id as it was.
        qrId = id;
        log("GetQRCodeImgVN_ShouJiDun...4:%u", port::TickCount());
        return 0;
    } catch (const std::exception& e) {
        OutputDebugPrintf("GetQRCodeImgVN_ShouJiDun: %.1024s", e.what());
        log("GetQRCodeImgVN_ShouJiDun...error:%u: %.1024s", port::TickCount(), e.what());
        return 404;
    }
}

// Asks once and does not wait; the caller repeats the call with the same id for as long as it
// answers 6.
int CTKQRCodeSign::GetQRCodeStatusVN_ShouJiDun(const std::string& qrId) {
    LogHookProc log = GetLogHook();
    try {
        log("GetQRCodeStatusVN_ShouJiDun...1:%u", port::TickCount());
        Json::Value payload(Json::objectValue);
        if (!JsonFromAnsi(qrId, payload["qrid"])) throw std::runtime_error("the QR id cannot be converted to UTF-8");
        Json::Value reply;
        int rc = ShieldRequest("GetQRCodeStatusVN_ShouJiDun", m_serviceUrl + "business/getresult",
                               std::move(payload), reply);
        if (rc != kSignedFormOk) return rc;
        const std::string cert = JsonText(reply, {"data", "certinfo"});
        const std::string signature = JsonText(reply, {"data", "signature"});
        // Status "2000" only says that the query worked. Unless both texts are present the event
        // counts as pending, so half a result is not stored.
        if (cert.empty() || signature.empty()) {
            log("GetQRCodeStatusVN_ShouJiDun...2:%u: not signed yet", port::TickCount());
            return 6;
        }
        m_resultCert = cert;
        m_resultSignValue = signature;
        log("GetQRCodeStatusVN_ShouJiDun...3:%u: signed", port::TickCount());
        return 0;
    } catch (const std::exception& e) {
        OutputDebugPrintf("GetQRCodeStatusVN_ShouJiDun: %.1024s", e.what());
        log("GetQRCodeStatusVN_ShouJiDun...error:%u: %.1024s", port::TickCount(), e.what());
        return 404;
    }
}

}  // namespace ql
