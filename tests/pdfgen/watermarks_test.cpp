// The watermark writer as bytes: the rectangles of every placement, the translate-only matrices,
// the image object's mask and palette string, the numbering of each plan and its section.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "pdfgen/pdftext.h"
#include "pdfgen/watermarks.h"

namespace {

using ql::WatermarkRect;

// Gives the corners in the same form as a /Rect array, so expected values read like the PDF text.
std::string Text(const WatermarkRect& r) { return ql::pdfgen::Format("[%d %d %d %d]", r.x1, r.y1, r.x2, r.y2); }

TEST(WatermarkRects, ScaledSizedAndShrunk) {
    struct Case {
        const char* name;
        bool ok;
        WatermarkRect r;
        const char* expected;
    };
    // One variable serves all rows. Braced initialisers run from left to right, so in each row the
    // call fills r before the next field copies it; swapping the ok and r fields would copy the
    // previous row's rectangle.
    WatermarkRect r;
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // Truncation applies to the sum, not to the scaled size: -10 + 3 * 1.5 is -5.5, which gives
    // -5. Truncating 4.5 first would give -6. At scale 0.5, 161 becomes 80.5 and the right edge
    // 180.
    const Case cases[] = {
        {"scale 1: the picture's size", ql::ScaledWatermarkRect(10, 20, 161, 80, 1.0, r), r, "[10 20 171 100]"},
        {"scale 0.5 truncates", ql::ScaledWatermarkRect(100, 0, 161, 80, 0.5, r), r, "[100 0 180 40]"},
        {"older scale 2", ql::ScaledWatermarkRect(10, 20, 100, 50, 2.0, r), r, "[10 20 210 120]"},
        {"negative sums truncate toward zero", ql::ScaledWatermarkRect(-10, -10, 3, 3, 1.5, r), r, "[-10 -10 -5 -5]"},
        {"sized", ql::SizedWatermarkRect(5, 6, 70, 80, r), r, "[5 6 75 86]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.ok);
        EXPECT_EQ(Text(c.r), c.expected);
    }
    // 1e10 is finite, but 100 * 1e10 does not fit an int. NaN needs care because every ordered
    // comparison with it is false.
    for (double bad : {nan, inf, -inf, 1e10})
        EXPECT_FALSE(ql::ScaledWatermarkRect(0, 0, 100, 100, bad, r)) << bad;
    // 2147483000 + 1000 is 2147484000, above the int limit of 2147483647. The sized variant has to
    // refuse the same sum.
    EXPECT_FALSE(ql::ScaledWatermarkRect(2147483000, 0, 1000, 10, 1.0, r));
    EXPECT_FALSE(ql::SizedWatermarkRect(2147483000, 0, 1000, 10, r));
    // The lower limit counts too: -2147483000 - 1000 lies below -2147483648.
    EXPECT_FALSE(ql::SizedWatermarkRect(0, -2147483000, 10, -1000, r));

    // Shrinking keeps three quarters of each side about the centre: 200 becomes 150, from 25 to
    // 175, and 100 becomes about 75, from 12 to 88.
    const WatermarkRect base{0, 0, 200, 100};
    ASSERT_TRUE(ql::ShrunkWatermarkRect(base, 0, r));
    EXPECT_EQ(Text(r), "[25 12 175 88]");
    for (int turned : {90, 270}) {
        ASSERT_TRUE(ql::ShrunkWatermarkRect(base, turned, r));
        // A quarter turn swaps the sides around the same centre (100, 50): 75 wide and 150 high.
        // The lower edge may go below zero.
        EXPECT_EQ(Text(r), "[63 -25 138 125]");
    }
    ASSERT_TRUE(ql::ShrunkWatermarkRect(base, 180, r));
    EXPECT_EQ(Text(r), "[25 12 175 88]");
    // The centre is at x = 2147483620, and the turned, shrunk half width of 375 takes the right
    // edge to 2147483995.
    EXPECT_FALSE(ql::ShrunkWatermarkRect({2147483600, 0, 2147483640, 1000}, 90, r));  // turned past INT_MAX
}

TEST(WatermarkRects, Placements) {
    using P = ql::WatermarkPlacement;
    // The point (300, 400) is the picture's centre, not its corner. The edge placements keep the
    // height around 400 but fix x by the page: the right one ends at 612 and starts at 612 - 150 =
    // 462.
    struct Case {
        P placement;
        int rotation;
        const char* expected;
    };
    // A 200 x 100 picture at (300, 400) on a page 612 wide.
    const Case cases[] = {
        {P::Centred, 0, "[225 362 375 438]"},   // [200 350 400 450] shrunk
        {P::Centred, 90, "[263 325 338 475]"},  // turned about (300, 400)
        {P::Centred, 270, "[263 325 338 475]"},
        {P::Centred, 180, "[225 362 375 438]"},
        {P::LeftEdge, 90, "[0 362 150 438]"},    // no turn
        {P::RightEdge, 0, "[462 362 612 438]"},  // ends at the page's right edge
    };
    for (const Case& c : cases) {
        WatermarkRect r;
        ASSERT_TRUE(ql::PlacedWatermarkRect(c.placement, 300, 400, 200, 100, c.rotation, 612, r));
        EXPECT_EQ(Text(r), c.expected) << static_cast<int>(c.placement) << " " << c.rotation;
    }
    WatermarkRect r;
    // A page width of 0 is accepted because the left edge does not depend on it. Of the width 161,
    // 20 goes at each side, which leaves 121.
    ASSERT_TRUE(ql::PlacedWatermarkRect(P::LeftEdge, 0, 400, 161, 81, 0, 0, r));
    EXPECT_EQ(Text(r), "[0 370 121 430]");  // halves truncated: y from 360 to 440
    // Half the height above the centre, 2147483600 + 100, is already past the int range.
    EXPECT_FALSE(ql::PlacedWatermarkRect(P::RightEdge, 0, 2147483600, 100, 200, 0, 612, r));
    for (int v : {0, 4, -1}) EXPECT_FALSE(ql::IsWatermarkPlacement(v));
    for (int v : {1, 2, 3}) EXPECT_TRUE(ql::IsWatermarkPlacement(v));
}

TEST(WatermarkMatrix, TranslationsOnly) {
    // The shift depends on the turn: the height for 90, both sides for 180, the width for 270.
    // Other angles, such as 45, give the identity. The first four numbers never carry a rotation.
    const std::pair<int, const char*> cases[] = {
        {90, "1 0 0 1 100 0"}, {180, "1 0 0 1 200 100"}, {270, "1 0 0 1 0 200"}, {0, "1 0 0 1 0 0"}, {45, "1 0 0 1 0 0"}};
    for (auto [rotation, expected] : cases) EXPECT_EQ(ql::WatermarkMatrix(rotation, 200, 100), expected) << rotation;
}

TEST(WatermarkImageObject, MaskAndPaletteString) {
    ql::WatermarkImage image;
    image.width = 4;
    image.height = 2;
    image.index = "ZDATA";
    // 16 colours: the palette of the file is 48 bytes; bytes 28, 29, 5C and 0D are escaped.
    image.palette = std::string("\x28\x29\x5C\x0D\x0A\x01", 6) + std::string(42, 'a');
    struct Case {
        int transparent;
        const char* mask;
    };
    // Index 0 is a real palette entry and still gets a mask; only the negative value in this table
    // leaves /Mask out.
    for (Case c : {Case{0, "/Mask [0 0]"}, Case{3, "/Mask [3 3]"}, Case{255, "/Mask [255 255]"}, Case{-1, ""}}) {
        image.transparentIndex = c.transparent;
        const std::string t = ql::WatermarkImageObject(7, image);
        const std::string head = std::string("7 0 obj\r\n<</Type/XObject/Subtype/Image/Width 4/Height 2") + c.mask +
                                 "/Length 5/ColorSpace[/Indexed/DeviceRGB 255(";
        // Has to stop the test on a mismatch, since the slices below are counted from the length
        // of this head.
        ASSERT_EQ(t.compare(0, head.size(), head), 0) << t;
        // Searching for the longer ending matters, because the palette itself contains an escaped
        // ")".
        const std::string palette = t.substr(head.size(), t.find(")]/BitsPerComponent") - head.size());
        // The first six bytes grow to ten: four of them gain a backslash, while 0A and 01 stay
        // raw. Highest index 255 needs 256 * 3 = 768 bytes, so the 48 given are followed by 720
        // zeros.
        EXPECT_EQ(palette, std::string("\\(\\)\\\\\\r\x0A\x01", 10) + std::string(42, 'a') + std::string(720, '\0'));
        EXPECT_EQ(t.substr(head.size() + palette.size()),
                  ")]/BitsPerComponent 8/Filter/FlateDecode>>stream\r\nZDATA\r\nendstream\r\nendobj\r\n");
    }
    EXPECT_EQ(ql::pdfgen::FixedSix(0.5), "0.500000");
    EXPECT_EQ(ql::pdfgen::FixedSix(1.0 / 3), "0.333333");
}

// The numbers an update lists, in the order its table names them.
std::vector<int> Listed(const std::string& bytes) {
    std::vector<int> out;
    // Searching backwards from "trailer" finds the table's own keyword; the "startxref" behind the
    // trailer also contains "xref" and would match a search from the end.
    size_t at = bytes.rfind("xref\r\n", bytes.find("trailer"));
    // Matches only subsection headers such as "20 4". An entry line has its n or f between the
    // second number and the line end, so it does not match.
    std::regex header("(\\d+) (\\d+)\r\n");
    std::string table = bytes.substr(at + 6, bytes.find("trailer") - at - 6);
    for (std::sregex_iterator i(table.begin(), table.end(), header), e; i != e; ++i) {
        // "20 4" expands to 20, 21, 22, 23.
        int first = std::stoi((*i)[1]), count = std::stoi((*i)[2]);
        for (int k = 0; k < count; ++k) out.push_back(first + k);
    }
    return out;
}

struct Written {
    ql::WatermarkResult result;
    std::string bytes;
    std::vector<int> patchedWith;  // the annotation numbers the pages were patched with
};

Written Write(ql::WatermarkPlan plan, int pages) {
    // The plan is a copy, so pages added here do not reach the caller. A test that fills
    // plan.pages itself passes 0.
    for (int i = 0; i < pages; ++i) plan.pages.push_back({i + 1, {10, 20, 30, 40}, 0});
    plan.oldTrailer = "<< /Root 1 0 R /Size 20 >>";
    plan.previousOffset = 333;
    plan.opacity = "0.500000";
    Written w;
    ql::WatermarkImage image;
    image.width = image.height = 2;
    ql::SealPicture seal;
    seal.width = seal.height = 2;
    ql::UpdateWriter update(1000);
    w.result = ql::WriteWatermarkUpdate(
        update, plan, &image, &seal,
        [&](int page, int annotation, ql::WatermarkAnnotsPatch& out) {
            w.patchedWith.push_back(annotation);
            // Page 1 is object 3, page 2 is object 4, and so on; these are the low numbers at the
            // start of the listed tables.
            out.number = out.pageObject = 2 + page;
            out.text = ql::pdfgen::Format("%d 0 obj\r\n<</Type/Page/Annots[%d 0 R]>>\r\nendobj", out.number, annotation);
            return true;
        },
        [](std::string_view in, std::string& out) {
            // Stands in for compression by copying, which keeps the streams readable for the byte
            // searches.
            out = std::string(in);
            return true;
        });
    w.bytes = update.Bytes();
    return w;
}

TEST(WatermarkWriter, NumberingOfEachPlan) {
    using ql::WatermarkAnnotation;
    using ql::WatermarkLook;
    struct Case {
        const char* name;
        WatermarkLook look;
        WatermarkAnnotation annotation;
        bool sharedAfter;
        int pages;
        std::vector<int> patchedWith;
        std::vector<int> listed;
        int nextFree;
    };
    // An image plan has one shared object, then three per page: 20 + 1 + 3 * 3 = 30 for three
    // pages. A seal plan has seven shared and two per page: 20 + 7 + 2 * 3 = 33. With sharedAfter
    // the page's pair comes first, at 20 and 21, and the seven follow.
    const Case cases[] = {
        {"image, one page", WatermarkLook::Image, WatermarkAnnotation::ImageWatermark, false, 1, {21}, {3, 20, 21, 22, 23},
         24},
        {"image, three pages", WatermarkLook::Image, WatermarkAnnotation::ImageWatermark, false, 3, {21, 24, 27},
         {3, 4, 5, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}, 30},
        {"image, no page", WatermarkLook::Image, WatermarkAnnotation::ImageWatermark, false, 0, {}, {20}, 21},
        {"seal, one page", WatermarkLook::Seal, WatermarkAnnotation::SealWatermark, false, 1, {27},
         {3, 20, 21, 22, 23, 24, 25, 26, 27, 28}, 29},
        {"seal, three pages", WatermarkLook::Seal, WatermarkAnnotation::SealWatermark, false, 3, {27, 29, 31},
         {3, 4, 5, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}, 33},
        {"seal, no page", WatermarkLook::Seal, WatermarkAnnotation::SealWatermark, false, 0, {},
         {20, 21, 22, 23, 24, 25, 26}, 27},
        {"older seal", WatermarkLook::Seal, WatermarkAnnotation::SealWatermark, true, 1, {20},
         {3, 20, 21, 22, 23, 24, 25, 26, 27, 28}, 29},
        {"stamp", WatermarkLook::Seal, WatermarkAnnotation::Stamp, true, 1, {20},
         {3, 20, 21, 22, 23, 24, 25, 26, 27, 28}, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ql::WatermarkPlan plan;
        plan.look = c.look;
        plan.annotation = c.annotation;
        plan.sharedAfterPages = c.sharedAfter;
        plan.first = 20;
        Written w = Write(plan, c.pages);
        ASSERT_EQ(w.result.status, ql::WatermarkStatus::Done);
        EXPECT_EQ(w.result.nextFree, c.nextFree);
        EXPECT_EQ(w.patchedWith, c.patchedWith);
        EXPECT_EQ(Listed(w.bytes), c.listed);
        // The old trailer's /Size 20 must be replaced by the next free number, /Root is kept, and
        // /Prev takes the previous offset.
        EXPECT_NE(w.bytes.find(ql::pdfgen::Format("/Size %d\r\n/Root 1 0 R/Prev 333\r\n>>", c.nextFree)),
                  std::string::npos);
        // Every page's annotation names its appearance, the object right after it.
        for (int a : c.patchedWith) {
            const std::string ap = ql::pdfgen::Format("/N %d 0 R", a + 1);
            EXPECT_NE(w.bytes.find(ql::pdfgen::Format("%d 0 obj\r\n", a)), std::string::npos);
            EXPECT_NE(w.bytes.find(ap), std::string::npos) << ap;
        }
    }
}

TEST(WatermarkWriter, AnnotationsFormsAndStamp) {
    ql::WatermarkPlan plan;
    plan.first = 20;
    Written image = Write(plan, 1);
    // Look and annotation are left at the plan's defaults, which give the image watermark.
    EXPECT_NE(image.bytes.find("21 0 obj\r\n<</Rect[10 20 30 40]/Subtype/Watermark/AP<</N 22 0 R>>/F 4/P 3 0 R >>\r\n"
                               "endobj\r\n"),
              std::string::npos);
    EXPECT_NE(image.bytes.find("22 0 obj\r\n<</Type/XObject/Subtype/Form/Resources<</XObject<</img0 20 0 R>>"
                               "/ExtGState<</GS1 23 0 R>>>>/BBox[0 0 2 2]/FormType 1/Matrix [1 0 0 1 0 0]/Length "),
              std::string::npos);
    // The matrix "2 0 0 2 0 0" stretches the unit square, in which PDF draws an image, to the
    // picture's 2 x 2 size.
    EXPECT_NE(image.bytes.find("q\r\nq\r\n/GS1 gs\r\nq 2 0 0 2 0 0 cm /img0 Do Q\r\nQ\r\nQ\r\nq\r\nBT\r\n36 806 Td\r\n"
                               "ET\r\nQ\r\n"),
              std::string::npos);
    EXPECT_NE(image.bytes.find("23 0 obj\r\n<</CA 0.500000/Type/ExtGState/ca 0.500000>>\r\nendobj\r\n"),
              std::string::npos);

    plan.look = ql::WatermarkLook::Seal;
    plan.annotation = ql::WatermarkAnnotation::SealWatermark;
    // The 90 degree turn reaches the appearance as a shift by the seal's height of 2, hence "1 0 0
    // 1 2 0" in object 28.
    plan.pages = {{1, {1, 2, 3, 4}, 90}};
    Written seal = Write(plan, 0);
    EXPECT_NE(seal.bytes.find("27 0 obj\r\n<</Type/Annot/Subtype/Watermark/F 28/MK<</R 0>>/Rect[1 2 3 4]/P 3 0 R "
                              "/AP<</N 28 0 R >>/DA(/Helv 0 Tf 0 g) >>endobj\r\n"),
              std::string::npos);
    // The separators are part of the expected bytes: this header ends in a lone CR, while that of
    // object 27 ends in CR LF.
    EXPECT_NE(seal.bytes.find("28 0 obj\r<</BBox[0 0 2 2]/FormType 1/Length 20/Matrix[1 0 0 1 2 0]/Resources"
                              "<</ExtGState<</R0<</AIS false/CA 0.500000/Type/ExtGState/ca 0.500000>>>>"
                              "/ProcSet[/PDF]/XObject<</MWFOForm 20 0 R>>>>"),
              std::string::npos);

    plan.annotation = ql::WatermarkAnnotation::Stamp;
    plan.sharedAfterPages = true;
    plan.pages = {{1, {100, 100, 260, 259}, 0}};
    // The same plan is written twice so that the two /NM values can be compared.
    Written a = Write(plan, 0), b = Write(plan, 0);
    // /CA is a fixed 0.774994 here, although the plan's opacity is 0.500000. The one group
    // captures the 36 characters of /NM.
    const std::regex stamp(
        "20 0 obj\r\n<</AP<</N 21 0 R>>/C\\[1\\.0 0\\.0 0\\.0\\]/CA 0\\.774994/CreationDate\\(D:20120427094846\\+08'00'\\)"
        "/F 4/M\\(D:20120427094846\\+08'00'\\)/NM\\(([0-9a-f-]{36})\\)/Name/SBApproved/P 3 0 R/Rect\\[100 100 260 259\\]"
        "/Subj\\(Approved\\)/Subtype/Stamp/T\\(Administrator\\)/Type/Annot>>\r\nendobj\r\n");
    // The matches point into a.bytes and b.bytes, so both results must stay alive until the
    // comparison.
    std::smatch ma, mb;
    ASSERT_TRUE(std::regex_search(a.bytes, ma, stamp)) << a.bytes.substr(0, 600);
    ASSERT_TRUE(std::regex_search(b.bytes, mb, stamp));
    EXPECT_NE(ma[1], mb[1]);  // a fresh /NM each time
}

TEST(WatermarkWriter, FailuresWriteNoSection) {
    ql::WatermarkPlan plan;
    // Three image pages need 1 + 3 * 3 = 10 numbers, and 2147483640 + 10 is past the int limit.
    // The range is checked before any page is patched, otherwise the failing patcher would decide
    // the status.
    plan.first = 2147483640;  // the numbers would wrap
    plan.pages = {{1, {}, 0}, {2, {}, 0}, {3, {}, 0}};
    ql::UpdateWriter update(0);
    auto never = [](int, int, ql::WatermarkAnnotsPatch&) { return false; };
    auto copy = [](std::string_view in, std::string& out) {
        out = std::string(in);
        return true;
    };
    ql::WatermarkImage image;
    EXPECT_EQ(ql::WriteWatermarkUpdate(update, plan, &image, nullptr, never, copy).status,
              ql::WatermarkStatus::NumbersOutOfRange);
    plan.first = 20;
    plan.oldTrailer = "<< /Root 1 0 R >>";
    ql::WatermarkResult r = ql::WriteWatermarkUpdate(update, plan, &image, nullptr, never, copy);
    EXPECT_EQ(r.status, ql::WatermarkStatus::NotPatched);
    // The result names the page at which patching stopped, here the first of three.
    EXPECT_EQ(r.page, 1);
    // The same writer has been through both failures, and neither may leave a table behind.
    EXPECT_EQ(update.Bytes().find("xref"), std::string::npos);
    auto fails = [](std::string_view, std::string&) { return false; };
    // The patcher would fail as well, so this status shows that compression comes before the first
    // page is patched.
    EXPECT_EQ(ql::WriteWatermarkUpdate(update, plan, &image, nullptr, never, fails).status,
              ql::WatermarkStatus::NotCompressed);
}

}  // namespace
