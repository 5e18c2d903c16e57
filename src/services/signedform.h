// The SHA-1-signed form post of the mobile-shield service and the first web-signature service:
// a JSON payload in Base64, sent as "appkeyid=<key id>&request=<Base64>&sign=<SHA-1>" (nothing
// URL-encoded), where the sign is the upper-case SHA-1 hexadecimal of the key secret, "appkeyid",
// the key id, "requesttimestamp" and the current Unix seconds; the seconds enter only the sign.
// The reply is a JSON object with "status" ("2000" success), "msg" (UTF-8) and "data".
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace ql {

// The form POST member a service is reached with (the POST helpers' signature).
using FormPostFn = bool (*)(const std::string& url, const std::string& user, const std::string& password,
                            const void* body, int bodyLength, const std::string& replyFile);

struct SignedFormRequest {
    const char* name = "";       // the operation, for the log lines
    std::string url;
    std::string keyId;
    std::string keySecret;       // only digested; never sent or logged
    Json::Value payload;         // string members, UTF-8
    FormPostFn post = nullptr;

    ~SignedFormRequest();  // wipes the key secret
};

// Codes of a signed form post, the same for both services.
enum SignedFormResult {
    kSignedFormOk = 0,          // status "2000"; the reply is in `reply`
    kSignedFormNoDigest = 2,    // the sign could not be made
    kSignedFormPostFailed = 3,  // the POST failed
    kSignedFormBadReply = 4,    // the reply cannot be read or is not JSON
    kSignedFormRefused = 5      // status other than "2000" (its "msg" is logged in GBK)
};

// The sign of a request made at `seconds`.
bool SignedFormSignature(const std::string& keySecret, const std::string& keyId, uint32_t seconds,
                         std::string& sign);

// Sends the request and reads the reply; the reply file is gone when it returns.
int PostSignedForm(const SignedFormRequest& request, Json::Value& reply);

}  // namespace ql
