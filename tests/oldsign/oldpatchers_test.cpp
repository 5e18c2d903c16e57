// The older patchers over the work files: the trailer and its /Size, the four /Annots forms,
// the catalog's AcroForm link, and the generation a rewritten object keeps.
#include <gtest/gtest.h>

#include "oldapi/globalparam.h"
#include "oldsign/oldpatchers.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

namespace {

using ql::oldsign::PatchedObject;

// Feeds small dump files to the older patchers and checks the object text they give back. TMPDIR
// points at the test's folder before SetUp calls InitTmpFileNames, so the dump paths lie inside
// it. The /Annots patchers fill a PatchedObject with the text, number and generation of the object
// to write and with the page's own number. The object to write is the page when /Annots is missing
// or inline, and the array object when /Annots is a reference. Those patchers and the trailer
// readers return 0 on failure, while the catalog patcher returns an empty string.
class OlderPatchers : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ql::InitTmpFileNames()); }
    // The page dump is written under index 0 although the tests patch page 3; the array dump is
    // the one filed under the page number.
    void Page(const std::string& text) { qltest::WriteFile(ql::oldsign::PageDumpPath(0), text); }
    void Array(int page, const std::string& text) { qltest::WriteFile(ql::oldsign::AnnotsDumpPath(page), text); }

    qltest::TestFolder folder;
    // Fixture members are built before SetUp runs, so the work file names are formed after TMPDIR
    // has changed.
    qltest::ScopedEnv tmp{"TMPDIR", folder.Path()};
};

// New references go to the end of an existing array, behind the old ones. A page without /Annots
// gets a new array directly after its opening <<.
TEST_F(OlderPatchers, AnnotsFormsAsTheyAreInserted) {
    // Selects the patcher to call and with it the meaning of the numbers column.
    enum Form { Ref, Pair, Pairs, Refs };
    struct Case {
        const char* what;
        const char* page;
        const char* array;  // the page's indirect /Annots dump, or null
        Form form;
        std::vector<int> numbers;  // Ref: w; Pair: a, b; Pairs: first, count; Refs: the list
        const char* expected;      // a piece of the returned text
        int written;
    } cases[] = {
        {"no /Annots, one widget", "5 0 obj\n<< /Type /Page >>\nendobj\n", nullptr, Ref, {9},
         "5 0 obj\n<</Annots [9 0 R]\r /Type /Page>>", 5},
        {"inline array, one widget", "5 0 obj\n<< /Annots [ 4 0 R ] /Type /Page >>\nendobj\n", nullptr, Ref, {9},
         "/Annots [ 4 0 R  9 0 R] /Type /Page>>", 5},
        {"inline array, a pair", "5 0 obj\n<< /Annots [ 4 0 R ] /Type /Page >>\nendobj\n", nullptr, Pair, {9, 10},
         "/Annots [ 4 0 R  9 0 R 10 0 R] /Type /Page", 5},
        {"indirect array", "5 0 obj\n<< /Annots 12 0 R /Type /Page >>\nendobj\n", "12 0 obj\n[ 4 0 R ]\nendobj\n", Ref,
         {9}, "12 0 obj\n[ 4 0 R  9 0 R]", 12},
        {"no /Annots, a list", "5 0 obj\n<< /Type /Page >>\nendobj\n", nullptr, Refs, {7, 16},
         "<</Annots [7 0 R 16 0 R ] /Type", 5},
        {"no /Annots, two comments", "5 0 obj\n<< /Type /Page >>\nendobj\n", nullptr, Pairs, {20, 2},
         "<</Annots [20 0 R 21 0 R 23 0 R 24 0 R]\r /Type", 5},
        {"/.useBM goes", "5 0 obj\n<< /Type /Page /.useBM false /Rotate 0 >>\nendobj\n", nullptr, Ref, {9},
         "/Type /Page /Rotate 0>>", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page(c.page);
        if (c.array) Array(3, c.array);
        PatchedObject out;
        int rc = 0;
        switch (c.form) {
            case Ref: rc = ql::oldsign::AddPageAnnotsRef(c.numbers[0], 3, out); break;
            case Pair: rc = ql::oldsign::AddPageAnnotsRefPair(c.numbers[0], c.numbers[1], 3, out); break;
            // First number 20 and count 2 give 20, 21, 23 and 24: a comment takes up three object
            // numbers, and the first two of them are listed on the page.
            case Pairs: rc = ql::oldsign::AddPageAnnotsRefPairs(c.numbers[0], c.numbers[1], 3, out); break;
            case Refs: rc = ql::oldsign::AddPageAnnotsRefs(c.numbers, 3, out); break;
        }
        ASSERT_EQ(rc, 1);
        EXPECT_NE(out.text.find(c.expected), std::string::npos) << out.text;
        // 12 for the indirect array, where the page itself stays unchanged, and 5 for the rest.
        EXPECT_EQ(out.number, c.written);
        EXPECT_EQ(out.pageObject, 5);
        EXPECT_EQ(out.text.find(".useBM"), std::string::npos);
        // All cases use page 3, so an array dump left by the indirect case would still be there
        // for the cases after it.
        EXPECT_FALSE(qltest::Exists(ql::oldsign::AnnotsDumpPath(3))) << "the array dump is consumed";
    }
}

TEST_F(OlderPatchers, FailuresAndTheGenerationOfTheRewrittenObject) {
    PatchedObject out;
    Page("5 0 obj\n<< /Annots 12 0 R /Type /Page >>\nendobj\n");
    EXPECT_EQ(ql::oldsign::AddPageAnnotsRef(9, 3, out), 0) << "indirect array without its dump";
    Page("5 0 obj\n<< /Annots [ 4 0 R /Type /Page\nendobj\n");
    EXPECT_EQ(ql::oldsign::AddPageAnnotsRef(9, 3, out), 0) << "no >> after /Annots";
    qltest::RunCommand("rm -f '" + ql::oldsign::PageDumpPath(0) + "'");
    EXPECT_EQ(ql::oldsign::AddPageAnnotsRef(9, 3, out), 0) << "no page dump";

    // References to the page name its generation too, so the rewritten object has to stay 5 1;
    // under 5 0 a reference 5 1 R would no longer match it.
    Page("5 1 obj\n<< /Type /Page >>\nendobj\n");
    ASSERT_EQ(ql::oldsign::AddPageAnnotsRef(9, 3, out), 1);
    EXPECT_EQ(out.generation, 1);
    Page("5 0 obj\n<< /Annots 12 0 R >>\nendobj\n");
    // The page refers to 12 0 R but the dump starts with 12 2 obj, so a generation of 2 can come
    // from nowhere but the dump's header. An empty array is accepted as well.
    Array(3, "12 2 obj\n[ ]\nendobj\n");
    ASSERT_EQ(ql::oldsign::AddPageAnnotsRef(9, 3, out), 1);
    EXPECT_EQ(out.number, 12);
    EXPECT_EQ(out.generation, 2) << "the array object's own generation";
}

TEST_F(OlderPatchers, TrailerAndCatalog) {
    qltest::WriteFile(ql::oldsign::TrailerDumpPath(0), "<< /Size 25 /XRefStm 1234 /Root 1 0 R >>\n");
    std::string text;
    int size = 0;
    ASSERT_EQ(ql::oldsign::GetTrailerAndSize(text, size), 1);
    EXPECT_EQ(size, 25);
    // /XRefStm is dropped together with its offset. The text keeps the old /Size 25, which is also
    // handed out as a number.
    EXPECT_EQ(text, "<< /Size 25 /Root 1 0 R >>\n");
    qltest::WriteFile(ql::oldsign::TrailerDumpPath(0), "<< /Size 7 /Root 1 0 R >>\n");
    // Reads the same dump without reporting /Size; a trailer with no /XRefStm comes back
    // unchanged.
    ASSERT_EQ(ql::oldsign::ReadTrailerText(text), 1);
    EXPECT_EQ(text, "<< /Size 7 /Root 1 0 R >>\n");
    qltest::RunCommand("rm -f '" + ql::oldsign::TrailerDumpPath(0) + "'");
    EXPECT_EQ(ql::oldsign::GetTrailerAndSize(text, size), 0);

    PatchedObject catalog;
    qltest::WriteFile(ql::oldsign::CatalogDumpPath(0), "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
    EXPECT_NE(ql::oldsign::AddCatalogAcroFormRef(30, catalog).find("<< /AcroForm 30 0 R /Type /Catalog"),
              std::string::npos);
    EXPECT_EQ(catalog.number, 1);
    // An existing link is replaced and not joined by a second one, since a dictionary must not
    // hold the same key twice.
    qltest::WriteFile(ql::oldsign::CatalogDumpPath(0), "1 0 obj\n<< /AcroForm 7 0 R /Pages 2 0 R >>\nendobj\n");
    std::string patched = ql::oldsign::AddCatalogAcroFormRef(30, catalog);
    EXPECT_NE(patched.find("/AcroForm 30 0 R"), std::string::npos) << patched;
    EXPECT_EQ(patched.find("7 0 R"), std::string::npos) << patched;
    qltest::RunCommand("rm -f '" + ql::oldsign::CatalogDumpPath(0) + "'");
    // A marker value: when the dump is missing, the call leaves the caller's object as it was.
    catalog.number = 99;
    EXPECT_EQ(ql::oldsign::AddCatalogAcroFormRef(30, catalog), "");
    EXPECT_EQ(catalog.number, 99);
}

}  // namespace
