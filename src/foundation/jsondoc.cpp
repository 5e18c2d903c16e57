// JSON documents of the service requests and replies over JsonCpp's StreamWriterBuilder and
// CharReaderBuilder.
#include "foundation/jsondoc.h"

#include <exception>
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
    const std::string text = Json::writeString(builder, value);
    // The builder opens a nested object or array on a line of its own after "key : "; the
    // services' layout keeps it on the member's line. Strings hold no raw line break (the writer
    // escapes it), so the pattern occurs nowhere else.
    std::string out;
    out.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, " : \n") == 0) {
            size_t j = i + 4;
            while (j < text.size() && text[j] == ' ') ++j;
            if (j < text.size() && (text[j] == '{' || text[j] == '[')) {
                out += " : ";
                i = j - 1;
                continue;
            }
        }
        out += text[i];
    }
    return out + "\n";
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
    try {
        if (!reader->parse(begin, begin + text.size(), &parsed, &errors) || !parsed.isObject()) return false;
    } catch (const std::exception&) {
        return false;  // the reader throws past its nesting limit
    }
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
