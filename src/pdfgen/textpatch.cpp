/*
 * Edits PDF objects as plain text, finding its places by keyword search. The path-based functions
 * read dumps from disk, pass the text to a core such as PatchAnnotsText or CutXRefStmEntry, and
 * turn exceptions into return codes. PatchAnnotsText adds references to a page's /Annots: in the
 * page text when the array is inline or absent, otherwise in the array object's own dump, and
 * reports which object was rewritten. The array dump therefore matters only when the page refers
 * to its array indirectly.
 */
#include "pdfgen/textpatch.h"

#include <cctype>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "foundation/log.h"
#include "pdfgen/pdftext.h"
#include "port/files.h"

namespace ql {

using pdfgen::Find;
using pdfgen::Format;
using pdfgen::Trim;

namespace {

// For a dump the caller cannot do without: the throw ends up in the caller's catch, which makes it
// a failure code.
std::string ReadDumpOrThrow(const std::string& path) {
    std::string text;
    if (path.empty() || !port::ReadWholeFile(path, text)) throw std::runtime_error("cannot read " + path);
    return text;
}

// For the optional array dump: an empty path gives empty text, in which PatchArray finds no "]"
// and returns its code. A page with an inline array never gets that far.
std::string ReadDumpOrEmpty(const std::string& path) {
    std::string text;
    if (!path.empty()) port::ReadWholeFile(path, text);
    return text;
}

// The comment pairs' reference text: "a 0 R b 0 R " for each pair, trimmed.
std::string PairsText(const std::vector<int>& refs) {
    std::string s;
    for (int r : refs) s += Format("%d 0 R ", r);
    return Trim(s);
}

// A whole new /Annots entry for a page that has none. Single and Pair use at(), so too few
// references throw instead of reading past the vector.
std::string AbsentInsert(AnnotInsertForm form, const std::vector<int>& refs) {
    switch (form) {
        case AnnotInsertForm::Pairs:
            return "/Annots [" + PairsText(refs) + "]\r";
        case AnnotInsertForm::Single:
            return Format("/Annots [%d 0 R]\r", refs.at(0));
        case AnnotInsertForm::Pair:
            return Format("/Annots [%d 0 R %d 0 R]\r", refs.at(0), refs.at(1));
        case AnnotInsertForm::List: {
            std::string s = "/Annots [";
            for (int r : refs) s += Format("%d 0 R ", r);
            return s + "]";
        }
    }
    return {};
}

// Text to put just before an existing "]". The leading blank separates it from the reference
// before it: "[5 0 R" and " 7 0 R" must not run together.
std::string ArrayInsert(AnnotInsertForm form, const std::vector<int>& refs) {
    switch (form) {
        case AnnotInsertForm::Pairs:
            return " " + PairsText(refs);
        case AnnotInsertForm::Single:
            return Format(" %d 0 R", refs.at(0));
        case AnnotInsertForm::Pair:
            return Format(" %d 0 R %d 0 R", refs.at(0), refs.at(1));
        case AnnotInsertForm::List: {
            std::string s;
            for (int r : refs) s += Format(" %d 0 R ", r);
            return s;
        }
    }
    return {};
}

// The cast is needed because isspace is undefined for negative char values, which bytes from 0x80
// up can be.
bool IsPdfDelimiterOrBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) || c == '(' || c == ')' || c == '<' || c == '>' ||
           c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%' || c == '\0';
}

// When the value that starts after `from` (blanks skipped) is an array, the position of its
// matching "]"; -1 otherwise. Strings are skipped whole (hex and literal forms).
long MatchingArrayEnd(const std::string& text, size_t from) {
    size_t p = from;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    if (p >= text.size() || text[p] != '[') return -1;
    // Counts open brackets. In "[<</Rect[0 0 9 9]>> 5 0 R]" the depth goes 1, 2, 1, 0, so the last
    // "]" is returned and not the one that closes /Rect.
    int depth = 0;
    for (; p < text.size(); ++p) {
        char c = text[p];
        if (c == '[') {
            ++depth;
        } else if (c == ']') {
            if (--depth == 0) return static_cast<long>(p);
        } else if (c == '<' && p + 1 < text.size() && text[p + 1] != '<') {
            // A hex string is left by jumping to its ">"; one without an end makes the array
            // unusable.
            size_t end = text.find('>', p);
            if (end == std::string::npos) return -1;
            p = end;
        } else if (c == '<' || c == '>') {
            // Steps over both characters of "<<" or ">>". Otherwise the second "<" of a dictionary
            // would be read as the start of a hex string.
            if (p + 1 < text.size() && text[p + 1] == c) ++p;
        } else if (c == '(') {
            int parens = 1;
            for (++p; p < text.size() && parens > 0; ++p) {
                // The character after a backslash is skipped, so "\)" does not close the string
                // and "\(" does not open a nested level.
                if (text[p] == '\\') ++p;
                else if (text[p] == '(') ++parens;
                else if (text[p] == ')') --parens;
            }
            if (parens > 0) return -1;
            // The inner loop stops one past the closing parenthesis and the outer loop advances
            // again; without this step back a "]" right after the string would be missed.
            --p;
        }
    }
    return -1;
}

// The blanks around the first ">>" go, as the page text has always been cleaned.
std::string CleanAroundFirstDictEnd(const std::string& text) {
    long at = Find(text, ">>");
    if (at < 0) return text;
    // The ">>" opens the second half, so trimming the halves separately drops the blanks before it
    // and at the two ends of the text: "/A 1 >>" becomes "/A 1>>".
    return Trim(std::string_view(text).substr(0, at)) + Trim(std::string_view(text).substr(at));
}

// The indirect case: the array object gets the references before its first "]".
int PatchArray(const std::string& arrayDump, AnnotInsertForm form, const std::vector<int>& refs,
               int missingCode, AnnotPatchResult& result) {
    std::string array = Trim(arrayDump);
    long close = Find(array, "]");
    // `missingCode` lets the two callers tell apart how they got here (1 or 4).
    if (close <= 0) return missingCode;
    // The object to write is now the array, not the page. With reference 7, "12 0 obj[3 0 R]"
    // becomes "12 0 obj[3 0 R 7 0 R]" and rewrittenObject is 12.
    result.rewrittenObject = pdfgen::LeadingInt(array);
    result.text = array.insert(static_cast<size_t>(close), ArrayInsert(form, refs));
    return 0;
}

}  // namespace

std::string CutXRefStmEntry(const std::string& trailer) {
    long at = Find(trailer, "/XRefStm");
    if (at <= 0) return trailer;
    // Starts one past the key's own slash, which would otherwise be found at once. "/Size
    // 9/XRefStm 116/Root 1 0 R>>" is cut from 7 to 19 and leaves "/Size 9/Root 1 0 R>>".
    long slash = Find(trailer, "/", static_cast<size_t>(at) + 1);
    long dictEnd = Find(trailer, ">>", static_cast<size_t>(at));
    long end;
    // When the entry is the last of its dictionary, the next slash is missing or lies beyond ">>",
    // so the cut must stop at ">>" to keep the dictionary closed.
    if (slash < 0 || (dictEnd >= 0 && slash > dictEnd))
        end = dictEnd;
    else
        end = slash;
    if (end < 0) return trailer.substr(0, static_cast<size_t>(at));
    return trailer.substr(0, static_cast<size_t>(at)) + trailer.substr(static_cast<size_t>(end));
}

int ReadTrailerTextEx(std::string& text, const std::string& trailerPath) {
    try {
        // The assignment comes after everything that can throw, so `text` keeps its old value when
        // 0 is returned.
        text = CutXRefStmEntry(ReadDumpOrThrow(trailerPath));
        return 1;
    } catch (...) {
        return 0;
    }
}

int GetTrailerSizeEx(const std::string& trailerPath, std::string& text, int& size) {
    try {
        if (ReadTrailerTextEx(text, trailerPath) != 1) return 1;
        long at = Find(text, "Size");
        // A trailer without "Size" is not a failure: the result is 0 with size 0, which the caller
        // has to check for itself.
        if (at < 0) {
            size = 0;
            return 0;
        }
        size = pdfgen::LeadingInt(std::string_view(text).substr(static_cast<size_t>(at) + 4));
        return 0;
    } catch (...) {
        return 3;
    }
}

std::string RemoveUseBMEntry(const std::string& text) {
    long at = Find(text, "/.useBM");
    if (at < 0) return text;
    // 7 is the length of "/.useBM". From "/F 4/.useBM true/P 1 0 R" the key, the blank and "true"
    // go, leaving "/F 4/P 1 0 R".
    size_t p = static_cast<size_t>(at) + 7;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    // The value token: a name ("/" and its regular characters) or a plain token (true, 0).
    if (p < text.size() && text[p] == '/') ++p;
    while (p < text.size() && !IsPdfDelimiterOrBlank(text[p])) ++p;
    std::string before = text.substr(0, static_cast<size_t>(at));
    std::string after = pdfgen::TrimLeft(std::string_view(text).substr(p));
    // With the entry gone, two plain tokens could merge: "1/.useBM true 2" must become "1 2", not
    // "12". No blank is needed when either side is a delimiter.
    if (!before.empty() && !after.empty() && !IsPdfDelimiterOrBlank(before.back()) &&
        !IsPdfDelimiterOrBlank(after.front()))
        before += ' ';
    return Trim(before + after);
}

int PatchAnnotsText(const std::string& pageDump, const std::string& arrayDump, AnnotInsertForm form,
                    const std::vector<int>& refs, AnnotPatchResult& result) {
    // Cleared first, so the early returns below leave `text` empty as well.
    result = {};
    std::string page = Trim(pageDump);
    result.pageObject = pdfgen::LeadingInt(page);
    // The page is the object to rewrite unless PatchArray replaces this number with the array's.
    result.rewrittenObject = result.pageObject;
    int code = 0;
    long g = Find(page, "/Annots");
    if (g < 0) {
        long open = Find(page, "<<");
        if (open < 0) return 2;
        // The new entry goes right after the first "<<", the page dictionary's own. "3 0
        // obj<</Type/Page>>" with Single 9 becomes "3 0 obj<</Annots [9 0 R]", a CR, then
        // "/Type/Page>>".
        result.text = page.insert(static_cast<size_t>(open) + 2, AbsentInsert(form, refs));
    } else if (long match = MatchingArrayEnd(page, static_cast<size_t>(g) + 7); match > 0) {
        // An inline array, found by its matching "]": annotation dictionaries written inline
        // carry arrays of their own (/Rect, /Border), whose "]" the first-"]" rule took for
        // the end of /Annots.
        result.text = page.insert(static_cast<size_t>(match), ArrayInsert(form, refs));
    } else {
        // Reached when the value is no array with a matching end, normally a reference. The order
        // of the next "]", "/" and ">>" decides whether that "]" can belong to /Annots.
        size_t from = static_cast<size_t>(g) + 7;
        long close = Find(page, "]", from);
        long slash = Find(page, "/", from);
        long dictEnd = Find(page, ">>", from);
        if (close < 0) {
            code = PatchArray(arrayDump, form, refs, 1, result);
        } else if (dictEnd < 0) {
            code = 2;
        } else if (slash < 0) {
            if (dictEnd < close) return 3;
            result.text = page.insert(static_cast<size_t>(close), ArrayInsert(form, refs));
        } else if (slash < close || dictEnd < close) {
            // In "/Annots 12 0 R/MediaBox[0 0 9 9]>>" the slash comes before the "]", so the
            // bracket belongs to another entry and the references go into the array's dump.
            code = PatchArray(arrayDump, form, refs, 4, result);
        } else {
            result.text = page.insert(static_cast<size_t>(close), ArrayInsert(form, refs));
        }
    }
    if (code != 0) {
        result.text.clear();
        return code;
    }
    // Runs on whichever object was rewritten, page or array.
    result.text = CleanAroundFirstDictEnd(RemoveUseBMEntry(result.text));
    return 0;
}

int AddAnnotRefEx(const std::string& pagePath, const std::string& arrayPath, int ref, int& rewrittenObject,
                  int& pageObject, std::string& text) {
    // The other outputs are set only on success, so after a 0 only `text` is known to be empty.
    text.clear();
    try {
        AnnotPatchResult r;
        int code = PatchAnnotsText(ReadDumpOrThrow(pagePath), ReadDumpOrEmpty(arrayPath), AnnotInsertForm::Single,
                                   {ref}, r);
        if (code != 0) return 0;
        rewrittenObject = r.rewrittenObject;
        pageObject = r.pageObject;
        text = r.text;
        return 1;
    } catch (const std::exception& e) {
        GetLogHook()("AddAnnotRefEx...exception:%s", e.what());
        return 0;
    }
}

int AddAnnotsRefsEx(const std::string& pagePath, const std::string& arrayPath, const std::vector<int>& refs,
                    int& rewrittenObject, int& pageObject, std::string& text) {
    text.clear();
    int result = 0;
    try {
        AnnotPatchResult r;
        // Read before the page, because the dump is deleted below whatever the outcome.
        std::string array = ReadDumpOrEmpty(arrayPath);
        // List would accept an empty vector and insert nothing, so that case is refused here and
        // returns 0.
        if (!refs.empty() && PatchAnnotsText(ReadDumpOrThrow(pagePath), array, AnnotInsertForm::List, refs, r) == 0) {
            rewrittenObject = r.rewrittenObject;
            pageObject = r.pageObject;
            text = r.text;
            result = 1;
        }
    } catch (...) {
        result = 0;
    }
    // Outside the try block, so the dump goes after a failure as well as after a success.
    if (!arrayPath.empty()) port::DeleteFile(arrayPath);
    return result;
}

int AddAnnotRefPairEx(const std::string& pagePath, const std::string& arrayPath, int first, int second,
                      int& rewrittenObject, int& pageObject, std::string& text) {
    text.clear();
    int result;
    try {
        AnnotPatchResult r;
        std::string array = ReadDumpOrEmpty(arrayPath);
        // The codes of PatchAnnotsText pass through unchanged; 404 cannot be mistaken for one of
        // them.
        result = PatchAnnotsText(ReadDumpOrThrow(pagePath), array, AnnotInsertForm::Pair, {first, second}, r);
        if (result == 0) {
            rewrittenObject = r.rewrittenObject;
            pageObject = r.pageObject;
            text = r.text;
        }
    } catch (...) {
        result = 404;
    }
    if (!arrayPath.empty()) port::DeleteFile(arrayPath);
    return result;
}

int AddPageAnnotsRefPairsEx(const std::string& arrayPath, int& rewrittenObject, const std::string& pagePath,
                            int first, int count, int& pageObject, std::string& text) {
    text.clear();
    try {
        std::vector<int> refs;
        for (int i = 0; i < count; ++i) {
            // Numbers go in steps of three, of which two are listed: first 10 and count 2 give 10,
            // 11, 13, 14.
            refs.push_back(first + 3 * i);
            refs.push_back(first + 3 * i + 1);
        }
        AnnotPatchResult r;
        int result = PatchAnnotsText(ReadDumpOrThrow(pagePath), ReadDumpOrEmpty(arrayPath), AnnotInsertForm::Pairs,
                                     refs, r);
        if (result == 0) {
            rewrittenObject = r.rewrittenObject;
            pageObject = r.pageObject;
            text = r.text;
        }
        return result;
    } catch (const std::exception& e) {
        OutputDebugPrintf("AddPageAnnotsRefPairsEx...%s", e.what());
        return 404;
    }
}

bool ReadObjectHeader(const std::string& dump, int& number, int& generation) {
    // Only the head of the dump is copied, since a header is short and the object may be large.
    std::string t = pdfgen::TrimLeft(dump.substr(0, 64));
    char* end = nullptr;
    long n = std::strtol(t.c_str(), &end, 10);
    // strtol leaves `end` at the start when it finds no digits, which is how a missing number is
    // told from a 0.
    if (end == t.c_str() || n < 0) return false;
    char* end2 = nullptr;
    long g = std::strtol(end, &end2, 10);
    // 65535 is the highest generation number a PDF cross-reference table allows.
    if (end2 == end || g < 0 || g > 65535) return false;
    while (*end2 == ' ' || *end2 == '\r' || *end2 == '\n' || *end2 == '\t') ++end2;
    // A prefix test, so "12 0 obj<<" is accepted and gives 12 and 0. The outputs are written only
    // after this last check.
    if (std::string_view(end2).substr(0, 3) != "obj") return false;
    number = static_cast<int>(n);
    generation = static_cast<int>(g);
    return true;
}

}  // namespace ql
