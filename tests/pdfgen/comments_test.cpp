// Comment objects against byte tables: the UTF-16BE text and its escapes, the rewritten
// /Contents ended by string syntax, the dates of the library's clock, and the section forms.
#include <gtest/gtest.h>

#include "pdfgen/comments.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/updatewriter.h"
#include "port/clock.h"
#include "port/codepage.h"
#include "port/files.h"
#include "support/testenv.h"

namespace {

// Takes numbers instead of a literal because UTF-16 text holds zero bytes, at which a string built
// from a plain literal would stop.
std::string Bytes(std::initializer_list<unsigned> v) {
    std::string s;
    for (unsigned b : v) s += static_cast<char>(b);
    return s;
}

// Escaping works on bytes after the conversion, not on characters. U+5C28 consists of a backslash
// and an opening parenthesis, so both get a backslash in front: 5C 5C 5C 28. The low byte of
// U+4E0D is a carriage return, which PDF readers would turn into a line feed if it stood raw, so
// it becomes "\r". The mark flag matters for empty text alone; other text starts with FE FF either
// way.
TEST(CommentText, Utf16BigEndianWithEscapes) {
    struct Case {
        const char* name;
        std::string in;
        int codePage;
        bool mark;
        std::string out;
    } cases[] = {
        {"empty new", "", ql::port::kCodePageGbk, false, ""},
        {"empty rewrite", "", ql::port::kCodePageGbk, true, Bytes({0xFE, 0xFF})},
        {"U+5C28", "\xE5\xB0\xA8", ql::port::kCodePageUtf8, false, Bytes({0xFE, 0xFF, 0x5C, 0x5C, 0x5C, 0x28})},
        {"U+4E2D from GBK", "\xD6\xD0", ql::port::kCodePageGbk, false, Bytes({0xFE, 0xFF, 0x4E, 0x2D})},
        {"U+4E0D from GBK", "\xB2\xBB", ql::port::kCodePageGbk, false, Bytes({0xFE, 0xFF, 0x4E, '\\', 'r'})},
        {"ASCII a)", "a)", ql::port::kCodePageGbk, false, Bytes({0xFE, 0xFF, 0, 'a', 0, '\\', ')'})},
    };
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(ql::EncodeCommentText(c.in, c.mark, c.codePage, out)) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// The new value is passed in already encoded and is put between parentheses unchanged, even where
// the old one was a hex string. In "a\)b(c)d)" the escaped parenthesis closes nothing and "(c)" is
// balanced, so the value ends at the last one.
TEST(CommentRewrite, OldValueEndsByStringSyntax) {
    const std::string fe = Bytes({0xFE, 0xFF});
    struct Case {
        const char* name;
        std::string old;
        bool ok;
        std::string out;
    } cases[] = {
        {"literal then key", "<</Contents(old)/T(a)>>", true, "<</Contents(" + fe + "N)/T(a)>>"},
        // U+672F holds the byte 2F ("/"): the old value runs past it.
        {"slash inside", "<</Contents(" + fe + "\x67/)/T(a)>>", true, "<</Contents(" + fe + "N)/T(a)>>"},
        {"escaped and nested", "<</Contents(a\\)b(c)d) /T(a)>>", true, "<</Contents(" + fe + "N) /T(a)>>"},
        {"hex string", "<</Contents <FEFF0041>/T(a)>>", true, "<</Contents(" + fe + "N)/T(a)>>"},
        {"last entry", "<</T(a)/Contents(x)>>", true, "<</T(a)/Contents(" + fe + "N)>>"},
        {"no Contents", "<</T(a)>>", false, ""},
        {"a page: no string", "<</Type/Page/Contents 5 0 R>>", false, ""},
        {"unterminated", "<</Contents(abc>>", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(ql::RewriteCommentDictionary(c.old, fe + "N", out), c.ok) << c.name;
        // Checked for the refused dictionaries too: their output must stay empty.
        EXPECT_EQ(out, c.out) << c.name;
    }
}

// One call writes three objects with consecutive numbers: the note at `first`, its popup next,
// then the appearance stream. Starting at 40 uses up 40 to 42, which is why the second call starts
// at 43.
TEST(CommentObjects, ThreeObjectsWithTheLibraryDate) {
    // At the fixed instant it is still 31 December in New York, so a date taken from the process's
    // time zone would not match the expected one.
    qltest::ScopedEnv tz("TZ", "America/New_York");
    ql::port::SetFixedTimeForTests(1798761600 - 8 * 3600);  // 2027-01-01 00:00:00 in UTC+08:00
    ql::UpdateWriter update(1000);
    ql::NewComment c;
    c.first = 40;
    c.noteId = "id(1)";
    c.pageObject = 3;
    c.note = {100, -20, 200, 50};
    c.popup = {120, 0, 250, 130};
    c.author = "me";
    c.nm = "06837ebd-1804-467b-ab75-2a73068e2576";
    ql::WriteCommentObjects(update, c, "ZZ");
    std::string batchDate = "D:20260101";
    c.first = 43;
    // This is a bare pointer into batchDate, which must outlive the call. It replaces
    // /CreationDate, while /M still comes from the clock.
    c.creationDate = batchDate.c_str();
    ql::WriteCommentObjects(update, c, "ZZ");
    // Reset before the checks, because a failing ASSERT leaves the test at once and would carry
    // the 2027 time into later tests.
    ql::port::SetFixedTimeForTests(0);
    std::string bytes = update.Bytes();
    EXPECT_NE(bytes.find("40 0 obj\r\n<</AP<</N 42 0 R>>/C[1.0 1.0 0.0]/Contents()/VNNoteID(id\\(1\\))"
                         "/CreationDate(D:20270101000000+08'00')/F 28/M(D:20270101000000+08'00')"
                         "/NM(06837ebd-1804-467b-ab75-2a73068e2576)/Name/Comment/P 3 0 R/Popup 41 0 R"
                         "/Rect[100 -20 200 50]/Subj(Sticky Note)/Subtype/Text/T(me)/Type/Annot>>\r\nendobj\r\n"),
              std::string::npos)
        << bytes;
    EXPECT_NE(bytes.find("41 0 obj\r\n<</F 28/Open false/Parent 40 0 R/Rect[120 0 250 130]/Subtype/Popup"
                         "/Type/Annot>>\r\nendobj\r\n"),
              std::string::npos);
    // The appearance bytes go in as given: /Length 2 is the size of "ZZ", though the dictionary
    // names a Flate filter.
    EXPECT_NE(bytes.find("42 0 obj\r<</BBox[0.0 0.0 18.0 18.0]/Filter/FlateDecode/Length 2/"), std::string::npos);
    EXPECT_NE(bytes.find("stream\r\nZZ\r\nendstream\rendobj\r\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("/CreationDate(D:20260101)/F 28/M(D:20270101000000+08'00')"), std::string::npos);
    std::vector<ql::XRefEntry> e = update.Entries();
    // Two calls of three objects make six entries. The first lies at the writer's base offset of
    // 1000, and the fourth is the second call's note.
    ASSERT_EQ(e.size(), 6u);
    EXPECT_EQ(e[0].offset, 1000);
    EXPECT_EQ(e[3].number, 43);
}

TEST(CommentSection, ClassicWithLeadingLineEndAndStreamRowsAbove16MiB) {
    // 17 MiB is 0x01100000, so the offset needs four bytes in a stream row.
    const long long big = 17LL << 20;
    ql::CommentSectionInput in;
    in.oldTrailer = "<</Root 1 0 R/Size 9/ID[<AB><AB>]>>";
    in.previousOffset = 500;
    in.nextFree = 12;
    in.leadingLineEnd = true;
    ql::UpdateWriter classic(big);
    classic.WriteObject(9, "9 0 obj\r\n<<>>\r\nendobj\r\n");
    long long at = ql::WriteCommentSection(classic, in);
    // The object text is 23 bytes (9 + 6 + 8) and the leading line end adds 2. The returned offset
    // points at "xref" itself, not at the line end before it.
    EXPECT_EQ(at, big + 23 + 2);
    std::string text = classic.Bytes();
    EXPECT_NE(text.find("\r\nxref\r\n"), std::string::npos);
    EXPECT_NE(text.find("/Prev 500"), std::string::npos);
    EXPECT_NE(text.find("/Size 12"), std::string::npos);
    EXPECT_NE(text.find("startxref\r\n" + std::to_string(at) + "\r\n%%EOF\r\n"), std::string::npos);

    // The cross-reference stream is an object too and takes the next free number, 12, so /Size
    // rises to 13.
    in.stream = true;
    ql::UpdateWriter stream(big);
    stream.WriteObject(9, "9 0 obj\r\n<<>>\r\nendobj\r\n");
    at = ql::WriteCommentSection(stream, in);
    text = stream.Bytes();
    EXPECT_NE(text.find("12 0 obj\r\n<<"), std::string::npos);
    EXPECT_NE(text.find("/Size 13"), std::string::npos);
    // Row of object 9: the four bytes of 17 MiB, generation 0.
    EXPECT_NE(text.find(Bytes({0x01, 0x10, 0x00, 0x00, 0x00})), std::string::npos);
    // leadingLineEnd is still set, but the stream form writes no line end in front: its object
    // starts right after the 23 bytes.
    EXPECT_EQ(at, big + 23);
}

// A true first argument forces a stream whatever the trailer looks like. Otherwise it takes both a
// true last argument and an old trailer of /Type/XRef.
TEST(CommentSection, FormByInterface) {
    EXPECT_TRUE(ql::CommentSectionIsStream(true, "<</Size 3>>", false));
    EXPECT_TRUE(ql::CommentSectionIsStream(false, "<</Type/XRef/Size 3>>", true));
    EXPECT_FALSE(ql::CommentSectionIsStream(false, "<</Type/XRef/Size 3>>", false));
    EXPECT_FALSE(ql::CommentSectionIsStream(false, "<</Size 3>>", true));
}

// Pairs are three numbers apart, matching the three objects per comment: two pairs from 40 give
// 40, 41, 43 and 44, and the appearance streams 42 and 45 are not listed.
TEST(CommentAnnots, PairsOfOnePage) {
    qltest::TestFolder dir;
    std::string page = dir / "page", array = dir / "array";
    struct Case {
        const char* name;
        std::string page, array;
        int first, count, code, rewritten;
        std::string text;
    } cases[] = {
        {"no /Annots", "3 0 obj<</Type/Page>>endobj", "", 40, 2, 0, 3,
         "3 0 obj<</Annots [40 0 R 41 0 R 43 0 R 44 0 R]\r/Type/Page>>endobj"},
        {"inline", "3 0 obj<</Annots [5 0 R]/Type/Page>>endobj", "", 40, 1, 0, 3,
         "3 0 obj<</Annots [5 0 R 40 0 R 41 0 R]/Type/Page>>endobj"},
        {"indirect", "3 0 obj<</Annots 17 0 R/Type/Page>>endobj", "17 0 obj[5 0 R]endobj", 40, 1, 0, 17,
         "17 0 obj[5 0 R 40 0 R 41 0 R]endobj"},
        {"indirect, array dump missing", "3 0 obj<</Annots 17 0 R/Type/Page>>endobj", "", 40, 1, 1, 0, ""},
    };
    for (const Case& c : cases) {
        qltest::WriteFile(page, c.page);
        // The cases share one path, so the array of the case before has to be deleted for the
        // missing-dump case to be real.
        if (c.array.empty()) ql::port::DeleteFile(array); else qltest::WriteFile(array, c.array);
        int rewritten = 0, pageObject = 0;
        std::string text;
        EXPECT_EQ(ql::AddPageAnnotsRefPairsEx(array, rewritten, page, c.first, c.count, pageObject, text), c.code)
            << c.name;
        EXPECT_EQ(text, c.text) << c.name;
        // The rewritten object is the page for a missing or inline array but 17 for an indirect
        // one, while pageObject is 3 in all of them.
        if (c.code == 0) {
            EXPECT_EQ(rewritten, c.rewritten) << c.name;
            EXPECT_EQ(pageObject, 3) << c.name;
        }
    }
    int r = 0, p = 0;
    std::string text;
    // A missing page dump gives 404, distinct from the 1 for a missing array dump.
    EXPECT_EQ(ql::AddPageAnnotsRefPairsEx(array, r, dir / "none", 40, 1, p, text), 404);
}

}  // namespace
