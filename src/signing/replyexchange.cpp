// The reply-file exchange.
#include "signing/replyexchange.h"

#include <memory>

#include "foundation/jsondoc.h"
#include "services/replyfile.h"
#include "signing/roadendings.h"
#include "signing/signer.h"

namespace ql {
namespace {

// A strict parse of the whole text: any JSON value, nothing after it.
bool ParseJsonValue(const std::string& text, Json::Value& value) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // With this set, `{"a":1} x` is refused instead of being read up to the closing brace. A bare
    // `5` still parses, so ExchangeReply turns it away later, with 15 and not 13.
    builder["failIfExtra"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return !text.empty() && reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

}  // namespace

int ExchangeReply(const ReplyPost& post, const char* statusMember, const char* successValue, Json::Value& reply,
                  LogHookProc log, const char* who) {
    // Reset before anything can fail, so a refused call leaves a null value and not the reply of
    // an earlier one.
    reply = Json::Value();
    ReplyFile file;  // deleted when this returns, whatever the path
    if (!file.Made()) {
        log("%s...%s:no reply file", kSignerName, who);
        return kSignRequestNotOpened;
    }
    if (!post(file.Path())) {
        log("%s...%s:request not posted", kSignerName, who);
        return kSignRequestNotOpened;
    }
    std::string text;
    if (!file.Read(text)) {
        log("%s...%s:reply file not readable", kSignerName, who);
        return kSignOptionMissing;
    }
    // The text is in memory now, so the file need not last through the checks; the returns above
    // leave the deletion to the destructor.
    file.Delete();
    Json::Value value;
    if (!ParseJsonValue(text, value)) {
        log("%s...%s:reply is not JSON (%zu bytes)", kSignerName, who, text.size());
        return kSignCipherSigningFailed;
    }
    // Has to come before isMember, which JsonCpp allows only on an object or a null value.
    if (!value.isObject()) {
        log("%s...%s:reply is JSON but not an object", kSignerName, who);
        return kSignServiceStatus;
    }
    if (!value.isMember(statusMember)) {
        log("%s...%s:reply without %s", kSignerName, who, statusMember);
        return kSignServiceStatus;
    }
    const std::string status = JsonText(value, {statusMember});
    if (status != successValue) {
        // The status is the service's own text, so at most 64 characters of it reach the log.
        log("%s...%s:status %.64s", kSignerName, who, status.c_str());
        return kSignServiceStatus;
    }
    // Moved out only after the status matched, so the caller never sees a reply that was refused.
    reply = std::move(value);
    return 0;
}

}  // namespace ql
