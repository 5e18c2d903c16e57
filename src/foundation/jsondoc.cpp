// JSON documents of the service requests and replies over JsonCpp's StreamWriterBuilder and
// CharReaderBuilder.
#include "foundation/jsondoc.h"

#include <memory>

#include "foundation/encodings.h"

namespace ql {

std::string WriteStyledJson(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "   ";
    builder["commentStyle"] = "None";
    builder["enableYAMLCompatibility"] = false;
    builder["dropNullPlaceholders"] = false;
    builder["emitUTF8"] = false;  // non-ASCII as \uXXXX: pure ASCII on the wire
    return Json::writeString(builder, value) + "\n";
}

bool JsonFromAnsi(std::string_view ansi, Json::Value& value) {
    std::string utf8;
    if (!AnsiToUtf8String(ansi, utf8)) return false;
    value = Json::Value(utf8);
    return true;
}

bool ParseJsonReply(std::string_view text, Json::Value& root) {
    root = Json::Value();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    const char* begin = text.data();
    if (!reader->parse(begin, begin + text.size(), &parsed, &errors) || !parsed.isObject()) return false;
    root = std::move(parsed);
    return true;
}

std::string JsonText(const Json::Value& root, std::initializer_list<JsonStep> path) {
    const Json::Value* at = &root;
    for (const JsonStep& step : path) {
        if (const char* const* name = std::get_if<const char*>(&step)) {
            if (!at->isObject()) return {};
            at = at->find(*name, *name + std::char_traits<char>::length(*name));
        } else {
            int index = std::get<int>(step);
            if (!at->isArray() || index < 0 || static_cast<Json::ArrayIndex>(index) >= at->size()) return {};
            at = &(*at)[static_cast<Json::ArrayIndex>(index)];
        }
        if (!at) return {};
    }
    if (at->isString() || at->isNumeric() || at->isBool()) return at->asString();
    return {};
}

}  // namespace ql
