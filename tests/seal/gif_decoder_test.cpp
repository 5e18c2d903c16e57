// The GIF decoder: what it accepts and rejects, the LZW decoding against giflib, and the
// graphic-control values and bitmap data the seal files are made from.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "seal/gif.h"
#include "seal/giflib_reference.h"
#include "seal/gifbuilder.h"
#include "seal/seal_fixture.h"

using gifbuild::GifBuilder;
using gifbuild::LiteralCodes;
using gifbuild::Pattern;
using gifbuild::Table;

namespace {

// Returns the loader's own result, which the tests compare with 1 for success and 0 for refusal.
int Load(ql::CGif& gif, const std::string& bytes) {
    return gif.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Copies all nIndexCount bytes out of the frame, so comparing the result with an expected vector
// checks the length as well as the values.
std::vector<uint8_t> Indices(const ql::GifFrame& f) {
    return std::vector<uint8_t>(f.pIndices.get(), f.pIndices.get() + f.nIndexCount);
}

// A 4 x 3 picture with indices 0 to 3 and transparent index 1. The builder copies exactly six
// characters of `signature`, so a shorter string must not be passed.
std::string SimpleGif(const char* signature = "GIF89a") {
    return GifBuilder().Screen(4, 3, Table(4), signature).Gce(1).Image(4, 3, Pattern(4, 3, 4), 2).Trailer().Bytes();
}

// Codes after which the table of a 2-bit stream holds all 4096 entries: clear, then literals.
std::vector<std::pair<int, int>> FillTable() {
    // With 2-bit data, 4 is the clear code, 5 the end code and 6 the first free entry. The first
    // literal after a clear adds no entry, because there is no earlier string to extend.
    std::vector<std::pair<int, int>> codes{{4, 3}, {0, 3}};
    int nextFree = 6, width = 3;
    // Each further literal adds one entry, so 4096 - 6 = 4090 of them follow the first one, 4091
    // pixels in all.
    while (nextFree < 4096) {
        codes.push_back({1, width});
        ++nextFree;
        // The width grows once the next free entry no longer fits: at 8 it goes from 3 to 4 bits.
        // It stops at 12, so codes that callers append to the full list must be 12 bits wide.
        if (nextFree == (1 << width) && width < 12) ++width;
    }
    return codes;
}

// `gif` is a function, so the bytes are built when the test runs and not when the case list is
// made. `loads` is the exact value the load has to return.
struct DecoderCase {
    const char* name;
    std::function<std::string()> gif;
    int loads;
};
// gtest finds this by argument-dependent lookup and shows the case name in messages; without it
// the raw bytes of the object would be printed.
void PrintTo(const DecoderCase& c, std::ostream* os) { *os << c.name; }

// The list is built on the first call and lives until the program ends, so the reference stays
// valid whenever gtest asks for it. Each `name` becomes part of a test name, so it must be unique
// and made of letters, digits or underscores.
const std::vector<DecoderCase>& DecoderCases() {
    static const std::vector<DecoderCase> cases = {
        {"Gif89aLoads", [] { return SimpleGif(); }, 1},
        {"Gif87aIsRefused", [] { return SimpleGif("GIF87a"); }, 0},
        {"OtherSignatureIsRefused", [] { return SimpleGif("GIF89b"); }, 0},
        {"FileShorterThanTheHeader", [] { return std::string("GIF89a\x04\x00", 8); }, 0},
        {"EmptyFile", [] { return std::string(); }, 0},
        {"NoImageBeforeTheTrailer", [] { return GifBuilder().Screen(4, 3, Table(4)).Gce(0).Trailer().Bytes(); }, 0},
        {"UnknownExtensionLabel",
         [] { return GifBuilder().Screen(4, 3, Table(4)).Extension(0x22, {"x"}).Image(4, 3, Pattern(4, 3, 4), 2).Trailer().Bytes(); },
         0},
        {"UnknownBlockIntroducer",
         [] { return GifBuilder().Screen(4, 3, Table(4)).Image(4, 3, Pattern(4, 3, 4), 2).Raw("\x99").Trailer().Bytes(); }, 0},
        {"ApplicationCommentAndPlainTextExtensionsAreSkipped",
         [] {
             return GifBuilder()
                 .Screen(4, 3, Table(4))
                 .Extension(0xFF, {"NETSCAPE2.0", std::string("\x01\x00\x00", 3)})
                 .Extension(0xFE, {"a comment"})
                 .Extension(0x01, {std::string(12, '\0'), "text"})
                 .Image(4, 3, Pattern(4, 3, 4), 2)
                 .Trailer()
                 .Bytes();
         },
         1},
        {"StrayBlockTerminatorsAreSkipped",
         [] { return GifBuilder().Screen(4, 3, Table(4)).Raw(std::string(3, '\0')).Image(4, 3, Pattern(4, 3, 4), 2).Trailer().Bytes(); },
         1},
        {"NoTrailer", [] { return GifBuilder().Screen(4, 3, Table(4)).Image(4, 3, Pattern(4, 3, 4), 2).Bytes(); }, 1},
        {"ClearThenEndCode",
         [] { return GifBuilder().Screen(4, 3, Table(4)).Descriptor(0, 0, 4, 3).Codes(2, {{4, 3}, {5, 3}}).Trailer().Bytes(); }, 0},
        {"FirstCodeAboveTheEndCode",
         [] { return GifBuilder().Screen(4, 3, Table(4)).Descriptor(0, 0, 4, 3).Codes(2, {{4, 3}, {6, 3}}).Trailer().Bytes(); }, 0},
        {"RepeatedClearCodesBeforeTheFirstLiteral",
         [] {
             // The second clear arrives when the table is already empty and the width is still 3.
             // The two literals then fill both pixels.
             return GifBuilder().Screen(2, 1, Table(4)).Descriptor(0, 0, 2, 1).Codes(2, {{4, 3}, {4, 3}, {1, 3}, {2, 3}, {5, 3}}).Trailer().Bytes();
         },
         1},
        {"CodeAboveTheNextFreeEntry",
         [] { return GifBuilder().Screen(4, 3, Table(4)).Descriptor(0, 0, 4, 3).Codes(2, {{4, 3}, {0, 3}, {7, 3}, {5, 3}}).Trailer().Bytes(); },
         0},
        {"TableFullWithoutClear",
         [] {
             // The picture has 200 * 100 = 20000 pixels and the codes give only 4092, so the pixel
             // count cannot be what makes this load fail. What is left is the literal sent after
             // entry 4095 is taken.
             auto codes = FillTable();
             codes.push_back({1, 12});
             codes.push_back({5, 12});
             return GifBuilder().Screen(200, 100, Table(4)).Descriptor(0, 0, 200, 100).Codes(2, codes).Trailer().Bytes();
         },
         0},
        {"TableFullThenClear",
         [] {
             auto codes = FillTable();
             // The clear itself is still read at the old width of 12 bits. Only after it is the
             // width back at 3, which is why the next two codes are 3 bits wide.
             codes.push_back({4, 12});
             codes.push_back({2, 3});
             codes.push_back({5, 3});
             return GifBuilder().Screen(200, 100, Table(4)).Descriptor(0, 0, 200, 100).Codes(2, codes).Trailer().Bytes();
         },
         1},
        {"StringsBeyondThePixelCount",
         [] { return GifBuilder().Screen(2, 1, Table(4)).Descriptor(0, 0, 2, 1).Codes(2, {{4, 3}, {1, 3}, {1, 3}, {1, 3}, {5, 3}}).Trailer().Bytes(); },
         0},
        {"StringThatOverrunsTheLastPixels",
         [] { return GifBuilder().Screen(3, 1, Table(4)).Descriptor(0, 0, 3, 1).Codes(2, {{4, 3}, {1, 3}, {1, 3}, {6, 3}, {5, 3}}).Trailer().Bytes(); },
         0},
        {"MinimumCodeSize1",
         [] { return GifBuilder().Screen(2, 1, Table(4)).Descriptor(0, 0, 2, 1).Codes(1, LiteralCodes({0, 1}, 1)).Trailer().Bytes(); }, 0},
        {"MinimumCodeSize12",
         [] { return GifBuilder().Screen(2, 1, Table(4)).Descriptor(0, 0, 2, 1).Codes(12, LiteralCodes({0, 1}, 11)).Trailer().Bytes(); }, 0},
        {"MinimumCodeSize11",
         [] { return GifBuilder().Screen(2, 1, Table(4)).Descriptor(0, 0, 2, 1).Codes(11, LiteralCodes({0, 1}, 11)).Trailer().Bytes(); }, 1},
        {"FrameOver64Megapixels",
         [] { return GifBuilder().Screen(8193, 8192, Table(4)).Descriptor(0, 0, 8193, 8192).Codes(2, LiteralCodes({1}, 2)).Trailer().Bytes(); },
         0},
        {"FramesOverTheTotalPixelBudget",
         [] {
             // Each frame has 8192 * 8192 = 67108864 pixels, one column less than the frame in the
             // case above, and five make 335544320. One literal per frame keeps the file tiny,
             // since the sizes come from the descriptors alone.
             GifBuilder b;
             b.Screen(8192, 8192, Table(4));
             for (int i = 0; i < 5; ++i) b.Descriptor(0, 0, 8192, 8192).Codes(2, LiteralCodes({1}, 2));
             return b.Trailer().Bytes();
         },
         0},
        {"DescriptorCutByTheEndOfFile", [] { return GifBuilder().Screen(4, 3, Table(4)).Raw(std::string("\x2C\x00\x00\x00", 4)).Bytes(); }, 0},
        {"LocalTableCutByTheEndOfFile",
         [] {
             // Descriptor writes the local table last, so the cut falls inside it: 668 of its 768
             // bytes remain.
             std::string b = GifBuilder().Screen(4, 3, Table(4)).Descriptor(0, 0, 4, 3, Table(256)).Bytes();
             return b.substr(0, b.size() - 100);
         },
         0},
        {"NoMinimumCodeSize", [] { return GifBuilder().Screen(4, 3, Table(4)).Descriptor(0, 0, 4, 3).Bytes(); }, 0},
        {"FileEndsInsideTheImageData",
         [] {
             // The 1200 indices pack into 1402 bytes, which are five sub-blocks of 255 and one of
             // 127. Cutting 200 bytes removes the terminator, the last block with its length byte,
             // and 71 bytes of the fifth block. The load must still succeed with the pixels it
             // has.
             std::string b = GifBuilder().Screen(40, 30, Table(4)).Image(40, 30, Pattern(40, 30, 4), 2).Bytes();
             return b.substr(0, b.size() - 200);
         },
         1},
    };
    return cases;
}

// The parameter interface is mixed in here because SealTest also serves the plain TEST_F tests,
// which take no parameter.
class DecoderTable : public SealTest, public ::testing::WithParamInterface<DecoderCase> {};

TEST_P(DecoderTable, LoadResult) {
    ql::CGif gif;
    EXPECT_EQ(Load(gif, GetParam().gif()), GetParam().loads);
    EXPECT_EQ(gif.IsLoaded(), GetParam().loads == 1);
    if (!gif.IsLoaded()) {
        // A refused file must leave nothing to hand out, so even the size query with a null buffer
        // has to return 0.
        size_t n = 0;
        EXPECT_EQ(gif.GetBitmapData(nullptr, &n), 0);
    }
}

// The last argument names each test after its case; without it gtest would number them.
INSTANTIATE_TEST_SUITE_P(Gif, DecoderTable, ::testing::ValuesIn(DecoderCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Valid pictures, decoded by us and by giflib: every frame's indices agree.
struct ValidCase {
    const char* name;
    std::function<std::string()> gif;
};
void PrintTo(const ValidCase& c, std::ostream* os) { *os << c.name; }

// A linear congruential generator with a fixed seed, so every run gets the same data; the unsigned
// arithmetic wraps as intended. The upper 16 bits are used because the low bits of such a
// generator repeat after short periods. `modulo` must be from 1 to 256.
std::vector<uint8_t> Noise(int n, int modulo) {
    std::vector<uint8_t> v;
    uint32_t s = 12345;
    for (int i = 0; i < n; ++i) {
        s = s * 1103515245 + 12345;
        v.push_back(uint8_t((s >> 16) % unsigned(modulo)));
    }
    return v;
}

// Blocks of 7 x 5 zeros alternate with areas of changing values, so the compressor meets both long
// and short strings. At x = 8, y = 5 the block sum is 1 + 1 = 2, so the pixel is 40 % 11 = 7.
// Values stay below 11 and fit the 16-entry table.
std::vector<uint8_t> Runs(int w, int h) {
    std::vector<uint8_t> v;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) v.push_back(uint8_t(((x / 7) + (y / 5)) % 3 == 0 ? 0 : (x * y) % 11));
    return v;
}

// Builder cases control code widths and block sizes exactly, while gifref::Encode cases contain
// codes for longer strings. KwKwKCode sends 2 and then 6, the entry that is only being made at
// that moment: it stands for the previous string plus its own first index, so the row is 2, 2, 2.
const std::vector<ValidCase>& ValidCases() {
    static const std::vector<ValidCase> cases = {
        {"LiteralsWithGrowingCodes", [] { return GifBuilder().Screen(100, 50, Table(256)).Gce(0).Image(100, 50, Pattern(100, 50, 256)).Trailer().Bytes(); }},
        {"OneByteSubBlocks",
         [] { return GifBuilder().Screen(30, 20, Table(16)).Image(30, 20, Pattern(30, 20, 16), 4, {}, false, 1).Trailer().Bytes(); }},
        {"TwoByteSubBlocksWith12BitCodes",
         [] { return GifBuilder().Screen(90, 60, Table(256)).Image(90, 60, Pattern(90, 60, 256), 8, {}, false, 2).Trailer().Bytes(); }},
        {"GiflibCompressedRuns", [] { return gifref::Encode(300, 200, Runs(300, 200), Table(16)); }},
        {"GiflibCompressedNoise", [] { return gifref::Encode(257, 131, Noise(257 * 131, 256), Table(256)); }},
        {"GiflibCompressedSingleColour", [] { return gifref::Encode(640, 480, std::vector<uint8_t>(640 * 480, 3), Table(4)); }},
        {"GiflibTwoColours", [] { return gifref::Encode(33, 17, Pattern(33, 17, 2), Table(2)); }},
        {"KwKwKCode",
         [] { return GifBuilder().Screen(3, 1, Table(4)).Descriptor(0, 0, 3, 1).Codes(2, {{4, 3}, {2, 3}, {6, 3}, {5, 3}}).Trailer().Bytes(); }},
        {"Interlaced",
         [] { return GifBuilder().Screen(10, 9, Table(16)).Image(10, 9, Pattern(10, 9, 16), 4, {}, true).Trailer().Bytes(); }},
        {"TwoFrames",
         [] {
             // The second frame differs from the first in size, position, colour table and minimum
             // code size (2 instead of 3), so anything carried over from the first frame would
             // show in its indices.
             return GifBuilder()
                 .Screen(8, 6, Table(8))
                 .Gce(1)
                 .Image(8, 6, Pattern(8, 6, 8), 3)
                 .Gce(2)
                 .Descriptor(2, 1, 4, 3, Table(4))
                 .Codes(2, LiteralCodes(Pattern(4, 3, 4), 2))
                 .Trailer()
                 .Bytes();
         }},
    };
    return cases;
}

class DecoderMatchesGiflib : public SealTest, public ::testing::WithParamInterface<ValidCase> {};

TEST_P(DecoderMatchesGiflib, SameIndices) {
    const std::string bytes = GetParam().gif();
    gifref::Decoded ref = gifref::Decode(bytes);
    // Stops here if giflib itself rejects the fixture, since there would be nothing valid to
    // compare with.
    ASSERT_TRUE(ref.ok);
    ql::CGif gif;
    ASSERT_EQ(Load(gif, bytes), 1);
    EXPECT_EQ(gif.ScreenWidth(), ref.screenWidth);
    EXPECT_EQ(gif.ScreenHeight(), ref.screenHeight);
    // This has to be an ASSERT: the loop below uses the same index for both frame lists and would
    // run past the end of the shorter one.
    ASSERT_EQ(gif.FrameCount(), int(ref.frames.size()));
    for (int i = 0; i < gif.FrameCount(); ++i) {
        // Equal index lists alone would not tell a 4 x 3 frame from a 3 x 4 one, so the width is
        // compared too.
        EXPECT_EQ(gif.Frame(i).nWidth, ref.frames[size_t(i)].width);
        EXPECT_EQ(Indices(gif.Frame(i)), ref.frames[size_t(i)].indices) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Gif, DecoderMatchesGiflib, ::testing::ValuesIn(ValidCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SealTest, InterlacedRowsStayInStoredOrder) {
    // Rows 0..8 stored as the builder gives them; each row is filled with its own number.
    std::vector<uint8_t> rows;
    for (int y = 0; y < 9; ++y) rows.insert(rows.end(), 5, uint8_t(y));
    ql::CGif gif;
    ASSERT_EQ(Load(gif, GifBuilder().Screen(5, 9, Table(16)).Image(5, 9, rows, 4, {}, true).Trailer().Bytes()), 1);
    EXPECT_EQ(gif.Frame(0).bInterlace, 1);
    EXPECT_EQ(Indices(gif.Frame(0)), rows);
}

TEST_F(SealTest, EarlyEndLeavesTheRestZero) {
    // Data ends (no end code) after 3 of 6 pixels.
    auto codes = LiteralCodes({3, 2, 1}, 2, false);
    ql::CGif gif;
    // The four codes take 12 bits, so four zero bits pad the second byte. The width is 4 by then,
    // so the padding can read as one more literal 0, which the expected list allows for.
    ASSERT_EQ(Load(gif, GifBuilder().Screen(3, 2, Table(4)).Descriptor(0, 0, 3, 2).Codes(2, codes).Trailer().Bytes()), 1);
    EXPECT_EQ(Indices(gif.Frame(0)), (std::vector<uint8_t>{3, 2, 1, 0, 0, 0}));
}

TEST_F(SealTest, SubBlocksAfterTheEndCodeAreSkipped) {
    // The end code is followed by more sub-blocks (bytes that look like blocks); the second frame
    // behind them is still found.
    std::string data = gifbuild::PackCodes(LiteralCodes({1, 2, 3, 1}, 2));
    // The code reader takes the 10-byte block into its window; the 5-byte block stays in the file.
    std::string chain = gifbuild::SubBlocks(data, 255, false) + '\x0A' + std::string(10, '\x2C') +
                        std::string("\x05\x21\x99\x2C\x3B\x3B", 6) + '\0';
    // The extra blocks hold the introducers of an image, an extension and the trailer. A parser
    // that went on right after the end code, without following the length bytes, would take them
    // for real blocks. The chain brings its own terminator, as RawData adds none.
    GifBuilder b;
    b.Screen(4, 1, Table(4)).Descriptor(0, 0, 4, 1).RawData(2, chain).Image(4, 1, {3, 3, 3, 3}, 2).Trailer();
    ql::CGif gif;
    ASSERT_EQ(Load(gif, b.Bytes()), 1);
    ASSERT_EQ(gif.FrameCount(), 2);
    EXPECT_EQ(Indices(gif.Frame(0)), (std::vector<uint8_t>{1, 2, 3, 1}));
    EXPECT_EQ(Indices(gif.Frame(1)), (std::vector<uint8_t>{3, 3, 3, 3}));
}

TEST_F(SealTest, GraphicControlValues) {
    // One object goes through all the loads below, so each load also shows whether values of the
    // previous one were reset.
    ql::CGif gif;
    // Two frames: the object keeps the last extension, each frame the one before it.
    std::string two = GifBuilder()
                          .Screen(2, 1, Table(4))
                          .Gce(1, true, 2, 10)
                          .Image(2, 1, {0, 1}, 2)
                          .Gce(3, false, 1, 7)
                          .Image(2, 1, {2, 3}, 2)
                          .Trailer()
                          .Bytes();
    ASSERT_EQ(Load(gif, two), 1);
    const ql::GifGraphicControl& last = gif.GraphicControl();
    EXPECT_EQ(last.nTransparentIndex, 3);
    // The flag is off here and the index is still 3: the two are stored independently, so a user
    // of the index has to look at the flag as well.
    EXPECT_EQ(last.nTransparencyFlag, 0);
    EXPECT_EQ(last.nDisposal, 1);
    EXPECT_EQ(last.nDelay, 7);
    EXPECT_EQ(gif.Frame(0).gce.nPresent, 1);
    EXPECT_EQ(gif.Frame(0).gce.nTransparentIndex, 1);
    EXPECT_EQ(gif.Frame(0).gce.nDisposal, 2);
    EXPECT_EQ(gif.Frame(0).gce.nDelay, 10);
    EXPECT_EQ(gif.Frame(0).gce.nTransparencyFlag, 1);
    EXPECT_EQ(gif.Frame(1).gce.nTransparentIndex, 3);

    // A file without an extension: no transparent index, also after a load that had one.
    ASSERT_EQ(Load(gif, GifBuilder().Screen(2, 1, Table(4)).Image(2, 1, {0, 1}, 2).Trailer().Bytes()), 1);
    // The load before this one left index 3 in the object, so this passes only if loading resets
    // it.
    EXPECT_EQ(gif.GraphicControl().nTransparentIndex, ql::kGifNoTransparentIndex);
    EXPECT_EQ(gif.Frame(0).gce.nPresent, 0);

    // A 5-byte sub-block is not read as the extension's values.
    std::string five = GifBuilder()
                           .Screen(2, 1, Table(4))
                           .Extension(0xF9, {std::string("\x01\x00\x00\x02\x00", 5)})
                           .Image(2, 1, {0, 1}, 2)
                           .Trailer()
                           .Bytes();
    // Read as a normal extension, these bytes would give flag 1 and index 2. The file itself is
    // still accepted.
    ASSERT_EQ(Load(gif, five), 1);
    EXPECT_EQ(gif.GraphicControl().nTransparentIndex, ql::kGifNoTransparentIndex);
    EXPECT_EQ(gif.Frame(0).gce.nPresent, 0);

    // An extension after the only image reaches the object, not the frame.
    ASSERT_EQ(Load(gif, GifBuilder().Screen(2, 1, Table(4)).Image(2, 1, {0, 1}, 2).Gce(1).Trailer().Bytes()), 1);
    EXPECT_EQ(gif.GraphicControl().nTransparentIndex, 1);
    EXPECT_EQ(gif.Frame(0).gce.nPresent, 0);
}

TEST_F(SealTest, BitmapData) {
    ql::CGif gif;
    size_t n = 0;
    // 10 x 3 with a global table: 36 for the size (rows rounded to 4), 30 for the data.
    ASSERT_EQ(Load(gif, GifBuilder().Screen(10, 3, Table(4)).Image(10, 3, Pattern(10, 3, 4), 2).Trailer().Bytes()), 1);
    ASSERT_EQ(gif.GetBitmapData(nullptr, &n), 1);
    EXPECT_EQ(n, 36u);
    // The filler value shows how far the second call writes: byte 30 must still hold it.
    std::vector<uint8_t> buf(n, 0xEE);
    // `n` goes in as the buffer size of 36 and comes back as the 30 bytes written, so the size has
    // to be queried again before the next picture.
    ASSERT_EQ(gif.GetBitmapData(buf.data(), &n), 1);
    EXPECT_EQ(n, 30u);
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 30), Pattern(10, 3, 4));
    EXPECT_EQ(buf[30], 0xEE);

    // A frame wider than the screen: each screen row is taken from the frame's own row.
    ASSERT_EQ(Load(gif, GifBuilder().Screen(3, 2, Table(4)).Image(5, 2, {0, 1, 2, 3, 3, 1, 1, 2, 2, 0}, 2).Trailer().Bytes()), 1);
    ASSERT_EQ(gif.GetBitmapData(nullptr, &n), 1);
    buf.assign(n, 0);
    ASSERT_EQ(gif.GetBitmapData(buf.data(), &n), 1);
    ASSERT_EQ(n, 6u);
    // Row 1 starts at index 5 of the frame and gives 1, 1, 2. Copying six indices in one go would
    // give 0, 1, 2, 3, 3, 1 instead.
    EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.begin() + 6), (std::vector<uint8_t>{0, 1, 2, 1, 1, 2}));

    // No global table; a first frame lower or narrower than the screen.
    const std::string refused[] = {
        GifBuilder().Screen(4, 1, {}).Image(4, 1, {0, 1, 2, 3}, 2, Table(4)).Trailer().Bytes(),
        GifBuilder().Screen(4, 2, Table(4)).Image(8, 1, Pattern(8, 1, 4), 2).Trailer().Bytes(),
        GifBuilder().Screen(4, 2, Table(4)).Image(3, 4, Pattern(3, 4, 4), 2).Trailer().Bytes(),
    };
    // All three files load; only the bitmap call refuses them. The 8 x 1 frame has as many pixels
    // as the 4 x 2 screen and the 3 x 4 frame has more, so comparing pixel counts would not be
    // enough: height and width must each be checked.
    for (const std::string& bytes : refused) {
        ASSERT_EQ(Load(gif, bytes), 1);
        buf.assign(64, 0xEE);
        // An arbitrary marker: a refused call must change neither the size nor the buffer.
        n = 7;
        EXPECT_EQ(gif.GetBitmapData(nullptr, &n), 0);
        EXPECT_EQ(gif.GetBitmapData(buf.data(), &n), 0);
        EXPECT_EQ(n, 7u);
        EXPECT_EQ(buf[0], 0xEE);
    }
}

TEST_F(SealTest, LoadFromFileAndReload) {
    ql::CGif gif;
    EXPECT_EQ(gif.VN_API_PARSE_PIC(Path("missing.gif").c_str()), 0);
    EXPECT_EQ(gif.VN_API_PARSE_PIC(nullptr), 0);
    ASSERT_EQ(gif.VN_API_PARSE_PIC(Write("a.gif", SimpleGif()).c_str()), 1);
    EXPECT_EQ(gif.ScreenWidth(), 4);
    // A failed second load leaves the object not loaded.
    EXPECT_EQ(gif.VN_API_PARSE_PIC(Write("b.gif", SimpleGif("GIF87a")).c_str()), 0);
    EXPECT_FALSE(gif.IsLoaded());
    // Freeing reports 1 even when nothing is loaded, so callers may call it after a failed load.
    EXPECT_EQ(gif.FreeFrames(), 1);
    // Reads the file written earlier in this test, to show that the object works again after a
    // failure and a free.
    ASSERT_EQ(gif.VN_API_PARSE_PIC(Path("a.gif").c_str()), 1);
    EXPECT_EQ(gif.FreeFrames(), 1);
    EXPECT_FALSE(gif.IsLoaded());
}

}  // namespace
