/*
 * Edits and reads AcroForm data as plain text: positions are found by substring search and new
 * text is spliced in, with no PDF parser behind it. To add fields, AddFieldRefsToAcroForm first
 * asks FindFieldsArray where the array lives and patches it in place when it is inline. When it
 * answers kAcroFormIndirectFields, nothing has been patched, and ReviseFieldsArrayObject can build
 * the new revision of the array object instead. The field queries share FieldsArrayInner, so they
 * agree on where the array starts and ends.
 */
#include "pdfgen/acroform.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <exception>

#include "foundation/log.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/pdftext.h"
#include "port/files.h"
#include "port/tempdir.h"

namespace ql {

using pdfgen::Find;
using pdfgen::Format;
using pdfgen::Trim;

namespace {

// References are written with generation 0, so the objects passed in must have that generation.
// The blank after each one keeps it apart from what follows the splice: {5, 9} gives "5 0 R 9 0 R
// ".
std::string RefList(const std::vector<int>& refs) {
    std::string r;
    for (int n : refs) r += Format("%d 0 R ", n);
    return r;
}

// An empty range counts as blank, which is what lets "/Fields[" through with nothing between key
// and bracket.
bool OnlyBlanks(const std::string& text, size_t from, size_t to) {
    for (size_t i = from; i < to && i < text.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// "n g R" right after `from` (blanks allowed): answers n, or -1.
int IndirectRefAt(const std::string& text, size_t from) {
    size_t p = from;
    auto blanks = [&] {
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    };
    auto number = [&](long& v) {
        size_t s = p;
        while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) ++p;
        // At most nine digits are taken, so the value fits an int and std::stol cannot throw.
        if (p == s || p - s > 9) return false;
        v = std::stol(text.substr(s, p - s));
        return true;
    };
    long n = 0, g = 0;
    blanks();
    if (!number(n)) return -1;
    blanks();
    if (!number(g)) return -1;
    blanks();
    if (p >= text.size() || text[p] != 'R') return -1;
    return static_cast<int>(n);
}

}  // namespace

std::string SetCatalogAcroFormText(const std::string& catalog, int acroFormNumber, int& catalogNumber) {
    std::string result;
    long key = Find(catalog, "/AcroForm");
    if (key < 0) {
        long open = Find(catalog, "<<");
        if (open < 0) return {};
        result = catalog;
        result.insert(static_cast<size_t>(open) + 2, Format(" /AcroForm %d 0 R", acroFormNumber));
    } else {
        // 9 is the length of "/AcroForm", so `head` ends with the key and `rest` begins with its
        // old value.
        size_t split = static_cast<size_t>(key) + 9;
        std::string head = catalog.substr(0, split);
        std::string rest = catalog.substr(split);
        std::string ref = Format(" %d 0 R ", acroFormNumber);
        result = head + ref + rest;  // the end of the text: the reference goes right after the key
        // The first character that tells what kind of value follows decides the edit; blanks and
        // other characters are stepped over.
        for (size_t i = 0; i < rest.size(); ++i) {
            char c = rest[i];
            if (c == '[') {
                result = head + Format("[ %d 0 R ", acroFormNumber) + rest.substr(i + 1);
                break;
            }
            // The old reference is dropped through its "R". With number 30, "/AcroForm 12 0
            // R/Pages 2 0 R" becomes "/AcroForm 30 0 R /Pages 2 0 R".
            if (c >= '1' && c <= '9') {
                long r = Find(rest, "R", i);
                result = head + ref + (r < 0 ? std::string() : rest.substr(static_cast<size_t>(r) + 1));
                break;
            }
            if (c == '/' || c == '>') {
                result = head + ref + rest;
                break;
            }
        }
    }
    catalogNumber = pdfgen::LeadingInt(result);
    return result;
}

std::string SetCatalogAcroFormEx(const std::string& catalogPath, int acroFormNumber, int& catalogNumber) {
    std::string catalog;
    if (!port::ReadWholeFile(catalogPath, catalog)) {
        GetLogHook()("SetCatalogAcroFormEx...exception:cannot read the catalog dump");
        return {};
    }
    return SetCatalogAcroFormText(catalog, acroFormNumber, catalogNumber);
}

bool FieldsArrayInner(const std::string& acroForm, std::string& inner) {
    inner.clear();
    long fields = Find(acroForm, "Fields");
    long open = Find(acroForm, "[", fields > 0 ? static_cast<size_t>(fields) : 0);
    if (open < 0) return false;
    // Trimming first makes "[ ]" look like "[]": the "]" lands at position 0 and the array is
    // reported as empty.
    std::string rest = Trim(std::string_view(acroForm).substr(static_cast<size_t>(open) + 1));
    long close = Find(rest, "]");
    if (close <= 0) return false;
    inner = rest.substr(0, static_cast<size_t>(close));
    return true;
}

bool FieldObjectNumbers(const std::string& acroForm, std::vector<int>& numbers) {
    numbers.clear();
    std::string s;
    if (!FieldsArrayInner(acroForm, s)) return false;
    // Each round cuts the text through the "R" just handled, so the next number is again at the
    // front. "5 0 R 7 0 R" yields 5, leaves " 7 0 R", then yields 7.
    for (size_t r = s.find('R'); r != std::string::npos && r > 0; r = s.find('R')) {
        std::string before = Trim(std::string_view(s).substr(0, r));
        long n = std::strtol(before.c_str(), nullptr, 10);
        // Where long is wider than int, a number outside the int range is stored as 0, so the list
        // keeps one entry per reference.
        numbers.push_back(n > INT_MAX || n < INT_MIN ? 0 : static_cast<int>(n));
        s.erase(0, r + 1);
    }
    return true;
}

int CountFieldRefsText(const std::string& acroForm) {
    std::string inner;
    if (!FieldsArrayInner(acroForm, inner)) return 0;
    OutputDebugPrintf("%s", inner.c_str());
    int count = 0;
    for (size_t i = 1; i < inner.size(); ++i)
        if (inner[i] == 'R') ++count;
    return count;
}

FieldsArrayKind FindFieldsArray(const std::string& acroForm, int& arrayObject) {
    long fields = Find(acroForm, "Fields");
    if (fields < 0) return FieldsArrayKind::None;
    size_t after = static_cast<size_t>(fields) + 6;
    long open = Find(acroForm, "[", after);
    // The bracket belongs to the key only if nothing but blanks lies between. In "/Fields 8 0
    // R/CO[3 0 R]" the first "[" is that of /CO, so the test fails and 8 is returned as the array
    // object.
    if (open >= 0 && OnlyBlanks(acroForm, after, static_cast<size_t>(open))) return FieldsArrayKind::Inline;
    int n = IndirectRefAt(acroForm, after);
    if (n > 0) {
        arrayObject = n;
        return FieldsArrayKind::Indirect;
    }
    // Anything else after the key is no array of ours to patch: inserting into whatever "[" came
    // next would corrupt another entry.
    return FieldsArrayKind::None;
}

int AddFieldRefsToAcroForm(const std::string& dump, const std::vector<int>& refs, std::string& text,
                           int& objectNumber) {
    std::string trimmed = Trim(dump);
    objectNumber = pdfgen::LeadingInt(trimmed);
    // The line break in front also shifts every position by two, so a search result of 0 cannot
    // occur below for a key and `key <= 0` means absent. The object number is taken before this.
    std::string t = "\r\n" + trimmed;
    std::string r = RefList(refs);
    int arrayObject = 0;
    FieldsArrayKind kind = FindFieldsArray(t, arrayObject);
    // `text` is left untouched here, while `objectNumber` is already set.
    if (kind == FieldsArrayKind::Indirect) return kAcroFormIndirectFields;
    if (kind == FieldsArrayKind::Inline) {
        long open = Find(t, "[", static_cast<size_t>(Find(t, "Fields")) + 6);
        t.insert(static_cast<size_t>(open) + 1, r);
    } else {
        long key = Find(t, "AcroForm");
        if (key <= 0) {
            // An AcroForm object without /Fields (a form that lists no field yet) gets the array.
            long open = Find(t, "<<");
            // " obj" must come before the first "<<", which shows that the dictionary is the body
            // of a numbered object. A dump that has "Fields" in some other form is refused, so no
            // second key is added.
            if (Find(t, "Fields") >= 0 || open < 0 || Find(t, " obj") < 0 || Find(t, " obj") > open)
                return kAcroFormNoFields;
            // /SigFlags is added only when missing, since a dictionary must not hold a key twice.
            // With reference 12, "7 0 obj <</DR 4 0 R>>" becomes "7 0 obj <</SigFlags 3/Fields[12
            // 0 R ]/DR 4 0 R>>".
            std::string entry = Find(t, "SigFlags") > 0 ? "/Fields[" : "/SigFlags 3/Fields[";
            t.insert(static_cast<size_t>(open) + 2, entry + r + "]");
            text = t + "\r\n";
            return kAcroFormPatched;
        }
        size_t split = static_cast<size_t>(key) + 8;
        std::string rest = Trim(std::string_view(t).substr(split));
        // The value has to be an inline dictionary; a catalog with "/AcroForm 9 0 R" ends here,
        // because the form is then a separate object.
        if (rest.compare(0, 2, "<<") != 0) return kAcroFormNotADictionary;
        std::string opening = Find(rest, "SigFlags") > 0 ? " <</Fields[" : " <</SigFlags 3/Fields[";
        // `opening` brings its own "<<", so the two characters of the old one are skipped.
        t = t.substr(0, split) + opening + r + "]" + rest.substr(2);
    }
    text = t + "\r\n";
    return kAcroFormPatched;
}

bool AddFieldRefsToArrayObject(const std::string& dump, const std::vector<int>& refs, std::string& text,
                               int& objectNumber) {
    std::string trimmed = Trim(dump);
    long open = Find(trimmed, "[");
    if (open < 0) return false;
    objectNumber = pdfgen::LeadingInt(trimmed);
    trimmed.insert(static_cast<size_t>(open) + 1, RefList(refs));
    text = trimmed + "\r\n";
    return true;
}

// The order of the tests matters: ObjectText fills the array and generation that Format then wraps
// in an object header. `out` may be partly filled when a later test fails, so use it only after
// true.
bool ReviseFieldsArrayObject(PdfObjectSource& reader, int arrayObject, const std::vector<int>& refs,
                             FieldsArrayRevision& out) {
    int number = 0;
    return arrayObject > 0 && reader.ObjectText(arrayObject, out.array, out.generation) &&
           pdfgen::TrimLeft(out.array).compare(0, 1, "[") == 0 &&
           AddFieldRefsToArrayObject(
               Format("%d %d obj\n%s\nendobj", arrayObject, out.generation, out.array.c_str()), refs,
               out.text, number) &&
           number == arrayObject;
}

int GetSealCounts(const char* szAcroFormFile) {
    if (!szAcroFormFile) return 0;
    port::File probe;
    if (!probe.Open(szAcroFormFile, port::File::Mode::Read)) return 0;
    probe.Close();
    // Read through a private copy, so a dump another process is still writing is taken whole.
    std::string copy = port::CreateUniqueTempFile();
    std::string text;
    bool ok = !copy.empty() && port::CopyFile(szAcroFormFile, copy) && port::ReadWholeFile(copy, text);
    // The private copy is removed whether or not reading it worked.
    if (!copy.empty()) port::DeleteFile(copy);
    if (!ok) {
        GetLogHook()("AAA------------------------0.1.2");
        return 0;
    }
    return CountFieldRefsText(text);
}

}  // namespace ql
