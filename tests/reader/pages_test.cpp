// Page facts (rotation, size), the trailer of the final section, the facts entry and the stale-
// file clause, on the hand-written fixtures whose values are known.
#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>

#include <cctype>

#include "VN_SigReadPDF.h"
#include "check.h"
#include "fixtures.h"
#include "support/testenv.h"

using namespace readertest;

namespace {

struct OpenFile {
    explicit OpenFile(const std::string& path) { handle = VN_SigReadPDF_Open(path.c_str(), &error); }
    ~OpenFile() { VN_SigReadPDF_Close(handle); }
    void* handle = nullptr;
    int error = -1;
};

}  // namespace

TEST(ReaderPages, RotationAndSizeAreInheritedAndNormalised) {
    qltest::TestFolder folder;
    std::vector<Fixture> fixtures = BuildReadableFixtures(folder.Path());
    struct Expected {
        int rotation, width, height;
    };
    // Root: 612 x 792 rotated 90. Node 10: -90 and [10 20 310.7 420.9]. Page 3: 450 and its own
    // box [0 0 200.9 100.2]. Page 4: 45, which is no quarter turn; the updates rotate it 180.
    const std::vector<Expected> main = {{90, 612, 792}, {270, 300, 400}, {90, 200, 100}, {0, 300, 400}};
    for (const Fixture& f : fixtures) {
        if (f.name == "plain" || f.name == "hybrid") continue;
        SCOPED_TRACE(f.name);
        OpenFile file(f.path);
        ASSERT_NE(file.handle, nullptr);
        for (int n = 1; n <= 4; ++n) {
            Expected e = main[n - 1];
            if (n == 4 && f.name.rfind("update", 0) == 0) e.rotation = 180;
            int degrees = 0, width = 0, height = 0;
            EXPECT_EQ(GetPageRotation(n, &degrees, file.handle), VN_SIGREAD_OK);
            EXPECT_EQ(UserGetCurrentPageSize(n, &width, &height, file.handle), VN_SIGREAD_OK);
            EXPECT_EQ(degrees, e.rotation) << "page " << n;
            EXPECT_EQ(width, e.width) << "page " << n;
            EXPECT_EQ(height, e.height) << "page " << n;
        }
        int degrees = 7, width = 7, height = 7;
        for (int bad : {0, -1, 5}) {
            EXPECT_EQ(GetPageRotation(bad, &degrees, file.handle), VN_SIGREAD_ERR_PAGE);
            EXPECT_EQ(UserGetCurrentPageSize(bad, &width, &height, file.handle), VN_SIGREAD_ERR_PAGE);
        }
        EXPECT_EQ(degrees, 7);
        EXPECT_EQ(width, 7);
    }
}

TEST(ReaderTrailer, IsTheDictionaryOfTheSectionTheFinalStartxrefPointsTo) {
    qltest::TestFolder folder;
    BuildReadableFixtures(folder.Path());
    const long long mainStart = LastStartXRef(qltest::ReadFile(folder / "main.pdf"));
    struct Case {
        const char* name;
        bool stream, hybrid, linearized;
        std::vector<std::string> holds;  // texts the trailer dump must hold
    };
    const std::vector<Case> cases = {
        {"main", false, false, false, {"/Size 41", "/Root 1 0 R", "/Info 40 0 R", "/ID [ <0011"}},
        {"update-table", false, false, false, {"/Size 52", "/Prev " + std::to_string(mainStart)}},
        {"update-stream", true, false, false,
         {"/Type /XRef", "/W [ 1 4 2 ]", "/Size 53", "/Prev " + std::to_string(mainStart)}},
        {"hybrid", false, true, false, {"/XRefStm ", "/Size 8"}},
        {"objstm", true, false, false, {"/Type /XRef"}},
        {"linearized", false, false, true, {"/Prev "}},
        {"linearized-objstm", true, false, true, {"/Type /XRef", "/Prev "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder / (std::string(c.name) + ".pdf");
        std::string bytes = qltest::ReadFile(path);
        const long long start = LastStartXRef(bytes);
        OpenFile file(path);
        ASSERT_NE(file.handle, nullptr);
        std::string t = folder / "t";
        int prev = 0;
        ASSERT_EQ(OnUserGetObjData(1, &prev, nullptr, nullptr, t.c_str(), file.handle), VN_SIGREAD_OK);
        EXPECT_EQ(prev, start);
        std::string trailer = qltest::ReadFile(t);
        for (const std::string& text : c.holds) EXPECT_NE(trailer.find(text), std::string::npos) << trailer;
        EXPECT_EQ(trailer.find("stream\n"), std::string::npos) << "no stream data in the dump";
        // The section at the final startxref is the one dumped: a table there begins "xref",
        // a stream there begins with the object whose dictionary was dumped.
        if (c.stream) {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(bytes[start])));
        } else {
            EXPECT_EQ(bytes.compare(start, 4, "xref"), 0);
        }
        if (c.linearized) {
            EXPECT_LT(start, static_cast<long long>(bytes.size() / 2)) << "first-page section";
        }
        VN_SigReadPDF_Facts facts{};
        ASSERT_EQ(VN_SigReadPDF_GetFacts(file.handle, &facts), VN_SIGREAD_OK);
        EXPECT_EQ(facts.bXRefStream, c.stream ? 1 : 0);
        EXPECT_EQ(facts.bHybrid, c.hybrid ? 1 : 0);
        EXPECT_EQ(facts.bLinearized, c.linearized ? 1 : 0);
        EXPECT_EQ(facts.nStartXRef, start);
        EXPECT_EQ(facts.nFileSize, static_cast<long long>(bytes.size()));
    }
    OpenFile main(folder / "main.pdf");
    VN_SigReadPDF_Facts facts{};
    ASSERT_EQ(VN_SigReadPDF_GetFacts(main.handle, &facts), VN_SIGREAD_OK);
    EXPECT_EQ(facts.nMaxObjectNumber, 40);
    EXPECT_EQ(facts.nTrailerSize, 41);
    EXPECT_EQ(facts.nPageCount, 4);
    EXPECT_EQ(facts.bHasAcroForm, 1);
    EXPECT_EQ(facts.bFieldsIndirect, 1);
    OpenFile update(folder / "update-stream.pdf");
    ASSERT_EQ(VN_SigReadPDF_GetFacts(update.handle, &facts), VN_SIGREAD_OK);
    EXPECT_EQ(facts.nMaxObjectNumber, 52);
}

TEST(ReaderStaleFiles, AnOutputAnEntryDoesNotWriteIsDeleted) {
    qltest::TestFolder folder;
    std::string main = folder / "main.pdf", plain = folder / "plain.pdf";
    qltest::WriteFile(main, MainDocument(false));
    qltest::WriteFile(plain, PlainDocument());
    const std::string p = folder / "p", c = folder / "c", t = folder / "t", a = folder / "a",
                      w = folder / "w", f = folder / "f";
    auto plant = [&]() {
        for (const std::string& path : {p, c, t, a, w, f}) qltest::WriteFile(path, "stale");
    };
    auto none = [&]() {
        for (const std::string& path : {p, c, t, a, w, f})
            if (qltest::Exists(path) && qltest::ReadFile(path) == "stale") return false;
        return true;
    };
    OpenFile mainFile(main), plainFile(plain);
    ASSERT_NE(mainFile.handle, nullptr);
    ASSERT_NE(plainFile.handle, nullptr);

    // A page out of range writes no file and answers failure; the offset stays as preset.
    for (int page : {0, -3, 5, 1 << 30}) {
        plant();
        int prev = 0;
        EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(page, &prev, p.c_str(), c.c_str(), t.c_str(), a.c_str(),
                                                  mainFile.handle),
                  VN_SIGREAD_ERR_PAGE);
        EXPECT_EQ(GetPDFWaterMarkByPage(page, w.c_str(), mainFile.handle), VN_SIGREAD_ERR_PAGE);
        EXPECT_EQ(prev, 0);
        for (const std::string& path : {p, c, t, a, w}) EXPECT_FALSE(qltest::Exists(path)) << page;
    }
    // Page 1 has an inline /Annots: no annotation dump. The plain file has no AcroForm and no
    // watermark.
    plant();
    EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(1, nullptr, p.c_str(), c.c_str(), t.c_str(), a.c_str(),
                                              mainFile.handle),
              VN_SIGREAD_OK);
    EXPECT_FALSE(qltest::Exists(a));
    EXPECT_EQ(VN_SignPDF_New_GetSigFlags(f.c_str(), plainFile.handle), VN_SIGREAD_NOT_PRESENT);
    EXPECT_FALSE(qltest::Exists(f));
    EXPECT_EQ(GetPDFWaterMarkByPage(1, w.c_str(), plainFile.handle), VN_SIGREAD_NOT_PRESENT);
    EXPECT_FALSE(qltest::Exists(w));
    EXPECT_TRUE(none());
    // A null or closed handle: nothing written, everything named deleted.
    plant();
    EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(1, nullptr, p.c_str(), c.c_str(), t.c_str(), a.c_str(), nullptr),
              VN_SIGREAD_ERR_ARGUMENT);
    EXPECT_EQ(VN_SignPDF_New_GetSigFlags(f.c_str(), nullptr), VN_SIGREAD_ERR_ARGUMENT);
    EXPECT_EQ(GetPDFWaterMarkByPage(1, w.c_str(), nullptr), VN_SIGREAD_ERR_ARGUMENT);
    for (const std::string& path : {p, c, t, a, w, f}) EXPECT_FALSE(qltest::Exists(path));
    // An output that cannot be written fails the entry and leaves none of its files.
    plant();
    std::string blocked = folder / "missing-folder/page";
    EXPECT_EQ(VN_SignPDF_New_OnUserGetObjData(2, nullptr, p.c_str(), c.c_str(), t.c_str(), blocked.c_str(),
                                              mainFile.handle),
              VN_SIGREAD_ERR_WRITE);
    for (const std::string& path : {p, c, t}) EXPECT_FALSE(qltest::Exists(path));
    // Dumps are private to the user.
    ASSERT_EQ(OnUserGetObjData(1, nullptr, p.c_str(), nullptr, nullptr, mainFile.handle), VN_SIGREAD_OK);
    std::string mode;
    qltest::RunCommand("stat -c %a '" + p + "'", &mode);
    EXPECT_EQ(mode, "600\n");
}
