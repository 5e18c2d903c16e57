// The older signature variants as tables: the seam seals' slice numbers and rectangles, the
// full-screen and find-text widgets, the find-text numbering and refusals, and the two
// linearization tests on byte blobs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oldsign/oldvariants.h"
#include "pdfgen/linearized.h"
#include "support/testenv.h"

namespace {

using ql::oldsign::WidgetRect;

// Fixes the numbers behind the older signature variants: slices, rectangles, object numbers and
// the answers of the linearization tests. A placement function turns a position and a picture size
// into the seal's rectangle, from which a smaller widget rectangle is derived. A plan then lists
// one widget per stamp, and NumberOlderUpdate assigns object numbers from the plan's layout, the
// old /Size and the number of widgets. Coordinates are whole numbers, so the cutting of fractions
// is part of what is checked. The linearization test is the one that works on real files, which it
// writes itself.
void ExpectRect(const WidgetRect& r, int x1, int y1, int x2, int y2) {
    EXPECT_EQ(r.x1, x1);
    EXPECT_EQ(r.y1, y1);
    EXPECT_EQ(r.x2, x2);
    EXPECT_EQ(r.y2, y2);
}

// Pages count from 1 again in each full block of thirty, but pages after the last full block
// continue that block's count. With last page 75, pages 1-30 and 31-60 both give 1-30, and 61-75
// give 31-45. With last page 45, page 35 keeps number 35.
TEST(OlderSeamSeal, SliceNumbersFollowTheBlocksOfThirtyPages) {
    struct Range {
        int first, last;
        std::vector<int> slices;  // one per page, first to last
    };
    auto run = [](int from, int to) {
        std::vector<int> v;
        for (int k = from; k <= to; ++k) v.push_back(k);
        return v;
    };
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Range ranges[] = {
        {1, 30, run(1, 30)},
        {1, 31, join(run(1, 30), {31})},
        {28, 31, {28, 29, 30, 31}},
        {5, 12, run(5, 12)},
        {35, 45, run(35, 45)},
        {50, 75, join(run(20, 30), run(31, 45))},
        {61, 75, run(31, 45)},
        {1, 75, join(join(run(1, 30), run(1, 30)), run(31, 45))},
    };
    for (const Range& r : ranges) {
        SCOPED_TRACE(std::to_string(r.first) + "-" + std::to_string(r.last));
        std::vector<int> got;
        // The first page of the range is not passed: page 50 of a range ending at 75 gets slice 20
        // whether the range starts at 1 or at 50.
        for (int p = r.first; p <= r.last; ++p) got.push_back(ql::oldsign::SliceNumber(p, r.last));
        EXPECT_EQ(got, r.slices);
    }
}

TEST(OlderSeamSeal, RectanglesOfBothVersions) {
    using ql::oldsign::PerforationPlacement;
    // At the origin version 1 brings x up to 0 but lets y run down to -60, while version 2 keeps
    // both at 0.
    ExpectRect(PerforationPlacement(1, 0, 0, 80, 120), 0, -60, 80, 60);
    ExpectRect(PerforationPlacement(2, 0, 0, 80, 120), 0, 0, 80, 120);
    // Version 1 centres the seal on y, 400 plus and minus 60, and puts its right edge 10 beyond x:
    // 510 - 80 = 430.
    const WidgetRect v1 = PerforationPlacement(1, 500, 400, 80, 120);
    ExpectRect(v1, 430, 340, 510, 460);
    // An eighth of the size comes off all four sides, 80 / 8 = 10 across and 120 / 8 = 15 up and
    // down, so 430 becomes 440 and 460 becomes 445.
    ExpectRect(ql::oldsign::ShrunkByAnEighth(v1.x1, v1.y1, v1.x2, v1.y2), 440, 355, 500, 445);
    // Version 2 centres on x, 500 plus and minus 40, and hangs the seal below y: 400 - 120 = 280.
    const WidgetRect v2 = PerforationPlacement(2, 500, 400, 80, 120);
    ExpectRect(v2, 460, 280, 540, 400);
    ExpectRect(ql::oldsign::ShrunkByAnEighth(v2.x1, v2.y1, v2.x2, v2.y2), 470, 295, 530, 385);
}

TEST(OlderSeamSeal, PlanStampsEveryPageOnceWithItsSliceAndTheByKeyEnding) {
    auto plan = ql::oldsign::PerforationPlan(1, false, 35, 45, 500, 400);
    ASSERT_EQ(plan.widgets.size(), 11u);
    EXPECT_EQ(plan.widgets.front().page, 35);
    EXPECT_EQ(plan.widgets.back().page, 45);
    EXPECT_EQ(plan.ending, ql::oldsign::UpdateEnding::ClassicTableByKey);
    EXPECT_FALSE(plan.newAcroFormOnOwnLine);
    ASSERT_TRUE(plan.rectFor);
    // The plan is made without the picture's size, so the rectangle is a function to be called
    // once that is known. It gives the version 1 placement already shrunk.
    ExpectRect(plan.rectFor(0, 80, 120), 440, 355, 500, 445);
    EXPECT_EQ(ql::oldsign::PerforationPlan(2, true, 1, 1, 0, 0).ending, ql::oldsign::UpdateEnding::XRefStream);
    // Pages 35-45 with an AcroForm dump over old /Size N: widgets N + 9i, the dictionary N + 99.
    auto n = ql::oldsign::NumberOlderUpdate(ql::oldsign::AppearanceLayout::PerWidget, true, 20, 11);
    EXPECT_EQ(n.widgets.front(), 20);
    EXPECT_EQ(n.widgets.back(), 110);
    EXPECT_EQ(n.signature, 119);
}

TEST(OlderFullScreen, SealAndWidgetRectangles) {
    // The seal starts at x and has three quarters of its height below y and one quarter above: 500
    // - 45 = 455 and 500 + 15 = 515.
    const WidgetRect seal = ql::oldsign::FullScreenPlacement(300, 500, 100, 60);
    ExpectRect(seal, 300, 455, 400, 515);
    // The widget covers three quarters of the seal in both directions from the lower left corner,
    // 75 by 45, so its top edge is back at y = 500.
    ExpectRect(ql::oldsign::FullScreenWidget(seal), 300, 455, 375, 500);
    auto plan = ql::oldsign::FullScreenPlan(true, 2, 4, 100, 60, seal);
    ASSERT_EQ(plan.widgets.size(), 3u);
    EXPECT_EQ(plan.layout, ql::oldsign::AppearanceLayout::PerWidget);
    EXPECT_EQ(plan.ending, ql::oldsign::UpdateEnding::XRefStream);
    EXPECT_EQ(ql::oldsign::FullScreenPlan(false, 1, 1, 100, 60, seal).ending, ql::oldsign::UpdateEnding::ClassicTable);
}

TEST(OlderFindText, NumberingCentringAndRefusals) {
    // Two positions on page 3 and one on page 5, old /Size 40, no AcroForm dump.
    std::vector<TextSignPosition> positions = {{3, 300, 200}, {3, 100, 100}, {5, 50, 60}};
    auto plan = ql::oldsign::FindTextPlan(positions, 100, 60);
    ASSERT_EQ(plan.widgets.size(), 3u);
    EXPECT_EQ(plan.trailerPage, 3) << "the first position's page";
    ExpectRect(plan.widgets[0].rect, 300, 200, 375, 245);
    // Without an AcroForm dump the new AcroForm takes number 40 itself and the widgets start one
    // later, in steps of nine: 41, 50, 59. The signature follows at 59 + 9 = 68.
    auto n = ql::oldsign::NumberOlderUpdate(plan.layout, false, 40, 3);
    EXPECT_EQ(n.acroForm, 40);
    EXPECT_EQ(n.widgets, (std::vector<int>{41, 50, 59}));
    EXPECT_EQ(n.signature, 68);

    TextSignPosition centred[] = {{3, 300, 200}, {5, 0, 0}};
    // Changes the array in place. The shift is half of the 75 by 45 widget and not of the picture,
    // with 37.5 and 22.5 cut to 37 and 22: 300 - 37 = 263 and 200 - 22 = 178. Results below zero
    // stay negative.
    ql::oldsign::CentrePositions(centred, 2, 100, 60);
    EXPECT_EQ(centred[0].nX, 263);
    EXPECT_EQ(centred[0].nY, 178);
    EXPECT_EQ(centred[1].nX, -37);
    ExpectRect(ql::oldsign::FindTextPlan({centred[0]}, 100, 60).widgets[0].rect, 263, 178, 338, 223);

    // Refused before any file is touched: one page in two separate runs, an empty array.
    EXPECT_EQ(ql::oldsign::GenerateFindTXTSignPDF({{3, 1, 1}, {5, 1, 1}, {3, 1, 1}}, 100, 60, 0), 0);
    EXPECT_EQ(ql::oldsign::GenerateFindTXTSignPDF({}, 100, 60, 0), 0);
}

TEST(OlderLinearizedTests, HeadScanAloneAgainstTheScanWithTheLookAtTheEnd) {
    qltest::TestFolder folder;
    const std::string filler(1500, ' ');
    // In the second blob the word starts at offset 1018 and ends at 1027, so a search that looked
    // at 1024-byte blocks separately would miss it. In the fourth an endobj comes first, which
    // ends the search before the word is reached.
    struct Blob {
        const char* what;
        std::string bytes;
        int headOnly;  // the full-screen test
        // 0 means not linearized, 1 linearized, and 2 linearized with "trailer" found near the
        // end, so a plain truth test loses the difference between 1 and 2.
        int withEnd;   // IsFileLinearized
    } blobs[] = {
        {"\"Linearized\" in block 0", "%PDF-1.5\n1 0 obj<</Linearized 1>>endobj\n" + filler + "%%EOF\n", 1, 1},
        {"across a block boundary", std::string(1017, ' ') + "/Linearized 1 " + filler, 1, 1},
        {"\"trailer\" in the tail", "1 0 obj<</Linearized 1>>endobj\n" + filler + "trailer\n<<>>\n%%EOF\n", 1, 2},
        {"\"endobj\" first", "1 0 obj<<>>endobj\n" + std::string(1100, ' ') + "/Linearized", 0, 0},
        {"neither", std::string(3000, ' '), 0, 0},
    };
    for (const Blob& b : blobs) {
        SCOPED_TRACE(b.what);
        const std::string path = folder / "blob.pdf";
        qltest::WriteFile(path, b.bytes);
        EXPECT_EQ(ql::HeadSaysLinearized(path.c_str()), b.headOnly);
        EXPECT_EQ(ql::IsFileLinearized(path.c_str()), b.withEnd);
    }
    // A file that cannot be opened gives -1, which is not zero and would pass for a yes in a truth
    // test.
    EXPECT_EQ(ql::HeadSaysLinearized((folder / "missing.pdf").c_str()), -1);
}

}  // namespace
