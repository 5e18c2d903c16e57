// The government service envelope: building it, posting it on the URL's road, reading the reply.
#include "services/govenvelope.h"

#include <cstdio>

#include "foundation/log.h"
#include "port/clock.h"
#include "port/codepage.h"
#include "remote/posthelpers.h"
#include "remote/watchdogpost.h"
#include "services/replyfile.h"

namespace ql {
namespace {

bool AddMembers(GovMembers members, Json::Value& part) {
    // Starts as an object, so that an empty member list is written as {} and not as null.
    part = Json::Value(Json::objectValue);
    for (const GovMember& m : members) {
        if (m.utf8)
            part[m.key] = m.text;
        else if (!JsonFromAnsi(m.text, part[m.key]))
            return false;
    }
    return true;
}

}  // namespace

bool BuildGovEnvelope(GovMembers header, GovMembers content, std::string& text) {
    Json::Value root(Json::objectValue);
    // A text that cannot be converted ends the build here, before `text` is touched, so no
    // half-filled envelope gets out.
    if (!AddMembers(header, root["message_header"]) || !AddMembers(content, root["message_content"])) return false;
    text = WriteStyledJson(root);
    return true;
}

std::string GovOperTime() {
    const port::SystemTime t = port::LocalTime();
    char text[64];
    // Fixed width without a year: 3 July, 09:05:07 gives "0703090507".
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d", t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

GovPostResult PostGovEnvelope(const char* name, const std::string& url, GovPlainRoad road,
                              const std::string& envelope, Json::Value& reply) {
    LogHookProc log = GetLogHook();
    // Emptied first, so after any failure the caller cannot mistake an earlier reply for this one.
    reply = Json::Value();
    ReplyFile file;
    if (!file.Made()) {
        log("%s...post:%u: no reply file", name, port::TickCount());
        return GovPostResult::PostFailed;
    }
    const int length = static_cast<int>(envelope.size());
    bool posted;
    // The scheme is tested before the road: on https the road only selects which TLS helper posts,
    // and on other URLs it selects the whole transport. Each branch puts the reply into the same
    // file.
    if (UrlHasScheme(url, "https://")) {
        posted = road == GovPlainRoad::Watchdog
                     ? PostDataByHttps(url, "", "", envelope.data(), length, file.Path())
                     : PostDataByHttpsEx(url, "", "", envelope.data(), length, file.Path(), kPostJson);
    } else if (road == GovPlainRoad::Watchdog) {
        // This call answers a code instead of a bool and gets the envelope without its length; the
        // code is logged before it is reduced to `posted`.
        int rc = PostDataToServiceEx(url, envelope.c_str(), file.Path());
        if (rc != kPostToServiceOk) log("%s...post:%u: threaded POST answered %d", name, port::TickCount(), rc);
        posted = rc == kPostToServiceOk;
    } else {
        posted = PostDataByHttp_TimeStampQuery(url, "", "", envelope.data(), length, file.Path());
    }
    if (!posted) {
        log("%s...post:%u: the POST failed", name, port::TickCount());
        return GovPostResult::PostFailed;
    }
    std::string bytes;
    if (!file.Read(bytes)) {
        log("%s...read:%u: the reply cannot be read", name, port::TickCount());
        return GovPostResult::Unreadable;
    }
    // The bytes are in memory by now, so the file can go before parsing, whose outcome then does
    // not matter to it.
    file.Delete();
    if (!ParseJsonReply(bytes, reply)) {
        // Logs the size of the reply, not its content.
        log("%s...parse:%u: the reply is not JSON (%zu bytes)", name, port::TickCount(), bytes.size());
        return GovPostResult::NotJson;
    }
    return GovPostResult::Ok;
}

std::string GovReplyText(const Json::Value& reply, std::initializer_list<JsonStep> path) {
    // Parsed as UTF-8 and converted text by text: a GBK trail byte can be "\", so the whole reply
    // converted first would not always parse, and its \u escapes would come out as UTF-8.
    const std::string utf8 = JsonText(reply, path);
    std::string oem;
    // A missing text and a failed conversion both come back empty, so callers cannot tell them
    // apart.
    if (utf8.empty() || !port::ConvertCodePage(port::kCodePageUtf8, port::OemCodePage(), utf8, oem)) return {};
    return oem;
}

// A reply without the code gives an empty text, which is not "0", so GovAccepted refuses it.
std::string GovErrorCode(const Json::Value& reply) { return JsonText(reply, {"message_header", "errorCode"}); }

}  // namespace ql
