// The AcroForm patchers and the seal count over tables of catalog and AcroForm dumps.
#include <gtest/gtest.h>

#include "pdfgen/acroform.h"
#include "support/testenv.h"

namespace {

// The new reference carries its own trailing space when it replaces an old one, so "/AcroForm 17 0
// R /Pages" ends up with two spaces after "30 0 R". A catalog without the key gets it right behind
// "<<", and a key without a value has the reference filled in.
TEST(CatalogAcroForm, ReferenceGoesInOrReplacesTheOld) {
    struct Case {
        std::string catalog, expected;
        int number;
    } cases[] = {
        {"1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj", "1 0 obj<< /AcroForm 30 0 R/Type/Catalog/Pages 2 0 R>>endobj", 1},
        {"1 0 obj<</AcroForm 7 0 R/Pages 2 0 R>>endobj", "1 0 obj<</AcroForm 30 0 R /Pages 2 0 R>>endobj", 1},
        {"4 0 obj\n<< /AcroForm 17 0 R /Pages 2 0 R >>\nendobj\n", "4 0 obj\n<< /AcroForm 30 0 R  /Pages 2 0 R >>\nendobj\n",
         4},
        {"1 0 obj<</Pages 2 0 R/AcroForm>>endobj", "1 0 obj<</Pages 2 0 R/AcroForm 30 0 R >>endobj", 1},
    };
    for (auto& c : cases) {
        int number = -1;
        EXPECT_EQ(ql::SetCatalogAcroFormText(c.catalog, 30, number), c.expected) << c.catalog;
        EXPECT_EQ(number, c.number);
    }
    // 99 is a marker: a dump that can't be read gives empty text and leaves the caller's number as
    // it was.
    int number = 99;
    qltest::TestFolder dir;
    EXPECT_EQ(ql::SetCatalogAcroFormEx(dir / "missing", 30, number), "");
    EXPECT_EQ(number, 99);
}

TEST(SealCount, CountsFieldReferences) {
    qltest::TestFolder dir;
    qltest::ScopedSettings settings(dir.Path());
    // Temporary files are steered into the test's own folder, so a copy left behind would show up
    // in the listing at the end.
    qltest::ScopedEnv tmp("TMPDIR", dir.Path());
    struct Case {
        std::string dump;
        int count;
    } cases[] = {
        {"5 0 obj<</Fields[8 0 R 9 0 R 10 0 R]/SigFlags 3>>endobj", 3},
        {"5 0 obj\n<< /DA <2F48656C7620302054662030206720> /Fields [ 8 0 R\n9 0 R\r\n10 0 R ] >>\nendobj\n", 3},
        {"5 0 obj<</Fields[]>>endobj", 0},
        {"5 0 obj<</Fields[ ]>>endobj", 0},
        {"5 0 obj<</SigFlags 3>>endobj", 0},
    };
    for (auto& c : cases) {
        std::string path = dir / "acroform";
        qltest::WriteFile(path, c.dump);
        EXPECT_EQ(VN_SignPDF_New_GetSealCountsEx(path.c_str()), c.count) << c.dump;
    }
    // A missing dump and a null path both count as no seals, the same answer as an empty array.
    EXPECT_EQ(VN_SignPDF_New_GetSealCountsEx((dir / "missing").c_str()), 0);
    EXPECT_EQ(VN_SignPDF_New_GetSealCountsEx(nullptr), 0);
    // The private copy it reads through is gone again.
    auto left = qltest::ListFolder(dir.Path());
    EXPECT_EQ(left.size(), 2u) << "acroform and the settings file only";
}

// Two references, 30 and 32, go in ahead of the existing ones, each followed by a space, and the
// patched object is wrapped in line ends. Where /Fields is missing the array is created right
// behind "<<", with /SigFlags 3 before it unless the dictionary already has that key. An existing
// /Fields array is extended without adding /SigFlags.
TEST(AcroFormPatch, NewFieldsGoToTheFrontOfTheArray) {
    struct Case {
        const char* name;
        std::string dump;
        int code;
        std::string text;
    } cases[] = {
        {"inline array", "5 0 obj<</Fields[8 0 R]/SigFlags 3>>endobj", 0,
         "\r\n5 0 obj<</Fields[30 0 R 32 0 R 8 0 R]/SigFlags 3>>endobj\r\n"},
        {"qpdf-style", "5 0 obj\n<< /Fields [ 8 0 R ] >>\nendobj\n", 0,
         "\r\n5 0 obj\n<< /Fields [30 0 R 32 0 R  8 0 R ] >>\nendobj\r\n"},
        {"inline AcroForm in the catalog without Fields", "1 0 obj<</AcroForm<</DA(x)>>/Pages 2 0 R>>endobj", 0,
         "\r\n1 0 obj<</AcroForm <</SigFlags 3/Fields[30 0 R 32 0 R ]/DA(x)>>/Pages 2 0 R>>endobj\r\n"},
        {"inline AcroForm with SigFlags", "1 0 obj<</AcroForm << /SigFlags 3 >> >>endobj", 0,
         "\r\n1 0 obj<</AcroForm <</Fields[30 0 R 32 0 R ] /SigFlags 3 >> >>endobj\r\n"},
        {"catalog AcroForm that is no dictionary", "1 0 obj<</AcroForm 4 0 R>>endobj", 111, ""},
        {"AcroForm object without Fields", "5 0 obj<</SigFlags 3>>endobj", 0,
         "\r\n5 0 obj<</Fields[30 0 R 32 0 R ]/SigFlags 3>>endobj\r\n"},
        {"qpdf-style AcroForm without Fields", "2 0 obj\n<< /NeedAppearances true >>\nendobj\n", 0,
         "\r\n2 0 obj\n<</SigFlags 3/Fields[30 0 R 32 0 R ] /NeedAppearances true >>\nendobj\r\n"},
        {"no dictionary", "5 0 obj null endobj", 555, ""},
        {"Fields that is no array", "5 0 obj<</Fields null>>endobj", 555, ""},
        {"indirect Fields", "5 0 obj<</Fields 9 0 R/DA(/Helv 0 Tf)/DR<</Font[1]>>>>endobj", 112, ""},
    };
    for (auto& c : cases) {
        std::string text;
        int number = 0;
        EXPECT_EQ(ql::AddFieldRefsToAcroForm(c.dump, {30, 32}, text, number), c.code) << c.name;
        // The text is compared on success alone; for the refused dumps the code is all that is
        // checked.
        if (c.code == 0) {
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
    // This is the way on after code 112: look up which object holds the array, here 9, then patch
    // that object's own dump. Its result has a line end added behind it but none in front, unlike
    // the AcroForm text above.
    int array = 0;
    EXPECT_EQ(ql::FindFieldsArray("<</Fields 9 0 R>>", array), ql::FieldsArrayKind::Indirect);
    EXPECT_EQ(array, 9);
    std::string text;
    int number = 0;
    ASSERT_TRUE(ql::AddFieldRefsToArrayObject("9 0 obj\n[ 8 0 R ]\nendobj", {30}, text, number));
    EXPECT_EQ(number, 9);
    EXPECT_EQ(text, "9 0 obj\n[30 0 R  8 0 R ]\nendobj\r\n");
}

}  // namespace
