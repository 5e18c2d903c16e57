// Lookups and additions of the option document.
#include "foundation/options.h"

#include <cstring>

#include "foundation/log.h"
#include "port/settings.h"

namespace ql {

size_t MaxOptionsBytes() {
    long limit = port::SettingInt("MaxOptionsBytes", kDefaultMaxOptionsBytes);
    return limit > 0 ? static_cast<size_t>(limit) : kDefaultMaxOptionsBytes;
}

bool ParseSignOptions(port::Markup& doc, const char* text) {
    if (!text || !*text) {
        doc.SetDoc({});
        return true;
    }
    // A parsed document takes many times its text in memory: a text over the limit is refused
    // before the parser sees it (and without reading past the limit).
    const size_t limit = MaxOptionsBytes();
    const size_t length = strnlen(text, limit + 1);
    if (length > limit) {
        doc.SetDoc({});
        GetLogHook()("ParseSignOptions...1:option text over %zu bytes refused", limit);
        return false;
    }
    if (doc.SetDoc(std::string_view(text, length))) return true;
    GetLogHook()("ParseSignOptions...1:%d", 1);
    return false;
}

bool FindOption(port::Markup& doc, std::string_view name, std::string& value) {
    doc.ResetPos();
    return FindNextOption(doc, name, value);
}

bool FindNextOption(port::Markup& doc, std::string_view name, std::string& value) {
    if (!doc.FindChildElement(name)) return false;
    value = doc.ChildText();
    return true;
}

std::string OptionText(port::Markup& doc, std::string_view name) {
    std::string value;
    FindOption(doc, name, value);
    return value;
}

void AppendOption(port::Markup& doc, std::string_view name, std::string_view value) {
    doc.ResetPos();
    if (!doc.FindElement()) doc.AddElement("Params");
    // No child position: the new option goes after the last child.
    doc.AddChildElement(name, value);
}

void SetOption(port::Markup& doc, std::string_view name, std::string_view value) {
    doc.ResetPos();
    if (doc.FindChildElement(name)) {
        doc.IntoElement();
        doc.SetText(value);
        doc.OutOfElement();
        return;
    }
    AppendOption(doc, name, value);
}

}  // namespace ql
