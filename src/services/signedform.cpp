// The SHA-1-signed form post over the form POST helpers.
#include "services/signedform.h"

#include "foundation/base64.h"
#include "foundation/digesthex.h"
#include "foundation/encodings.h"
#include "foundation/jsondoc.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "services/replyfile.h"

namespace ql {

// Turns a JSON payload into a signed form post and sorts the outcome into one result code.
// PostSignedForm reads the clock once, has SignedFormSignature digest that time with the key
// secret, joins the body, posts it through the request's function pointer and reads the answer
// back from a reply file. The secret is wiped in both places it sits here: the joined sign text
// and, when the request is destroyed, the request itself.
SignedFormRequest::~SignedFormRequest() { port::WipeString(keySecret); }

// With secret "s", key id "k" and 100 seconds the digested text is
// "sappkeyidkrequesttimestamp100". `sign` is written only on success.
bool SignedFormSignature(const std::string& keySecret, const std::string& keyId, uint32_t seconds,
                         std::string& sign) {
    std::string text = keySecret + "appkeyid" + keyId + "requesttimestamp" + std::to_string(seconds);
    char digest[64] = {};
    int rc = CalcDigestHex(text.data(), digest, static_cast<int>(text.size()), kCalgSha1);
    // Wiped before `rc` is tested, so a failed digest does not leave the joined secret behind.
    port::WipeString(text);
    if (rc != 0) return false;
    sign = digest;
    return true;
}

int PostSignedForm(const SignedFormRequest& request, Json::Value& reply) {
    LogHookProc log = GetLogHook();
    reply = Json::Value();
    // The low 32 bits of the seconds, as the services take them.
    const uint32_t seconds = static_cast<uint32_t>(port::UnixSeconds());
    std::string sign;
    if (!SignedFormSignature(request.keySecret, request.keyId, seconds, sign)) {
        log("%s...sign:%u: no digest", request.name, port::TickCount());
        return kSignedFormNoDigest;
    }
    const std::string payload = Base64EncodeString(WriteStyledJson(request.payload));
    // The payload holds the user's identity and data: only its length goes to the log.
    log("%s...request:%u: %zu bytes of payload", request.name, port::TickCount(), payload.size());
    const std::string body = "appkeyid=" + request.keyId + "&request=" + payload + "&sign=" + sign;

    ReplyFile file;
    // `post` starts out null in the struct, so the caller must set it before this call.
    if (!file.Made() ||
        !request.post(request.url, "", "", body.data(), static_cast<int>(body.size()), file.Path())) {
        log("%s...post:%u: the POST failed", request.name, port::TickCount());
        return kSignedFormPostFailed;
    }
    std::string bytes;
    if (!file.Read(bytes)) {
        log("%s...read:%u: the reply cannot be read", request.name, port::TickCount());
        return kSignedFormBadReply;
    }
    file.Delete();
    if (!ParseJsonReply(bytes, reply)) {
        log("%s...parse:%u: the reply is not JSON (%zu bytes)", request.name, port::TickCount(), bytes.size());
        return kSignedFormBadReply;
    }
    const std::string status = JsonText(reply, {"status"});
    // On a refusal `reply` stays filled, so the caller can still look into it.
    if (status != "2000") {
        std::string msg;
        if (!Utf8ToGbk(JsonText(reply, {"msg"}), msg)) msg.clear();
        log("%s...status:%u: %.32s %.512s", request.name, port::TickCount(), status.c_str(), msg.c_str());
        return kSignedFormRefused;
    }
    return kSignedFormOk;
}

}  // namespace ql
