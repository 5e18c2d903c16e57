// The position-based XML class over pugixml (see markup.h).
#include "port/markup.h"

#include <atomic>
#include <cstring>
#include <string.h>
#include <vector>

#include <pugixml.hpp>

#include "port/codepage.h"

namespace ql::port {
namespace {

// Used for the lines that InsertElement adds. EndsWithLineBreak looks at the final "\n" alone, so
// a document with bare LF lines counts as broken too.
constexpr const char* kLineBreak = "\r\n";

// Parsed as written: whitespace between elements and inside texts is kept (CR LF as well), no
// attribute normalisation; entities are decoded afterwards by DecodeEntities.
constexpr unsigned kParseFlags =
    (pugi::parse_full | pugi::parse_ws_pcdata) &
    ~(pugi::parse_eol | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_wnorm_attribute);

// Shared by all Markup objects, so a number marks one parse of one object and RestorePos can
// refuse a position from elsewhere. It is incremented before use, so the 0 of a default Position
// matches no document.
std::atomic<uint64_t> g_generation{0};

// The character `cp` as bytes of the ANSI code page; false when it is no character.
bool AppendCodePoint(uint32_t cp, std::string& out) {
    // Zero is refused because the values are handled as C strings and would end there; lone
    // surrogates are not characters.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
        return true;
    }
    std::u16string units;
    if (cp < 0x10000) {
        units.push_back(static_cast<char16_t>(cp));
    } else {
        // Splits the 20 bits above the first plane into a surrogate pair: 0x1F600 leaves 0xF600,
        // which gives 0xD83D and 0xDE00.
        cp -= 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
    std::string bytes;
    // `out` is appended to only after the conversion succeeded, so on failure DecodeText can keep
    // the reference as it was written.
    if (!FromUtf16(AnsiCodePage(), units, bytes)) return false;
    out += bytes;
    return true;
}

// Decodes one reference at `text` (which starts with "&"); answers its length, 0 when it is none.
size_t DecodeReference(std::string_view text, std::string& out) {
    size_t end = text.find(';');
    // With "&;" the semicolon is at 1 and the body would be empty; refusing it here makes the read
    // of body[0] below valid.
    if (end == std::string_view::npos || end < 2) return 0;
    std::string_view body = text.substr(1, end - 1);
    static const struct { const char* name; char ch; } kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& named : kNamed) {
        if (body == named.name) {
            out.push_back(named.ch);
            return end + 1;
        }
    }
    if (body[0] != '#' || body.size() < 2) return 0;
    bool hex = body[1] == 'x';
    std::string_view digits = body.substr(hex ? 2 : 1);
    // Eight digits cannot overflow cp: hex reaches 0xFFFFFFFF and decimal 99999999. The range
    // check is left to AppendCodePoint.
    if (digits.empty() || digits.size() > 8) return 0;
    uint32_t cp = 0;
    for (char c : digits) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (hex && c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else return 0;
        cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(v);
    }
    return AppendCodePoint(cp, out) ? end + 1 : 0;
}

// The text with its references decoded; a "&" that starts no reference stays as it is.
std::string DecodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the source, and decoded output is not scanned again: "&amp;lt;" becomes "&lt;"
    // and not "<".
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            size_t used = DecodeReference(text.substr(i), out);
            if (used) {
                i += used;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Walks the tree without recursion, so a deeply nested reply cannot exhaust the stack.
void DecodeEntities(pugi::xml_node root) {
    pugi::xml_node n = root.first_child();
    while (n) {
        if (n.type() == pugi::node_pcdata) {
            // Only ordinary text and attribute values hold references; CDATA and comments are
            // literal and stay as they are. Values without "&" are not rewritten.
            if (std::strchr(n.value(), '&')) n.set_value(DecodeText(n.value()).c_str());
        } else if (n.type() == pugi::node_element) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
                if (std::strchr(a.value(), '&')) a.set_value(DecodeText(a.value()).c_str());
        }
        // Goes down first; at a leaf it climbs until some ancestor has a next sibling. Reaching
        // `root` on the way up ends the walk.
        if (n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != root && !n.next_sibling()) n = n.parent();
        n = (n && n != root) ? n.next_sibling() : pugi::xml_node();
    }
}

bool HasElementChild(pugi::xml_node node) {
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) return true;
    return false;
}

std::string ElementText(pugi::xml_node node) {
    std::string text;
    // Mixed content answers an empty string, the same as a missing node. Otherwise the pieces are
    // joined, so text split by a comment or a CDATA section reads as one: "a<!--x-->b" gives "ab".
    if (!node || HasElementChild(node)) return text;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) text += n.value();
    return text;
}

// The first element named `name` (any when empty) from `from` on.
pugi::xml_node NextElement(pugi::xml_node from, std::string_view name) {
    // `from` itself is a candidate, so a caller that continues a search must pass the sibling
    // after the last hit.
    for (pugi::xml_node n = from; n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element && (name.empty() || name == n.name())) return n;
    }
    return {};
}

pugi::xml_node LastElement(pugi::xml_node parent) {
    pugi::xml_node last;
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element) last = n;
    return last;
}

bool EndsWithLineBreak(pugi::xml_node node) {
    if (!node || node.type() != pugi::node_pcdata) return false;
    size_t len = std::strlen(node.value());
    return len > 0 && node.value()[len - 1] == '\n';
}

// Drops every child, comments and CDATA included, so callers must make sure that no child element
// is lost. The text is stored unescaped; saving escapes it. An empty text adds no node, which
// leaves the element empty.
void SetElementText(pugi::xml_node element, std::string_view text) {
    while (element.first_child()) element.remove_child(element.first_child());
    if (!text.empty()) element.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

// Inserts a new element under `parent` after `after` (at the end of the level when null), on a
// line of its own.
pugi::xml_node InsertElement(pugi::xml_node parent, pugi::xml_node after, std::string_view name,
                             std::string_view text) {
    pugi::xml_node element;
    pugi::xml_node lastElement = LastElement(parent);
    if (!lastElement) {
        pugi::xml_node last = parent.last_child();
        bool atTop = parent.type() == pugi::node_document;
        // First element of this level. An empty document gets no leading break, but an empty
        // parent does: adding b to "<a></a>" gives "<a>", b and "</a>" on three lines. An existing
        // trailing line break is reused.
        if ((atTop && last && !EndsWithLineBreak(last)) || (!atTop && !EndsWithLineBreak(last)))
            parent.append_child(pugi::node_pcdata).set_value(kLineBreak);
        element = parent.append_child(pugi::node_element);
        parent.append_child(pugi::node_pcdata).set_value(kLineBreak);
    } else {
        // The break goes between `ref` and the new element, and whatever followed `ref`, usually
        // its own line break, now follows the new one. `after` must be a child of `parent`, or
        // pugixml inserts nothing.
        pugi::xml_node ref = after ? after : lastElement;
        pugi::xml_node lineBreak = parent.insert_child_after(pugi::node_pcdata, ref);
        lineBreak.set_value(kLineBreak);
        element = parent.insert_child_after(pugi::node_element, lineBreak);
    }
    element.set_name(std::string(name).c_str());
    SetElementText(element, text);
    return element;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The parser drops whitespace outside the root; put back the line breaks before the root and at
// the end, so that an edited document keeps its lines.
void KeepTopLevelWhitespace(pugi::xml_document& doc, std::string_view text) {
    pugi::xml_node root = NextElement(doc.first_child(), {});
    // The offset of the root's name in the parsed buffer, one past its "<". For "<!--c-->", CR LF,
    // "<a/>" it is 11, so the whitespace runs from 8 up to 10 and is put back before the root.
    ptrdiff_t nameAt = root.offset_debug();
    if (root.previous_sibling() && nameAt >= 1 && static_cast<size_t>(nameAt) <= text.size() &&
        text[static_cast<size_t>(nameAt) - 1] == '<') {
        size_t end = static_cast<size_t>(nameAt) - 1;
        size_t begin = end;
        while (begin > 0 && IsXmlSpace(text[begin - 1])) --begin;
        if (begin < end)
            doc.insert_child_before(pugi::node_pcdata, root).set_value(std::string(text.substr(begin, end - begin)).c_str());
    }
    size_t begin = text.size();
    while (begin > 0 && IsXmlSpace(text[begin - 1])) --begin;
    // Trailing whitespace is taken only when it follows markup: for "<a/>" and CR LF, `begin`
    // stops at 4 and the two bytes after it are appended.
    if (begin < text.size() && begin > 0 && text[begin - 1] == '>')
        doc.append_child(pugi::node_pcdata).set_value(std::string(text.substr(begin)).c_str());
}

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// Turns a pointer saved by SavePos back into a handle; null gives the empty handle, which stands
// for "no position".
pugi::xml_node NodeOf(const void* p) {
    return pugi::xml_node(static_cast<pugi::xml_node_struct*>(const_cast<void*>(p)));
}

}  // namespace

struct Markup::Impl {
    pugi::xml_document doc;
    std::string original;
    bool modified = false;
    uint64_t generation = ++g_generation;
    pugi::xml_node parent;  // the document node at the top level
    pugi::xml_node main;
    pugi::xml_node child;

    // Must follow anything that rebuilds `doc`, because main and child would otherwise refer to
    // destroyed nodes. `parent` is never left null: the document node marks the top level, which
    // OutOfElement and AddElement test for.
    void Reset() {
        parent = doc;
        main = {};
        child = {};
    }
};

Markup::Markup() : impl_(std::make_unique<Impl>()) { impl_->Reset(); }
Markup::~Markup() { Wipe(); }

namespace {

// Overwrites a string that the document holds, where it lies.
void WipeInPlace(const char* text) {
    // pugixml answers a static empty string for a missing name or value, which must not be written
    // to; the test for a first character skips it.
    if (text && *text) explicit_bzero(const_cast<char*>(text), std::strlen(text));
}

}  // namespace

void Markup::Wipe() {
    Impl& m = *impl_;
    // The nodes must be visited before doc.reset() frees their memory. An explicit stack keeps
    // deep nesting off the call stack, and explicit_bzero is used because a plain memset before a
    // free may be optimised away.
    std::vector<pugi::xml_node> stack{m.doc};
    while (!stack.empty()) {
        pugi::xml_node node = stack.back();
        stack.pop_back();
        WipeInPlace(node.name());
        WipeInPlace(node.value());
        for (pugi::xml_attribute a : node.attributes()) {
            WipeInPlace(a.name());
            WipeInPlace(a.value());
        }
        for (pugi::xml_node c : node.children()) stack.push_back(c);
    }
    if (!m.original.empty()) explicit_bzero(m.original.data(), m.original.size());
    m.original.clear();
    m.doc.reset();
    m.modified = false;
    m.generation = ++g_generation;
    m.Reset();
}

bool Markup::SetDoc(std::string_view text) {
    Impl& m = *impl_;
    Wipe();
    m.modified = false;
    m.generation = ++g_generation;
    m.Reset();
    if (text.empty()) return false;
    // load_buffer works on its own copy, so `text` need not outlive the call. Declaring UTF-8, the
    // form pugixml uses internally, avoids a conversion, so 8-bit code page bytes come through as
    // they are.
    pugi::xml_parse_result result = m.doc.load_buffer(text.data(), text.size(), kParseFlags, pugi::encoding_utf8);
    if (!result || !NextElement(m.doc.first_child(), {})) {
        m.doc.reset();
        m.Reset();
        return false;
    }
    // Works on offsets into `text`. Neither this step nor the decoding sets `modified`, so Doc
    // still answers the original bytes.
    KeepTopLevelWhitespace(m.doc, text);
    DecodeEntities(m.doc);
    m.original.assign(text.data(), text.size());
    m.Reset();
    return true;
}

std::string Markup::Doc() const {
    // After a failed SetDoc or a Wipe, `original` is empty, so this answers an empty string.
    if (!impl_->modified) return impl_->original;
    StringWriter writer;
    // format_raw adds no indentation to the whitespace nodes already in the tree.
    // format_no_declaration only stops pugixml from adding a default declaration; one that was
    // parsed is a node and is still written.
    impl_->doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.out;
}

void Markup::ResetPos() { impl_->Reset(); }

void Markup::ResetMainPos() {
    impl_->main = {};
    impl_->child = {};
}

bool Markup::FindElement(std::string_view name) {
    Impl& m = *impl_;
    pugi::xml_node found = NextElement(m.main ? m.main.next_sibling() : m.parent.first_child(), name);
    if (!found) return false;
    m.main = found;
    m.child = {};
    return true;
}

bool Markup::FindChildElement(std::string_view name) {
    Impl& m = *impl_;
    // This step sticks: when the child search then fails, the main position stays on the element
    // found here.
    if (!m.main && !FindElement()) return false;
    pugi::xml_node found = NextElement(m.child ? m.child.next_sibling() : m.main.first_child(), name);
    if (!found) return false;
    m.child = found;
    return true;
}

bool Markup::IntoElement() {
    Impl& m = *impl_;
    if (!m.main) return false;
    // With parent P, main M and child C this gives M, C and none; OutOfElement then restores P, M
    // and C. Without a child position main becomes empty, so the next FindElement starts at M's
    // first child.
    m.parent = m.main;
    m.main = m.child;
    m.child = {};
    return true;
}

bool Markup::OutOfElement() {
    Impl& m = *impl_;
    if (m.parent.type() == pugi::node_document) return false;
    m.child = m.main;
    m.main = m.parent;
    m.parent = m.parent.parent();
    return true;
}

std::string Markup::Text() const { return ElementText(impl_->main); }
std::string Markup::ChildText() const { return ElementText(impl_->child); }

bool Markup::SetText(std::string_view text) {
    Impl& m = *impl_;
    // SetElementText would delete child elements, and saved positions may point at them. Refusing
    // here means that only nodes no position refers to are removed.
    if (!m.main || HasElementChild(m.main)) return false;
    SetElementText(m.main, text);
    m.modified = true;
    return true;
}

bool Markup::AddElement(std::string_view name, std::string_view text) {
    Impl& m = *impl_;
    if (m.parent.type() == pugi::node_document && LastElement(m.doc)) return false;
    // Without a main position InsertElement falls back to the last element of the level. The child
    // position is cleared because it belonged to the previous main element.
    m.main = InsertElement(m.parent, m.main, name, text);
    m.child = {};
    m.modified = true;
    return true;
}

bool Markup::AddChildElement(std::string_view name, std::string_view text) {
    Impl& m = *impl_;
    if (!m.main) return false;
    m.child = InsertElement(m.main, m.child, name, text);
    m.modified = true;
    return true;
}

Markup::Position Markup::SavePos() const {
    const Impl& m = *impl_;
    return Position{m.parent.internal_object(), m.main.internal_object(), m.child.internal_object(),
                    m.generation};
}

bool Markup::RestorePos(const Position& pos) {
    Impl& m = *impl_;
    // The generation has to be compared before the pointers are used: after a SetDoc or Wipe they
    // refer to freed nodes.
    if (pos.generation != m.generation || !pos.parent) return false;
    m.parent = NodeOf(pos.parent);
    m.main = NodeOf(pos.main);
    m.child = NodeOf(pos.child);
    return true;
}

}  // namespace ql::port
