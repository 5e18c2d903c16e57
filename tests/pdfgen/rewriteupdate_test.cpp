// The rewrite-only update: whole references out of /Annots and /Fields, where a page keeps its
// /Annots, the section over the rewritten objects, and the copy that is put in place whole.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "pdfgen/appendedcopy.h"
#include "pdfgen/rewriteupdate.h"
#include "support/testenv.h"

namespace {

using ql::RewrittenObject;

// A digit before or a letter after the reference makes it part of something longer: "2 0 R" is not
// found in "12 0 R" or "2 0 RG". Removal takes out every whole match but leaves the spaces around
// it.
TEST(RewriteUpdate, ReferencesCountOnlyWhole) {
    struct Case {
        std::string text, ref;
        bool holds;
        std::string removed;
    } cases[] = {
        {"[12 0 R 2 0 R]", "2 0 R", true, "[12 0 R ]"},
        {"[ 12 0 R ]", "2 0 R", false, "[ 12 0 R ]"},
        {"[2 0 R 22 0 R 2 0 R]", "2 0 R", true, "[ 22 0 R ]"},
        {"2 0 R", "2 0 R", true, ""},
        {"[ 2 0 RG ]", "2 0 R", false, "[ 2 0 RG ]"},  // no reference, a longer token
        {"/Fields[7 1 R]", "7 1 R", true, "/Fields[]"},
    };
    // Both functions must agree: where the reference is not held, removal has to give the text
    // back unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(ql::HoldsWholeReference(c.text, c.ref), c.holds) << c.text;
        EXPECT_EQ(ql::RemoveWholeReferences(c.text, {c.ref}), c.removed) << c.text;
    }
}

TEST(RewriteUpdate, WhereThePageKeepsItsAnnots) {
    struct Case {
        const char* name;
        // The dumps of the page object and of the separate array object; array is empty when a
        // case supplies no such dump.
        std::string page, array;
        std::vector<std::string> refs;
        bool found;
        // These name the object to be written again: the page itself when its array is inline, the
        // array object when /Annots is a reference. The page then needs no rewriting.
        int number, generation;
        // The expected text stops right after endobj, even where the dump ended with a line break.
        std::string text;
    } cases[] = {
        {"inline, widget 2 among 12 and 2", "4 0 obj\n<< /Annots [ 12 0 R 2 0 R ] /Type /Page >>\nendobj\n", "",
         {"2 0 R"}, true, 4, 0, "4 0 obj\n<< /Annots [ 12 0 R  ] /Type /Page >>\nendobj"},
        {"indirect array object rewritten, page untouched", "4 0 obj\n<< /Annots 5 0 R /Type /Page >>\nendobj\n",
         "5 0 obj\n[ 12 0 R 2 0 R ]\nendobj\n", {"2 0 R"}, true, 5, 0, "5 0 obj\n[ 12 0 R  ]\nendobj"},
        {"/Annots 7 0 R/Contents[...] is indirect", "4 0 obj<</Annots 7 0 R/Contents[8 0 R 2 0 R]>>endobj",
         "7 0 obj[2 0 R]endobj", {"2 0 R"}, true, 7, 0, "7 0 obj[]endobj"},
        {"/Annots[...]/Contents 8 0 R is inline", "4 0 obj<</Annots[2 0 R 9 0 R]/Contents 8 0 R>>endobj", "",
         {"2 0 R"}, true, 4, 0, "4 0 obj<</Annots[ 9 0 R]/Contents 8 0 R>>endobj"},
        {"only the array is searched", "4 0 obj<</Annots[2 0 R]/Thumb 2 0 R>>endobj", "", {"2 0 R"}, true, 4, 0,
         "4 0 obj<</Annots[]/Thumb 2 0 R>>endobj"},
        {"inline annotation dictionaries keep the array inline",
         "4 0 obj\n<< /Annots [ << /Rect [ 0 0 1 1 ] >> 2 0 R ] /Type /Page >>\nendobj", "", {"2 0 R"}, true, 4, 0,
         "4 0 obj\n<< /Annots [ << /Rect [ 0 0 1 1 ] >>  ] /Type /Page >>\nendobj"},
        {"generation of the dump kept", "4 1 obj\n<< /Annots [ 2 0 R ] >>\nendobj\n", "", {"2 0 R"}, true, 4, 1,
         "4 1 obj\n<< /Annots [  ] >>\nendobj"},
        {"/.useBM cut", "4 0 obj<</.useBM true/Annots[2 0 R 3 0 R]>>endobj", "", {"2 0 R", "3 0 R"}, true, 4, 0,
         "4 0 obj<</Annots[ ]>>endobj"},
        {"no /Annots", "4 0 obj\n<< /Type /Page >>\nendobj\n", "", {"2 0 R"}, false, 0, 0, ""},
        {"indirect without its dump", "4 0 obj\n<< /Annots 5 0 R >>\nendobj\n", "", {"2 0 R"}, false, 0, 0, ""},
        {"no page dump at all", "", "5 0 obj\n[ 2 0 R ]\nendobj\n", {"2 0 R"}, false, 0, 0, ""},
    };
    for (const Case& c : cases) {
        RewrittenObject out;
        ASSERT_EQ(ql::RemoveAnnotsReference(c.page, c.array, c.refs, out), c.found) << c.name;
        // Without a usable array there is nothing to rewrite, so those cases make no claim about
        // the contents of out.
        if (!c.found) continue;
        EXPECT_EQ(out.text, c.text) << c.name;
        EXPECT_EQ(out.number, c.number) << c.name;
        EXPECT_EQ(out.generation, c.generation) << c.name;
    }
}

TEST(RewriteUpdate, SealDeletionWritesTheFormAndThePage) {
    const std::string page = "4 0 obj\n<< /Annots [ 12 0 R 2 0 R ] >>\nendobj\n";
    struct Case {
        const char* name;
        std::string acroForm;
        // Tells a document without a form, passed as a null pointer, from a form that does not
        // list the widget. The first is Done with the page alone, the second is refused.
        bool withForm;
        ql::SealDeletion result;
        size_t objects;
    } cases[] = {
        {"page only", "", false, ql::SealDeletion::Done, 1},
        {"three fields", "9 0 obj\n<< /Fields [ 12 0 R 2 0 R 13 0 R ] >>\nendobj\n", true, ql::SealDeletion::Done, 2},
        {"widget not listed", "9 0 obj\n<< /Fields [ 12 0 R 3 0 R ] >>\nendobj\n", true,
         ql::SealDeletion::NotInAcroForm, 0},
        {"empty /Fields", "9 0 obj\n<< /Fields [ ] >>\nendobj\n", true, ql::SealDeletion::NotInAcroForm, 0},
    };
    for (const Case& c : cases) {
        ql::UpdateWriter u(1000);
        // The refused cases expect no entries although the page does list widget 2: a refusal must
        // leave the update empty rather than half written.
        EXPECT_EQ(ql::WriteSealDeletionObjects(2, c.withForm ? &c.acroForm : nullptr, page, "", u), c.result) << c.name;
        EXPECT_EQ(u.Entries().size(), c.objects) << c.name;
        // The form comes first and the page second. The two spaces in the expected /Fields mark
        // where the middle reference was taken out.
        if (c.objects == 2) {
            EXPECT_EQ(u.Entries()[0].number, 9);
            EXPECT_NE(u.Bytes().find("/Fields [ 12 0 R  13 0 R ]"), std::string::npos);
        }
    }
}

TEST(RewriteUpdate, SectionsKeepTheOldSize) {
    const std::string trailer = "<< /ID [ <AB> <AB> ] /Info 7 0 R /Root 1 0 R /Size 30 >>\n";
    {
        ql::UpdateWriter u(5000);
        // The update starts at offset 5000, and an entry points past the leading line break, so
        // object 20 is at 5002. Its text is 24 bytes long, which puts the next object's text at
        // 5024 and its number at 5026.
        u.WriteObject(20, "\r\n20 0 obj\r\n<<>>\r\nendobj");
        // The last argument is the generation and has to agree with the "4 1 obj" in the text,
        // since the table entry takes it from here.
        u.WriteObject(4, "\r\n4 1 obj\r\n<<>>\r\nendobj\r\n", 1);
        long long at = ql::WriteObjectRewriteUpdate(u, {trailer, 30, 1234, false});
        std::string b = u.Bytes();
        // The returned position counts from the start of the whole file, so the base of 5000 is
        // taken off before looking into the update's own bytes.
        EXPECT_EQ(b.substr(static_cast<size_t>(at - 5000), 6), "xref\r\n");
        // Subsections ascending, generation kept; /Size the old one though 20 is the highest.
        EXPECT_NE(b.find("4 1\r\n" + std::string("0000005026 00001 n\r\n")), std::string::npos) << b;
        EXPECT_NE(b.find("20 1\r\n0000005002 00000 n\r\n"), std::string::npos) << b;
        EXPECT_NE(b.find("/Size 30\r\n"), std::string::npos);
        EXPECT_NE(b.find("/Prev 1234"), std::string::npos);
        EXPECT_NE(b.find("/Root 1 0 R"), std::string::npos);
        EXPECT_NE(b.find("startxref\r\n" + std::to_string(at) + "\r\n%%EOF\r\n"), std::string::npos);
    }
    {
        ql::UpdateWriter u(5000);
        u.WriteObject(4, "\r\n4 0 obj\r\n<<>>\r\nendobj\r\n");
        // With true the section is a cross-reference stream, an object in its own right. It takes
        // the first free number, 30, lists itself beside object 4 in /Index, and so raises /Size
        // to 31.
        long long at = ql::WriteObjectRewriteUpdate(u, {trailer, 30, 1234, true});
        std::string b = u.Bytes();
        EXPECT_EQ(b.substr(static_cast<size_t>(at - 5000), 9), "30 0 obj\r");
        EXPECT_NE(b.find("/Size 31/Index[4 1 30 1]/Length 10"), std::string::npos) << b;
        EXPECT_NE(b.find("/ID [ <AB> <AB> ]"), std::string::npos);
    }
}

TEST(AppendedCopy, PutsTheCopyInPlaceWholeOrNotAtAll) {
    qltest::TestFolder dir;
    const std::string src = dir / "src.pdf", out = dir / "out.pdf";
    // 19 bytes without a final line break, which is why the update committed below brings its own.
    qltest::WriteFile(src, "%PDF-1.4\nbody\n%%EOF");
    qltest::WriteFile(out, "old output");
    {
        ql::AppendedCopy copy;
        ASSERT_EQ(copy.Begin(src, out, ql::port::ReplacingOutput::Access::HostFile), ql::AppendedCopy::Status::Ready);
        EXPECT_EQ(copy.SourceSize(), 19);
        EXPECT_FALSE(copy.SourceEndsWithLineEnd());
        EXPECT_EQ(qltest::ReadFile(out), "old output");  // nothing moves before Commit
        ASSERT_TRUE(copy.Commit("\r\nupdate"));
        EXPECT_EQ(qltest::ReadFile(out), "%PDF-1.4\nbody\n%%EOF\r\nupdate");
    }
    {
        // One object is refused three times in a row, so a failed Begin must leave it fit for
        // another call.
        ql::AppendedCopy copy;
        EXPECT_EQ(copy.Begin(src, src, ql::port::ReplacingOutput::Access::HostFile),
                  ql::AppendedCopy::Status::OutputIsSource);
        // An identity with size 1 cannot match the 19-byte source, so it stands for a file that
        // changed after the caller looked at it.
        ql::port::FileIdentity other;
        other.size = 1;
        EXPECT_EQ(copy.Begin(src, out, ql::port::ReplacingOutput::Access::HostFile, &other),
                  ql::AppendedCopy::Status::SourceChanged);
        EXPECT_EQ(copy.Begin(dir / "missing.pdf", out, ql::port::ReplacingOutput::Access::HostFile),
                  ql::AppendedCopy::Status::SourceUnreadable);
    }
    {
        // Abandoned: the output keeps what it held and nothing is left beside it.
        ql::AppendedCopy copy;
        ASSERT_EQ(copy.Begin(src, out, ql::port::ReplacingOutput::Access::HostFile), ql::AppendedCopy::Status::Ready);
        qltest::RunCommand("printf more >> '" + src + "'");  // the source grows under the copy
        EXPECT_FALSE(copy.Commit("update"));
        // The output still holds the result of the first commit, not a mixture with the refused
        // one.
        EXPECT_EQ(qltest::ReadFile(out), "%PDF-1.4\nbody\n%%EOF\r\nupdate");
    }
    std::string listing;
    // The -A switch also lists names that begin with a dot, so a hidden temporary file would show
    // up. The listing comes after the blocks above, when every copy has been destroyed and has had
    // its chance to clean up.
    qltest::RunCommand("ls -A '" + dir.Path() + "'", &listing);
    EXPECT_EQ(listing, "out.pdf\nsrc.pdf\n");
}

}  // namespace
