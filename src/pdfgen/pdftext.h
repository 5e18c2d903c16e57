// Small text helpers shared by the update writers: trimming the reader's dumps, printf into a
// string, the leading object number of a dump, and escaping caller text for a PDF literal string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ql::pdfgen {

// Removes blanks, tabs, CR and LF at both ends.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// printf into a new string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A number as "%f" writes it in the C locale, whatever locale the host set: six decimals, ".".
std::string FixedSix(double value);

// The integer at the start of the trimmed text (atoi rules: optional sign, digits); 0 when none.
int LeadingInt(std::string_view text);

// One byte of a PDF literal string as written: "(", ")" and "\" are preceded by "\"; 0x0D and
// 0x0A are written "\r" and "\n", since a reader turns a raw end-of-line inside a literal (CR,
// LF or CR LF) into one 0x0A. Every other byte stands as it is.
void AppendLiteralByte(std::string& out, char c);
// The caller's 8-bit text for a PDF literal string, each byte as AppendLiteralByte writes it.
// Works byte by byte, so a GBK trail byte 0x5C is escaped too and reads back as the same byte.
std::string EscapeLiteral(std::string_view text);

// The text of a fixed-size char field up to its first NUL (never past the field).
std::string FieldText(const char* field, size_t size);

// find() that answers -1 for "not found", as the patchers' position rules are written that way.
inline long Find(const std::string& text, std::string_view what, size_t from = 0) {
    size_t pos = text.find(what, from);
    return pos == std::string::npos ? -1 : static_cast<long>(pos);
}

}  // namespace ql::pdfgen

namespace ql::pdfgen {

// The object numbers of the "n g R" references in a text, in order.
std::vector<int> ReferencedObjects(std::string_view text);

// The value of the string entry `key` ("/T", "/Name" …) of a dictionary text, hex "<…>" or
// literal "(…)" form, decoded (UTF-16BE with FE FF reduced to its Latin-1 units); false when
// the key is absent.
bool ReadStringEntry(std::string_view dict, std::string_view key, std::string& value);

}  // namespace ql::pdfgen

namespace ql::pdfgen {

// One entry of a dictionary text: the key with its "/" ("/Root") and the value's text as it
// stands (a number, a name, "n g R", a string, an array or a dictionary, whole), trimmed.
struct DictEntry {
    std::string key;
    std::string value;
};

// The entries of the dictionary that opens at the first "<<" of `text`, read by PDF syntax:
// strings (literal with escapes and nested parentheses, hex), arrays and dictionaries are
// skipped whole, so a "/" or ">>" inside a value never ends an entry. False (entries emptied)
// when there is no dictionary or it does not close.
bool ReadDictEntries(std::string_view text, std::vector<DictEntry>& entries);

// One entry with its place in the text: the key from `keyAt`, its value from `valueAt` up to
// (not including) `valueEnd`.
struct DictEntrySpan {
    std::string key;
    size_t keyAt = 0, valueAt = 0, valueEnd = 0;
};

// The dictionary whose "<<" stands at `open`, read by the same syntax: its entries with their
// places and, in `close`, the place of its own closing ">>" (not that of a nested value). False
// (entries emptied) when no "<<" stands there or the dictionary does not close.
bool ReadDictSpans(std::string_view text, size_t open, std::vector<DictEntrySpan>& entries, size_t& close);
// The first entry named `key` ("/Resources"), or null.
const DictEntrySpan* FindDictEntry(const std::vector<DictEntrySpan>& entries, std::string_view key);
// Whether a value's text is one reference "n g R", whole.
bool IsReferenceText(std::string_view value);

}  // namespace ql::pdfgen
