// JSON documents of the service requests and replies, on JsonCpp's builders: the styled layout
// the services are sent (members in key order, three-space indent, " : ", a final line break),
// the parse of a reply, and members read as texts with the services' empty-text rule.
#pragma once

#include <json/json.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace ql {

// The styled text of a value: one member per line in ascending key order, three spaces per
// level, "key" : value, and a line break at the end. Strings are written as JSON escapes them:
// characters outside ASCII as \uXXXX of their UTF-8 form, so string values must be UTF-8.
std::string WriteStyledJson(const Json::Value& value);

// A JSON string value holding the UTF-8 form of an 8-bit text of the ANSI code page (what every
// request value is). False when the text cannot be converted.
bool JsonFromAnsi(std::string_view ansi, Json::Value& value);

// Parses a reply: true when `text` is one JSON object (the replies of every service are);
// anything else, an empty text included, is not a reply and leaves `root` null.
bool ParseJsonReply(std::string_view text, Json::Value& root);

// One step of a member path: an object member name or an array index.
using JsonStep = std::variant<const char*, int>;

// The text of the member at `path` below `root`: a string as it stands, a number or a boolean in
// its JSON spelling; empty when a step is missing or the value is null, an object or an array.
std::string JsonText(const Json::Value& root, std::initializer_list<JsonStep> path);

}  // namespace ql
