/*
 * Holds the format-independent part of a picture: an RGBA buffer, pixel access checked against its
 * sides, rotation and rectangle copies, and the choice of decoder or encoder. Loading reads the
 * file whole and picks the decoder from the first bytes; the decoder calls Allocate and fills the
 * buffer, and a failed load ends as a null picture. Saving encodes into a string first and opens
 * the file only when that succeeds. Offset checks nothing, so the two sides and the buffer length
 * must agree.
 */
#include "port/image.h"

#include <cstring>
#include <new>

#include "port/files.h"

namespace ql::port {
namespace {

bool WriteNewFile(const std::string& path, const std::string& bytes) {
    File f;
    if (!f.Open(path, File::Mode::CreateTruncate)) return false;
    bool ok = f.WriteAll(bytes);
    f.Close();
    return ok;
}

bool SameGuid(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

}  // namespace

// Save picks its writer by position in this list, so a change of order here must be matched there.
const std::vector<ImageEncoderInfo>& ImageEncoders() {
    static const std::vector<ImageEncoderInfo> encoders = {
        {{0x3B0D6A51, 0x7C2E, 0x4F18, {0x9A, 0x41, 0x0B, 0x6E, 0x52, 0xD1, 0x00, 0x01}}, "image/bmp"},
        {{0x3B0D6A51, 0x7C2E, 0x4F18, {0x9A, 0x41, 0x0B, 0x6E, 0x52, 0xD1, 0x00, 0x02}}, "image/gif"},
    };
    return encoders;
}

bool Picture::Allocate(int width, int height) {
    // Zeroed first, so that each early return leaves a null picture.
    width_ = height_ = 0;
    rgba_.clear();
    if (width <= 0 || height <= 0) return false;
    // Multiplied as size_t, since 65536 x 65536 would overflow an int.
    size_t pixels = size_t(width) * size_t(height);
    if (pixels > kMaxPicturePixels) return false;
    try {
        // Zero fill means transparent black; DecodeGif relies on the zero alpha for the area
        // outside its frame.
        rgba_.assign(pixels * 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width_ = width;
    height_ = height;
    return true;
}

Picture Picture::Canvas(int width, int height, Rgb fill) {
    Picture p;
    if (!p.Allocate(width, height)) return p;
    for (size_t i = 0; i < p.rgba_.size(); i += 4) {
        p.rgba_[i] = fill.r;
        p.rgba_[i + 1] = fill.g;
        p.rgba_[i + 2] = fill.b;
        p.rgba_[i + 3] = 255;
    }
    return p;
}

bool Picture::Load(const std::string& path) {
    *this = Picture();
    std::string bytes;
    if (!ReadWholeFile(path, bytes, kMaxPictureFileBytes)) return false;
    return LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

bool Picture::LoadFromMemory(const uint8_t* data, size_t size) {
    *this = Picture();
    bool ok = false;
    // The four bytes are common to GIF87a and GIF89a; six is the length of the full signature.
    if (data && size >= 6 && std::memcmp(data, "GIF8", 4) == 0) {
        ok = DecodeGif(data, size);
    } else if (data && size >= 2 && data[0] == 'B' && data[1] == 'M') {
        ok = DecodeBmp(data, size);
    }
    if (!ok) *this = Picture();
    return ok;
}

Rgb Picture::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return kBlack;
    const uint8_t* p = &rgba_[Offset(x, y)];
    return {p[0], p[1], p[2]};
}

uint8_t Picture::Alpha(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return rgba_[Offset(x, y) + 3];
}

void Picture::SetPixel(int x, int y, Rgb colour) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    uint8_t* p = &rgba_[Offset(x, y)];
    p[0] = colour.r;
    p[1] = colour.g;
    p[2] = colour.b;
    p[3] = 255;
}

Picture Picture::RotatedClockwiseOnWhite() const {
    // A null source gives sides of 0, which Canvas turns into a null result, so the loops never
    // index an empty buffer.
    Picture out = Canvas(height_, width_, kWhite);
    if (out.IsNull()) return out;
    for (int y = 0; y < out.height_; ++y) {
        for (int x = 0; x < out.width_; ++x) {
            // For a picture 3 wide and 2 high, new pixel (0, 0) takes old pixel (0, 1): the bottom
            // left corner moves to the top left.
            const uint8_t* s = &rgba_[Offset(y, height_ - 1 - x)];
            uint8_t* d = &out.rgba_[out.Offset(x, y)];
            unsigned a = s[3];
            // Blends over white, with 127 added to round to nearest: alpha 0 gives 255 and alpha
            // 255 gives the source value unchanged.
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>((s[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return out;
}

void Picture::CopyRect(const Picture& src, int sx, int sy, int w, int h, int dx, int dy) {
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            int fx = sx + x, fy = sy + y, tx = dx + x, ty = dy + y;
            // Tested here because Pixel answers black outside the source, which would otherwise be
            // painted.
            if (fx < 0 || fy < 0 || fx >= src.width_ || fy >= src.height_) continue;
            if (tx < 0 || ty < 0 || tx >= width_ || ty >= height_) continue;
            SetPixel(tx, ty, src.Pixel(fx, fy));
        }
    }
}

bool Picture::SaveBmp(const std::string& path) const {
    std::string bytes;
    return EncodeBmp(bytes) && WriteNewFile(path, bytes);
}

bool Picture::SaveGif(const std::string& path, const GifSaveOptions& options) const {
    std::string bytes;
    return EncodeGif(bytes, options) && WriteNewFile(path, bytes);
}

bool Picture::Save(const std::string& path, const Guid& encoder) const {
    const auto& list = ImageEncoders();
    if (SameGuid(encoder, list[0].clsid)) return SaveBmp(path);
    // Default options apply on this road, so white is not marked transparent.
    if (SameGuid(encoder, list[1].clsid)) return SaveGif(path);
    return false;
}

}  // namespace ql::port
