/*
 * Turns values into PDF text and reads PDF text back, without keeping state between calls. The
 * writing half formats numbers and escapes literal strings. The reading half has two scanners: a
 * light one that searches raw text for references or for one string entry, and a syntax-driven one
 * that walks a dictionary object by object. In the second, ReadDictSpans does the walk through
 * SkipReference and SkipObject, which move a shared position forward, and ReadDictEntries turns
 * its spans into copied values.
 */
#include "pdfgen/pdftext.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ql::pdfgen {
namespace {

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string FixedSix(double value) {
    char buf[400];  // DBL_MAX is 309 digits before the point
    // to_chars ignores the locale and writes no NUL, so r.ptr marks the end of the text; a failed
    // conversion gives an empty string.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

std::string TrimLeft(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && IsTrimmed(text[b])) ++b;
    return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && IsTrimmed(text[e - 1])) --e;
    return std::string(text.substr(0, e));
}

std::string Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and the writing pass still
    // has the original.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // One byte more than the length, because vsnprintf also writes a NUL; the last resize
        // drops it again. With n zero or negative the result stays empty.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

int LeadingInt(std::string_view text) {
    std::string t = Trim(text);
    return std::atoi(t.c_str());
}

void AppendLiteralByte(std::string& out, char c) {
    if (c == '\r') {
        out += "\\r";
    } else if (c == '\n') {
        out += "\\n";
    } else {
        if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
}

std::string EscapeLiteral(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) AppendLiteralByte(out, c);
    return out;
}

// strnlen stops at size, so a field filled to its last byte without a NUL is read whole and not
// beyond.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace ql::pdfgen

namespace ql::pdfgen {
namespace {

bool IsDelimiter(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0' || c == '(' || c == ')' ||
           c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' || c == '%';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes without the FE FF mark come back unchanged. After the mark, a unit with high byte 0 keeps
// its low byte and another becomes "?", so FE FF 00 41 4E 2D gives "A?". An odd last byte is
// dropped.
std::string ReduceUtf16(const std::string& bytes) {
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFE || static_cast<unsigned char>(bytes[1]) != 0xFF)
        return bytes;
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) out += bytes[i] == 0 ? bytes[i + 1] : '?';
    return out;
}

}  // namespace

std::vector<int> ReferencedObjects(std::string_view text) {
    std::vector<int> refs;
    size_t i = 0;
    auto number = [&](size_t& p, long& v) {
        size_t s = p;
        while (p < text.size() && IsDigit(text[p])) ++p;
        // At most nine digits are accepted, so the value stays within 999999999 and fits the int
        // it is cast to.
        if (p == s || p - s > 9) return false;
        v = std::atol(std::string(text.substr(s, p - s)).c_str());
        return true;
    };
    auto blanks = [&](size_t& p) {
        size_t s = p;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\r' || text[p] == '\n' || text[p] == '\t')) ++p;
        return p > s;
    };
    while (i < text.size()) {
        // A number may start only at the beginning of a token: the 3 in "F3 0 R" does not open a
        // reference.
        if (!IsDigit(text[i]) || (i > 0 && !IsDelimiter(text[i - 1]))) {
            ++i;
            continue;
        }
        size_t p = i;
        long n = 0, g = 0;
        // The R has to end its token too, so "1 0 RG" is no reference. On failure only the first
        // digit run is passed over: in "5 12 0 R" the try at 5 fails, and the next one finds 12.
        if (number(p, n) && blanks(p) && number(p, g) && blanks(p) && p < text.size() && text[p] == 'R' &&
            (p + 1 == text.size() || IsDelimiter(text[p + 1]))) {
            refs.push_back(static_cast<int>(n));
            i = p + 1;
        } else {
            while (i < text.size() && IsDigit(text[i])) ++i;
        }
    }
    return refs;
}

bool ReadStringEntry(std::string_view dict, std::string_view key, std::string& value) {
    size_t from = 0;
    while (true) {
        size_t at = dict.find(key, from);
        if (at == std::string_view::npos) return false;
        size_t p = at + key.size();
        // Set before the checks, so that each continue below resumes the search just past this
        // match.
        from = at + 1;
        if (p < dict.size() && !IsDelimiter(dict[p])) continue;  // a longer key ("/TU", "/Type")
        while (p < dict.size() && (dict[p] == ' ' || dict[p] == '\r' || dict[p] == '\n' || dict[p] == '\t')) ++p;
        if (p >= dict.size()) return false;
        std::string bytes;
        // A single "<" opens a hex string; "<<" opens a dictionary and falls through to the last
        // branch.
        if (dict[p] == '<' && (p + 1 >= dict.size() || dict[p + 1] != '<')) {
            int hi = -1;
            for (++p; p < dict.size() && dict[p] != '>'; ++p) {
                int v = HexValue(dict[p]);
                // Characters that are no hex digits, such as line breaks within the string, are
                // passed over.
                if (v < 0) continue;
                if (hi < 0) {
                    hi = v;
                } else {
                    bytes += static_cast<char>(hi * 16 + v);
                    hi = -1;
                }
            }
            // A missing last digit counts as 0: "<414>" gives the bytes 41 40.
            if (hi >= 0) bytes += static_cast<char>(hi * 16);
        } else if (dict[p] == '(') {
            int depth = 1;
            for (++p; p < dict.size(); ++p) {
                char c = dict[p];
                if (c == '\\' && p + 1 < dict.size()) {
                    bytes += dict[++p];
                    continue;
                }
                if (c == '(') ++depth;
                // Leaves before the append, so the outer closing parenthesis stays out of the
                // value while balanced inner ones are kept.
                if (c == ')' && --depth == 0) break;
                bytes += c;
            }
        } else {
            // The value is no string (a name, number, array or dictionary), so a later occurrence
            // of the key is tried.
            continue;
        }
        value = ReduceUtf16(bytes);
        return true;
    }
}

}  // namespace ql::pdfgen

namespace ql::pdfgen {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }

void SkipBlanksAndComments(std::string_view t, size_t& p) {
    while (p < t.size()) {
        if (IsBlank(t[p])) {
            ++p;
        } else if (t[p] == '%') {
            while (p < t.size() && t[p] != '\r' && t[p] != '\n') ++p;
        } else {
            break;
        }
    }
}

// Moves p past one object starting at p (blanks before it already skipped); false when the text
// ends inside it. A reference "n g R" is read as three tokens by the caller.
bool SkipObject(std::string_view t, size_t& p, int depth = 0) {
    // The depth limit bounds the recursion, so deeply nested input fails instead of exhausting the
    // stack.
    if (p >= t.size() || depth > 100) return false;
    char c = t[p];
    if (c == '(') {
        // The loop starts on the opening parenthesis itself, which raises the count to 1.
        int parens = 0;
        for (; p < t.size(); ++p) {
            if (t[p] == '\\') {
                // Steps over the escaped byte, so "\)" does not change the count.
                ++p;
            } else if (t[p] == '(') {
                ++parens;
            } else if (t[p] == ')' && --parens == 0) {
                ++p;
                return true;
            }
        }
        return false;
    }
    if (c == '<' && p + 1 < t.size() && t[p + 1] == '<') {
        p += 2;
        while (true) {
            SkipBlanksAndComments(t, p);
            if (p + 1 < t.size() && t[p] == '>' && t[p + 1] == '>') {
                p += 2;
                return true;
            }
            if (!SkipObject(t, p, depth + 1)) return false;
        }
    }
    if (c == '<') {
        size_t end = t.find('>', p);
        if (end == std::string_view::npos) return false;
        p = end + 1;
        return true;
    }
    if (c == '[') {
        ++p;
        while (true) {
            SkipBlanksAndComments(t, p);
            if (p < t.size() && t[p] == ']') {
                ++p;
                return true;
            }
            if (!SkipObject(t, p, depth + 1)) return false;
        }
    }
    if (c == '/') {
        ++p;
        while (p < t.size() && !IsDelimiter(t[p])) ++p;
        return true;
    }
    // A stray closing character must fail here: the loop below would not move p, and the array and
    // dictionary loops above would repeat forever.
    if (c == ')' || c == '>' || c == ']' || c == '{' || c == '}') return false;
    while (p < t.size() && !IsDelimiter(t[p])) ++p;  // a number, a keyword (true, null, R)
    return true;
}

// "n g R" from p: moves p past it.
bool SkipReference(std::string_view t, size_t& p) {
    // Works on a copy, so p stays put on failure and the caller can try SkipObject from the same
    // place.
    size_t q = p;
    auto digits = [&]() {
        size_t s = q;
        while (q < t.size() && IsDigit(t[q])) ++q;
        return q > s;
    };
    auto blanks = [&]() {
        size_t s = q;
        while (q < t.size() && IsBlank(t[q])) ++q;
        return q > s;
    };
    if (!digits() || !blanks() || !digits() || !blanks() || q >= t.size() || t[q] != 'R') return false;
    if (q + 1 < t.size() && !IsDelimiter(t[q + 1])) return false;
    p = q + 1;
    return true;
}

}  // namespace

bool ReadDictSpans(std::string_view text, size_t open, std::vector<DictEntrySpan>& entries, size_t& close) {
    entries.clear();
    // Tests the bounds before reading both bytes of "<<". For "<</Root 3 0 R>>" with open 0, the
    // entry gets keyAt 2, valueAt 8 and valueEnd 13, and close is 13.
    if (open + 1 >= text.size() || text[open] != '<' || text[open + 1] != '<') return false;
    size_t p = open + 2;
    while (true) {
        SkipBlanksAndComments(text, p);
        if (p + 1 < text.size() && text[p] == '>' && text[p + 1] == '>') {
            close = p;
            return true;
        }
        if (p >= text.size() || text[p] != '/') break;
        DictEntrySpan e;
        e.keyAt = p;
        SkipObject(text, p);
        e.key = std::string(text.substr(e.keyAt, p - e.keyAt));
        SkipBlanksAndComments(text, p);
        e.valueAt = p;
        // The reference is tried first: SkipObject alone would take just the 3 of "3 0 R", and the
        // 0 would then fail as a key. A key without a value ends the read.
        if (!SkipReference(text, p) && !SkipObject(text, p)) break;
        e.valueEnd = p;
        entries.push_back(std::move(e));
    }
    entries.clear();
    return false;
}

// The pointer leads into `entries` and is valid only while that vector is unchanged. The key is
// compared whole, with its "/".
const DictEntrySpan* FindDictEntry(const std::vector<DictEntrySpan>& entries, std::string_view key) {
    for (const DictEntrySpan& e : entries)
        if (e.key == key) return &e;
    return nullptr;
}

bool IsReferenceText(std::string_view value) {
    size_t p = 0;
    // Blanks before or after the reference make this false, so the value has to be trimmed first.
    return SkipReference(value, p) && p == value.size();
}

bool ReadDictEntries(std::string_view text, std::vector<DictEntry>& entries) {
    entries.clear();
    // Text before the first "<<", such as "5 0 obj", is passed over.
    size_t open = text.find("<<"), close = 0;
    std::vector<DictEntrySpan> spans;
    if (open == std::string_view::npos || !ReadDictSpans(text, open, spans, close)) return false;
    for (const DictEntrySpan& s : spans)
        entries.push_back({s.key, Trim(text.substr(s.valueAt, s.valueEnd - s.valueAt))});
    return true;
}

}  // namespace ql::pdfgen
