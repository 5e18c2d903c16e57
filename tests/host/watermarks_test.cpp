// The newer picture watermarks as a host runs them, through the public headers only: the reader's
// handle, the export, the output judged by qpdf (check, the objects) and pdftoppm renderings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "seal/gifbuilder.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using gifbuild::Colour;

using qltest::Quoted;
using qltest::Shell;

// What one test stands on: a folder for its files and a second one as TMPDIR, so that a work file
// left behind shows up when that folder is listed. Members are built in the order written, and the
// settings and the variable take their paths from the folders, which must therefore stand first.
struct Env {
    qltest::TestFolder folder;
    qltest::TestFolder tmp;
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()}, {"LogFile", folder / "quillora.log"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    std::string src = folder / "src.pdf", out = folder / "out.pdf", gif = folder / "pic.gif";
};

const Colour kGreen{0, 255, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255};

// A w x h picture: the left half colour index `left`, the right half `right` (red); entries 2
// and 3 hold the bytes 28 29 5C and 0D 0D 0D, so a palette string written wrongly shifts red.
struct GifSpec {
    // The tests fill this by position, as in {16, 3, 3}: a new field belongs at the end, or the
    // values in the tests shift.
    int colours = 16;
    int left = 0;
    int transparent = 0;  // -1: no graphic control extension
    int w = 40, h = 20;
};
// Index 4 keeps clear of entries 2 and 3 with their special bytes; a table too short for it uses
// 1. A `left` equal to this index would make both halves red, since MakeGif writes red last.
int RightIndex(const GifSpec& s) { return s.colours > 4 ? 4 : 1; }
std::string MakeGif(const GifSpec& s) {
    std::vector<Colour> table(static_cast<size_t>(s.colours), kBlue);
    table[0] = kGreen;
    if (s.colours > 4) {
        table[2] = {0x28, 0x29, 0x5C};
        table[3] = {0x0D, 0x0D, 0x0D};
    }
    // Green goes in after the special bytes and may replace them: with `left` 3, entry 3 is green
    // and not 0D 0D 0D. The escape check below therefore uses `left` 0, where both special entries
    // survive.
    table[static_cast<size_t>(s.left)] = kGreen;
    table[static_cast<size_t>(RightIndex(s))] = kRed;
    std::vector<uint8_t> px;
    for (int y = 0; y < s.h; ++y)
        for (int x = 0; x < s.w; ++x) px.push_back(static_cast<uint8_t>(x < s.w / 2 ? s.left : RightIndex(s)));
    gifbuild::GifBuilder b;
    b.Screen(static_cast<uint16_t>(s.w), static_cast<uint16_t>(s.h), table);
    // A graphic control extension applies to the image that follows it, so it has to come before
    // Image.
    if (s.transparent >= 0) b.Gce(s.transparent);
    b.Image(static_cast<uint16_t>(s.w), static_cast<uint16_t>(s.h), px, s.colours <= 2 ? 2 : 8);
    b.Trailer();
    return b.Bytes();
}

// A rectangle in the page's default space, as the rendered (turned) page shows it.
struct Box {
    double x1, y1, x2, y2;
};
// Turns both corners and sorts the results, because turning changes which corner is the lower or
// the left one. On a 612 x 792 page turned by 90, the corners of [240 300 280 340] go to (300,
// 372) and (340, 332), which gives [300 332 340 372]. `pw` and `ph` are the sizes before turning.
Box Shown(Box r, int rotation, double pw = 612, double ph = 792) {
    auto map = [&](double x, double y, double& X, double& Y) {
        switch (rotation) {
            case 90: X = y, Y = pw - x; break;
            case 180: X = pw - x, Y = ph - y; break;
            case 270: X = ph - y, Y = x; break;
            default: X = x, Y = y;
        }
    };
    double ax, ay, bx, by;
    map(r.x1, r.y1, ax, ay);
    map(r.x2, r.y2, bx, by);
    return {std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
}

// Counts the pixels of one colour within the box and beyond it. The box is in the rendered page's
// coordinates, so a turned page needs it passed through Shown first. The bounds in the tests
// reckon with about one pixel per point: a red half of 40 x 40 points gives about 1600, against
// the 1000 asked for.
qltest::ColourCount Count(const std::string& pdf, int page, const std::string& folder, Colour c, Box b) {
    qltest::ColourCount n;
    EXPECT_TRUE(qltest::CountColour(pdf, page, folder, c.r, c.g, c.b, b.x1, b.y1, b.x2, b.y2, n, 72));
    return n;
}

void ExpectChecked(const std::string& pdf) {
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(pdf, &report)) << report;
}

// The section the update ends with: its /Size, how many /Prev it holds, and whether it is a stream.
struct Section {
    int size = -1;
    int prevs = 0;
    bool stream = false;
};
// Reads the raw bytes, because a parsed view would not show a doubled key. It searches backwards
// from the last `startxref`: whichever of `trailer` and `/Type/XRef` stands later belongs to the
// newest section. An update with a plain table on a source with an xref stream would thus give
// `stream` false.
Section LastSection(const std::string& pdf) {
    const std::string bytes = qltest::ReadFile(pdf);
    size_t end = bytes.rfind("startxref");
    size_t table = bytes.rfind("trailer", end), stream = bytes.rfind("/Type/XRef", end);
    Section s;
    s.stream = stream != std::string::npos && (table == std::string::npos || stream > table);
    // The stream's dictionary may hold /Size before /Type, so the text starts at the object header
    // in front of it.
    size_t from = s.stream ? bytes.rfind(" obj", stream) : table;
    std::string text = bytes.substr(from, end - from);
    std::smatch m;
    if (std::regex_search(text, m, std::regex("/Size (\\d+)"))) s.size = std::stoi(m[1]);
    // Counts occurrences and not mere presence: two /Prev in one section would mean that the
    // source's own was carried over beside the new one.
    for (size_t at = text.find("/Prev"); at != std::string::npos; at = text.find("/Prev", at + 1)) ++s.prevs;
    return s;
}

int SizeOf(const std::string& pdf) {
    std::smatch m;
    std::string trailer = Shell("qpdf --show-object=trailer " + Quoted(pdf));
    return std::regex_search(trailer, m, std::regex("/Size (\\d+)")) ? std::stoi(m[1]) : -1;
}

// The subtypes of the annotations page `page` lists.
std::vector<std::string> AnnotSubtypes(const std::string& pdf, int page) {
    std::vector<std::string> out;
    std::smatch m;
    // An annotation without a subtype gives "?" and so still counts towards the length of the
    // list.
    for (int n : qltest::PageAnnotObjects(pdf, page)) {
        std::string annot = Shell("qpdf --show-object=" + std::to_string(n) + " " + Quoted(pdf));
        out.push_back(std::regex_search(annot, m, std::regex(R"(/Subtype /(\w+))")) ? m[1].str() : "?");
    }
    return out;
}

// Runs an export with a reader handle opened on `src` (closed afterwards).
template <typename Call>
int WithReader(const std::string& src, Call call) {
    // The handle has to be opened on the file that the call reads as its source: a deletion from
    // env.out needs a handle on env.out.
    void* reader = VN_SigReadPDF_Open(src.c_str(), nullptr);
    EXPECT_NE(reader, nullptr);
    int code = call(reader);
    VN_SigReadPDF_Close(reader);
    return code;
}

// Varies where the masked index stands, how long the palette is and whether there is a transparent
// index at all. The red half is the control: it has to come out the same in all the cases.
TEST(PictureWatermark, TransparentIndexMaskedAsTheSealFilesTakeIt) {
    Env env;
    pdfgentest::WriteBasePdf(env.src, {0});
    struct Case {
        const char* name;
        GifSpec gif;
        bool masked;
    };
    const Case cases[] = {
        {"index 0", {16, 0, 0}, true},
        {"index 3", {16, 3, 3}, true},
        {"index 255", {256, 255, 255}, true},
        {"no extension", {16, 0, -1}, false},
        {"two colours", {2, 0, 0}, true},
    };
    // 40 x 20 at scale 2: [100 100 180 140], the red half [140 100 180 140].
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::WriteFile(env.gif, MakeGif(c.gif));
        // Fatal, because a failed export would leave the output of the case before in env.out, and
        // the checks below would judge that.
        ASSERT_EQ(WithReader(env.src,
                             [&](void* r) {
                                 return VN_SignPDF_New_AddWaterMarkByPic(env.gif.c_str(), env.src.c_str(),
                                                                         env.out.c_str(), 100, 100, 1.0f, 1, 2.0f, r);
                             }),
                  0);
        ExpectChecked(env.out);
        const std::string f = env.folder.Path();
        const qltest::ColourCount red = Count(env.out, 1, f, kRed, {140, 100, 180, 140});
        EXPECT_GT(red.inside, 1000);
        EXPECT_EQ(red.outside, 0);
        const qltest::ColourCount green = Count(env.out, 1, f, kGreen, {100, 100, 140, 140});
        // Inset by 4 points on each side to stay off the picture's edges: 32 x 32 points give
        // about 1024 pixels, close above the bound of 1000. A larger inset needs a lower bound.
        const qltest::ColourCount white = Count(env.out, 1, f, {255, 255, 255}, {104, 104, 136, 136});
        if (c.masked) {
            EXPECT_EQ(green.inside + green.outside, 0);
            EXPECT_GT(white.inside, 1000);  // the page shows through
        } else {
            EXPECT_GT(green.inside, 1000);
        }
        // The search includes the slash, so an /SMask does not pass for a /Mask.
        const std::string json = Shell("qpdf --json=2 --json-key=qpdf " + Quoted(env.out));
        EXPECT_EQ(json.find("/Mask") != std::string::npos, c.masked) << json.substr(0, 400);
        EXPECT_EQ(AnnotSubtypes(env.out, 1), std::vector<std::string>{"Watermark"});
    }
    // The palette string: 768 bytes decoded whatever the GIF's table, its escapes intact.
    qltest::WriteFile(env.gif, MakeGif({16, 0, 0}));
    ASSERT_EQ(WithReader(env.src,
                         [&](void* r) {
                             return VN_SignPDF_New_AddWaterMarkByPic(env.gif.c_str(), env.src.c_str(), env.out.c_str(),
                                                                     100, 100, 1.0f, 1, 1.0f, r);
                         }),
              0);
    const std::string bytes = qltest::ReadFile(env.out);
    // The 18 bytes looked for are entry 0 (00 FF 00), entry 1 (00 00 FF), then 28 29 5C and three
    // 0D with their escapes. The length is given because the zero byte at the start would end the
    // literal at once. Unescaped, a 0D in a PDF string is read as a line feed, and a lone
    // parenthesis can end the string early.
    EXPECT_NE(bytes.find(std::string("\x00\xFF\x00\x00\x00\xFF\\(\\)\\\\\\r\\r\\r\xFF\x00\x00", 18)), std::string::npos);
}

TEST(PictureWatermark, OpacityBlendsThePicture) {
    Env env;
    pdfgentest::WriteBasePdf(env.src, {0});
    qltest::WriteFile(env.gif, MakeGif({16, 0, 0}));
    ASSERT_EQ(WithReader(env.src,
                         [&](void* r) {
                             return VN_SignPDF_New_AddWaterMarkByPic(env.gif.c_str(), env.src.c_str(), env.out.c_str(),
                                                                     100, 100, 0.5f, 1, 2.0f, r);
                         }),
              0);
    ExpectChecked(env.out);
    // Both keys are needed for a mark that may hold anything: /CA is the opacity of strokes, /ca
    // that of fills and images.
    EXPECT_NE(qltest::ReadFile(env.out).find("<</CA 0.500000/Type/ExtGState/ca 0.500000>>"), std::string::npos);
    const std::string f = env.folder.Path();
    EXPECT_EQ(Count(env.out, 1, f, kRed, {140, 100, 180, 140}).inside, 0);
    EXPECT_GT(Count(env.out, 1, f, {255, 128, 128}, {140, 100, 180, 140}).inside, 1000);
}

// First the two one-page calls on pages turned by 0, 90, 180 and 270, then one call over all four
// pages, then the deletion of what that call added.
TEST(PictureWatermark, RectanglesAndMatricesOnTurnedPages) {
    Env env;
    const std::vector<int> rotations = {0, 90, 180, 270};
    pdfgentest::WriteBasePdf(env.src, rotations);
    qltest::WriteFile(env.gif, MakeGif({16, 0, 0}));
    const std::string f = env.folder.Path();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rotations[static_cast<size_t>(i)]);
        // One page, and the _Fy form (80 x 40) on the same page.
        for (bool fy : {false, true}) {
            // Both calls mean the same rectangle, [200 300 280 340]: 40 x 20 at scale 2 is 80 x
            // 40, which the _Fy form takes directly. One expected box therefore serves both.
            ASSERT_EQ(WithReader(env.src,
                                 [&](void* r) {
                                     return fy ? VN_SignPDF_New_AddWaterMarkByPic_Fy(env.gif.c_str(), env.src.c_str(),
                                                                                     env.out.c_str(), 200, 300, 1.0f,
                                                                                     i + 1, 80, 40, r)
                                               : VN_SignPDF_New_AddWaterMarkByPic(env.gif.c_str(), env.src.c_str(),
                                                                                  env.out.c_str(), 200, 300, 1.0f,
                                                                                  i + 1, 2.0f, r);
                                 }),
                      0);
            ExpectChecked(env.out);
            const qltest::ColourCount red =
                Count(env.out, i + 1, f, kRed, Shown({240, 300, 280, 340}, rotations[static_cast<size_t>(i)]));
            EXPECT_GT(red.inside, 1000);
            EXPECT_EQ(red.outside, 0);
        }
        // The shifts come from the picture's own 40 x 20 and not from the drawn 80 x 40: the
        // height at 90, both sizes at 180, the width at 270. At this point env.out holds the _Fy
        // output, the last one written.
        const std::string matrices[] = {"[1 0 0 1 0 0]", "[1 0 0 1 20 0]", "[1 0 0 1 40 20]", "[1 0 0 1 0 40]"};
        EXPECT_NE(qltest::ReadFile(env.out).find("/Matrix " + matrices[i]), std::string::npos);
    }

    // The seal appearance over the four pages: the shrunk rectangle, turned on 90 and 270.
    ASSERT_EQ(WithReader(env.src,
                         [&](void* r) {
                             // At scale 4 the full picture is 160 x 80, from (200, 300) to (360,
                             // 380). Three quarters of that about the centre (280, 340) is 120 x
                             // 60, which gives [220 310 340 370]; with the sides swapped it is
                             // [250 280 310 400].
                             return VN_SignPDF_New_AddWaterMarkByPicEx(env.gif.c_str(), env.src.c_str(),
                                                                       env.out.c_str(), 200, 300, 1.0f, 1, 4, 4.0f, r);
                         }),
              0);
    ExpectChecked(env.out);
    const std::string bytes = qltest::ReadFile(env.out);
    for (const char* rect : {"/Rect[220 310 340 370]", "/Rect[250 280 310 400]"})
        EXPECT_NE(bytes.find(rect), std::string::npos) << rect;
    for (const char* matrix : {"/Matrix[1 0 0 1 20 0]", "/Matrix[1 0 0 1 40 20]", "/Matrix[1 0 0 1 0 40]"})
        EXPECT_NE(bytes.find(matrix), std::string::npos) << matrix;
    const qltest::ColourCount red = Count(env.out, 1, f, kRed, {280, 310, 340, 370});
    EXPECT_GT(red.inside, 1000);
    EXPECT_EQ(red.outside, 0);
    // The call adds 7 shared objects and 2 for each page it marks: 15 for the four pages.
    EXPECT_EQ(SizeOf(env.out), SizeOf(env.src) + 7 + 2 * 4);
    // The deletion takes the seal-appearance watermarks out as well.
    const std::string cleaned = env.folder / "cleaned.pdf";
    ASSERT_EQ(WithReader(env.out,
                         [&](void* r) { return VN_SignPDF_New_DelWaterMark(env.out.c_str(), cleaned.c_str(), 1, 4, r); }),
              0);
    ExpectChecked(cleaned);
    for (int p = 1; p <= 4; ++p) EXPECT_TRUE(AnnotSubtypes(cleaned, p).empty()) << p;
}

TEST(PictureWatermark, ThePlacementsOverARange) {
    Env env;
    pdfgentest::WriteBasePdf(env.src, {0, 90, 0});
    qltest::WriteFile(env.gif, MakeGif({16, 0, 0, 80, 40}));
    const std::string f = env.folder.Path();
    struct Case {
        int placement;
        Box red[3];  // the red half on each page, in default space
    };
    // Placement 1 takes (300, 400) as the centre and turns the rectangle with page 2. Placements 2
    // and 3 use just the height 400, put the box against an edge and keep it 60 x 30 on page 2
    // too; on the right it starts at 612 - 60 = 552.
    const Case cases[] = {
        // Centred on (300, 400), shrunk: [270 385 330 415]; turned on page 2: [285 370 315 430].
        {1, {{300, 385, 330, 415}, {300, 370, 315, 430}, {300, 385, 330, 415}}},
        // Left edge: [0 385 60 415].
        {2, {{30, 385, 60, 415}, {30, 385, 60, 415}, {30, 385, 60, 415}}},
        // Right edge of a 612-wide page: [552 385 612 415].
        {3, {{582, 385, 612, 415}, {582, 385, 612, 415}, {582, 385, 612, 415}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        ASSERT_EQ(WithReader(env.src,
                             [&](void* r) {
                                 return VN_SignPDF_New_AddWaterMarkByPic2(env.gif.c_str(), env.src.c_str(),
                                                                          env.out.c_str(), 300, 400, 1.0f, 1, 3, 0, r,
                                                                          c.placement, 0);
                             }),
                  0);
        ExpectChecked(env.out);
        // One image for the whole call and 3 objects for each page: 10 more for three pages.
        EXPECT_EQ(SizeOf(env.out), SizeOf(env.src) + 1 + 3 * 3);
        for (int p = 0; p < 3; ++p) {
            SCOPED_TRACE(p + 1);
            const qltest::ColourCount red =
                Count(env.out, p + 1, f, kRed, Shown(c.red[p], p == 1 ? 90 : 0));
            EXPECT_GT(red.inside, 200);
            EXPECT_EQ(red.outside, 0);
            EXPECT_EQ(AnnotSubtypes(env.out, p + 1), std::vector<std::string>{"Watermark"});
        }
        // The deletion takes every one of them out again.
        const std::string cleaned = env.folder / "cleaned.pdf";
        ASSERT_EQ(WithReader(env.out,
                             [&](void* r) {
                                 return VN_SignPDF_New_DelWaterMark(env.out.c_str(), cleaned.c_str(), 1, 3, r);
                             }),
                  0);
        ExpectChecked(cleaned);
        for (int p = 1; p <= 3; ++p) EXPECT_TRUE(AnnotSubtypes(cleaned, p).empty()) << p;
        // Looks at the whole of page 1, because a picture could still be drawn by the page's
        // content with no annotation listing it.
        EXPECT_EQ(Count(cleaned, 1, f, kRed, {0, 0, 612, 792}).inside, 0);
    }
    // Another placement marks no page: the image alone, answered 0.
    ASSERT_EQ(WithReader(env.src,
                         [&](void* r) {
                             return VN_SignPDF_New_AddWaterMarkByPic2(env.gif.c_str(), env.src.c_str(), env.out.c_str(),
                                                                      300, 400, 1.0f, 1, 3, 0, r, 0, 0);
                         }),
              0);
    ExpectChecked(env.out);
    EXPECT_EQ(SizeOf(env.out), SizeOf(env.src) + 1);
    for (int p = 1; p <= 3; ++p) EXPECT_TRUE(AnnotSubtypes(env.out, p).empty());
}

// The section each source shape gets: /Size, one /Prev, and the stream where the source's last
// section is one (or the source is linearized).
TEST(PictureWatermark, SectionsOfEverySourceShape) {
    Env env;
    const std::string base = env.folder / "base.pdf";
    pdfgentest::WriteBasePdf(base, {0, 0, 0});
    qltest::WriteFile(env.gif, MakeGif({16, 0, 0}));
    struct Shape {
        const char* name;
        const char* qpdfArgs;
        bool stream;
    };
    const Shape shapes[] = {{"classic", "", false},
                            {"an update already there (its trailer holds /Prev)", "", false},
                            {"xref stream with /DecodeParms", "--object-streams=generate", true},
                            {"linearized", "--linearize", true}};
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        if (*s.qpdfArgs)
            ASSERT_EQ(qltest::RunCommand(std::string("qpdf ") + s.qpdfArgs + " " + Quoted(base) + " " + Quoted(env.src)), 0);
        else
            qltest::WriteFile(env.src, qltest::ReadFile(base));
        // Told by its address, since its arguments are as empty as those of the first shape. The
        // library's own update serves as the earlier one, and its output becomes the new source.
        if (&s == &shapes[1]) {
            ASSERT_EQ(WithReader(env.src,
                                 [&](void* r) {
                                     return VN_SignPDF_New_AddWaterMarkByPic(env.gif.c_str(), env.src.c_str(),
                                                                             env.out.c_str(), 10, 10, 0.5f, 1, 1.0f, r);
                                 }),
                      0);
            qltest::WriteFile(env.src, qltest::ReadFile(env.out));
            // Guards the case itself: without a /Prev in the source, the count of 1 below would
            // prove no more than the classic shape does.
            ASSERT_NE(Shell("qpdf --show-object=trailer " + Quoted(env.src)).find("/Prev"), std::string::npos);
        }
        // /Size is one above the highest object number, so n is also the first number free for the
        // update.
        const int n = SizeOf(env.src);
        struct Call {
            const char* name;
            int objects;  // the update's new objects
            std::function<int(void*)> run;
        };
        // One image and 3 objects for the page make 4; the seal form takes 7 and 2 per page, so 9
        // and 13. The range 3 to 2 is empty: it still answers 0, with the 7 shared objects
        // written.
        const Call calls[] = {
            {"one page", 4,
             [&](void* r) {
                 return VN_SignPDF_New_AddWaterMarkByPic(env.gif.c_str(), env.src.c_str(), env.out.c_str(), 10, 10,
                                                         0.5f, 3, 1.0f, r);
             }},
            {"seal, one page", 9,
             [&](void* r) {
                 return VN_SignPDF_New_AddWaterMarkByPicEx(env.gif.c_str(), env.src.c_str(), env.out.c_str(), 10, 10,
                                                           0.5f, 3, 3, 1.0f, r);
             }},
            {"seal, three pages", 13,
             [&](void* r) {
                 return VN_SignPDF_New_AddWaterMarkByPicEx(env.gif.c_str(), env.src.c_str(), env.out.c_str(), 10, 10,
                                                           0.5f, 1, 3, 1.0f, r);
             }},
            {"seal, no page", 7,
             [&](void* r) {
                 return VN_SignPDF_New_AddWaterMarkByPicEx(env.gif.c_str(), env.src.c_str(), env.out.c_str(), 10, 10,
                                                           0.5f, 3, 2, 1.0f, r);
             }},
        };
        for (const Call& c : calls) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(WithReader(env.src, c.run), 0);
            ExpectChecked(env.out);
            // With n = 20, the call for one page gives /Size 24, or 25 when the section is a
            // stream.
            const Section section = LastSection(env.out);
            EXPECT_EQ(section.stream, s.stream);
            // The second shape is the critical one: a trailer copied whole would bring its old
            // /Prev along and give 2.
            EXPECT_EQ(section.prevs, 1);
            // A stream section numbers itself with the next free number.
            EXPECT_EQ(section.size, n + c.objects + (s.stream ? 1 : 0));
        }
    }
}

// Two awkward traits in one source: the annotation list is an object of its own, and the file ends
// without a line end, so the new bytes must not run into its last line.
TEST(PictureWatermark, PagesWhoseAnnotsStandApartAndSourcesWithoutALineEnd) {
    Env env;
    qltest::WriteFile(env.gif, MakeGif({16, 0, 0}));
    pdfgentest::PdfShape shape;
    shape.annots = pdfgentest::PdfShape::Annots::Indirect;
    shape.finalLineEnd = false;
    pdfgentest::WriteShapedPdf(env.src, shape);
    const std::string before = qltest::FileDigest(env.src);
    const size_t had = AnnotSubtypes(env.src, 1).size();
    ASSERT_EQ(WithReader(env.src,
                         [&](void* r) {
                             return VN_SignPDF_New_AddWaterMarkByPic(env.gif.c_str(), env.src.c_str(), env.out.c_str(),
                                                                     100, 100, 1.0f, 1, 1.0f, r);
                         }),
              0);
    ExpectChecked(env.out);
    EXPECT_EQ(qltest::FileDigest(env.src), before);
    const std::vector<std::string> subtypes = AnnotSubtypes(env.out, 1);
    // The entries that were there stay and the new one goes to the end. Fatal, because back()
    // needs a list that is not empty.
    ASSERT_EQ(subtypes.size(), had + 1);
    EXPECT_EQ(subtypes.back(), "Watermark");
    const std::string bytes = qltest::ReadFile(env.out), source = qltest::ReadFile(env.src);
    // The update starts right at the old end with a line end of its own; without it, the first new
    // bytes would join on to the source's last line.
    EXPECT_EQ(bytes.compare(source.size(), 2, "\r\n"), 0);
    // /P names the page object, not the array object that was written again.
    const std::string json = Shell("qpdf --json=2 --json-key=pages " + Quoted(env.out));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(json, m, std::regex(R"("object": "(\d+) 0 R")")));
    EXPECT_NE(bytes.find("/P " + m[1].str() + " 0 R >>"), std::string::npos);
}

// Each row is a call with one thing wrong. Whatever code it answers, there must be no output file,
// an unchanged source and an empty temporary folder. The output is not removed between rows, so a
// file left by one row fails the later ones too.
TEST(PictureWatermark, FailuresAnswerTheirCodesAndLeaveTheOutputAlone) {
    Env env;
    pdfgentest::WriteBasePdf(env.src, {0, 0});
    qltest::WriteFile(env.gif, MakeGif({16, 0, 0}));
    const std::string notGif = env.folder / "not.gif";
    qltest::WriteFile(notGif, "not a picture");
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int expected;
        std::function<int(void*)> run;
    };
    const std::string& g = env.gif;
    const char* s = env.src.c_str();
    const char* o = env.out.c_str();
    // 2147483600 + 100 is 2147483700, past the largest int 2147483647, so the right edge has no
    // int value. A missing page answers 4 in the one-page call, while a range reaching beyond the
    // document answers 5. A null picture path and a file that is no GIF share the code 2. The last
    // row ignores WithReader's handle and passes null.
    const Case cases[] = {
        {"output names the source", 101,
         [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPic(g.c_str(), s, s, 0, 0, 1, 1, 1, r); }},
        {"not a GIF", 2, [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPic(notGif.c_str(), s, o, 0, 0, 1, 1, 1, r); }},
        {"no picture path", 2, [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPicEx(nullptr, s, o, 0, 0, 1, 1, 1, 1, r); }},
        {"opacity not a number", 404,
         [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPic(g.c_str(), s, o, 0, 0, nan, 1, 1, r); }},
        {"scale infinite", 404,
         [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPicEx(g.c_str(), s, o, 0, 0, 1, 1, 1, inf, r); }},
        {"rectangle past the int range", 404,
         [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPic_Fy(g.c_str(), s, o, 2147483600, 0, 1, 1, 100, 10, r); }},
        {"page not in the document (its trailer dump is missing)", 4,
         [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPic(g.c_str(), s, o, 0, 0, 1, 9, 1, r); }},
        {"range past the document", 5,
         [&](void* r) { return VN_SignPDF_New_AddWaterMarkByPic2(g.c_str(), s, o, 0, 0, 1, 1, 9, 0, r, 2, 0); }},
        {"no reader handle", 101,
         [&](void*) { return VN_SignPDF_New_AddWaterMarkByPic(g.c_str(), s, o, 0, 0, 1, 1, 1, nullptr); }},
    };
    const std::string before = qltest::FileDigest(env.src);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WithReader(env.src, c.run), c.expected);
        EXPECT_FALSE(qltest::Exists(env.out));
        EXPECT_EQ(qltest::FileDigest(env.src), before);
        // No work file stays behind.
        EXPECT_TRUE(qltest::ListFolder(env.tmp.Path()).empty()) << qltest::ListFolder(env.tmp.Path()).size();
    }
}

}  // namespace
