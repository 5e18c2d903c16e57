// The trailer and /Annots patchers over tables of dump texts (compact and qpdf-style spacing).
#include <gtest/gtest.h>

#include "pdfgen/textpatch.h"
#include "support/testenv.h"

namespace {

using ql::AnnotInsertForm;
using ql::AnnotPatchResult;

TEST(TrailerPatchers, CutXRefStmAndReadSize) {
    // The cut takes one neighbouring space along with the entry, so spaced text keeps single
    // spaces. The /XRef row must come back unchanged: a match on that shorter prefix would damage
    // the /Type value.
    struct Case {
        std::string in, cut;
    } cases[] = {
        {"<</Size 25/Root 1 0 R/XRefStm 3000/Prev 100>>", "<</Size 25/Root 1 0 R/Prev 100>>"},
        {"<< /Size 25 /Root 1 0 R /XRefStm 3000 >>\n", "<< /Size 25 /Root 1 0 R >>\n"},
        {"<< /Size 9 /Type /XRef /W [ 1 2 1 ] >>", "<< /Size 9 /Type /XRef /W [ 1 2 1 ] >>"},
    };
    for (auto& c : cases) EXPECT_EQ(ql::CutXRefStmEntry(c.in), c.cut) << c.in;

    qltest::TestFolder dir;
    std::string path = dir / "trailer";
    qltest::WriteFile(path, "<< /Size 25 /Root 1 0 R /XRefStm 3000 /Prev 100 >>\n");
    std::string text;
    int size = 0;
    // The size is read and the /XRefStm entry is cut in one call; /Prev has to survive in the
    // returned text.
    EXPECT_EQ(ql::GetTrailerSizeEx(path, text, size), 0);
    EXPECT_EQ(size, 25);
    EXPECT_EQ(text.find("XRefStm"), std::string::npos);
    EXPECT_NE(text.find("/Prev 100"), std::string::npos);
    EXPECT_EQ(ql::GetTrailerSizeEx(dir / "missing", text, size), 1);
    // The arguments are in the opposite order to the call above, and 0 is the answer for a missing
    // file here, whereas GetTrailerSizeEx returns 0 when it has read the size.
    EXPECT_EQ(ql::ReadTrailerTextEx(text, dir / "missing"), 0);
}

TEST(AnnotsPatcher, PageTextTable) {
    struct Case {
        const char* name;
        // array is the text of the object that /Annots refers to; it stays empty when the array is
        // inline or absent.
        std::string page, array;
        AnnotInsertForm form;
        // Single rows carry one number and Pair rows two; List takes the whole vector.
        std::vector<int> refs;
        int code;
        // The number of the object to write again: the page when the array is inline or new (12 in
        // the first row), the array object when /Annots is a reference (20).
        int rewritten;
        // Compared byte for byte. Single puts " 40 0 R" before the "]", so "[ 5 0 R ]" becomes "[
        // 5 0 R  40 0 R]" with two spaces, and a line feed after "endobj" is dropped.
        std::string text;
    } cases[] = {
        {"no /Annots", "12 0 obj<</Type/Page/Parent 3 0 R>>endobj", "", AnnotInsertForm::Single, {40}, 0, 12,
         "12 0 obj<</Annots [40 0 R]\r/Type/Page/Parent 3 0 R>>endobj"},
        {"inline array", "12 0 obj<</Type/Page/Annots[5 0 R 6 0 R]/Contents 9 0 R>>endobj", "",
         AnnotInsertForm::Single, {40}, 0, 12, "12 0 obj<</Type/Page/Annots[5 0 R 6 0 R 40 0 R]/Contents 9 0 R>>endobj"},
        {"qpdf-style dump, inline array",
         "7 0 obj\n<< /Annots [ 5 0 R ] /Contents 8 0 R /Type /Page >>\nendobj\n", "", AnnotInsertForm::Single, {40},
         0, 7, "7 0 obj\n<< /Annots [ 5 0 R  40 0 R] /Contents 8 0 R /Type /Page>>\nendobj"},
        {"indirect array, last entry", "12 0 obj<</Type/Page/Annots 20 0 R>>endobj", "20 0 obj\n[ 5 0 R ]\nendobj\n",
         AnnotInsertForm::Single, {40}, 0, 20, "20 0 obj\n[ 5 0 R  40 0 R]\nendobj"},
        {"indirect array, qpdf-style", "7 0 obj\n<< /Annots 20 0 R /MediaBox [ 0 0 612 792 ] >>\nendobj\n",
         "20 0 obj\n[ ]\nendobj\n", AnnotInsertForm::Pair, {40, 41}, 0, 20, "20 0 obj\n[  40 0 R 41 0 R]\nendobj"},
        {"list form, no /Annots", "3 0 obj<</Type/Page>>endobj", "", AnnotInsertForm::List, {8, 9}, 0, 3,
         "3 0 obj<</Annots [8 0 R 9 0 R ]/Type/Page>>endobj"},
        {"inline annotation dictionaries with arrays of their own",
         "3 0 obj\n<< /Annots [ << /Border [ 0 0 0 ] /Rect [ 1 2 3 4 ] >> << /C [ 1 ] /T <5D29> >> ] /Type /Page >>\nendobj",
         "", AnnotInsertForm::Single, {40}, 0, 3,
         "3 0 obj\n<< /Annots [ << /Border [ 0 0 0 ] /Rect [ 1 2 3 4 ]>> << /C [ 1 ] /T <5D29> >>  40 0 R] /Type /Page >>\nendobj"},
        {"indirect array without ]", "12 0 obj<</Annots 20 0 R>>endobj", "20 0 obj null endobj",
         AnnotInsertForm::Pair, {1, 2}, 1, 0, ""},
        {"indirect via /, array without ]", "12 0 obj<</Annots 20 0 R/Type/Page/MediaBox[0 0 1 1]>>endobj", "",
         AnnotInsertForm::Pair, {1, 2}, 4, 0, ""},
        {"] after the dictionary end, no /", "12 0 obj<</Annots 20 0 R>>endobj ]", "", AnnotInsertForm::Pair,
         {1, 2}, 3, 0, ""},
    };
    for (auto& c : cases) {
        AnnotPatchResult r;
        int code = ql::PatchAnnotsText(c.page, c.array, c.form, c.refs, r);
        EXPECT_EQ(code, c.code) << c.name;
        // The number and text of a refused row are not compared; the 0 and "" in those rows only
        // fill the table.
        if (code == 0) {
            EXPECT_EQ(r.rewrittenObject, c.rewritten) << c.name;
            EXPECT_EQ(r.text, c.text) << c.name;
        }
    }
}

TEST(AnnotsPatcher, UseBMRemovalTakesOnlyItsValue) {
    // The value ends at the next "/", whether it is a word such as true or, as in the following
    // check, a name that itself starts with "/".
    EXPECT_EQ(ql::RemoveUseBMEntry("<</.useBM true/Type/Page>>"), "<</Type/Page>>");
    EXPECT_EQ(ql::RemoveUseBMEntry("<< /.useBM /Normal /Type /Page >>"), "<< /Type /Page >>");
    // The old rule cut five characters after the key, eating into "/Type" here.
    EXPECT_EQ(ql::RemoveUseBMEntry("<</.useBM 1/Type/Page>>"), "<</Type/Page>>");
    EXPECT_EQ(ql::RemoveUseBMEntry("<</Type/Page>>"), "<</Type/Page>>");
    AnnotPatchResult r;
    // Patching also removes the /.useBM entry, so callers get both changes in one text.
    ASSERT_EQ(ql::PatchAnnotsText("4 0 obj<</.useBM true/Type/Page>>endobj", "", AnnotInsertForm::Single, {9}, r), 0);
    EXPECT_EQ(r.text, "4 0 obj<</Annots [9 0 R]\r/Type/Page>>endobj");
}

TEST(AnnotsPatcher, PathMembersAndTheirResults) {
    qltest::TestFolder dir;
    std::string page = dir / "page", array = dir / "array";
    qltest::WriteFile(page, "12 0 obj<</Type/Page/Annots 20 0 R>>endobj");
    qltest::WriteFile(array, "20 0 obj[]endobj");
    int rewritten = 0, pageObject = 0;
    std::string text;
    // Success is 1 for AddAnnotRefEx and AddAnnotsRefsEx but 0 for AddAnnotRefPairEx, so the
    // results can't be tested the same way.
    EXPECT_EQ(ql::AddAnnotRefEx(page, array, 40, rewritten, pageObject, text), 1);
    EXPECT_EQ(rewritten, 20);
    EXPECT_EQ(pageObject, 12);
    EXPECT_TRUE(qltest::Exists(array));  // left for the caller
    EXPECT_EQ(ql::AddAnnotRefPairEx(page, array, 40, 41, rewritten, pageObject, text), 0);
    EXPECT_EQ(text, "20 0 obj[ 40 0 R 41 0 R]endobj");
    EXPECT_FALSE(qltest::Exists(array));  // deleted after reading
    // Failure differs as well: 0 here, 404 from the pair call. A caller that takes 0 for success
    // would misread this one.
    EXPECT_EQ(ql::AddAnnotRefEx(dir / "missing", array, 40, rewritten, pageObject, text), 0);
    EXPECT_EQ(ql::AddAnnotRefPairEx(dir / "missing", array, 1, 2, rewritten, pageObject, text), 404);
    // The pair call deleted the array file, so it is written again. The page file is still in
    // place and is read a third time.
    qltest::WriteFile(array, "20 0 obj[]endobj");
    EXPECT_EQ(ql::AddAnnotsRefsEx(page, array, {7, 8}, rewritten, pageObject, text), 1);
    // The list form puts a space on both sides of each reference, hence the two spaces between "7
    // 0 R" and "8 0 R".
    EXPECT_EQ(text, "20 0 obj[ 7 0 R  8 0 R ]endobj");
    EXPECT_FALSE(qltest::Exists(array));
}

TEST(ObjectHeader, NumberAndGeneration) {
    int n = 0, g = 0;
    EXPECT_TRUE(ql::ReadObjectHeader("12 0 obj\n<<>>", n, g));
    EXPECT_EQ(n, 12);
    EXPECT_EQ(g, 0);
    // Line ends before the number are skipped, and the generation is read from the text, not taken
    // as 0.
    EXPECT_TRUE(ql::ReadObjectHeader("\r\n7 3 obj<<>>", n, g));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(g, 3);
    // A number further inside the text must not pass for a header.
    EXPECT_FALSE(ql::ReadObjectHeader("<< /Size 3 >>", n, g));
}

}  // namespace
