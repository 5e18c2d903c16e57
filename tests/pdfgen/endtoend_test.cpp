// Pass 1, a real detached PKCS#7 made with OpenSSL, pass 2, over generated variants and the
// corpus; the signed files are checked with qpdf, pdfsig, openssl cms and pdftoppm.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "VN_SigReadPDF.h"
#include "quillora/Quillora.h"
#include "pdfgen/pdfgen_fixtures.h"
#include "pdfgen/signupdate.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using pdfgentest::SignRoad;

// The seal rectangle every case asks for, and the widget it becomes on an unrotated page.
constexpr int kX1 = 300, kY1 = 100, kX2 = 460, kY2 = 260;
constexpr int kWx1 = 320, kWy1 = 120, kWx2 = 440, kWy2 = 240;
// A blue seal drawn at 0.875 opacity over white.
constexpr int kSealR = 32, kSealG = 32, kSealB = 255;

class EndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new qltest::TestFolder();
        ASSERT_TRUE(pdfgentest::MakeSigner(folder_->Path(), signer_));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    EndToEnd() : settings_(dir_.Path()), tmp_("TMPDIR", dir_.Path()) {
        seal_ = pdfgentest::MakeSealFiles(dir_.Path(), 40, 40, 0, 0, 255);
    }

    static int PageCount(const std::string& pdf) {
        int error = 0, count = 0;
        void* h = VN_SigReadPDF_Open(pdf.c_str(), &error);
        if (!h) return -1;
        VN_SigReadPDF_GetPageCount(h, &count);
        VN_SigReadPDF_Close(h);
        return count;
    }

    // Signs pages first..last and checks the result; answers the signed path.
    std::string SignAndCheck(const std::string& source, int first, int last, const std::string& name,
                             bool expectQpdfClean = true, const std::string& options = "<Params/>",
                             int streamFlag = -1) {
        std::string out = dir_ / (name + ".signed.pdf");
        std::string before = qltest::FileDigest(source);
        SignRoad road = pdfgentest::SignWithGenerator(source, out, first, last, kX1, kY1, kX2, kY2, seal_, signer_,
                                                      dir_.Path(), options, streamFlag);
        EXPECT_EQ(road.pass1, 0) << name << " " << road.detail;
        EXPECT_EQ(road.pass2, 0) << name << " " << road.detail;
        EXPECT_EQ(qltest::FileDigest(source), before) << name << ": the source is never modified";
        if (road.pass2 != 0) return {};
        std::string report;
        if (expectQpdfClean) {
            EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << name << "\n" << report;
        }
        std::vector<qltest::SignatureReport> sigs = qltest::Pdfsig(out, &report);
        EXPECT_FALSE(sigs.empty()) << name << "\n" << report;
        for (auto& s : sigs) EXPECT_TRUE(s.valid) << name << "\n" << report;
        // pdfsig lists the fields in /Fields order, and the new fields stand at its front: the
        // newest signature comes first and covers the whole file.
        if (!sigs.empty()) {
            EXPECT_TRUE(sigs.front().wholeDocument) << name << "\n" << report;
        }
        auto mutool = qltest::MutoolVerify(out, &report);
        EXPECT_EQ(mutool.size(), sigs.size()) << name << "\n" << report;
        EXPECT_TRUE(!mutool.empty() && mutool.front().unchanged) << name << "\n" << report;
        EXPECT_TRUE(qltest::CmsVerifyLastSignature(out, dir_.Path(), &report)) << name << "\n" << report;
        return out;
    }

    // The widget rectangle as the rendered page shows it: pdftoppm turns a page by its /Rotate
    // (clockwise) before it draws it; the base pages are 612 × 792.
    static void DisplayedRect(int rotation, double r[4]) {
        const double w = 612, h = 792;
        double x1 = kWx1, y1 = kWy1, x2 = kWx2, y2 = kWy2;
        switch (rotation) {
            case 90: r[0] = y1, r[1] = w - x2, r[2] = y2, r[3] = w - x1; break;
            case 180: r[0] = w - x2, r[1] = h - y2, r[2] = w - x1, r[3] = h - y1; break;
            case 270: r[0] = h - y2, r[1] = x1, r[2] = h - y1, r[3] = x2; break;
            default: r[0] = x1, r[1] = y1, r[2] = x2, r[3] = y2;
        }
    }

    void ExpectSealOnlyInside(const std::string& pdf, int page, const std::string& name, int rotation = 0) {
        qltest::ColourCount count;
        double r[4];
        DisplayedRect(rotation, r);
        ASSERT_TRUE(qltest::CountColour(pdf, page, dir_.Path(), kSealR, kSealG, kSealB, r[0], r[1], r[2], r[3], count))
            << name;
        // The widget box is 120 × 120 points: at 36 dpi about 3600 pixels.
        EXPECT_GT(count.inside, 2500) << name;
        EXPECT_EQ(count.outside, 0) << name;
    }

    static qltest::TestFolder* folder_;
    static pdfgentest::Signer signer_;
    qltest::TestFolder dir_;
    qltest::ScopedSettings settings_;
    qltest::ScopedEnv tmp_;
    pdfgentest::SealFiles seal_;
};

qltest::TestFolder* EndToEnd::folder_ = nullptr;
pdfgentest::Signer EndToEnd::signer_;

TEST_F(EndToEnd, GeneratedVariants) {
    std::string base = dir_ / "base.pdf";
    pdfgentest::WriteBasePdf(base, {0, 0, 0});
    ASSERT_TRUE(qltest::QpdfCheck(base));
    struct Variant {
        std::string name, qpdfArgs;
    } variants[] = {
        {"classic", "--object-streams=disable"},
        {"stream", "--object-streams=generate"},
        {"linearized", "--linearize"},
        {"linearized-stream", "--linearize --object-streams=generate"},
    };
    for (auto& v : variants) {
        std::string source = dir_ / (v.name + ".pdf");
        ASSERT_EQ(qltest::RunCommand("qpdf " + v.qpdfArgs + " " + base + " " + source), 0) << v.name;
        std::string out = SignAndCheck(source, 1, 3, v.name);
        if (out.empty()) continue;
        for (int page = 1; page <= 3; ++page) ExpectSealOnlyInside(out, page, v.name + " page " + std::to_string(page));
    }
}

TEST_F(EndToEnd, AcroFormForms) {
    struct Form {
        std::string name, catalogExtra;
        std::vector<std::string> extra;
    } forms[] = {
        {"inline-acroform", "/AcroForm << /Fields [ ] /DA (/Helv 0 Tf 0 g) >>", {}},
        {"inline-acroform-without-fields", "/AcroForm << /NeedAppearances false >>", {}},
        {"acroform-without-fields", "/AcroForm 7 0 R", {"<< /DA (/Helv 0 Tf 0 g) >>"}},
    };
    for (auto& f : forms) {
        std::string source = dir_ / (f.name + ".pdf");
        pdfgentest::WriteBasePdf(source, {0, 0}, f.catalogExtra, f.extra);
        std::string report;
        ASSERT_TRUE(qltest::QpdfCheck(source, &report)) << f.name << "\n" << report;
        std::string once = SignAndCheck(source, 1, 2, f.name);
        ASSERT_FALSE(once.empty()) << f.name;
        std::string twice = SignAndCheck(once, 1, 1, f.name + "-again");
        ASSERT_FALSE(twice.empty()) << f.name;
        EXPECT_EQ(qltest::Pdfsig(twice).size(), 3u) << f.name;
        EXPECT_NE(qltest::ReadFile(twice).find("/T(Digital_Signature_2)"), std::string::npos) << f.name;
    }
}

// An AcroForm whose /Fields is an array object of its own: the reader gives the array, and it
// is that object the update rewrites (twice over: a second signature finds the first). A
// /Fields reference to anything but an array is refused with its own code, nothing appended.
TEST_F(EndToEnd, IndirectFieldsArrayIsRewrittenWhereItLives) {
    std::string source = dir_ / "indirect-fields.pdf";
    pdfgentest::WriteBasePdf(source, {0}, "/AcroForm 5 0 R", {"<< /Fields 6 0 R >>", "[ ]"});
    ASSERT_TRUE(qltest::QpdfCheck(source));
    std::string once = SignAndCheck(source, 1, 1, "indirect-fields");
    ASSERT_FALSE(once.empty());
    std::string twice = SignAndCheck(once, 1, 1, "indirect-fields-again");
    ASSERT_FALSE(twice.empty());
    std::string raw;
    EXPECT_EQ(qltest::Pdfsig(twice, &raw).size(), 2u) << raw;
    EXPECT_NE(raw.find("Digital_Signature_1"), std::string::npos) << raw;

    std::string notArray = dir_ / "fields-not-array.pdf";
    pdfgentest::WriteBasePdf(notArray, {0}, "/AcroForm 5 0 R", {"<< /Fields 6 0 R >>", "<< /Kids [ ] >>"});
    std::string earlier = qltest::FileDigest(dir_ / "prepared.pdf");  // the second signing's
    SignRoad road = pdfgentest::SignWithGenerator(notArray, dir_ / "out.pdf", 1, 1, kX1, kY1, kX2, kY2, seal_,
                                                  signer_, dir_.Path());
    EXPECT_EQ(road.pass1, ql::kGenerateAcroFormFields);
    EXPECT_EQ(qltest::FileDigest(road.prepared), earlier) << "a failing pass 1 leaves the prepared path as it was";
}

TEST_F(EndToEnd, HybridFile) {
    std::string source = dir_ / "hybrid.pdf";
    pdfgentest::WriteHybridPdf(source);
    std::string report;
    ASSERT_TRUE(qltest::QpdfCheck(source, &report)) << report;
    std::string out = SignAndCheck(source, 1, 1, "hybrid");
    ASSERT_FALSE(out.empty());
    std::string text = qltest::ReadFile(out);
    // The update's table carries the old entries but /XRefStm, so the chain stays readable.
    size_t trailer = text.rfind("trailer\r\n");
    ASSERT_NE(trailer, std::string::npos);
    EXPECT_EQ(text.find("/XRefStm", trailer), std::string::npos);
    EXPECT_NE(text.find("/Info 6 0 R", trailer), std::string::npos);
    ExpectSealOnlyInside(out, 1, "hybrid");
}

// The section form follows the linearization answer even where it differs from the kind of the
// source's final section: a table after a stream and a stream after a table both validate.
TEST_F(EndToEnd, SectionKindDifferentFromTheSourcesFinalSection) {
    std::string base = dir_ / "base.pdf", classic = dir_ / "classic.pdf", stream = dir_ / "stream.pdf";
    pdfgentest::WriteBasePdf(base, {0, 0});
    ASSERT_EQ(qltest::RunCommand("qpdf --object-streams=disable " + base + " " + classic), 0);
    ASSERT_EQ(qltest::RunCommand("qpdf --object-streams=generate " + base + " " + stream), 0);
    std::string tableAfterStream =
        SignAndCheck(stream, 1, 2, "table-after-stream", true, "<Params><linearized>2</linearized></Params>");
    ASSERT_FALSE(tableAfterStream.empty());
    EXPECT_NE(qltest::ReadFile(tableAfterStream).rfind("\r\nxref\r\n"), std::string::npos);
    std::string streamAfterTable = SignAndCheck(classic, 1, 2, "stream-after-table", true, "<Params/>", 1);
    ASSERT_FALSE(streamAfterTable.empty());
    EXPECT_NE(qltest::ReadFile(streamAfterTable).find("/Type/XRef"), std::string::npos);
    // And a third update on top of the mixed chain.
    SignAndCheck(streamAfterTable, 2, 2, "after-mixed", true, "<Params><linearized>2</linearized></Params>");
}

TEST_F(EndToEnd, RotatedPages) {
    std::string source = dir_ / "rotated.pdf";
    pdfgentest::WriteBasePdf(source, {0, 90, 180, 270});
    std::string out = SignAndCheck(source, 1, 4, "rotated");
    ASSERT_FALSE(out.empty());
    const int rotations[] = {0, 90, 180, 270};
    for (int page = 1; page <= 4; ++page)
        ExpectSealOnlyInside(out, page, "rotated page " + std::to_string(page), rotations[page - 1]);
}

// Rotation mode 1: pages of A4 stored upright (0, 180) and landscape turned upright (90), the seal
// red above blue; each rendered page shows it upright inside its widget's box as displayed
// (pdftoppm turns a page by its /Rotate, clockwise, before it draws it).
TEST_F(EndToEnd, RotationModePlacesTheSealUprightOnEveryPage) {
    std::string source = dir_ / "rotation-mode.pdf";
    pdfgentest::WriteBasePdf(source, {0, 90, 180});
    std::string text = qltest::ReadFile(source);
    const char* boxes[] = {"/MediaBox [ 0 0 595 842 ]", "/MediaBox [ 0 0 842 595 ]", "/MediaBox [ 0 0 595 842 ]"};
    size_t at = 0;
    for (const char* box : boxes) {
        at = text.find("/MediaBox [ 0 0 612 792 ]", at);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::strlen(box), box);  // the same length: every offset stays
    }
    qltest::WriteFile(source, text);
    ASSERT_TRUE(qltest::QpdfCheck(source));
    // Index 2 (red) in the upper half of the picture's rows, index 0 (blue) below.
    std::string indices(40 * 40, '\0');
    std::fill(indices.begin(), indices.begin() + 40 * 20, '\2');
    qltest::WriteFile(seal_.index, pdfgentest::Deflate(indices));
    qltest::WriteFile(seal_.palette, std::string("\0\0\xFF\xFF\xFF\xFF\xFF\0\0", 9));

    std::string out = dir_ / "rotation-mode.signed.pdf";
    SignRoad road = pdfgentest::SignWithGenerator(source, out, 1, 3, 400, 100, 560, 180, seal_, signer_, dir_.Path(),
                                                  "<Params/>", -1, 1);
    ASSERT_EQ(road.pass1, 0) << road.detail;
    ASSERT_EQ(road.pass2, 0) << road.detail;
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
    auto sigs = qltest::Pdfsig(out, &report);
    ASSERT_EQ(sigs.size(), 3u) << report;
    for (auto& s : sigs) EXPECT_TRUE(s.valid) << report;
    EXPECT_TRUE(sigs.front().wholeDocument) << report;
    EXPECT_TRUE(qltest::CmsVerifyLastSignature(out, dir_.Path(), &report)) << report;
    std::string signedText = qltest::ReadFile(out);
    // Page 1 keeps [420 110 540 170]; page 2 (90, 842 × 595) gets [642 450 702 570], on screen
    // (450, 140)-(570, 200) of an upright A4 page; page 3 (180) gets [55 672 175 732], on screen
    // the first page's place.
    for (const char* rect : {"/Rect[420 110 540 170]", "/Rect[642 450 702 570]", "/Rect[55 672 175 732]"})
        EXPECT_NE(signedText.find(rect), std::string::npos) << rect;
    const int shown[3][2] = {{420, 110}, {450, 140}, {420, 110}};  // lower-left corners on screen
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const double x = shown[page - 1][0], y = shown[page - 1][1];
        qltest::ColourCount red, blue;
        ASSERT_TRUE(qltest::CountColour(out, page, dir_.Path(), 255, 32, 32, x, y + 30, x + 120, y + 60, red));
        ASSERT_TRUE(qltest::CountColour(out, page, dir_.Path(), 32, 32, 255, x, y, x + 120, y + 30, blue));
        // Each half is 120 × 30 points: at 36 dpi about 900 pixels.
        EXPECT_GT(red.inside, 600);
        EXPECT_GT(blue.inside, 600);
        EXPECT_EQ(red.outside, 0);
        EXPECT_EQ(blue.outside, 0);
    }
}

TEST_F(EndToEnd, AlreadySignedFileKeepsItsSignatures) {
    std::string source = dir_ / "base.pdf";
    pdfgentest::WriteBasePdf(source, {0, 0});
    std::string once = SignAndCheck(source, 1, 1, "once");
    ASSERT_FALSE(once.empty());
    std::string twice = SignAndCheck(once, 1, 2, "twice");
    ASSERT_FALSE(twice.empty());
    auto sigs = qltest::Pdfsig(twice);
    ASSERT_EQ(sigs.size(), 3u);  // one field of the first signature, two of the second
    EXPECT_FALSE(sigs.back().wholeDocument);
    std::string text = qltest::ReadFile(twice);
    // The second signature's fields continue the numbering after the first one's.
    EXPECT_NE(text.find("/T(Digital_Signature_0)"), std::string::npos);
    EXPECT_NE(text.find("/T(Digital_Signature_1)"), std::string::npos);
    EXPECT_NE(text.find("/T(Digital_Signature_2)"), std::string::npos);
    std::string thrice = SignAndCheck(twice, 2, 2, "thrice");
    EXPECT_EQ(qltest::Pdfsig(thrice).size(), 4u);
    // A host counts the fields through the reader's AcroForm dump and the seal count.
    int error = 0;
    void* handle = VN_SigReadPDF_Open(thrice.c_str(), &error);
    ASSERT_NE(handle, nullptr) << error;
    std::string dump = dir_ / "acroform.txt";
    VN_SignPDF_New_GetSigFlags(dump.c_str(), handle);
    VN_SigReadPDF_Close(handle);
    EXPECT_EQ(VN_SignPDF_New_GetSealCountsEx(dump.c_str()), 4);
}

TEST_F(EndToEnd, CorpusFiles) {
    std::string corpus = qltest::CorpusDir();
    std::vector<std::string> files;
    for (const std::string& n : qltest::ListFolder(corpus))
        if (n.size() > 4 && n.substr(n.size() - 4) == ".pdf") files.push_back(n);
    ASSERT_GE(files.size(), 20u) << "the corpus at " << corpus;
    int signedCount = 0;
    for (const std::string& name : files) {
        std::string source = corpus + name;
        int pages = PageCount(source);
        if (pages <= 0) {  // the reader refuses it (encrypted, damaged)
            std::printf("  %s: refused by the reader\n", name.c_str());
            continue;
        }
        // A source qpdf already warns about keeps its warnings; pdfsig still has to accept the result.
        bool sourceClean = qltest::QpdfCheck(source);
        std::string out = SignAndCheck(source, 1, std::min(pages, 6), name, sourceClean);
        if (!out.empty()) ++signedCount;
        std::printf("  %s: %d pages, %s\n", name.c_str(), pages, out.empty() ? "not signed" : "signed");
    }
    EXPECT_GT(signedCount, 10);
}

}  // namespace
