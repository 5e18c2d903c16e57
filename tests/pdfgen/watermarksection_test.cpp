// The watermark trailer: the old trailer's entries carried by key, one /Prev, the new /Size, and
// files ended by it (after a classic table and after a cross-reference stream) that qpdf accepts.
#include <gtest/gtest.h>

#include "VN_SigReadPDF.h"
#include "pdfgen/basepdf.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/watermarksection.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using ql::XRefEntry;

// The search resumes one character past each hit, so overlapping matches count too: "aa" in "aaa"
// gives 2.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Compares the whole section byte by byte, so a changed blank, line end or entry order fails here.
// The expected entries keep the order of the old trailer, each as key, one blank and value, with
// nothing between them.
TEST(WatermarkTrailer, OldEntriesByKeyOnePrevNewSize) {
    struct Case {
        const char* name;
        const char* oldTrailer;
        const char* entries;  // what stands between "/Size M\r\n" and "/Prev"
    };
    // The outer /Size and /Prev are dropped because the new section writes its own, and so are the
    // keys that describe a cross-reference stream (/Type, /W, /Index, /Length, /Filter,
    // /DecodeParms), since a classic trailer follows. Keys inside a nested dictionary belong to
    // its value and must survive, and the >> inside the string (x>>y) must not end a dictionary.
    const Case cases[] = {
        {"qpdf dump with /Prev", "<< /ID [ <AB> <CD> ] /Info 2 0 R /Prev 400 /Root 1 0 R /Size 12 >>",
         "/ID [ <AB> <CD> ]/Info 2 0 R/Root 1 0 R"},
        {"compact, /Size first", "<</Size 12/Root 1 0 R/Encrypt 9 0 R/ID[<AB><CD>]>>",
         "/Root 1 0 R/Encrypt 9 0 R/ID [<AB><CD>]"},
        {"stream dictionary with /DecodeParms",
         "<< /DecodeParms << /Columns 5 /Predictor 12 >> /Filter /FlateDecode /ID [ <AB> <CD> ] /Index [ 0 12 ] "
         "/Info 2 0 R /Length 52 /Root 1 0 R /Size 12 /Type /XRef /W [ 1 2 1 ] >>",
         "/ID [ <AB> <CD> ]/Info 2 0 R/Root 1 0 R"},
        {"nested dictionary holding /Prev and /Size",
         "<< /Root 1 0 R /Extra << /Prev 5 /Size 3 /Sub << /A (x>>y) >> >> /Size 12 /Prev 400 >>",
         "/Root 1 0 R/Extra << /Prev 5 /Size 3 /Sub << /A (x>>y) >> >>"},
        {"/Size spelled without a blank", "<</Root 1 0 R/Size  12>>", "/Root 1 0 R"},
    };
    // Object 7 stands alone and 12 and 13 follow each other, so the table needs two runs: "7 1"
    // and "12 2".
    const std::vector<XRefEntry> entries = {{7, 0, 1000}, {12, 0, 1100}, {13, 0, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 900 becomes /Prev, 1300 the startxref value and 16 the /Size. The size is taken as
        // passed: the highest entry here is 13, yet 16 is written.
        const std::string t = ql::WatermarkTrailer(entries, c.oldTrailer, 900, 1300, 16);
        const std::string expected = std::string("xref\r\n7 1\r\n0000001000 00000 n\r\n12 2\r\n0000001100 00000 n\r\n"
                                                 "0000001200 00000 n\r\ntrailer\r\n<<\r\n/Size 16\r\n") +
                                     c.entries + "/Prev 900\r\n>>\r\nstartxref\r\n1300\r\n%%EOF\r\n";
        EXPECT_EQ(t, expected);
    }
}

TEST(WatermarkTrailer, RefusedWithoutRootOrDictionary) {
    const std::vector<XRefEntry> entries = {{12, 0, 1100}};
    // A trailer without /Root, or one whose dictionary is not there or not closed, gives no text
    // at all rather than a partial trailer.
    for (const char* bad : {"<< /Info 2 0 R /Size 12 >>", "no dictionary", "<< /Root 1 0 R /Size 12", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ql::WatermarkTrailer(entries, bad, 900, 1300, 13), "");
        ql::UpdateWriter update(500);
        // An object is written first so that the check below covers pending bytes: a refused
        // section returns -1 and leaves them exactly as they were.
        update.WriteObject(12, "12 0 obj\r\n<<>>\r\nendobj\r\n");
        const std::string before = update.Bytes();
        EXPECT_EQ(ql::WriteWatermarkSection(update, {bad, 900, 13, false}), -1);
        EXPECT_EQ(update.Bytes(), before);
    }
}

// One new object after real files, the section from the reader's own trailer dump.
TEST(WatermarkSection, EndsFilesThatQpdfAccepts) {
    qltest::TestFolder folder;
    const std::string base = folder / "base.pdf";
    pdfgentest::WriteBasePdf(base, {0, 90});
    struct Case {
        const char* name;
        const char* qpdfArgs;  // empty: the hand-written file itself
        bool stream;
    };
    const Case cases[] = {
        {"classic", "", false},
        {"xref stream source, classic trailer", "--object-streams=generate", false},
        {"xref stream source, stream section", "--object-streams=generate", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = base;
        if (*c.qpdfArgs) {
            source = folder / "stream.pdf";
            ASSERT_EQ(qltest::RunCommand(std::string("qpdf ") + c.qpdfArgs + " " + base + " " + source), 0);
        }
        int error = 0;
        void* handle = VN_SigReadPDF_Open(source.c_str(), &error);
        ASSERT_NE(handle, nullptr) << error;
        ql::SiblingObjectSource reader(handle);
        int previous = 0;
        // The dump written to the trailer path is read back by GetTrailerSizeEx below, and the
        // offset returned in previous becomes the new /Prev.
        reader.GetObjData(1, previous, folder / "page", folder / "catalog", folder / "trailer", folder / "annots");
        VN_SigReadPDF_Close(handle);
        std::string trailer;
        int size = 0;
        ASSERT_EQ(ql::GetTrailerSizeEx(folder / "trailer", trailer, size), 0);
        const std::string bytes = qltest::ReadFile(source);
        // The writer starts at the length of the source, so its offsets hold in the joined file,
        // the source bytes followed by the update.
        ql::UpdateWriter update(static_cast<long long>(bytes.size()));
        // /Size is one above the highest object number, so it is also the first free one: with
        // /Size 12 the new object is 12 and the next size 13.
        update.WriteObject(size, ql::pdfgen::Format("%d 0 obj\r\n<</Type/Test>>\r\nendobj\r\n", size));
        const long long at = ql::WriteWatermarkSection(update, {trailer, previous, size + 1, c.stream});
        ASSERT_GT(at, 0);
        const std::string out = folder / "out.pdf";
        const std::string written = bytes + update.Bytes();
        qltest::WriteFile(out, written);
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
        const std::string section = written.substr(static_cast<size_t>(at));
        EXPECT_EQ(Count(section, "/Prev"), 1u) << section;
        // A stream section is itself an object and takes the next number, which raises /Size once
        // more: from 12 to 14, against 13 with a classic table.
        EXPECT_NE(section.find(ql::pdfgen::Format("/Size %d", c.stream ? size + 2 : size + 1)), std::string::npos)
            << section;
        // A classic trailer must not carry /DecodeParms even when the source ended in a
        // cross-reference stream.
        EXPECT_EQ(section.find("/DecodeParms") != std::string::npos, c.stream) << section;
        EXPECT_NE(written.find(ql::pdfgen::Format("startxref\r\n%lld\r\n%%%%EOF\r\n", at)), std::string::npos);
    }
}

}  // namespace
