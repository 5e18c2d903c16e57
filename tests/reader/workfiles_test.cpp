// The older interface's work files, prepared by the host through the reader under the fixed
// names in the temporary folder of the library's rule.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include "VN_SigReadPDF.h"
#include "check.h"
#include "fixtures.h"
#include "support/testenv.h"

using namespace readertest;

namespace {

class WorkFiles : public ::testing::Test {
protected:
    void SetUp() override {
        tmp_ = folder_ / "tmp/";
        qltest::RunCommand("mkdir -p '" + tmp_ + "'");
        env_ = std::make_unique<qltest::ScopedEnv>("TMPDIR", tmp_);
        path_ = folder_ / "main.pdf";
        qltest::WriteFile(path_, MainDocument(false));
        pdf_.setSuppressWarnings(true);
        pdf_.processFile(path_.c_str());
        reader_ = VN_SigReadPDF_Open(path_.c_str(), nullptr);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override { VN_SigReadPDF_Close(reader_); }
    std::string Tmp(const std::string& name) const { return tmp_ + name; }

    qltest::TestFolder folder_;
    qltest::ScopedSettings settings_{folder_.Path()};
    std::string tmp_, path_;
    std::unique_ptr<qltest::ScopedEnv> env_;
    QPDF pdf_;
    void* reader_ = nullptr;
};

}  // namespace

TEST_F(WorkFiles, PageDumpsUnderNumberedAndPlainNames) {
    const long long start = LastStartXRef(qltest::ReadFile(path_));
    qltest::WriteFile(Tmp("VN_PDF_SDK_TMP_ANNOTS_PATH1"), "stale");
    for (int page = 1; page <= 4; ++page) {
        int prev = 0;
        ASSERT_EQ(VN_SigReadPDF_PreparePageDumps(reader_, page, &prev), VN_SIGREAD_OK);
        EXPECT_EQ(prev, start);
        std::string n = std::to_string(page);
        ExpectObjectDump(pdf_, Tmp("TMP_REWRITEOBJ" + n), "page " + n);
        EXPECT_EQ(ExpectObjectDump(pdf_, Tmp("TMP_CATALOGOBJ" + n), "catalog"), 1);
        EXPECT_EQ(ParsedText(pdf_, qltest::ReadFile(Tmp("TMP_TAILER" + n))), pdf_.getTrailer().unparse());
        // Only page 2 refers to its annotation array indirectly.
        EXPECT_EQ(qltest::Exists(Tmp("VN_PDF_SDK_TMP_ANNOTS_PATH" + n)), page == 2) << page;
    }
    EXPECT_EQ(ExpectObjectDump(pdf_, Tmp("VN_PDF_SDK_TMP_ANNOTS_PATH2"), "annots"), 22);

    ASSERT_EQ(VN_SigReadPDF_PreparePlainDumps(reader_, 2, nullptr), VN_SIGREAD_OK);
    EXPECT_EQ(ExpectObjectDump(pdf_, Tmp("TMP_REWRITEOBJ"), "plain page"), 11);
    EXPECT_EQ(ExpectObjectDump(pdf_, Tmp("TMP_CATALOGOBJ"), "plain catalog"), 1);
    EXPECT_TRUE(qltest::Exists(Tmp("TMP_TAILER")));

    // Out of range: nothing written, the stale plain dumps gone.
    EXPECT_EQ(VN_SigReadPDF_PreparePlainDumps(reader_, 9, nullptr), VN_SIGREAD_ERR_PAGE);
    for (const char* name : {"TMP_REWRITEOBJ", "TMP_CATALOGOBJ", "TMP_TAILER"})
        EXPECT_FALSE(qltest::Exists(Tmp(name))) << name;
    EXPECT_EQ(VN_SigReadPDF_PreparePageDumps(nullptr, 1, nullptr), VN_SIGREAD_ERR_ARGUMENT);
    EXPECT_FALSE(qltest::Exists(Tmp("TMP_REWRITEOBJ1")));
}

TEST_F(WorkFiles, AcroFormDump) {
    ASSERT_EQ(VN_SigReadPDF_PrepareAcroForm(reader_), VN_SIGREAD_OK);
    EXPECT_EQ(ExpectObjectDump(pdf_, Tmp("VN_PDF_SDK_TMP_SIGFLAGS_PATH"), "acroform"), 30);

    std::string inlinePath = folder_ / "inline.pdf", plainPath = folder_ / "plain.pdf";
    qltest::WriteFile(inlinePath, MainDocument(true));
    qltest::WriteFile(plainPath, PlainDocument());
    // An inline AcroForm has no object of its own: the catalog, which carries it, is dumped.
    void* inlineReader = VN_SigReadPDF_Open(inlinePath.c_str(), nullptr);
    ASSERT_EQ(VN_SigReadPDF_PrepareAcroForm(inlineReader), VN_SIGREAD_OK);
    std::string dump = qltest::ReadFile(Tmp("VN_PDF_SDK_TMP_SIGFLAGS_PATH"));
    EXPECT_EQ(dump.rfind("1 0 obj\n", 0), 0u) << dump;
    EXPECT_NE(dump.find("/AcroForm << /DA <"), std::string::npos) << dump;
    EXPECT_NE(dump.find("/Fields [ 20 0 R ]"), std::string::npos) << dump;
    VN_SigReadPDF_Close(inlineReader);
    void* plainReader = VN_SigReadPDF_Open(plainPath.c_str(), nullptr);
    EXPECT_EQ(VN_SigReadPDF_PrepareAcroForm(plainReader), VN_SIGREAD_NOT_PRESENT);
    EXPECT_FALSE(qltest::Exists(Tmp("VN_PDF_SDK_TMP_SIGFLAGS_PATH")));
    VN_SigReadPDF_Close(plainReader);
}

TEST_F(WorkFiles, XObjectDictionaryWhenItIsAnObjectOfItsOwn) {
    int indirect = -1;
    ASSERT_EQ(VN_SigReadPDF_PrepareXObject(reader_, 1, &indirect), VN_SIGREAD_OK);
    EXPECT_EQ(indirect, 1);
    EXPECT_EQ(ExpectObjectDump(pdf_, Tmp("TMP_XOBJ"), "xobject"), 8);
    // Page 3's resources are an object of their own whose /XObject is inline; page 2 has none.
    for (int page : {2, 3, 4}) {
        indirect = -1;
        EXPECT_EQ(VN_SigReadPDF_PrepareXObject(reader_, page, &indirect), VN_SIGREAD_NOT_PRESENT);
        EXPECT_EQ(indirect, 0);
        EXPECT_FALSE(qltest::Exists(Tmp("TMP_XOBJ")));
    }
    EXPECT_EQ(VN_SigReadPDF_PrepareXObject(reader_, 0, &indirect), VN_SIGREAD_ERR_PAGE);
}

TEST_F(WorkFiles, PageContentObjectAndItsDecodedData) {
    // Compress the content so that the data file must be the decoded bytes.
    std::string compressed = folder_ / "compressed.pdf";
    std::string log;
    ASSERT_EQ(Qpdf("--compress-streams=y --object-streams=generate '" + path_ + "' '" + compressed + "'", &log), 0)
        << log;
    QPDF pdf;
    pdf.processFile(compressed.c_str());
    void* reader = VN_SigReadPDF_Open(compressed.c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    struct Case {
        int page;
        std::string data;  // the decoded data of the stream dumped
    };
    for (const Case& c : std::vector<Case>{{1, "q 10 0 0 10 100 100 cm /Im1 Do Q"}, {3, "0 0 m 5 5 l S"}}) {
        SCOPED_TRACE(c.page);
        ASSERT_EQ(VN_SigReadPDF_PreparePageContent(reader, c.page), VN_SIGREAD_OK);
        int number = ExpectObjectDump(pdf, Tmp("TMP_CATALOGOBJ"), "content");
        EXPECT_TRUE(pdf.getObjectByID(number, 0).isStream());
        EXPECT_NE(qltest::ReadFile(Tmp("TMP_CATALOGOBJ")).find("/Filter /FlateDecode"), std::string::npos);
        EXPECT_EQ(qltest::ReadFile(Tmp("TMP_PDF_STREAM_DATA")), c.data);
        // qpdf agrees on the decoded bytes.
        std::string shown;
        Qpdf("--show-object=" + std::to_string(number) + " --filtered-stream-data '" + compressed + "'", &shown);
        EXPECT_EQ(shown, c.data);
    }
    // Page 4 has no content: both files go.
    EXPECT_EQ(VN_SigReadPDF_PreparePageContent(reader, 4), VN_SIGREAD_NOT_PRESENT);
    EXPECT_FALSE(qltest::Exists(Tmp("TMP_CATALOGOBJ")));
    EXPECT_FALSE(qltest::Exists(Tmp("TMP_PDF_STREAM_DATA")));
    VN_SigReadPDF_Close(reader);
}

TEST_F(WorkFiles, AFolderThatCannotTakeTheFilesFailsTheCall) {
    qltest::ScopedEnv missing("TMPDIR", folder_ / "no/such/folder/");
    EXPECT_EQ(VN_SigReadPDF_PreparePageDumps(reader_, 1, nullptr), VN_SIGREAD_ERR_WRITE);
    EXPECT_EQ(VN_SigReadPDF_PrepareAcroForm(reader_), VN_SIGREAD_ERR_WRITE);
    EXPECT_TRUE(qltest::ListFolder(tmp_).empty());
}
