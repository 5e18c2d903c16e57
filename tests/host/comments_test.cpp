// Comments as a host adds them, through the public headers only: the newer exports with the
// reader's handle, the older ones after VN_SignPDF_InitParam and the reader's work files. Outputs are judged by qpdf (check, JSON of the objects) and pdftoppm.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "host_signing.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::SignEnv;

using qltest::Quoted;
using qltest::Shell;

// Five pages: page 1 lists its /Annots in array object 13, page 2 inline, the others none.
// Object 14 is a Text annotation on page 1 whose /Contents the rewrites replace.
void WriteFixture(const std::string& path, const std::string& qpdfArgs) {
    std::map<int, std::string> o;
    o[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    std::string kids;
    for (int p = 0; p < 5; ++p) {
        // Pages take the odd numbers 3 to 11 and their content streams the even ones 4 to 12, so
        // object 13 is the first free for the annotations.
        int page = 3 + 2 * p;
        kids += std::to_string(page) + " 0 R ";
        std::string annots = p == 0 ? " /Annots 13 0 R" : p == 1 ? " /Annots [ 15 0 R ]" : "";
        o[page] = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " + std::to_string(page + 1) +
                  " 0 R" + annots + " >>";
        // The line break before endstream is not stream data, so /Length 0 is exact and the pages
        // draw nothing of their own.
        o[page + 1] = "<< /Length 0 >>\nstream\n\nendstream";
    }
    o[2] = "<< /Type /Pages /Kids [ " + kids + "] /Count 5 >>";
    o[13] = "[ 14 0 R ]";
    o[14] = "<< /Type /Annot /Subtype /Text /Rect [ 10 10 30 30 ] /Contents (old/text) /T (a) >>";
    o[15] = "<< /Type /Annot /Subtype /Square /Rect [ 10 10 30 30 ] >>";
    o[16] = "<< /Producer (hand) >>";
    const std::string pdf = pdfgentest::ObjectsPdfBytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", o, " /Info 16 0 R ");
    if (qpdfArgs.empty()) {
        qltest::WriteFile(path, pdf);
        return;
    }
    // qpdf reads one file and writes another, so the hand-written PDF goes to a neighbour with
    // ".in" added.
    qltest::WriteFile(path + ".in", pdf);
    std::string out = Shell("qpdf " + qpdfArgs + " " + Quoted(path + ".in") + " " + Quoted(path));
    // The file is what counts here, not qpdf's exit code. A failed ASSERT leaves only this
    // function; the calling test runs on.
    ASSERT_TRUE(qltest::Exists(path)) << out;
}

// A record with a square of 100 units up and right from (left, bottom). objNum matters for
// rewrites, where it names the object to change; additions leave it 0. The text must fit
// szContents with its ending zero.
CommentRecord Record(int page, float left, float bottom, const char* text, int objNum = 0) {
    CommentRecord r;
    // Fields not set below must read as zero, since the whole struct is handed across the
    // library's C interface.
    std::memset(&r, 0, sizeof r);
    r.nPage = page;
    r.nObjNum = objNum;
    r.fLeft = left;
    r.fBottom = bottom;
    r.fRight = left + 100;
    r.fTop = bottom + 100;
    std::strcpy(r.szAuthor, "author");
    std::strcpy(r.szContents, text);
    std::strcpy(r.szCreationDate, "D:20260101000000+08'00'");
    std::strcpy(r.szNoteId, "note");
    return r;
}

// Wraps the vector's storage without copying it: the vector must outlive the array and must not
// grow meanwhile, and it stays the owner of pData. An empty vector gives nSize 0.
QlHostArray Array(std::vector<CommentRecord>& v) {
    QlHostArray a{};
    a.pData = v.data();
    a.nSize = a.nMaxSize = static_cast<int32_t>(v.size());
    return a;
}

// JSON version 2 writes text strings as UTF-8 with "u:" in front, whatever their encoding in the
// PDF, which is why the tests search for "u:" and the text.
std::string Json(const std::string& pdf) { return Shell("qpdf --json=2 --json-key=qpdf " + Quoted(pdf)); }

// The objects a page's /Annots lists.
std::vector<int> AnnotsOf(const std::string& pdf, int page) { return qltest::PageAnnotObjects(pdf, page); }

// One way to store the same fixture. Empty qpdfArgs keep the hand-written file with its plain
// cross-reference table; the others send it through qpdf, which may renumber the objects.
struct Shape {
    const char* name;
    std::string qpdfArgs;
};
const Shape kShapes[] = {{"classic", ""},
                         {"object streams", "--object-streams=generate"},
                         {"linearized", "--linearize"}};

// Additions through the newer export, where 0 means success. Page 2 has an inline /Annots and page
// 5 has none, so both ways of attaching a comment are covered; the indirect array of page 1 is
// left to the next test.
TEST(Comments, BatchOverEverySourceShape) {
    SignEnv env;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf";
        WriteFixture(src, s.qpdfArgs);
        // Taken before the reader opens the file, so that the later comparison shows that neither
        // the reader nor the export wrote to the source.
        const std::string before = qltest::FileDigest(src);
        // Pages 2, 5, 2: page 2's records join its first group; 100.9 and -20.5 truncate.
        std::vector<CommentRecord> v = {Record(2, 100.9f, -20.5f, "first"), Record(5, 300, 300, "second"),
                                        Record(2, 300, 500, "third")};
        QlHostArray a = Array(v);
        void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(VN_SignPDF_New_AddComment(src.c_str(), out.c_str(), &a, reader), 0);
        VN_SigReadPDF_Close(reader);
        EXPECT_EQ(qltest::FileDigest(src), before);
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
        std::string json = Json(out);
        for (const char* text : {"first", "second", "third"})
            EXPECT_NE(json.find(std::string("\"/Contents\": \"u:") + text + "\""), std::string::npos) << text;
        // Truncation goes towards zero: 100.9 gives 100 where rounding would give 101, and -20.5
        // gives -20 where rounding down would give -21.
        EXPECT_TRUE(std::regex_search(json, std::regex(R"("/Rect": \[\s*100,\s*-20,)"))) << json;
        // The first comment's popup: its corner is the truncated one moved by 20 (100 + 20 = 120,
        // -20 + 20 = 0), and its sides are 130 long.
        EXPECT_TRUE(std::regex_search(json, std::regex(R"("/Rect": \[\s*120,\s*0,\s*250,\s*130)")));
        EXPECT_NE(json.find("\"/Parent\""), std::string::npos);
        std::vector<int> p2 = AnnotsOf(out, 2), p5 = AnnotsOf(out, 5);
        EXPECT_EQ(p2.size(), 5u);  // the square and two comments with their popups
        EXPECT_EQ(p5.size(), 2u);
        // The note icon stands inside the record's /Rect on page 5 and nowhere else.
        qltest::ColourCount c;
        // The box is the second record's rectangle, 300 + 100 = 400 each way. Page 5 has an empty
        // content stream and had no annotations, so the colour can come only from the new comment.
        ASSERT_TRUE(qltest::CountColour(out, 5, env.folder.Path(), 0, 191, 255, 300, 300, 400, 400, c, 72));
        EXPECT_GT(c.inside, 0);
        EXPECT_EQ(c.outside, 0);
    }
}

// A single comment on page 1, whose /Annots is an array object of its own, then a rewrite on top
// of that output. The second step needs a new reader, because a handle belongs to the file it was
// opened on.
TEST(Comments, SingleAndRewrite) {
    SignEnv env;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf", out2 = env.folder / "out2.pdf";
        WriteFixture(src, s.qpdfArgs);
        void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
        // The text is passed in GBK: the bytes D6 D0 are U+4E2D, which qpdf shows below as the
        // UTF-8 bytes E4 B8 AD.
        ASSERT_EQ(VN_SignPDF_New_AddCommentNormal(src.c_str(), out.c_str(), "\xD6\xD0", 50, 50, 70, 70, 80, 80, 200, 200,
                                                  "me", 1, reader),
                  0);
        VN_SigReadPDF_Close(reader);
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
        EXPECT_NE(Json(out).find("\"/Contents\": \"u:\xE4\xB8\xAD\""), std::string::npos);
        // The old Text annotation, the new comment and its popup.
        EXPECT_EQ(AnnotsOf(out, 1).size(), 3u);

        // Rewrite only: object 14 takes a new text; "/" inside the old one does not end it.
        reader = VN_SigReadPDF_Open(out.c_str(), nullptr);
        // The first entry of page 1's /Annots is the old comment (qpdf renumbers the objects).
        std::vector<CommentRecord> none, rw = {Record(1, 0, 0, "new (text)", AnnotsOf(out, 1).at(0))};
        QlHostArray empty = Array(none), r = Array(rw);
        ASSERT_EQ(VN_SignPDF_New_AddRewriteComment(out.c_str(), out2.c_str(), &empty, &r, reader), 0);
        VN_SigReadPDF_Close(reader);
        EXPECT_TRUE(qltest::QpdfCheck(out2, &report)) << report;
        std::string shown = Json(out2);
        EXPECT_NE(shown.find("\"/Contents\": \"u:new (text)\""), std::string::npos) << shown;
        // The record carries the author "author", yet /T still reads "a": a rewrite replaces the
        // text and leaves the author.
        EXPECT_NE(shown.find("\"/T\": \"u:a\""), std::string::npos);
    }
}

// Each refused call must answer its own code and leave an existing output file as it was, even
// when the output path itself is fine.
TEST(Comments, FailuresAnswerTheirCodesAndLeaveTheOutputAlone) {
    SignEnv env;
    const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf";
    WriteFixture(src, "");
    // The record in page names object 3, which is page 1 itself and not an annotation; this works
    // because WriteFixture is called without qpdf here and the numbers stand as written.
    std::vector<CommentRecord> none, nan = {Record(2, 0, 0, "x")}, page = {Record(1, 0, 0, "x", 3)};
    nan[0].fLeft = std::numeric_limits<float>::quiet_NaN();
    // 3e9 is above 2147483647, the largest 32-bit int, so the coordinate cannot be truncated to
    // one.
    std::vector<CommentRecord> big = {Record(2, 3e9f, 0, "x")};
    QlHostArray e = Array(none), n = Array(nan), b = Array(big), p = Array(page);
    struct Case {
        const char* name;
        const QlHostArray* add;
        const QlHostArray* rewrite;
        bool rewriteForm;
        const char* des;
        int code;
    } cases[] = {
        {"empty array", &e, nullptr, false, out.c_str(), 404},
        {"both empty", &e, &e, true, out.c_str(), 404},
        {"not a number", &n, nullptr, false, out.c_str(), 404},
        {"out of int range", &b, nullptr, false, out.c_str(), 404},
        {"rewrite of a page", &e, &p, true, out.c_str(), 4},
        {"output is the source", &n, nullptr, false, src.c_str(), 101},
    };
    for (const Case& c : cases) {
        // Written anew for each case, so that a change made by one case cannot hide or cause a
        // failure in the next.
        qltest::WriteFile(out, "held before");
        void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
        int code = c.rewriteForm ? VN_SignPDF_New_AddRewriteComment(src.c_str(), c.des, c.add, c.rewrite, reader)
                                 : VN_SignPDF_New_AddComment(src.c_str(), c.des, c.add, reader);
        VN_SigReadPDF_Close(reader);
        EXPECT_EQ(code, c.code) << c.name;
        EXPECT_EQ(qltest::ReadFile(out), "held before") << c.name;
    }
}

// The older interface: the record set for `src` and `des`, the plain dumps of `page` written.
int OlderPrepare(const SignEnv& env, const std::string& src, const std::string& des, int page, int prevDelta = 0) {
    void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
    if (!reader) return -1;
    VN_SigReadPDF_Facts facts{};
    VN_SigReadPDF_GetFacts(reader, &facts);
    // The older exports take no paths: they work on what this call records, so it must come before
    // each of them. The position comes from the reader's facts, which is why the file is opened
    // first.
    int rc = VN_SignPDF_InitParam(src.c_str(), des.c_str(), env.seal.c_str(), "x", facts.nStartXRef + prevDelta, 1, "y");
    int offset = 0;
    VN_SigReadPDF_PreparePlainDumps(reader, page, &offset);
    VN_SigReadPDF_Close(reader);
    return rc;
}

// An updated or linearized file holds several startxref keywords and the last one counts. The 9
// skips the keyword, and atoi skips the line break: "startxref", then 1234, gives 1234.
int LastStartXRef(const std::string& pdf) {
    std::string bytes = qltest::ReadFile(pdf);
    return std::atoi(bytes.c_str() + bytes.rfind("startxref") + 9);
}

// Here the exports answer 1 for success and 0 for refusal, the reverse of the newer ones, while
// GetCommentContens answers 0 for success.
TEST(OlderComments, SingleCommentThenRewriteOverTheWorkFiles) {
    SignEnv env;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf", out2 = env.folder / "out2.pdf";
        // The folder is shared by all shapes, and the check below that a refused rewrite creates
        // no output would fail on the file left by the shape before.
        std::remove(out2.c_str());
        WriteFixture(src, s.qpdfArgs);
        ASSERT_EQ(OlderPrepare(env, src, out, 1), 1);
        // B2 BB is GBK for U+4E0D. Its low byte 0D is a carriage return, which a PDF reader takes
        // as a line feed when it stands unescaped in a literal string; the character would then
        // become U+4E0A.
        ASSERT_EQ(VN_SignPDF_AddComment("\xB2\xBB", 50, 50, 70, 70, 80, 80, 200, 200, "me", 1), 1);
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
        // The library reports where the new section begins, so a host can chain the next update to
        // it.
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(out));
        std::string json = Json(out);
        EXPECT_NE(json.find("\"/Contents\": \"u:\xE4\xB8\x8D\""), std::string::npos);  // U+4E0D kept
        // The closing quote is left out on purpose: the note id only has to begin with the work
        // folder's path.
        EXPECT_NE(json.find("\"/VNNoteID\": \"u:" + env.tmp.Path()), std::string::npos);
        const std::vector<int> annots = AnnotsOf(out, 1);
        ASSERT_EQ(annots.size(), 3u);

        // The host reads the old text with GetCommentContens and hands it over.
        void* reader = VN_SigReadPDF_Open(out.c_str(), nullptr);
        int length = 0;
        // Asked twice: with a null buffer the call gives the length, then it fills a buffer of
        // that size plus one for the ending zero.
        ASSERT_EQ(GetCommentContens(annots[0], nullptr, &length, reader), 0);
        std::string old(static_cast<size_t>(length) + 1, '\0');
        ASSERT_EQ(GetCommentContens(annots[0], old.data(), &length, reader), 0);
        VN_SigReadPDF_Close(reader);
        old.resize(strlen(old.c_str()));
        // The position is one byte off. InitParam still accepts it; the rewrite is what refuses,
        // and it creates no file.
        ASSERT_EQ(OlderPrepare(env, out, out2, 1, 1), 1);
        EXPECT_EQ(VN_SignPDF_RewriteComment("again", annots[0], old.c_str()), 0);  // not the source's /Prev
        EXPECT_FALSE(qltest::Exists(out2));
        ASSERT_EQ(OlderPrepare(env, out, out2, 1), 1);
        // An old text that does not match the annotation is refused too. The prepared state
        // survives that, as the next call succeeds without a new OlderPrepare.
        EXPECT_EQ(VN_SignPDF_RewriteComment("again", annots[0], "<</T(a)>>"), 0);
        ASSERT_EQ(VN_SignPDF_RewriteComment("again", annots[0], old.c_str()), 1);
        EXPECT_TRUE(qltest::QpdfCheck(out2, &report)) << report;
        EXPECT_NE(Json(out2).find("\"/Contents\": \"u:again\""), std::string::npos);
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(out2));
    }
}

// The older batch forms, which take record arrays and a reader handle in addition to the state
// from InitParam.
TEST(OlderComments, BatchFormsWithTheReaderHandle) {
    SignEnv env;
    for (const Shape& s : kShapes) {
        SCOPED_TRACE(s.name);
        const std::string src = env.folder / "src.pdf", out = env.folder / "out.pdf", out2 = env.folder / "out2.pdf";
        WriteFixture(src, s.qpdfArgs);
        std::vector<CommentRecord> v = {Record(2, 10, 10, "first"), Record(5, 300, 300, "second"),
                                        Record(2, 300, 500, "third")};
        QlHostArray a = Array(v);
        // The dumps are those of page 1 while the records go to pages 2 and 5, so the batch form
        // is not tied to the prepared page.
        ASSERT_EQ(OlderPrepare(env, src, out, 1), 1);
        void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
        ASSERT_EQ(VN_SignPDF_AddComment2(&a, reader), 1);
        VN_SigReadPDF_Close(reader);
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
        EXPECT_EQ(AnnotsOf(out, 2).size(), 5u);
        EXPECT_EQ(AnnotsOf(out, 5).size(), 2u);
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(out));

        // Add on page 1 (its /Annots indirect) and rewrite the old note, in one update.
        const int old = AnnotsOf(out, 1).at(0);
        std::vector<CommentRecord> add = {Record(1, 100, 100, "added")}, rw = {Record(1, 0, 0, "rewritten", old)};
        QlHostArray ad = Array(add), r = Array(rw);
        ASSERT_EQ(OlderPrepare(env, out, out2, 1), 1);
        reader = VN_SigReadPDF_Open(out.c_str(), nullptr);
        ASSERT_EQ(VN_SignPDF_AddAddRewriteComment(&ad, &r, reader), 1);
        VN_SigReadPDF_Close(reader);
        EXPECT_TRUE(qltest::QpdfCheck(out2, &report)) << report;
        std::string json = Json(out2);
        EXPECT_NE(json.find("\"/Contents\": \"u:added\""), std::string::npos);
        EXPECT_NE(json.find("\"/Contents\": \"u:rewritten\""), std::string::npos);
        // The rewritten note keeps its entry, and the added comment brings two, itself and its
        // popup: 1 + 2 = 3.
        EXPECT_EQ(AnnotsOf(out2, 1).size(), 3u);

        // Rewrite-only with an empty array: an update without objects. Empty add arrays: 0.
        QlHostArray empty{};
        ASSERT_EQ(OlderPrepare(env, out, out2, 1), 1);
        reader = VN_SigReadPDF_Open(out.c_str(), nullptr);
        EXPECT_EQ(VN_SignPDF_RewriteComment2(&empty, reader), 1);
        EXPECT_TRUE(qltest::QpdfCheck(out2, &report)) << report;
        // With nothing to write, the reported position stays that of the source, out, and not that
        // of out2 as after the updates above.
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(out));
        EXPECT_EQ(VN_SignPDF_AddComment2(&empty, reader), 0);
        EXPECT_EQ(VN_SignPDF_AddAddRewriteComment(&empty, &empty, reader), 0);
        VN_SigReadPDF_Close(reader);
    }
}

}  // namespace
