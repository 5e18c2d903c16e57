/*
 * Renders qpdf objects as text through one recursive walk, AppendValue, which the public functions
 * start at depth 0 on a fresh string. They differ in how an outermost indirect object comes out:
 * ValueText leaves it as a reference, while OwnText and ObjectDump expand it. A throw during the
 * walk discards the partial text, so callers get a whole value or an exception.
 */
#include "serializer.h"

#include <stdexcept>

namespace vnsig {
namespace {

constexpr int kMaxDepth = 256;

void AppendHexString(const std::string& bytes, std::string& out) {
    static const char kDigits[] = "0123456789ABCDEF";
    out += '<';
    // The unsigned type keeps both indexes within 0 to 15: byte 0xE9 gives digits 14 and 9,
    // written "E9".
    for (unsigned char c : bytes) {
        out += kDigits[c >> 4];
        out += kDigits[c & 0x0F];
    }
    out += '>';
}

// `top` writes an indirect object's own value instead of a reference to it.
void AppendValue(QPDFObjectHandle value, std::string& out, int depth, bool top = false) {
    // The outermost value is depth 0, so depth 256 is still written and 257 throws, which bounds
    // the recursion.
    if (depth > kMaxDepth) throw std::runtime_error("object nested too deeply");
    // Stopping at references also ends cycles, such as a page whose /Parent leads back to it.
    if (value.isIndirect() && !top) {
        out += ReferenceText(value.getObjGen());
        return;
    }
    switch (value.getTypeCode()) {
    case ::ot_string:
        AppendHexString(value.getStringValue(), out);
        return;
    case ::ot_array: {
        out += "[";
        int n = value.getArrayNItems();
        for (int i = 0; i < n; ++i) {
            out += ' ';
            AppendValue(value.getArrayItem(i), out, depth + 1);
        }
        out += " ]";
        return;
    }
    case ::ot_stream:
        // The stream and its dictionary count as one level, so depth stays the same.
        AppendValue(value.getDict(), out, depth, true);
        return;
    case ::ot_dictionary: {
        out += "<<";
        for (auto& [key, item] : value.getDictAsMap()) {
            // A direct null is the same as no entry; writing it would only mislead a search.
            if (!item.isIndirect() && item.getTypeCode() == ::ot_null) continue;
            out += ' ';
            // Going through a name object escapes special characters again: a key holding a blank
            // is written with #20.
            out += QPDFObjectHandle::newName(key).unparse();
            out += ' ';
            AppendValue(item, out, depth + 1);
        }
        out += " >>";
        return;
    }
    case ::ot_null:
    case ::ot_boolean:
    case ::ot_integer:
    case ::ot_real:
    case ::ot_name:
        out += value.unparse();
        return;
    default:
        throw std::runtime_error("value without a text form");
    }
}

}  // namespace

std::string ReferenceText(QPDFObjGen og) {
    return std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " R";
}

std::string ValueText(QPDFObjectHandle value) {
    std::string out;
    AppendValue(value, out, 0);
    return out;
}

std::string OwnText(QPDFObjectHandle object) {
    std::string out;
    AppendValue(object, out, 0, true);
    return out;
}

std::string ObjectDump(QPDFObjectHandle object) {
    QPDFObjGen og = object.getObjGen();
    std::string out = std::to_string(og.getObj()) + " " + std::to_string(og.getGen()) + " obj\n";
    AppendValue(object, out, 0, true);
    out += "\nendobj\n";
    return out;
}

}  // namespace vnsig
