// The JSON envelope of the government authentication service family: one object with a
// "message_header" and a "message_content", each of string members, sent in the styled layout;
// the reply is the same kind of object, UTF-8, whose texts the callers read in the OEM code page.
// The QR authentication client and the second web-signature client speak it.
#pragma once

#include <json/json.h>

#include <initializer_list>
#include <string>

#include "foundation/jsondoc.h"

namespace ql {

// The road of a URL that does not start with "https://" (an https URL always goes over TLS with
// "Content-Type: application/json"): the QR client's threaded form POST with its watchdog, or the
// web client's plain POST announcing "application/timestamp-query".
enum class GovPlainRoad { Watchdog, TimeStampQuery };

enum class GovPostResult {
    Ok,          // the reply is a JSON object
    PostFailed,  // nothing usable came back (also: the envelope could not be built)
    Unreadable,  // the reply file could not be read
    NotJson      // the reply is not a JSON object
};

// A member of one envelope part: an 8-bit text of the ANSI code page (converted to UTF-8 here),
// or the library's own UTF-8 text.
struct GovMember {
    const char* key;
    std::string text;
    bool utf8 = false;
};
using GovMembers = std::initializer_list<GovMember>;

// The envelope as text: the members of both parts in key order; false when a text cannot be
// converted.
bool BuildGovEnvelope(GovMembers header, GovMembers content, std::string& text);

// "%02d%02d%02d%02d%02d" of month, day, hour, minute and second of the library's local time
// (UTC+08:00, whatever the process's zone).
std::string GovOperTime();

// Posts the envelope text to `url` and parses the reply; the reply file is gone when it returns.
// `name` is the operation's name for the log lines.
GovPostResult PostGovEnvelope(const char* name, const std::string& url, GovPlainRoad road,
                              const std::string& envelope, Json::Value& reply);

// A reply text converted from UTF-8 to the OEM code page (empty when missing, as JsonText).
std::string GovReplyText(const Json::Value& reply, std::initializer_list<JsonStep> path);

// message_header.errorCode, and whether it is exactly "0".
std::string GovErrorCode(const Json::Value& reply);
inline bool GovAccepted(const Json::Value& reply) { return GovErrorCode(reply) == "0"; }

}  // namespace ql
