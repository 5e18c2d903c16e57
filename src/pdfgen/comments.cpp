/*
 * Builds the objects and closing cross-reference section of a sticky-note update as text handed to
 * an UpdateWriter. For new comments, host records pass through ReadCommentRecords and
 * GroupCommentRecords, then WriteRecordComments turns a page's records into NewComment values and
 * writes them. An existing comment is written again under its own number with only its /Contents
 * value exchanged. WriteCommentSection has to come last, because it lists the entries the writer
 * holds at that moment and answers the offset that becomes startxref.
 */
#include "pdfgen/comments.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "foundation/compress.h"
#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/xrefsection.h"
#include "port/clock.h"
#include "port/codepage.h"
#include "port/hostarray.h"

namespace ql {
namespace {

// The note icon. First the white rounded square at opacity 0.6 (GS0); then, opaque, the same
// square (clockwise) with the balloon and its tail (anticlockwise), filled and stroked under the
// non-zero rule, so the balloon stays white inside the light-blue square.
constexpr char kIconContent[] =
    "q\n/GS0 gs\n1 1 1 rg\n"
    "0.3 1.3 m 0.3 16.7 l 0.3 17.25 0.75 17.7 1.3 17.7 c 16.7 17.7 l 17.25 17.7 17.7 17.25 17.7 16.7 c "
    "17.7 1.3 l 17.7 0.75 17.25 0.3 16.7 0.3 c 1.3 0.3 l 0.75 0.3 0.3 0.75 0.3 1.3 c h f\nQ\n"
    "q\n0 0.75 1 rg\n0 0 0 RG\n0.59 w\n1 j\n"
    "0.3 1.3 m 0.3 16.7 l 0.3 17.25 0.75 17.7 1.3 17.7 c 16.7 17.7 l 17.25 17.7 17.7 17.25 17.7 16.7 c "
    "17.7 1.3 l 17.7 0.75 17.25 0.3 16.7 0.3 c 1.3 0.3 l 0.75 0.3 0.3 0.75 0.3 1.3 c h\n"
    "2.25 9.9 m 2.25 7.2 5.27 5.05 9 5.05 c 12.73 5.05 15.75 7.2 15.75 9.9 c "
    "15.75 12.6 12.73 14.75 9 14.75 c 5.27 14.75 2.25 12.6 2.25 9.9 c h\n"
    "4.6 6.2 m 3.2 3.4 l 7.2 5.2 l h\nB\nQ\n";

// Measures with a null buffer first, then prints for real. The second call may write size() + 1
// bytes because the terminator lands on the string's own closing NUL.
std::string Format(const char* format, auto... args) {
    int n = std::snprintf(nullptr, 0, format, args...);
    std::string out(static_cast<size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, format, args...);
    return out;
}

std::string RectText(const CommentRect& r) { return Format("[%d %d %d %d]", r.left, r.bottom, r.right, r.top); }

// The six white-space characters of PDF syntax, NUL among them.
bool IsBlank(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0'; }

// The end (one past) of the string value at `at`: a literal with escapes and nested
// parentheses, or a hex string; npos when no string starts there or it does not end.
size_t StringValueEnd(const std::string& t, size_t at) {
    if (at >= t.size()) return std::string::npos;
    if (t[at] == '(') {
        // Depth counts open parentheses: "(a(b)c)" goes 1, 2, 1, 0 and answers 7 when it starts at
        // 0.
        int depth = 0;
        for (size_t i = at; i < t.size(); ++i) {
            char c = t[i];
            if (c == '\\') {
                // Steps over the escaped character, so "\(" and "\)" leave the depth alone.
                ++i;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')' && --depth == 0) {
                return i + 1;
            }
        }
        return std::string::npos;
    }
    // A second "<" opens a dictionary, which is no string and falls through to npos.
    if (t[at] == '<' && (at + 1 >= t.size() || t[at + 1] != '<')) {
        size_t close = t.find('>', at + 1);
        return close == std::string::npos ? close : close + 1;
    }
    return std::string::npos;
}

// Truncates toward zero before adding, so 10.9 with 20 gives 30. The range is tested while the
// value is still a double, since casting a value outside int is undefined. `out` keeps its old
// value on false.
bool ToInt(float f, long long add, int& out) {
    if (!std::isfinite(f)) return false;
    double t = std::trunc(static_cast<double>(f)) + static_cast<double>(add);
    if (t < -2147483648.0 || t > 2147483647.0) return false;
    out = static_cast<int>(t);
    return true;
}

}  // namespace

bool EncodeCommentText(std::string_view ansi, bool markWhenEmpty, int codePage, std::string& out) {
    out.clear();
    std::u16string units;
    if (!ansi.empty() && !port::ToUtf16(codePage, ansi, units)) return false;
    if (units.empty() && !markWhenEmpty) return true;
    // Two bytes per unit, each at most doubled by its escape, plus the two bytes of the mark.
    out.reserve(2 + units.size() * 4);
    out += "\xFE\xFF";
    for (char16_t u : units) {
        // Escaping works on bytes, not characters: U+4E28 is 4E 28, and its low byte would
        // otherwise read as an opening parenthesis.
        pdfgen::AppendLiteralByte(out, static_cast<char>(u >> 8));
        pdfgen::AppendLiteralByte(out, static_cast<char>(u & 0xFF));
    }
    return true;
}

bool EncodeCommentText(std::string_view ansi, bool markWhenEmpty, std::string& out) {
    return EncodeCommentText(ansi, markWhenEmpty, port::AnsiCodePage(), out);
}

bool CommentAppearanceStream(std::string& compressed) {
    // Less one, so the array's terminating NUL stays out of the stream.
    return CompressWithReader(std::string_view(kIconContent, sizeof kIconContent - 1), compressed);
}

// The offset is fixed text and holds only because the clock itself runs at UTC+08:00.
std::string CommentDateNow() { return "D:" + port::DateDigits(port::LocalTime()) + "+08'00'"; }

bool NewCommentNm(std::string& nm) {
    if (GetGuidString(nm) != 1) return false;
    // The cast to unsigned char matters: tolower is undefined for negative values other than EOF.
    for (char& c : nm) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return true;
}

// The objects refer to each other by number: with first 40, the Text annotation 40 names popup 41
// and appearance 42, and the popup names 40 as its parent. encodedText goes in as it stands
// because it is already escaped; the other texts are escaped here.
void WriteCommentObjects(UpdateWriter& update, const NewComment& c, const std::string& appearance) {
    const int n = c.first;
    // Taken once, so /M and a defaulted /CreationDate agree.
    std::string now = CommentDateNow();
    std::string text = Format("%d 0 obj\r\n<</AP<</N %d 0 R>>/C[1.0 1.0 0.0]/Contents(", n, n + 2);
    text += c.encodedText;
    text += ")/VNNoteID(" + pdfgen::EscapeLiteral(c.noteId) + ")/CreationDate(";
    // Only a null pointer selects the current time; an empty string is still written as the
    // caller's value.
    text += c.creationDate ? pdfgen::EscapeLiteral(c.creationDate) : now;
    // Flags 28 are 4 + 8 + 16: print, no zoom, no rotate.
    text += ")/F 28/M(" + now + ")/NM(" + pdfgen::EscapeLiteral(c.nm) + ")/Name/Comment";
    text += Format("/P %d 0 R/Popup %d 0 R/Rect", c.pageObject, n + 1) + RectText(c.note);
    text += "/Subj(Sticky Note)/Subtype/Text/T(" + pdfgen::EscapeLiteral(c.author) + ")/Type/Annot>>\r\nendobj\r\n";
    update.WriteObject(n, text);
    update.WriteObject(n + 1, Format("%d 0 obj\r\n<</F 28/Open false/Parent %d 0 R/Rect", n + 1, n) +
                                  RectText(c.popup) + "/Subtype/Popup/Type/Annot>>\r\nendobj\r\n");
    // /GS0 must keep the name that the icon's content selects, and /Length counts the compressed
    // bytes.
    std::string form = Format(
        "%d 0 obj\r<</BBox[0.0 0.0 18.0 18.0]/Filter/FlateDecode/Length %zu/Resources<</ExtGState<</GS0<</AIS "
        "false/BM/Normal/CA 0.6/Type/ExtGState/ca 0.6>>>>>>/Subtype/Form/Type/XObject>>stream\r\n",
        n + 2, appearance.size());
    form += appearance;
    form += "\r\nendstream\rendobj\r\r\n";
    update.WriteObject(n + 2, form);
}

bool RewriteCommentDictionary(const std::string& old, const std::string& encodedText, std::string& out) {
    out.clear();
    // Takes the first match from offset 1 on; the 8 added below is the length of "Contents".
    size_t key = old.find("Contents", 1);
    if (key == std::string::npos || key == 0) return false;
    size_t value = key + 8;
    while (value < old.size() && IsBlank(old[value])) ++value;
    size_t end = StringValueEnd(old, value);
    if (end == std::string::npos) return false;
    // Everything outside the value is kept byte for byte, except blanks between key and value:
    // "<</Contents (old)/F 4>>" becomes "<</Contents", the new literal, then "/F 4>>".
    out = old.substr(0, key + 8);
    out += '(';
    out += encodedText;
    out += ')';
    out += old.substr(end);
    return true;
}

long long WriteCommentSection(UpdateWriter& update, const CommentSectionInput& in) {
    std::vector<XRefEntry> sorted = SortedUniqueEntries(update.Entries());
    const std::string& t = in.oldTrailer;
    if (in.stream) {
        // Read before anything is written, since the section starts here and needs its own offset.
        long long at = update.Offset();
        std::string head = CopyTrailerEntry(t, "/ID", true) + CopyTrailerEntry(t, "/Info", true) +
                           CopyTrailerEntry(t, "/Root", true) + CopyTrailerEntry(t, "/Encrypt", true);
        update.Write(XRefStreamSection(sorted, in.nextFree, head, in.previousOffset, at));
        return at;
    }
    // Written before the offset is taken, so startxref points at the section and not at the line
    // end.
    if (in.leadingLineEnd) update.Write("\r\n");
    long long at = update.Offset();
    std::string entries = CopyTrailerEntry(t, "/Root", false) + CopyTrailerEntry(t, "/Info", false) +
                          CopyTrailerEntry(t, "/ID", false) + CopyTrailerEntry(t, "/Encrypt", false);
    update.Write(ClassicXRefSection(sorted, entries, in.previousOffset, at, in.nextFree));
    return at;
}

bool CommentSectionIsStream(bool linearized, const std::string& oldTrailer, bool newerInterface) {
    if (linearized) return true;
    // The older interface gets a classic table for any source that is not linearized, whatever its
    // trailer says.
    return newerInterface && pdfgen::Find(oldTrailer, "/Type") > 0 && pdfgen::Find(oldTrailer, "/XRef") > 0;
}

// The popup is a square of 130 units set off from the note's lower-left corner: a note at left
// 100, bottom 200 gives [120 220 250 350]. On false the rectangles may be partly filled.
bool CommentRecordRects(const CommentRecord& r, CommentRect& note, CommentRect& popup) {
    return ToInt(r.fLeft, 0, note.left) && ToInt(r.fBottom, 0, note.bottom) && ToInt(r.fRight, 0, note.right) &&
           ToInt(r.fTop, 0, note.top) && ToInt(r.fLeft, 20, popup.left) && ToInt(r.fBottom, 20, popup.bottom) &&
           ToInt(r.fLeft, 150, popup.right) && ToInt(r.fBottom, 150, popup.top);
}

bool ReadCommentRecords(const QlHostArray* array, const CommentRecord*& records, int& count) {
    records = nullptr;
    count = 0;
    // No array is a success with zero records, unlike an array that fails its check.
    if (!array) return true;
    port::HostArray<CommentRecord> view(const_cast<QlHostArray*>(array));
    if (!view.Valid()) return false;
    records = view.Data();
    count = view.Size();
    return true;
}

// Pages 3, 1, 3 give group 3 with records 0 and 2, then group 1 with record 1. The groups point
// into `records`, which must stay in place while they are used.
std::vector<CommentGroup> GroupCommentRecords(const CommentRecord* records, int count) {
    std::vector<CommentGroup> groups;
    for (int i = 0; i < count; ++i) {
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const CommentGroup& x) { return x.page == records[i].nPage; });
        // insert answers an iterator to the new group, so `g` is good even if the vector has
        // moved.
        if (g == groups.end()) g = groups.insert(groups.end(), CommentGroup{records[i].nPage, {}});
        g->records.push_back(&records[i]);
    }
    return groups;
}

// Prepares every comment before writing the first, so a record that fails leaves `update` without
// any object of this group.
bool WriteRecordComments(UpdateWriter& update, const CommentGroup& group, int first, int pageObject,
                         const std::string& appearance) {
    std::vector<NewComment> comments;
    std::vector<std::string> dates;
    // Required, not a mere saving: each creationDate points into a string of this vector, and
    // growth would move short strings and leave those pointers dangling.
    dates.reserve(group.records.size());
    int n = first;
    for (const CommentRecord* r : group.records) {
        NewComment c;
        c.first = n;
        // From first 50, three records take 50, 53 and 56, and the next free number is 59.
        n += 3;
        if (!CommentRecordRects(*r, c.note, c.popup) ||
            !EncodeCommentText(pdfgen::FieldText(r->szContents, sizeof r->szContents), false, c.encodedText) ||
            !NewCommentNm(c.nm))
            return false;
        c.noteId = pdfgen::FieldText(r->szNoteId, sizeof r->szNoteId);
        dates.push_back(pdfgen::FieldText(r->szCreationDate, sizeof r->szCreationDate));
        c.creationDate = dates.back().c_str();
        c.pageObject = pageObject;
        c.author = pdfgen::FieldText(r->szAuthor, sizeof r->szAuthor);
        comments.push_back(std::move(c));
    }
    for (const NewComment& c : comments) WriteCommentObjects(update, c, appearance);
    return true;
}

bool WriteRewrittenComment(UpdateWriter& update, int number, int generation, const std::string& oldDictionary,
                           std::string_view newText) {
    std::string encoded, text;
    // The mark is asked for here, so clearing a comment still writes FE FF.
    if (!EncodeCommentText(newText, true, encoded) || !RewriteCommentDictionary(oldDictionary, encoded, text))
        return false;
    // Header and entry carry the same generation, so existing references to the object still
    // resolve.
    update.WriteObject(number, Format("%d %d obj\r\n", number, generation) + text + "\r\nendobj\r\n", generation);
    return true;
}

}  // namespace ql
