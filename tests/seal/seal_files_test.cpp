// Seal image files: the indices and the mask inflated and compared byte for byte, the palette as
// the table that applies to the first frame, and the result codes of both operations.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "oldapi/globalparam.h"
#include "seal/sealimage.h"
#include "quillora/Quillora.h"
#include "seal/gifbuilder.h"
#include "seal/seal_fixture.h"

using gifbuild::Colour;
using gifbuild::GifBuilder;
using gifbuild::Pattern;
using gifbuild::Table;

namespace {

// The buffer holds 1 MiB, far above the 5000 bytes of the largest picture used here; longer data
// would make uncompress fail. A failure is reported and answers an empty vector, so the caller's
// comparison fails too instead of reading unset bytes.
std::vector<uint8_t> Inflate(const std::string& z) {
    std::vector<uint8_t> out(1 << 20);
    uLongf n = out.size();
    int rc = uncompress(out.data(), &n, reinterpret_cast<const Bytef*>(z.data()), uLong(z.size()));
    EXPECT_EQ(rc, Z_OK) << "not a zlib stream";
    out.resize(rc == Z_OK ? n : 0);
    return out;
}

// Three bytes per entry in the order red, green, blue, with no count in front: 16 colours make 48
// bytes.
std::string TableBytes(const std::vector<Colour>& t) {
    std::string s;
    for (const Colour& c : t) s += {char(c.r), char(c.g), char(c.b)};
    return s;
}

// One byte per pixel, 0 where it is transparent and 255 elsewhere. An index is never negative, so
// passing -1 gives a mask of 255 throughout.
std::vector<uint8_t> MaskOf(const std::vector<uint8_t>& indices, int transparent) {
    std::vector<uint8_t> m;
    for (uint8_t i : indices) m.push_back(i == transparent ? 0 : 255);
    return m;
}

class SealFiles : public SealTest {
protected:
    // Runs the newer operation on the GIF bytes; answers its result.
    int Make(const std::string& gif) {
        // Resetting the sizes lets a test tell values written by this call from those of an
        // earlier one, and see that a failed call left them alone.
        w_ = h_ = -1;
        return ql::MakeSealFiles(Write("seal.gif", gif).c_str(), Path("idx").c_str(),
                                                  Path("mask").c_str(), Path("pal").c_str(), &w_, &h_);
    }
    // The readers open their files at the time of the call, so they show the latest run and have
    // to be called before the next Make.
    std::vector<uint8_t> IndicesFile() { return Inflate(qltest::ReadFile(Path("idx"))); }
    std::vector<uint8_t> MaskFile() { return Inflate(qltest::ReadFile(Path("mask"))); }
    std::string PaletteFile() { return qltest::ReadFile(Path("pal")); }
    int w_ = -1, h_ = -1;
};

TEST_F(SealFiles, SealWithTransparentBackground) {
    // 100 x 50, 256 colours, background index 7 transparent.
    std::vector<uint8_t> px = Pattern(100, 50, 256);
    // Every third pixel becomes background, which spreads the zeros over the whole mask.
    for (size_t i = 0; i < px.size(); i += 3) px[i] = 7;
    auto table = Table(256);
    ASSERT_EQ(Make(GifBuilder().Screen(100, 50, table).Gce(7).Image(100, 50, px).Trailer().Bytes()), 0);
    EXPECT_EQ(w_, 100);
    EXPECT_EQ(h_, 50);
    EXPECT_EQ(IndicesFile(), px);
    EXPECT_EQ(MaskFile(), MaskOf(px, 7));
    EXPECT_EQ(PaletteFile(), TableBytes(table));
    // The indices file holds the compressed bytes alone: it inflates with nothing left over.
    std::string z = qltest::ReadFile(Path("idx"));
    // uncompress ignores bytes behind the stream, so the comparison above cannot notice them.
    // uncompress2 sets srcLen to the number of bytes it used: with one byte appended, size - 1
    // means that nothing else followed the stream.
    z += "x";
    uLongf n = 1 << 16;
    std::vector<uint8_t> out(n);
    uLong srcLen = uLong(z.size());
    EXPECT_EQ(uncompress2(out.data(), &n, reinterpret_cast<const Bytef*>(z.data()), &srcLen), Z_OK);
    EXPECT_EQ(srcLen, z.size() - 1);
}

TEST_F(SealFiles, PaletteIsTheTableOfTheFirstFrame) {
    auto global16 = Table(16);
    ASSERT_EQ(Make(GifBuilder().Screen(8, 4, global16).Image(8, 4, Pattern(8, 4, 16), 4).Trailer().Bytes()), 0);
    EXPECT_EQ(PaletteFile().size(), 48u);
    EXPECT_EQ(PaletteFile(), TableBytes(global16));

    // The local table is shorter and shares no row with the usual test colours by design of its
    // values, so its 12 bytes also show that the 48 from the run before are gone.
    std::vector<Colour> local = Table(4, {{9, 8, 7}, {6, 5, 4}, {3, 2, 1}, {250, 251, 252}});
    ASSERT_EQ(Make(GifBuilder().Screen(8, 4, global16).Image(8, 4, Pattern(8, 4, 4), 2, local).Trailer().Bytes()), 0);
    EXPECT_EQ(PaletteFile(), TableBytes(local));
}

TEST_F(SealFiles, TransparentIndexOfTheMask) {
    const std::vector<uint8_t> px = Pattern(6, 2, 4);
    struct Case {
        const char* what;
        std::string gif;
        // The expected index follows from which extension applies: one with its flag cleared still
        // counts, one behind the only image counts as well, and with two frames the extension
        // before the first image wins over the later one.
        int transparent;  // -1: nothing masked
    } cases[] = {
        {"clear flag still masks", GifBuilder().Screen(6, 2, Table(4)).Gce(0, false).Image(6, 2, px, 2).Trailer().Bytes(), 0},
        {"no extension masks nothing", GifBuilder().Screen(6, 2, Table(4)).Image(6, 2, px, 2).Trailer().Bytes(), -1},
        {"extension after the image", GifBuilder().Screen(6, 2, Table(4)).Image(6, 2, px, 2).Gce(2).Trailer().Bytes(), 2},
        {"first frame's own extension",
         GifBuilder().Screen(6, 2, Table(4)).Gce(1).Image(6, 2, px, 2).Gce(3).Image(6, 2, px, 2).Trailer().Bytes(), 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Make(c.gif), 0) << c.what;
        // For the case with two images this also shows that the indices file holds one frame's
        // pixels, not both.
        EXPECT_EQ(IndicesFile(), px) << c.what;
        EXPECT_EQ(MaskFile(), MaskOf(px, c.transparent)) << c.what;
    }
}

// The rows come out as stored, so this operation does not undo the interlacing, while the picture
// loader does put such rows in screen order.
TEST_F(SealFiles, InterlacedIndicesKeepTheStoredOrder) {
    std::vector<uint8_t> rows;
    for (int y = 0; y < 5; ++y) rows.insert(rows.end(), 3, uint8_t(y));
    ASSERT_EQ(Make(GifBuilder().Screen(3, 5, Table(8)).Image(3, 5, rows, 3, {}, true).Trailer().Bytes()), 0);
    EXPECT_EQ(IndicesFile(), rows);
}

TEST_F(SealFiles, Failures) {
    // Cannot be loaded: 4097, nothing written.
    ASSERT_EQ(Make(GifBuilder().Screen(4, 1, Table(4), "GIF87a").Image(4, 1, {0, 1, 2, 3}, 2).Trailer().Bytes()), 4097);
    EXPECT_EQ(ql::MakeSealFiles(Path("none.gif").c_str(), Path("idx").c_str(), Path("mask").c_str(),
                                                 Path("pal").c_str(), &w_, &h_),
              4097);
    // No global table: 4098, nothing written.
    ASSERT_EQ(Make(GifBuilder().Screen(4, 1, {}).Image(4, 1, {0, 1, 2, 3}, 2, Table(4)).Trailer().Bytes()), 4098);
    EXPECT_FALSE(qltest::Exists(Path("idx")));
    EXPECT_FALSE(qltest::Exists(Path("mask")));
    EXPECT_FALSE(qltest::Exists(Path("pal")));
    // Make set the width to -1 before the call, so the refusal came before any size was answered.
    EXPECT_EQ(w_, -1);

    // The mask's folder does not exist: 4100, the indices file stays.
    std::string gif = Write("ok.gif", GifBuilder().Screen(4, 1, Table(4)).Image(4, 1, {0, 1, 2, 3}, 2).Trailer().Bytes());
    // The files are written in the order indices, mask, palette. A failure at the mask therefore
    // leaves a complete indices file and no palette file.
    EXPECT_EQ(ql::MakeSealFiles(gif.c_str(), Path("idx").c_str(), Path("no/mask").c_str(),
                                                 Path("pal").c_str(), &w_, &h_),
              4100);
    EXPECT_EQ(IndicesFile(), (std::vector<uint8_t>{0, 1, 2, 3}));
    EXPECT_FALSE(qltest::Exists(Path("pal")));

    // An existing output is emptied, not appended to.
    qltest::WriteFile(Path("pal"), std::string(1000, 'x'));
    ASSERT_EQ(ql::MakeSealFiles(gif.c_str(), Path("idx").c_str(), Path("mask").c_str(),
                                                 Path("pal").c_str(), &w_, &h_),
              0);
    EXPECT_EQ(PaletteFile().size(), 12u);
}

TEST_F(SealFiles, OlderInterfaceUsesTheWorkFiles) {
    // This has to come first: it puts the work file paths into the shared record, and the fixture
    // has pointed TMPDIR at the test's own folder.
    ASSERT_EQ(VN_SignPDF_InitTmpFileNames(), 1);
    ql::SignPDFGlobalParam& g = ql::OldApi().record;
    std::vector<uint8_t> px = Pattern(5, 4, 8);
    std::string gif = Write("older.gif", GifBuilder().Screen(5, 4, Table(8)).Gce(3).Image(5, 4, px, 3).Trailer().Bytes());
    ASSERT_TRUE(ql::CopyToField(g.szGifFileName, gif.c_str()));
    int w = 0, h = 0;
    // The older call takes its paths from the record and answers 1 for success and 0 for failure,
    // whereas MakeSealFiles answers 0 for success.
    ASSERT_EQ(ql::GetGifFileNames(&w, &h), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(std::string(g.szTmpGifContentFileName), Path("TMP_GIFCONTENTFILENAME"));
    EXPECT_EQ(Inflate(qltest::ReadFile(Path("TMP_GIFCONTENTFILENAME"))), px);
    EXPECT_EQ(Inflate(qltest::ReadFile(Path("TMP_MASKFILENAME"))), MaskOf(px, 3));
    EXPECT_EQ(qltest::ReadFile(Path("TMP_GIFPALEFILENAME")), TableBytes(Table(8)));

    ASSERT_TRUE(ql::CopyToField(g.szGifFileName, Path("missing.gif").c_str()));
    EXPECT_EQ(ql::GetGifFileNames(&w, &h), 0);
    // The good source is put back first, so that the next failure can only come from the mask
    // path.
    ASSERT_TRUE(ql::CopyToField(g.szGifFileName, gif.c_str()));
    ASSERT_TRUE(ql::CopyToField(g.szTmpMaskFileName, Path("no/TMP_MASKFILENAME").c_str()));
    EXPECT_EQ(ql::GetGifFileNames(&w, &h), 0);
    // The record is reached through a global accessor and can outlast this test, so the source
    // name is cleared and the work file names are set up again.
    g.szGifFileName[0] = '\0';
    VN_SignPDF_InitTmpFileNames();
}

}  // namespace
