// The reply-file exchange of the service cases that post a request: a fresh reply file, the
// case's POST into it, the reply read back whole and parsed as JSON, the case's status member
// compared with its success value. The reply file is deleted on every path.
#pragma once

#include <json/json.h>

#include <functional>
#include <string>

#include "foundation/log.h"

namespace ql {

// Posts the request, writing the reply body into the file named; true when the POST helper
// answered true.
using ReplyPost = std::function<bool(const std::string& replyFile)>;

// 0 with `reply` holding the reply object; 11 no reply file could be made or the POST answered
// false; 12 the reply file cannot be read; 13 the reply is not JSON (an empty body included);
// 15 the reply is JSON but no object, has no `statusMember`, or its text is not `successValue`.
// `who` names the case in the log lines (which never hold the request or the reply).
int ExchangeReply(const ReplyPost& post, const char* statusMember, const char* successValue, Json::Value& reply,
                  LogHookProc log, const char* who);

}  // namespace ql
