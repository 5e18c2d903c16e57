// The JPEG start-of-frame reader: what the QR-code image's dictionary is checked against.
#include <gtest/gtest.h>

#include <string>

#include "foundation/jpegframe.h"
#include "support/testenv.h"

namespace {

// Builds one marker segment: 0xFF, the marker, a big-endian length and the body. The length counts
// its own two bytes, hence the + 2: the 65-byte body of kTable gives 67, written 00 43. Only 16
// bits are stored, so a body above 65533 bytes would get a wrong length.
std::string Segment(unsigned marker, const std::string& body) {
    const size_t length = body.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           body;
}

// A frame body: precision, height, width, components and three bytes for each.
std::string Frame(int precision, int height, int width, int components) {
    // Height comes before width, as in the JPEG frame header, while the Case rows below list width
    // first. Frame(8, 200, 300, 3) starts 08 00 C8 01 2C 03.
    std::string b{static_cast<char>(precision), static_cast<char>(height >> 8), static_cast<char>(height & 0xFF),
                  static_cast<char>(width >> 8), static_cast<char>(width & 0xFF), static_cast<char>(components)};
    // Three components make a body of 6 + 3 * 3 = 15 bytes, so the row that keeps only 9 announces
    // three components but holds one.
    for (int i = 0; i < components; ++i) b += std::string{static_cast<char>(i + 1), '\x11', '\x00'};
    return b;
}

const std::string kSoi = "\xFF\xD8";
// The explicit 14 is needed because the literal contains zero bytes; without it the string would
// end after "JFIF".
const std::string kApp0 = Segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14));
const std::string kTable = Segment(0xDB, std::string(65, '\x01'));

TEST(JpegFrame, FrameFacts) {
    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        int marker, precision, width, height, components;
    } cases[] = {
        {"baseline RGB", kSoi + kApp0 + kTable + Segment(0xC0, Frame(8, 200, 300, 3)) + Segment(0xDA, "x"), true,
         0xC0, 8, 300, 200, 3},
        {"progressive grey", kSoi + Segment(0xC2, Frame(8, 16, 17, 1)), true, 0xC2, 8, 17, 16, 1},
        {"extended, 12 bits", kSoi + Segment(0xC1, Frame(12, 1, 65535, 3)), true, 0xC1, 12, 65535, 1, 3},
        {"fill bytes before a marker", kSoi + "\xFF\xFF" + kTable + Segment(0xC0, Frame(8, 2, 2, 3)), true, 0xC0, 8,
         2, 2, 3},
        {"a Huffman table is no frame", kSoi + Segment(0xC4, "abc") + Segment(0xC0, Frame(8, 5, 6, 3)), true, 0xC0, 8,
         6, 5, 3},
        {"lossless frame", kSoi + Segment(0xC3, Frame(8, 5, 6, 3)), false, 0, 0, 0, 0, 0},
        {"arithmetic-coded frame", kSoi + Segment(0xC9, Frame(8, 5, 6, 3)), false, 0, 0, 0, 0, 0},
        {"height left to a later marker", kSoi + Segment(0xC0, Frame(8, 0, 6, 3)), false, 0, 0, 0, 0, 0},
        {"components cut short", kSoi + Segment(0xC0, Frame(8, 5, 6, 3).substr(0, 9)), false, 0, 0, 0, 0, 0},
        {"a scan before any frame", kSoi + Segment(0xDA, "x") + Segment(0xC0, Frame(8, 5, 6, 3)), false, 0, 0, 0, 0, 0},
        {"end of image before a frame", kSoi + "\xFF\xD9", false, 0, 0, 0, 0, 0},
        {"segment past the end", kSoi + std::string("\xFF\xC0\x00\x40\x08", 5), false, 0, 0, 0, 0, 0},
        {"length below two", kSoi + std::string("\xFF\xE0\x00\x01", 4) + Segment(0xC0, Frame(8, 5, 6, 3)), false, 0, 0, 0, 0, 0},
        {"garbage between segments", kSoi + kTable + "x" + Segment(0xC0, Frame(8, 5, 6, 3)), false, 0, 0, 0, 0, 0},
        {"no start of image", Segment(0xC0, Frame(8, 5, 6, 3)), false, 0, 0, 0, 0, 0},
        {"a PNG", "\x89PNG\r\n\x1A\n", false, 0, 0, 0, 0, 0},
        {"empty", "", false, 0, 0, 0, 0, 0},
    };
    // Bytes of 0x80 and above must be read as unsigned: the width 65535 is stored as FF FF, and a
    // sign-extended byte would spoil it or the marker comparison. Of the refused rows, "segment
    // past the end" announces 64 bytes with only three present, and "length below two" gives 1,
    // less than the length field itself takes.
    for (const Case& c : cases) {
        ql::JpegFrame f;
        ASSERT_EQ(ql::ReadJpegFrame(c.bytes, f), c.ok) << c.name;
        // The zeros in a refused row are placeholders; what the reader leaves in the frame on
        // refusal is not checked.
        if (!c.ok) continue;
        EXPECT_EQ(f.marker, c.marker) << c.name;
        EXPECT_EQ(f.precision, c.precision) << c.name;
        EXPECT_EQ(f.width, c.width) << c.name;
        EXPECT_EQ(f.height, c.height) << c.name;
        EXPECT_EQ(f.components, c.components) << c.name;
    }
}

TEST(JpegFrame, FilesMadeByAJpegEncoder) {
    struct Case {
        const char* file;
        bool ok;
        int marker, components;
    } cases[] = {
        {"baseline-rgb.jpg", true, 0xC0, 3},
        {"progressive-rgb.jpg", true, 0xC2, 3},
        {"baseline-grey.jpg", true, 0xC0, 1},
        {"arithmetic-rgb.jpg", false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string bytes = qltest::ReadFile(qltest::SourceDir() + "tests/fuzz/jpeg/seeds/" + c.file);
        // An empty text is refused by the reader too, so without this check a missing
        // arithmetic-rgb.jpg would pass as a correct refusal.
        ASSERT_FALSE(bytes.empty()) << c.file;
        ql::JpegFrame f;
        ASSERT_EQ(ql::ReadJpegFrame(bytes, f), c.ok) << c.file;
        if (!c.ok) continue;
        EXPECT_EQ(f.marker, c.marker) << c.file;
        EXPECT_EQ(f.components, c.components) << c.file;
        EXPECT_EQ(f.precision, 8) << c.file;
        // The sample size follows from the component count: the grey picture is 4 by 3, the colour
        // ones are 3 by 2. A new sample of another size needs its own columns in the table.
        EXPECT_EQ(f.width, c.components == 1 ? 4 : 3) << c.file;
        EXPECT_EQ(f.height, c.components == 1 ? 3 : 2) << c.file;
    }
}

TEST(JpegFrame, EveryPrefixOfAFileIsReadOrRefusedSafely) {
    const std::string whole = kSoi + kApp0 + kTable + Segment(0xC0, Frame(8, 40, 30, 3)) + Segment(0xDA, "scan");
    // Four bytes precede the scan's body: FF DA and the length 00 06. The parts before it take 2 +
    // 18 + 69 + 19 = 108 bytes, which is frameEnd, and the whole text has 116.
    const size_t frameEnd = whole.find("scan") - 4;  // the frame segment ends before the scan's marker
    // Prefixes of 0 to 107 bytes must be refused and those of 108 to 116 accepted: the reader
    // needs the complete frame segment, but nothing after it.
    for (size_t n = 0; n <= whole.size(); ++n) {
        ql::JpegFrame f;
        EXPECT_EQ(ql::ReadJpegFrame(std::string_view(whole).substr(0, n), f), n >= frameEnd) << n;
    }
}

}  // namespace
