// The BMP half of the picture layer: an uncompressed-BMP reader and a 24-bit writer.
#include <cstring>

#include "port/image.h"

namespace ql::port {
namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened before its shift; a top byte of 0x80 or more shifted by 24 as an int would
// reach the sign bit.
uint32_t U32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put16(std::string& s, uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        // A zero mask has no set bit for the loop below to stop at; max stays 0 and Get answers 0.
        if (!m) return;
        while (!((m >> shift) & 1)) ++shift;
        // For the mask 0x07E0 the shift is 5 and the span 63, so a full field scales to 255.
        uint32_t bits = m >> shift;
        max = bits;  // a mask with holes is taken as its span
    }
    uint8_t Get(uint32_t px) const {
        if (!max) return 0;
        // The product needs 64 bits because a mask may cover all 32. A 5-bit field holding 16
        // gives 16 * 255 / 31 = 131, rounded down.
        return static_cast<uint8_t>(uint64_t((px & mask) >> shift) * 255 / max);
    }
};

}  // namespace

bool Picture::DecodeBmp(const uint8_t* data, size_t size) {
    // The 14-byte file header plus the smallest info header, 12 bytes.
    if (size < 14 + 12) return false;
    const size_t dataOffset = U32(data + 10);
    const uint8_t* info = data + 14;
    const size_t infoSize = U32(info);
    // With the check above, size - 14 cannot wrap, and from here the whole info header lies inside
    // the data.
    if (infoSize < 12 || infoSize > size - 14) return false;

    int64_t width, height;
    unsigned bits;
    uint32_t compression = kBiRgb, coloursUsed = 0;
    size_t paletteEntrySize = 4;
    // The 12-byte header has 16-bit sides, palette entries of 3 bytes and no compression field, so
    // the defaults above stand.
    if (infoSize == 12) {
        width = U16(info + 4);
        height = static_cast<int16_t>(U16(info + 6));
        bits = U16(info + 10);
        paletteEntrySize = 3;
    } else {
        if (infoSize < 40) return false;
        width = static_cast<int32_t>(U32(info + 4));
        height = static_cast<int32_t>(U32(info + 8));
        bits = U16(info + 14);
        compression = U32(info + 16);
        coloursUsed = U32(info + 32);
    }
    bool topDown = height < 0;
    // Negated in 64 bits: a height of -2147483648 becomes 2147483648, which the next check
    // refuses, where a 32-bit negation would overflow.
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;

    // Bit-field masks: in the header from the V2 size on, else right behind a 40-byte header.
    uint32_t masks[3] = {0, 0, 0};
    size_t afterHeader = 14 + infoSize;
    if (compression == kBiBitfields) {
        if (bits != 16 && bits != 32) return false;
        if (infoSize >= 52) {
            for (int i = 0; i < 3; ++i) masks[i] = U32(info + 40 + 4 * i);
        } else {
            // The subtraction cannot wrap, because the info header was found to end within the
            // data.
            if (size - afterHeader < 12) return false;
            for (int i = 0; i < 3; ++i) masks[i] = U32(data + afterHeader + 4 * i);
            afterHeader += 12;
        }
    } else if (compression != kBiRgb) {
        return false;  // run-length and embedded formats are not read
    } else if (bits == 16) {
        // Without bit fields, 16-bit pixels are 5-5-5 with the top bit unused.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bits == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;

    Rgb palette[256] = {};
    if (bits <= 8) {
        // A count of 0 means the full table for the depth, for example 16 entries at 4 bits.
        size_t entries = coloursUsed ? coloursUsed : (size_t{1} << bits);
        // Capped at the size of the array; pixel indices past a shorter table find the zeroed
        // entries and come out black.
        if (entries > 256) entries = 256;
        if (afterHeader > size || (size - afterHeader) / paletteEntrySize < entries) return false;
        for (size_t i = 0; i < entries; ++i) {
            const uint8_t* q = data + afterHeader + i * paletteEntrySize;
            // The file stores blue, green, red; the fourth byte of a 4-byte entry is skipped.
            palette[i] = {q[2], q[1], q[0]};
        }
    }

    const size_t w = size_t(width), h = size_t(height);
    // Each side is tested before the product, which then stays within 2^52 and cannot wrap a
    // 64-bit size_t.
    if (w > kMaxPicturePixels || h > kMaxPicturePixels || w * h > kMaxPicturePixels) return false;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes.
    const size_t stride = (w * bits + 31) / 32 * 4;
    // Proves that every row lies inside the data, so the pixel loop reads without checks. Dividing
    // avoids an overflow of h * stride, and stride is at least 4 here.
    if (dataOffset > size || (size - dataOffset) / stride < h) return false;
    if (!Allocate(static_cast<int>(w), static_cast<int>(h))) return false;

    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    for (size_t row = 0; row < h; ++row) {
        const uint8_t* src = data + dataOffset + row * stride;
        // In a bottom-up file the first stored row is the lowest one of the picture.
        const int y = static_cast<int>(topDown ? row : h - 1 - row);
        for (size_t x = 0; x < w; ++x) {
            Rgb c;
            switch (bits) {
                case 1: c = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
                // The left pixel of each pair sits in the high four bits.
                case 4: c = palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
                case 8: c = palette[src[x]]; break;
                case 24: c = {src[3 * x + 2], src[3 * x + 1], src[3 * x]}; break;
                default: {
                    uint32_t px = bits == 16 ? U16(src + 2 * x) : U32(src + 4 * x);
                    c = {red.Get(px), green.Get(px), blue.Get(px)};
                }
            }
            // SetPixel makes the pixel opaque, so the fourth byte of a 32-bit pixel is never taken
            // as alpha.
            SetPixel(static_cast<int>(x), y, c);
        }
    }
    return true;
}

bool Picture::EncodeBmp(std::string& out) const {
    out.clear();
    if (IsNull()) return false;
    // Rounded up to 4 bytes: a width of 5 needs 15 bytes and gets 16.
    const size_t stride = (size_t(width_) * 3 + 3) / 4 * 4;
    const size_t imageSize = stride * size_t(height_);
    // The file size field has 32 bits and counts the 54 header bytes too.
    if (imageSize > UINT32_MAX - 54) return false;
    out.reserve(54 + imageSize);
    out += "BM";
    Put32(out, static_cast<uint32_t>(54 + imageSize));
    Put32(out, 0);
    // Pixels start right behind the 14-byte file header and the 40-byte info header, as 24-bit
    // pictures carry no palette.
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(width_));
    Put32(out, static_cast<uint32_t>(height_));  // bottom-up
    Put16(out, 1);
    Put16(out, 24);
    Put32(out, kBiRgb);
    Put32(out, static_cast<uint32_t>(imageSize));
    Put32(out, 3780);  // 96 dpi
    Put32(out, 3780);
    Put32(out, 0);
    Put32(out, 0);
    // One buffer serves all rows; only the first 3 * width bytes are rewritten, so the padding
    // stays zero.
    std::string row(stride, '\0');
    for (int y = height_ - 1; y >= 0; --y) {
        for (int x = 0; x < width_; ++x) {
            Rgb c = Pixel(x, y);
            row[3 * size_t(x)] = static_cast<char>(c.b);
            row[3 * size_t(x) + 1] = static_cast<char>(c.g);
            row[3 * size_t(x) + 2] = static_cast<char>(c.r);
        }
        out += row;
    }
    return true;
}

}  // namespace ql::port
