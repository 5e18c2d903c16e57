#include "pdfgen/rewriteupdate.h"

#include <cctype>

#include "pdfgen/comments.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/xrefsection.h"

namespace ql {

using pdfgen::Find;

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsRegular(char c) {
    if (std::isspace(static_cast<unsigned char>(c)) || c == '\0') return false;
    switch (c) {
        case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
            return false;
        default:
            return true;
    }
}

// The position of the first whole occurrence of `reference` at or after `from`; npos when none.
size_t FindWhole(const std::string& text, const std::string& reference, size_t from) {
    if (reference.empty()) return std::string::npos;
    for (size_t at = text.find(reference, from); at != std::string::npos; at = text.find(reference, at + 1)) {
        bool startWhole = at == 0 || !IsDigit(text[at - 1]);
        size_t end = at + reference.size();
        bool endWhole = end == text.size() || !IsRegular(text[end]);
        if (startWhole && endWhole) return at;
    }
    return std::string::npos;
}

// Where the array after "Annots" at `key` ends: the position of its closing "]", matching
// nested brackets (annotation dictionaries written inline carry arrays of their own); npos when
// it does not close. `open` is the position of its "[".
size_t ArrayEnd(const std::string& text, size_t open) {
    int depth = 0;
    for (size_t i = open; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']' && --depth == 0) return i;
    }
    return std::string::npos;
}

bool Finish(std::string text, RewrittenObject& out) {
    out.text = pdfgen::Trim(text);
    out.number = pdfgen::LeadingInt(out.text);
    int number = 0, generation = 0;
    out.generation = ReadObjectHeader(out.text, number, generation) ? generation : 0;
    return out.number > 0;
}

}  // namespace

std::string WidgetReference(int number) { return pdfgen::Format("%d 0 R", number); }

bool HoldsWholeReference(const std::string& text, const std::string& reference) {
    return FindWhole(text, reference, 0) != std::string::npos;
}

std::string RemoveWholeReferences(const std::string& text, const std::vector<std::string>& references, int* removed) {
    std::string t = text;
    int count = 0;
    for (const std::string& ref : references) {
        for (size_t at = FindWhole(t, ref, 0); at != std::string::npos; at = FindWhole(t, ref, at)) {
            t.erase(at, ref.size());
            ++count;
        }
    }
    if (removed) *removed = count;
    return t;
}

bool RemoveAnnotsReference(const std::string& pageDump, const std::string& arrayDump,
                           const std::vector<std::string>& references, RewrittenObject& out) {
    out = {};
    long key = Find(pageDump, "Annots");
    if (key <= 0) return false;
    size_t after = static_cast<size_t>(key) + 6;
    size_t value = after;
    while (value < pageDump.size() && std::isspace(static_cast<unsigned char>(pageDump[value]))) ++value;
    bool inlineArray;
    size_t close = std::string::npos;
    if (value < pageDump.size() && pageDump[value] == '[') {
        close = ArrayEnd(pageDump, value);
        inlineArray = close != std::string::npos;
    } else if (value < pageDump.size() && IsDigit(pageDump[value])) {
        inlineArray = false;  // "n g R": the array is an object of its own
    } else {
        // Neither an array nor a reference: the keyword rule (a "/" or ">>" before the first "]"
        // means the array is elsewhere).
        long rb = Find(pageDump, "]", after), sl = Find(pageDump, "/", after), gt = Find(pageDump, ">>", after);
        inlineArray = !(rb < 0 || (sl >= 0 && sl < rb) || (gt >= 0 && gt < rb));
        if (inlineArray) close = static_cast<size_t>(rb);
    }
    if (!inlineArray) {
        if (pdfgen::Trim(arrayDump).empty()) return false;
        return Finish(RemoveWholeReferences(arrayDump, references), out);
    }
    // Only the array's own span is searched: the page names other objects elsewhere.
    std::string head = pageDump.substr(0, after);
    std::string array = RemoveWholeReferences(pageDump.substr(after, close + 1 - after), references);
    std::string text = head + array + pageDump.substr(close + 1);
    if (Find(text, "/.useBM") >= 0) text = RemoveUseBMEntry(text);
    return Finish(text, out);
}

SealDeletion WriteSealDeletionObjects(int widget, const std::string* acroForm, const std::string& pageDump,
                                      const std::string& arrayDump, UpdateWriter& update) {
    const std::string reference = WidgetReference(widget);
    if (acroForm) {
        RewrittenObject form;
        if (!HoldsWholeReference(*acroForm, reference) || !Finish(RemoveWholeReferences(*acroForm, {reference}), form))
            return SealDeletion::NotInAcroForm;
        update.WriteObject(form.number, "\r\n" + form.text, form.generation);
    }
    RewrittenObject holder;
    if (!RemoveAnnotsReference(pageDump, arrayDump, {reference}, holder)) return SealDeletion::NoAnnots;
    update.WriteObject(holder.number, "\r\n" + holder.text + "\r\n", holder.generation);
    return SealDeletion::Done;
}

long long WriteObjectRewriteUpdate(UpdateWriter& update, const RewriteSectionInput& in) {
    return WriteCommentSection(update, {in.oldTrailer, in.previousOffset, in.oldSize, in.stream, true});
}

}  // namespace ql
