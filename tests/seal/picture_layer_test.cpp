// The picture layer and the re-saver: BMP files of every supported layout read pixel for pixel,
// the GIF89a writer checked through giflib and through our decoder, and SaveGifAsGif's palette
// and transparency rules.
#include <gtest/gtest.h>

#include <HandWriteDll.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "seal/gif.h"
#include "port/image.h"
#include "seal/giflib_reference.h"
#include "seal/gifbuilder.h"
#include "seal/seal_fixture.h"

using ql::port::Picture;
using ql::port::Rgb;

namespace {

// Appends the low 16 bits of the value, low byte first as BMP fields are stored, and drops the
// rest: 2835 (0x0B13) becomes the bytes 13 0B.
void Put16(std::string& s, uint32_t v) { s += {char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// A negative number cast to uint32_t keeps its two's complement form: a height of -3 is written as
// FD FF FF FF, which is how a top-down file is marked.
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

// A BMP file as the test spells it out: `value` gives the stored pixel value (an index up to 8
// bits, else the packed pixel; 24 bits: 0xRRGGBB).
struct BmpLayout {
    // The cases fill this struct by position, so the order of the fields matters. A new field
    // belongs at the end, or the existing initialisers change meaning.
    int width = 4, height = 3, bits = 24;
    bool topDown = false;
    uint32_t compression = 0;
    std::vector<uint32_t> masks = {};  // BI_BITFIELDS masks, written behind a 40-byte header
    std::vector<Rgb> palette = {};
    bool coreHeader = false;           // the 12-byte header with 3-byte palette entries
};

// Builds the info header, masks and palette first, then the pixel rows, and the 14-byte file
// header last, because that header holds the total size and the pixel offset and needs both
// lengths. `value` is called with picture coordinates, y counting down from the top, whichever way
// the rows are stored.
std::string MakeBmp(const BmpLayout& s, const std::function<uint32_t(int, int)>& value) {
    std::string info;
    if (s.coreHeader) {
        Put32(info, 12);
        Put16(info, uint32_t(s.width));
        // The core header stores the size in 16-bit fields and gets no negative height here, so
        // topDown has to stay false with it.
        Put16(info, uint32_t(s.height));
        Put16(info, 1);
        Put16(info, uint32_t(s.bits));
    } else {
        Put32(info, 40);
        Put32(info, uint32_t(s.width));
        Put32(info, uint32_t(s.topDown ? -s.height : s.height));
        Put16(info, 1);
        Put16(info, uint32_t(s.bits));
        Put32(info, s.compression);
        Put32(info, 0);
        Put32(info, 2835);
        Put32(info, 2835);
        // The entry count goes into the header, which lets a palette be shorter than the bit depth
        // allows, such as 5 entries at 8 bits. The core header has no such field, so its case
        // supplies all 256 entries.
        Put32(info, uint32_t(s.palette.size()));
        Put32(info, 0);
        for (uint32_t m : s.masks) Put32(info, m);
    }
    // Palette entries are stored blue, green, red. The 40-byte header adds a fourth zero byte to
    // each entry, the core header does not.
    for (const Rgb& c : s.palette) {
        info += {char(c.b), char(c.g), char(c.r)};
        if (!s.coreHeader) info += '\0';
    }
    // Rows are padded to a multiple of four bytes. Five pixels of 24 bits are 120 bits: (120 + 31)
    // / 32 = 4 words, so 16 bytes hold 15 bytes of pixels.
    const size_t stride = (size_t(s.width) * size_t(s.bits) + 31) / 32 * 4;
    std::string pixels;
    for (int row = 0; row < s.height; ++row) {
        // Without topDown the bottom row is stored first: at height 3, stored row 0 is y = 2.
        int y = s.topDown ? row : s.height - 1 - row;
        std::string line(stride, '\0');
        for (int x = 0; x < s.width; ++x) {
            uint32_t v = value(x, y);
            switch (s.bits) {
                // The leftmost pixel takes the highest bit: x = 0 is bit 7 of byte 0 and x = 8 is
                // bit 7 of byte 1. The byte is OR-ed because eight pixels share it.
                case 1: line[size_t(x / 8)] = char(line[size_t(x / 8)] | (v & 1) << (7 - x % 8)); break;
                // Two pixels share a byte, the even x in the high half and the odd x in the low
                // half.
                case 4: line[size_t(x / 2)] = char(line[size_t(x / 2)] | (v & 15) << (x % 2 ? 0 : 4)); break;
                case 8: line[size_t(x)] = char(v); break;
                case 16: line[2 * size_t(x)] = char(v & 0xFF), line[2 * size_t(x) + 1] = char(v >> 8); break;
                case 24:
                    // Low byte first turns 0xRRGGBB into blue, green, red on disk.
                    line[3 * size_t(x)] = char(v & 0xFF), line[3 * size_t(x) + 1] = char((v >> 8) & 0xFF),
                    line[3 * size_t(x) + 2] = char(v >> 16);
                    break;
                case 32:
                    for (int k = 0; k < 4; ++k) line[4 * size_t(x) + size_t(k)] = char((v >> (8 * k)) & 0xFF);
                    break;
            }
        }
        pixels += line;
    }
    std::string file = "BM";
    Put32(file, uint32_t(14 + info.size() + pixels.size()));
    Put32(file, 0);
    Put32(file, uint32_t(14 + info.size()));
    return file + info + pixels;
}

// Red and blue wrap above 255 (entry 37 has red 259 - 256 = 3), but green is 255 - i, so up to 256
// entries all differ. Entry i does not depend on n, which lets the expected colours come from
// Palette(256) even when the file holds fewer entries.
std::vector<Rgb> Palette(int n) {
    std::vector<Rgb> p;
    for (int i = 0; i < n; ++i) p.push_back({uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3)});
    return p;
}

bool LoadBytes(Picture& p, const std::string& bytes) {
    return p.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Widens a channel of `bits` bits to 8 bits, rounding down: 17 of 5 bits gives 17 * 255 / 31 =
// 139, and the largest value, 31, gives 255. A reader that rounds to nearest would give 140 and
// fail the 16-bit cases.
uint8_t Scale(uint32_t v, int bits) { return uint8_t(v * 255 / ((1u << bits) - 1)); }

// `value` is what gets stored and `colour` is what the reader has to answer for the same pixel.
// The two are written separately and must be changed together.
struct BmpCase {
    const char* name;
    BmpLayout layout;
    std::function<uint32_t(int, int)> value;
    std::function<Rgb(int, int)> colour;
};
// GoogleTest finds this overload by argument lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const BmpCase& c, std::ostream* os) { *os << c.name; }

const std::vector<BmpCase>& BmpCases() {
    // Indices run diagonally: with m = 16, pixel (3, 1) has index 3 + 2 = 5. For m above 2
    // neighbouring rows differ, so rows read in the wrong order show up.
    static const auto idx = [](int m) { return [m](int x, int y) { return uint32_t((x + 2 * y) % m); }; };
    static const auto pal = [](int m) {
        return [m](int x, int y) { return Palette(256)[size_t((x + 2 * y) % m)]; };
    };
    // Each product has to stay below 256 or it spills into the next channel, so these cases keep x
    // at 6 or less and y at 5 or less.
    static const auto rgb = [](int x, int y) { return uint32_t(x * 40) << 16 | uint32_t(y * 50) << 8 | 99u; };
    static const auto rgbColour = [](int x, int y) { return Rgb{uint8_t(x * 40), uint8_t(y * 50), 99}; };
    // The packed fields must fit their masks: in the 565 case red reaches 4 * 6 = 24 of 31 and
    // green 2 * 20 = 40 of 63. The 32-bit bitfields case puts red in the lowest byte, the reverse
    // of the default order, so a reader that ignores the masks swaps red and blue.
    static const std::vector<BmpCase> cases = {
        {"OneBit", {9, 3, 1, false, 0, {}, Palette(2)}, idx(2), pal(2)},
        {"FourBits", {5, 4, 4, false, 0, {}, Palette(16)}, idx(16), pal(16)},
        {"EightBits", {6, 5, 8, false, 0, {}, Palette(256)}, idx(256), pal(256)},
        {"EightBitsShortPalette", {6, 2, 8, false, 0, {}, Palette(5)}, idx(5), pal(5)},
        {"EightBitsCoreHeader", {6, 2, 8, false, 0, {}, Palette(256), true}, idx(200), pal(200)},
        {"TwentyFourBits", {5, 3, 24}, rgb, rgbColour},
        {"TwentyFourBitsTopDown", {5, 3, 24, true}, rgb, rgbColour},
        {"ThirtyTwoBits", {5, 3, 32}, rgb, rgbColour},
        {"SixteenBits555", {5, 3, 16},
         [](int x, int y) { return uint32_t(x * 6) << 10 | uint32_t(y * 9) << 5 | 17u; },
         [](int x, int y) { return Rgb{Scale(uint32_t(x * 6), 5), Scale(uint32_t(y * 9), 5), Scale(17, 5)}; }},
        {"SixteenBits565Bitfields", {5, 3, 16, false, 3, {0xF800, 0x07E0, 0x001F}},
         [](int x, int y) { return uint32_t(x * 6) << 11 | uint32_t(y * 20) << 5 | 3u; },
         [](int x, int y) { return Rgb{Scale(uint32_t(x * 6), 5), Scale(uint32_t(y * 20), 6), Scale(3, 5)}; }},
        {"ThirtyTwoBitsBitfields", {4, 2, 32, true, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}},
         [](int x, int y) { return uint32_t(x * 50) | uint32_t(y * 70) << 8 | 5u << 16; },
         [](int x, int y) { return Rgb{uint8_t(x * 50), uint8_t(y * 70), 5}; }},
    };
    return cases;
}

class BmpReader : public SealTest, public ::testing::WithParamInterface<BmpCase> {};

TEST_P(BmpReader, EveryPixel) {
    const BmpCase& c = GetParam();
    Picture p;
    ASSERT_TRUE(LoadBytes(p, MakeBmp(c.layout, c.value)));
    ASSERT_EQ(p.Width(), c.layout.width);
    ASSERT_EQ(p.Height(), c.layout.height);
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x) {
            // ASSERT stops at the first wrong pixel, so a broken layout gives one message with its
            // position instead of one for every pixel.
            ASSERT_EQ(p.Pixel(x, y), c.colour(x, y)) << x << "," << y;
            // The fourth byte of the ThirtyTwoBits case is stored as 0, so this also holds that a
            // BMP's spare byte is not taken for alpha.
            ASSERT_EQ(p.Alpha(x, y), 255);
        }
}

// The lambda supplies the suffix of each test's name. GoogleTest accepts only letters, digits and
// underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Picture, BmpReader, ::testing::ValuesIn(BmpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SealTest, MalformedBmpFilesAreRefused) {
    auto v = [](int, int) { return 1u; };
    std::string good = MakeBmp({4, 3, 24}, v);
    std::string rle = MakeBmp({4, 3, 8, false, 1, {}, Palette(4)}, v);
    std::string zeroWidth = MakeBmp({0, 3, 24}, v);
    std::string badBits = MakeBmp({4, 3, 24}, v);
    // Byte 28 is the low byte of the bit count: 14 bytes of file header plus 14 bytes into the
    // info header.
    badBits[28] = 7;
    std::string huge = good;
    for (int i = 18; i < 26; ++i) huge[size_t(i)] = '\x7F';  // 2^31-ish by 2^31-ish
    std::string farOffset = good;
    // Byte 13 is the top byte of the pixel offset, which turns 54 into 0x7F000036, far behind the
    // end of the file.
    farOffset[13] = '\x7F';
    // Keeps both headers but only 100 of the 1024 palette bytes.
    std::string paletteCut = MakeBmp({4, 1, 8, false, 0, {}, Palette(256)}, v).substr(0, 14 + 40 + 100);
    // A 4-pixel row at 24 bits is exactly 12 bytes with no padding, so dropping the last byte cuts
    // real pixel data. "BM\0\0" needs its explicit length, or the string would end at the first
    // zero.
    const std::string refused[] = {good.substr(0, good.size() - 1), rle, zeroWidth, badBits, huge, farOffset,
                                   paletteCut, "BM", std::string("BM\0\0", 4), "not a picture"};
    for (const std::string& bytes : refused) {
        Picture p;
        EXPECT_FALSE(LoadBytes(p, bytes));
        EXPECT_TRUE(p.IsNull());
    }
    Picture p;
    // Several refused files are edits of this one, so its loading shows that the edit is what got
    // them refused.
    EXPECT_TRUE(LoadBytes(p, good));
}

TEST_F(SealTest, BmpWriterRoundTrip) {
    // The two odd pixels sit in opposite corners, so a flipped or mirrored picture would not
    // compare equal.
    Picture canvas = Picture::Canvas(7, 3, {1, 2, 3});
    canvas.SetPixel(6, 0, {200, 100, 50});
    canvas.SetPixel(0, 2, {10, 20, 30});
    ASSERT_TRUE(canvas.SaveBmp(Path("c.bmp")));
    std::string bytes = qltest::ReadFile(Path("c.bmp"));
    ASSERT_EQ(bytes.size(), 54u + 3 * 24);  // rows of 21 bytes padded to 24
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bytes[28]), 24);
    Picture back;
    ASSERT_TRUE(back.Load(Path("c.bmp")));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(back.Pixel(x, y), canvas.Pixel(x, y));
}

TEST_F(SealTest, GifLoaderPlacesTheFirstFrameOnTheScreen) {
    using gifbuild::GifBuilder;
    auto table = gifbuild::Table(16);
    // An interlaced 3 x 9 frame at (1, 0) on a 5 x 9 screen; row r is stored in pass order.
    const int order[9] = {0, 8, 4, 2, 6, 1, 3, 5, 7};
    std::vector<uint8_t> stored;
    for (int r : order) stored.insert(stored.end(), 3, uint8_t(r));
    std::string gif = GifBuilder()
                          .Screen(5, 9, table)
                          .Gce(8)
                          .Descriptor(1, 0, 3, 9, {}, true)
                          .Codes(4, gifbuild::LiteralCodes(stored, 4))
                          .Trailer()
                          .Bytes();
    Picture p;
    ASSERT_TRUE(LoadBytes(p, gif));
    ASSERT_EQ(p.Width(), 5);
    ASSERT_EQ(p.Height(), 9);
    for (int y = 0; y < 9; ++y) {
        const auto& c = table[size_t(y)];
        // Column 2 lies inside the frame, which covers columns 1 to 3. Row 8 uses the transparent
        // index 8, yet its colour is still expected from the table; only its alpha is 0.
        EXPECT_EQ(p.Pixel(2, y), (Rgb{c.r, c.g, c.b})) << y;
        EXPECT_EQ(p.Alpha(2, y), y == 8 ? 0 : 255) << y;
        EXPECT_EQ(p.Alpha(0, y), 0);  // outside the frame
    }
}

// SaveGifAsGif, checked through giflib and through our decoder.
class ReSaver : public SealTest {
protected:
    // Writes the source as a BMP, converts it and checks the form of the result, leaving the GIF
    // in the test's folder for the caller to load. ASSERT cannot be used in a function that
    // returns a value, so it goes on after a failure; callers check `ok` before they index into
    // what it answers.
    gifref::Decoded Resave(const Picture& source, const std::string& name = "out.gif") {
        EXPECT_TRUE(source.SaveBmp(Path("in.bmp")));
        EXPECT_EQ(SaveGifAsGif(Path("in.bmp").c_str(), Path(name).c_str()), 1);
        std::string bytes = qltest::ReadFile(Path(name));
        gifref::Decoded d = gifref::Decode(bytes);
        EXPECT_TRUE(d.ok);
        EXPECT_EQ(d.version, "GIF89a");
        EXPECT_GT(d.globalColours, 0);
        EXPECT_EQ(d.frames.size(), 1u);
        EXPECT_EQ(d.screenWidth, source.Width());
        EXPECT_EQ(d.screenHeight, source.Height());
        if (!d.frames.empty()) {
            EXPECT_EQ(d.frames[0].width, d.screenWidth);
            EXPECT_EQ(d.frames[0].height, d.screenHeight);
        }
        ql::CGif ours;
        EXPECT_EQ(ours.VN_API_PARSE_PIC(Path(name).c_str()), 1);
        size_t n = 0;
        EXPECT_EQ(ours.GetBitmapData(nullptr, &n), 1);
        return d;
    }
};

TEST_F(ReSaver, ExactColoursAndWhiteTransparent) {
    Picture src = Picture::Canvas(20, 10, ql::port::kWhite);
    // The block gives 16 * 6 = 96 colours. With white and near white that makes 98, few enough for
    // one 256-entry table, so each pixel can be expected back unchanged.
    for (int y = 2; y < 8; ++y)
        for (int x = 2; x < 18; ++x) src.SetPixel(x, y, {uint8_t(x * 10), uint8_t(y * 20), 250});
    src.SetPixel(0, 0, {255, 255, 254});  // near white stays opaque
    gifref::Decoded d = Resave(src);
    ASSERT_TRUE(d.ok);
    // This has to be an ASSERT, because the index is used on the global table below and -1 would
    // reach outside it.
    ASSERT_GE(d.transparentIndex, 0);
    EXPECT_TRUE(d.transparencyFlag);
    const auto& white = d.globalTable[size_t(d.transparentIndex)];
    EXPECT_EQ((Rgb{white.r, white.g, white.b}), ql::port::kWhite);
    Picture out;
    ASSERT_TRUE(out.Load(Path("out.gif")));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(out.Pixel(x, y), src.Pixel(x, y)) << x << "," << y;
            ASSERT_EQ(out.Alpha(x, y), src.Pixel(x, y) == ql::port::kWhite ? 0 : 255) << x << "," << y;
        }
}

TEST_F(ReSaver, NoWhiteNoExtension) {
    Picture src = Picture::Canvas(9, 4, {10, 20, 30});
    src.SetPixel(3, 3, {255, 255, 0});
    gifref::Decoded d = Resave(src);
    EXPECT_EQ(d.transparentIndex, -1);
    std::string bytes = qltest::ReadFile(Path("out.gif"));
    // 21 F9 opens a graphic control extension. The search runs over the colour table and image
    // data too, so the source's colours must not produce that pair themselves.
    EXPECT_EQ(bytes.find("\x21\xF9"), std::string::npos);
}

TEST_F(ReSaver, ManyColoursAreQuantizedAndWhiteStaysExact) {
    Picture src = Picture::Canvas(64, 64, ql::port::kWhite);
    // Red depends on x alone and green on y alone without wrapping, so all 48 * 64 = 3072 pixels
    // differ and cannot fit a 256-entry table.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 48; ++x) src.SetPixel(x, y, {uint8_t(x * 5), uint8_t(y * 4), uint8_t((x ^ y) * 3)});
    // One step from white inside the white area: it may be given another colour, but must not
    // share white's transparent entry.
    src.SetPixel(50, 50, {254, 255, 255});
    gifref::Decoded d = Resave(src);
    ASSERT_TRUE(d.ok);
    EXPECT_LE(d.globalColours, 256);
    ASSERT_GE(d.transparentIndex, 0);
    Picture out;
    ASSERT_TRUE(out.Load(Path("out.gif")));
    long total = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            Rgb a = src.Pixel(x, y), b = out.Pixel(x, y);
            bool white = a == ql::port::kWhite;
            ASSERT_EQ(out.Alpha(x, y), white ? 0 : 255) << x << "," << y;
            if (white) {
                ASSERT_EQ(b, a);
            } else {
                // The error is the sum of the three channel differences. The bytes are promoted to
                // int before subtracting, so a negative difference is kept for abs.
                int error = std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
                ASSERT_LE(error, 128) << x << "," << y;
                total += error;
            }
        }
    EXPECT_LT(total / (48 * 64), 30);  // close on average
}

TEST_F(ReSaver, InPlaceAndFailures) {
    Picture src = Picture::Canvas(3, 2, {1, 2, 3});
    ASSERT_TRUE(src.SaveBmp(Path("p.bmp")));
    // With one path for source and target, the source has to be read before the target is opened
    // for writing. The name still ends in .bmp afterwards, yet the next call reads it as a GIF, so
    // the content decides the format.
    ASSERT_EQ(SaveGifAsGif(Path("p.bmp").c_str(), Path("p.bmp").c_str()), 1);
    EXPECT_EQ(qltest::ReadFile(Path("p.bmp")).substr(0, 6), "GIF89a");
    // A GIF source works too.
    ASSERT_EQ(SaveGifAsGif(Path("p.bmp").c_str(), Path("q.gif").c_str()), 1);

    qltest::WriteFile(Path("keep.gif"), "old");
    // A source that cannot be loaded must leave an existing target alone, which would break if the
    // target were opened first.
    EXPECT_EQ(SaveGifAsGif(Path("missing.bmp").c_str(), Path("keep.gif").c_str()), 0);
    EXPECT_EQ(qltest::ReadFile(Path("keep.gif")), "old");
    EXPECT_EQ(SaveGifAsGif(Path("p.bmp").c_str(), Path("no/such/folder.gif").c_str()), 0);
    EXPECT_EQ(SaveGifAsGif(nullptr, Path("x.gif").c_str()), 0);
    EXPECT_EQ(SaveGifAsGif(Path("p.bmp").c_str(), ""), 0);
}

TEST_F(SealTest, EncodersAndSaveByClassId) {
    const auto& encoders = ql::port::ImageEncoders();
    ASSERT_EQ(encoders.size(), 2u);
    EXPECT_STREQ(encoders[0].mimeType, "image/bmp");
    EXPECT_STREQ(encoders[1].mimeType, "image/gif");
    Picture p = Picture::Canvas(2, 2, {5, 6, 7});
    // The class id picks the format here, since the file names have no extension.
    ASSERT_TRUE(p.Save(Path("a"), encoders[0].clsid));
    EXPECT_EQ(qltest::ReadFile(Path("a")).substr(0, 2), "BM");
    ASSERT_TRUE(p.Save(Path("b"), encoders[1].clsid));
    EXPECT_EQ(qltest::ReadFile(Path("b")).substr(0, 6), "GIF89a");
    ql::port::Guid unknown{};
    EXPECT_FALSE(p.Save(Path("c"), unknown));
    EXPECT_TRUE(Picture::Canvas(0, 5, {}).IsNull());
    // 70000 * 70000 is 4,900,000,000, more than 32 bits hold. An unchecked product would wrap to
    // 605,032,704 and look like a usable size.
    EXPECT_TRUE(Picture::Canvas(70000, 70000, {}).IsNull());
}

}  // namespace
