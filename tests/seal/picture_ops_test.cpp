// Picture operations: the corner check, the turn and the strips, each output decoded again (by
// giflib for its form, by our decoder as the seal files read it, and by the picture layer for
// its colours).
#include <gtest/gtest.h>

#include <HandWriteDll.h>

#include <ostream>
#include <string>
#include <vector>

#include "seal/gif.h"
#include "seal/picture.h"
#include "seal/sealimage.h"
#include "port/image.h"
#include "seal/giflib_reference.h"
#include "seal/gifbuilder.h"
#include "seal/seal_fixture.h"

using ql::port::kBlack;
using ql::port::kWhite;
using ql::port::Picture;
using ql::port::Rgb;

namespace {

// A picture of blocks of 4 x 4 pixels, each block its own colour (never white), so any strip has
// few enough colours to come back exactly and every shift by a pixel shows at a block edge.
Picture Blocks(int w, int h) {
    // The sizes must keep the products below 256: up to 104 wide and 88 high. A 100 x 20 strip
    // then has 25 * 5 = 125 colours, and the blue of 77 rules out white.
    Picture p = Picture::Canvas(w, h, kBlack);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.SetPixel(x, y, {uint8_t((x / 4) * 10), uint8_t((y / 4) * 12), 77});
    return p;
}

class PictureOps : public SealTest {
protected:
    // Loads an operation's output: a GIF89a with a global table and one frame covering the
    // screen, which our decoder reads; answers its pixels.
    Picture Output(const std::string& path) {
        std::string bytes = qltest::ReadFile(path);
        gifref::Decoded d = gifref::Decode(bytes);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.version, "GIF89a");
        EXPECT_GT(d.globalColours, 0);
        // EXPECT does not stop the function, so an empty frame list has to be skipped before frame
        // 0 is read.
        if (!d.frames.empty()) {
            EXPECT_EQ(d.frames[0].width, d.screenWidth);
            EXPECT_EQ(d.frames[0].height, d.screenHeight);
        }
        int w = 0, h = 0;
        // The decoder's three output files are not looked at here; the call serves to show that it
        // accepts the GIF and to compare its width and height with the picture layer's.
        EXPECT_EQ(ql::MakeSealFiles(path.c_str(), Path("i").c_str(), Path("m").c_str(),
                                                     Path("p").c_str(), &w, &h),
                  0);
        Picture p;
        EXPECT_TRUE(p.Load(path));
        EXPECT_EQ(p.Width(), w);
        EXPECT_EQ(p.Height(), h);
        return p;
    }
};

// The codes are 2 when all four corners are black, 0 when at least one is not, and 1 when the
// picture cannot be loaded.
TEST_F(PictureOps, CheckPicture) {
    Picture framed = Picture::Canvas(10, 8, kBlack);
    // Leaves a black border one pixel wide and fills the rest, so the answer cannot come from the
    // inside of the picture.
    for (int y = 1; y < 7; ++y)
        for (int x = 1; x < 9; ++x) framed.SetPixel(x, y, {200, 0, 0});
    ASSERT_TRUE(framed.SaveBmp(Path("framed.bmp")));
    EXPECT_EQ(ql::CheckPicture(Path("framed.bmp").c_str()), 2);

    const int corners[4][2] = {{0, 0}, {0, 7}, {9, 0}, {9, 7}};
    for (const auto& c : corners) {
        Picture one = framed;
        // A blue of 1 in a single corner is enough to change the answer: the comparison has no
        // tolerance, and every corner counts.
        one.SetPixel(c[0], c[1], {0, 0, 1});
        ASSERT_TRUE(one.SaveBmp(Path("one.bmp")));
        EXPECT_EQ(ql::CheckPicture(Path("one.bmp").c_str()), 0) << c[0] << "," << c[1];
    }

    // A GIF whose black corners are transparent still counts as black (the alpha is not read).
    auto table = gifbuild::Table(4, {{0, 0, 0}, {255, 255, 255}});
    std::vector<uint8_t> px(16, 1);
    // In a 4 x 4 picture stored row by row, 0, 3, 12 and 15 are the corners.
    px[0] = px[3] = px[12] = px[15] = 0;
    qltest::WriteFile(Path("t.gif"), gifbuild::GifBuilder().Screen(4, 4, table).Gce(0).Image(4, 4, px, 2).Trailer().Bytes());
    EXPECT_EQ(ql::CheckPicture(Path("t.gif").c_str()), 2);

    EXPECT_EQ(ql::CheckPicture(Path("missing.bmp").c_str()), 1);
    // The signature alone is not enough: a file that starts like a GIF but does not decode gets
    // the same code as a missing one.
    qltest::WriteFile(Path("junk.gif"), "GIF89a but not really");
    EXPECT_EQ(ql::CheckPicture(Path("junk.gif").c_str()), 1);
    EXPECT_EQ(ql::CheckPicture(nullptr), 1);
}

TEST_F(PictureOps, GifEncoderClsid) {
    ql::port::Guid id{};
    int index = ql::GetGifEncoderClsid(&id);
    // The index is used on the encoder list below, where a negative one cast to size_t would lie
    // far outside.
    ASSERT_GE(index, 0);
    const auto& encoder = ql::port::ImageEncoders()[size_t(index)];
    EXPECT_STREQ(encoder.mimeType, "image/gif");
    EXPECT_EQ(id.data1, encoder.clsid.data1);
}

TEST_F(PictureOps, RotateMapsEveryPixelClockwise) {
    Picture src = Picture::Canvas(200, 100, kBlack);
    // Blocks of 20 pixels give 10 * 5 = 50 colours and the corners four more, few enough for an
    // exact GIF table. The four corner colours tell a clockwise turn from a counter-clockwise one
    // or a mirror image.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x) src.SetPixel(x, y, {uint8_t((x / 20) * 25), uint8_t((y / 20) * 50), 9});
    src.SetPixel(0, 0, {255, 0, 0});
    src.SetPixel(199, 0, {0, 255, 0});
    src.SetPixel(0, 99, {0, 0, 255});
    src.SetPixel(199, 99, {255, 255, 0});
    ASSERT_TRUE(src.SaveBmp(Path("r")));
    // The turn works in place: the file at this path is a BMP before the call and a GIF after it.
    ASSERT_EQ(ql::RotatePictureToGif(Path("r").c_str()), 0);
    Picture out = Output(Path("r"));
    ASSERT_EQ(out.Width(), 100);
    ASSERT_EQ(out.Height(), 200);
    EXPECT_EQ(out.Pixel(0, 0), (Rgb{0, 0, 255}));      // the source's bottom-left
    EXPECT_EQ(out.Pixel(99, 0), (Rgb{255, 0, 0}));     // top-left
    EXPECT_EQ(out.Pixel(99, 199), (Rgb{0, 255, 0}));   // top-right
    EXPECT_EQ(out.Pixel(0, 199), (Rgb{255, 255, 0}));  // bottom-right
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 100; ++x) {
            // Output column x comes from source row 99 - x, and output row y from source column y.
            // Output (99, 0) is therefore source (0, 0).
            ASSERT_EQ(out.Pixel(x, y), src.Pixel(y, 99 - x)) << x << "," << y;
            ASSERT_EQ(out.Alpha(x, y), 255);
        }
}

TEST_F(PictureOps, RotateKeepsTransparency) {
    // A strip as SaveGifAsGif leaves it: white is the transparent colour.
    Picture strip = Picture::Canvas(6, 3, kWhite);
    strip.SetPixel(1, 0, {10, 20, 30});
    ASSERT_TRUE(strip.SaveBmp(Path("s")));
    ASSERT_EQ(SaveGifAsGif(Path("s").c_str(), Path("s").c_str()), 1);
    ASSERT_EQ(ql::RotatePictureToGif(Path("s").c_str()), 0);
    Picture out = Output(Path("s"));
    ASSERT_EQ(out.Width(), 3);
    ASSERT_EQ(out.Height(), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 3; ++x) {
            // The one inked pixel, source (1, 0) in a strip 3 high, lands at x = 2 - 0 = 2 and y =
            // 1.
            bool ink = x == 2 && y == 1;
            EXPECT_EQ(out.Pixel(x, y), ink ? (Rgb{10, 20, 30}) : kWhite) << x << "," << y;
            EXPECT_EQ(out.Alpha(x, y), ink ? 255 : 0) << x << "," << y;
        }
}

// A failed turn deletes its file, unlike SaveGifAsGif, which leaves an existing target as it was
// when the source cannot be loaded.
TEST_F(PictureOps, RotateFailureRemovesTheFile) {
    qltest::WriteFile(Path("bad"), "not a picture");
    EXPECT_EQ(ql::RotatePictureToGif(Path("bad").c_str()), 1);
    EXPECT_FALSE(qltest::Exists(Path("bad")));
    EXPECT_EQ(ql::RotatePictureToGif(Path("missing").c_str()), 1);
    EXPECT_EQ(ql::RotatePictureToGif(nullptr), 1);
}

struct SliceCase {
    const char* name;
    // Directions 0 to 3 count from the top, bottom, left and right. k is the strip's number,
    // starting at 1, out of n strips.
    int direction, k, n;
    int width, height;  // of the output
    int sx, sy;         // source pixel at the output's inner (0, 0)
    int margin;         // white border (transparent after the re-save)
};
void PrintTo(const SliceCase& c, std::ostream* os) { *os << c.name; }

class Slices : public PictureOps, public ::testing::WithParamInterface<SliceCase> {};

TEST_P(Slices, StripComesBackExactly) {
    const SliceCase& c = GetParam();
    Picture src = Blocks(100, 80);
    ASSERT_TRUE(src.SaveBmp(Path("seal.bmp")));
    // The output path already holds a file, so the run also shows that old content is replaced.
    qltest::WriteFile(Path("strip"), "stale strip");
    ASSERT_EQ(ql::SlicePictureToGif(Path("strip").c_str(), Path("seal.bmp").c_str(), nullptr, c.direction, c.k, c.n), 0);
    Picture out = Output(Path("strip"));
    ASSERT_EQ(out.Width(), c.width);
    ASSERT_EQ(out.Height(), c.height);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // With a margin of 0 none of the four comparisons can be true, so cases without a
            // border test every pixel against the source.
            bool border = x < c.margin || y < c.margin || x >= c.width - c.margin || y >= c.height - c.margin;
            if (border) {
                ASSERT_EQ(out.Pixel(x, y), kWhite) << x << "," << y;
                ASSERT_EQ(out.Alpha(x, y), 0) << x << "," << y;
            } else {
                // Taking the margin off gives the place inside the strip: in the left-hand case
                // output (3, 3) is source (25 + 3 - 3, 0 + 3 - 3) = (25, 0).
                ASSERT_EQ(out.Pixel(x, y), src.Pixel(c.sx + x - c.margin, c.sy + y - c.margin)) << x << "," << y;
                ASSERT_EQ(out.Alpha(x, y), 255);
            }
        }
}

// Strip sizes round down: 80 / 3 = 26, so the second strip starts at row 26. Counting from the
// bottom or right still measures from the top or left, at (n - k) * size: the first of four from
// the bottom starts at 3 * 20 = 60, and the last of thirty from the right at 0, not at 100 - 30 *
// 3 = 10. Only the strip from the left expects a margin, which makes it 25 + 2 * 3 = 31 wide.
INSTANTIATE_TEST_SUITE_P(
    Picture, Slices,
    ::testing::Values(SliceCase{"TopStripFromTheTop", 0, 1, 4, 100, 20, 0, 0, 0},
                      SliceCase{"ThirdStripFromTheTop", 0, 3, 4, 100, 20, 0, 40, 0},
                      SliceCase{"BottomStripFromTheBottom", 1, 1, 4, 100, 20, 0, 60, 0},
                      SliceCase{"UnevenStripsFromTheTop", 0, 2, 3, 100, 26, 0, 26, 0},
                      SliceCase{"SecondStripFromTheLeftWithMargin", 2, 2, 4, 31, 86, 25, 0, 3},
                      SliceCase{"StripFromTheRight", 3, 1, 4, 25, 80, 75, 0, 0},
                      SliceCase{"LastOfThirtyFromTheRightIsTheLeftmost", 3, 30, 30, 3, 80, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PictureOps, SliceRefusalsRemoveTheOutput) {
    ASSERT_TRUE(Blocks(100, 80).SaveBmp(Path("seal.bmp")));
    // The first entry has no strips to divide by, the next two put k outside 1 to n, and then come
    // directions outside 0 to 3. In the last two the division gives 0: 100 / 101 and 80 / 81.
    struct Case {
        int direction, k, n;
    } refused[] = {{0, 1, 0}, {0, 0, 4}, {0, 5, 4}, {-1, 1, 4}, {4, 1, 4},
                   {2, 1, 101},  // strips narrower than a pixel
                   {0, 1, 81}};  // strips lower than a pixel
    for (const Case& c : refused) {
        // Written again for each case, because the refusal before it has removed the file and the
        // check below would otherwise prove nothing.
        qltest::WriteFile(Path("strip"), "stale strip");
        EXPECT_EQ(ql::SlicePictureToGif(Path("strip").c_str(), Path("seal.bmp").c_str(), nullptr, c.direction, c.k, c.n),
                  1)
            << c.direction << " " << c.k << " " << c.n;
        EXPECT_FALSE(qltest::Exists(Path("strip")));
    }
    qltest::WriteFile(Path("strip"), "stale strip");
    EXPECT_EQ(ql::SlicePictureToGif(Path("strip").c_str(), Path("missing.bmp").c_str(), nullptr, 0, 1, 2), 1);
    EXPECT_FALSE(qltest::Exists(Path("strip")));
    // Here the output's folder does not exist, so there is nothing to remove and only the code is
    // checked.
    EXPECT_EQ(ql::SlicePictureToGif(Path("no/strip").c_str(), Path("seal.bmp").c_str(), nullptr, 0, 1, 2), 1);
    EXPECT_EQ(ql::SlicePictureToGif(nullptr, Path("seal.bmp").c_str(), nullptr, 0, 1, 2), 1);
}

}  // namespace
