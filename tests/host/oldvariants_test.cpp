// The older signature variants as a host runs them: the full-screen signature, the find-text
// signature over the host's array of positions and the seam seals of both versions over the
// slices the host cut, each through VN_SignPDF_InitParam/InitParamEx, the reader's dumps, the
// export and VN_SignPDF_GetPrevPos; outputs checked with qpdf, pdfsig, openssl cms, mutool and
// pdftoppm renderings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "host/bandseal.h"
#include "host/positions.h"
#include "older_host.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "seal/gifbuilder.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::ExpectSigned;
using hosttest::LastStartXRef;
using hosttest::OlderEnv;
using hosttest::Qpdf;

std::vector<int> Pages(int first, int last) {
    std::vector<int> v;
    for (int p = first; p <= last; ++p) v.push_back(p);
    return v;
}

// A hand-written PDF of `pages` pages in the test's folder.
std::string PagesPdf(const OlderEnv& env, const std::string& name, int pages, bool finalLineEnd = true) {
    pdfgentest::PdfShape shape;
    shape.pages = pages;
    shape.finalLineEnd = finalLineEnd;
    const std::string path = env.folder / name;
    pdfgentest::WriteShapedPdf(path, shape);
    return path;
}

std::string UpdateOf(const std::string& src, const std::string& out) {
    return qltest::ReadFile(out).substr(qltest::ReadFile(src).size());
}

// The demo seal (red, 120 × 120) drawn inside a widget and nowhere else on the page.
void ExpectSealIn(const OlderEnv& env, const std::string& pdf, int page, int x1, int y1, int x2, int y2) {
    qltest::ColourCount red;
    ASSERT_TRUE(qltest::CountColour(pdf, page, env.folder.Path(), 220, 20, 30, x1, y1, x2, y2, red));
    EXPECT_GT(red.inside, 50) << "page " << page;
    EXPECT_EQ(red.outside, 0) << "page " << page;
}

TEST(OlderFullScreen, SealHangsFromTheCornerClassicAndLinearized) {
    OlderEnv env;
    std::string base = PagesPdf(env, "base.pdf", 3);
    // qpdf's linearized file ends with a classic trailer: the head scan alone still takes the stream.
    std::string linearized = Qpdf("--linearize", base, env.folder / "lin.pdf");
    struct Case {
        std::string src;
        bool stream;
    } cases[] = {{base, false}, {linearized, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        std::string out = env.folder / "fullscreen.pdf";
        ASSERT_TRUE(hosttest::PrepareOlderCall(env, c.src, out, env.seal, Pages(2, 3)));
        // A 120 × 120 seal with its upper-left corner at (100, 500): widget [100 410 190 500].
        ASSERT_EQ(VN_SignPDF_FullScreenSignature(100, 500, 2, 3, 12345), 1);
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(out));
        ExpectSigned(env, out, 2);
        std::string update = UpdateOf(c.src, out);
        EXPECT_NE(update.find("/Rect[100 410 190 500]"), std::string::npos);
        EXPECT_EQ(update.find("/Type/XRef") != std::string::npos, c.stream);
        for (int p : {2, 3}) ExpectSealIn(env, out, p, 100, 410, 190, 500);
    }
    // A missing source answers 0 and leaves no work file of the call behind.
    std::string out = env.folder / "none.pdf";
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, env.folder / "missing.pdf", out, env.seal, {1}));
    EXPECT_EQ(VN_SignPDF_FullScreenSignature(100, 500, 1, 1, 0), 0);
    EXPECT_FALSE(qltest::Exists(out));
    EXPECT_EQ(VN_SignPDF_FullScreenSignature(100, 500, 2, 1, 0), 0) << "a first page above the last";
    for (const std::string& left : qltest::ListFolder(env.tmp.Path()))
        EXPECT_FALSE(left.rfind("TMP_", 0) == 0 && left.find_first_of("0123456789") == std::string::npos) << left;
}

using hosttest::Positions;

TEST(OlderFindText, CentredSealsAtEveryPositionAndTheHostSeesThemMoved) {
    OlderEnv env;
    std::string src = env.folder / "src.pdf";
    pdfgentest::PdfShape shape;
    shape.pages = 3;
    shape.annots = pdfgentest::PdfShape::Annots::Inline;
    pdfgentest::WriteShapedPdf(src, shape);
    std::string out = env.folder / "found.pdf";
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, src, out, env.seal, {1, 3}));
    Positions positions({{1, 300, 200}, {1, 150, 550}, {3, 300, 200}});
    ASSERT_EQ(VN_SignPDF_FindTXTSignature(&positions.array, 1), 1);
    // Moved by three eighths of the 120 × 120 seal, in the host's array.
    EXPECT_EQ(positions[0].nX, 255);
    EXPECT_EQ(positions[0].nY, 155);
    EXPECT_EQ(positions[1].nX, 105);
    EXPECT_EQ(positions[1].nY, 505);
    EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(out));
    ExpectSigned(env, out, 3);
    std::string update = UpdateOf(src, out);
    EXPECT_NE(update.find("/Rect[255 155 345 245]"), std::string::npos);
    EXPECT_EQ(update.find("/Type/XRef"), std::string::npos) << "always a classic table";
    qltest::ColourCount red;
    ASSERT_TRUE(qltest::CountColour(out, 1, env.folder.Path(), 220, 20, 30, 105, 155, 345, 595, red));
    EXPECT_GT(red.inside, 100);
    EXPECT_EQ(red.outside, 0);
    ExpectSealIn(env, out, 3, 255, 155, 345, 245);

    // Refused: one page in two separate runs (the positions stay moved), an empty array.
    std::string none = env.folder / "none.pdf";
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, src, none, env.seal, {1, 3}));
    Positions split({{1, 300, 200}, {3, 300, 200}, {1, 100, 100}});
    EXPECT_EQ(VN_SignPDF_FindTXTSignature(&split.array, 1), 0);
    EXPECT_EQ(split[2].nX, 55);
    EXPECT_FALSE(qltest::Exists(none));
    Positions empty({});
    EXPECT_EQ(VN_SignPDF_FindTXTSignature(&empty.array, 0), 0);
    EXPECT_EQ(VN_SignPDF_FindTXTSignature(nullptr, 0), 0);
    EXPECT_FALSE(qltest::Exists(none));
}

using hosttest::BandColours;
using hosttest::kBandWidth;
using hosttest::MakeBandGif;
constexpr int kHeight = hosttest::kBandLength;

std::string SlicePath(const OlderEnv& env, int k) { return env.tmp / ("TMP_GIF_SPLITER_FILE_" + std::to_string(k)); }

// Slices 1 to 30 are the bands one by one; slices 31 to 45 are the picture cut in 15, two bands each.
void CutSlices(const OlderEnv& env, const std::string& picture) {
    for (int k = 1; k <= 45; ++k) {
        const int index = k <= 30 ? k : k - 30, count = k <= 30 ? 30 : 15;
        ASSERT_EQ(qltest::RunCommand(std::string(QL_SLICER_PATH) + " '" + picture + "' '" + SlicePath(env, k) + "' 2 " +
                                     std::to_string(index) + " " + std::to_string(count)),
                  0)
            << "slice " << k;
    }
}

// The first band a slice shows.
int BandOfSlice(int k) { return k <= 30 ? k : 2 * (k - 30) - 1; }

// Slice number of page p in a range ending at `last` (the host's numbering).
int SliceOf(int p, int last) {
    const int b = last / 30;
    if (p <= 30 * b) return p % 30 == 0 ? 30 : p % 30;
    return b == 0 ? p : 30 + (p - 30 * b);
}

TEST(OlderSeamSeal, EveryPageShowsItsOwnSliceClassicAndLinearized) {
    OlderEnv env;
    std::string one = PagesPdf(env, "one.pdf", 1);
    std::string pages = "1";
    for (int i = 1; i < 75; ++i) pages += ",1";
    std::string classic = env.folder / "75.pdf";
    ASSERT_EQ(qltest::RunCommand("qpdf --empty --pages '" + one + "' " + pages + " -- '" + classic + "' 2>&1"), 0);
    std::string linearized = Qpdf("--linearize --object-streams=generate", classic, env.folder / "75-lin.pdf");
    std::string picture = MakeBandGif(env.folder / "bands.gif");
    CutSlices(env, picture);
    const std::string pictureDigest = qltest::FileDigest(picture);
    const auto colours = BandColours();

    struct Case {
        const char* what;
        std::string src;
        int version, first, last;
        bool stream;
    } cases[] = {
        {"classic 1-75, version 1", classic, 1, 1, 75, false},
        {"classic 35-45, version 2", classic, 2, 35, 45, false},
        {"linearized 1-75, version 2", linearized, 2, 1, 75, true},
        {"linearized 35-45, version 1", linearized, 1, 35, 45, true},
    };
    const int x = 300, y = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = env.folder / "seam.pdf";
        ASSERT_TRUE(hosttest::PrepareOlderCall(env, c.src, out, picture, Pages(c.first, c.last)));
        const int answer = c.version == 1 ? VN_SignPDF_AddPerforationSignature(x, y, c.first, c.last)
                                          : VN_SignPDF_AddPerforationSignature2(x, y, c.first, c.last);
        ASSERT_EQ(answer, 1);
        EXPECT_EQ(qltest::FileDigest(picture), pictureDigest) << "the host's seal picture was written";
        EXPECT_EQ(VN_SignPDF_GetPrevPos(), LastStartXRef(out));
        ExpectSigned(env, out, static_cast<size_t>(c.last - c.first + 1));
        std::string update = UpdateOf(c.src, out);
        EXPECT_EQ(update.find("/Type/XRef") != std::string::npos, c.stream);
        for (int p = c.first; p <= c.last; ++p) {
            const int k = SliceOf(p, c.last);
            const int w = k <= 30 ? kBandWidth + 6 : 2 * kBandWidth + 6, h = kHeight + 6;
            // The slice's rectangle by the version's rule, shrunk by an eighth.
            const int left = c.version == 1 ? x - (7 * w) / 8 : x - w / 2;
            const int bottom = c.version == 1 ? y - h / 2 : y - h;
            const auto& colour = colours[static_cast<size_t>(BandOfSlice(k) - 1)];
            qltest::ColourCount seen;
            ASSERT_TRUE(qltest::CountColour(out, p, env.folder.Path(), colour.r, colour.g, colour.b, left + w / 8,
                                            bottom + h / 8, left + w - w / 8, bottom + h - h / 8, seen, 72));
            EXPECT_GT(seen.inside, 100) << "page " << p << ", slice " << k;
            EXPECT_EQ(seen.outside, 0) << "page " << p << ", slice " << k;
        }
    }

    // A missing slice answers 0 and leaves no output; the host's picture stays as it was.
    std::string out = env.folder / "missing-slice.pdf";
    ASSERT_EQ(qltest::RunCommand("rm -f '" + SlicePath(env, 40) + "'"), 0);
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, classic, out, picture, Pages(35, 45)));
    EXPECT_EQ(VN_SignPDF_AddPerforationSignature(x, y, 35, 45), 0);
    EXPECT_FALSE(qltest::Exists(out));
    EXPECT_EQ(qltest::FileDigest(picture), pictureDigest);
    EXPECT_EQ(VN_SignPDF_AddPerforationSignature2(x, y, 45, 35), 0) << "a first page above the last";
}

TEST(OlderSeamSeal, PageWithoutItsDumpsAndTheByKeyTrailer) {
    OlderEnv env;
    std::string src = PagesPdf(env, "src.pdf", 3);
    std::string picture = MakeBandGif(env.folder / "bands.gif");
    CutSlices(env, picture);
    // The reader dumped pages 1 and 3 only: page 2 has no dumps of its own.
    std::string out = env.folder / "out.pdf";
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, src, out, picture, {1, 3}));
    EXPECT_EQ(VN_SignPDF_AddPerforationSignature(300, 400, 1, 3), 0);
    EXPECT_FALSE(qltest::Exists(out));
    // With every dump: the classic ending keeps the old trailer's entries by key.
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, src, out, picture, {1, 2, 3}));
    ASSERT_EQ(VN_SignPDF_AddPerforationSignature(300, 400, 1, 3), 1);
    ExpectSigned(env, out, 3);
    std::string update = UpdateOf(src, out);
    size_t trailer = update.rfind("trailer");
    ASSERT_NE(trailer, std::string::npos);
    std::string dict = update.substr(trailer);
    EXPECT_NE(dict.find("/Root"), std::string::npos) << dict;
    EXPECT_NE(dict.find("/ID [ <0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF> ]"),
              std::string::npos)
        << dict;
    EXPECT_EQ(dict.find("/Prev"), dict.rfind("/Prev")) << "one /Prev: " << dict;
    // The new AcroForm follows a source ending in a line end directly.
    EXPECT_TRUE(std::regex_search(update, std::regex(R"(^\d+ 0 obj<</SigFlags 3/Fields\[)"))) << update.substr(0, 80);

    // A source without a final line end gets one before it.
    std::string unended = PagesPdf(env, "unended.pdf", 3, false);
    ASSERT_TRUE(hosttest::PrepareOlderCall(env, unended, out, picture, {2}));
    ASSERT_EQ(VN_SignPDF_AddPerforationSignature2(300, 400, 2, 2), 1);
    ExpectSigned(env, out, 1);
    EXPECT_TRUE(std::regex_search(UpdateOf(unended, out), std::regex(R"(^\r\n\d+ 0 obj<</SigFlags 3/Fields\[)")));
}

}  // namespace
