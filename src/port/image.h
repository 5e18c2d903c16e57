// Pictures: what the framework's image class (CImage) and the GDI+ calls gave the seal-picture
// operations, over giflib and a small BMP reader and writer of our own.
//
// What the library relied on, and what this layer does instead:
// - Loading any picture the system reads: here GIF (any version; the first frame, placed on its
//   logical screen, interlaced rows put in display order) and uncompressed BMP (1, 4, 8, 16, 24
//   and 32 bits per pixel, bit fields, bottom-up or top-down). The format is found from the
//   content, not the name. A picture over kMaxPicturePixels, or a file over kMaxPictureFileBytes,
//   is refused.
// - A pixel's colour: for an indexed picture the palette colour of the pixel's index, as CImage
//   answered it, also where the GIF marks that index transparent; the transparency is kept apart
//   as the pixel's alpha (0 or 255) and matters only when a picture is drawn onto a canvas.
// - Drawing a picture turned by 90 degrees clockwise onto a canvas cleared to opaque white
//   (transparent pixels leave the white), and copying a rectangle pixel by pixel (colours only).
// - Saving as BMP (24 bits, bottom-up) or as GIF89a (a global colour table, one frame covering
//   the screen; exact colours for 256 or fewer, else quantized by giflib's median cut). The GIF
//   writer can mark pure white as the transparent colour.
// - The list of image encoders with their class ids and MIME types ("image/bmp", "image/gif").
// New files are written with port::File (0600, links not followed).
//
// Why two GIF decoders: this layer composes the first frame into pixels for the picture
// operations; seal/gif.h is the library's own decoder that keeps the raw frame indices and
// colour tables the seal writers embed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "port/tempdir.h"

namespace ql::port {

constexpr size_t kMaxPicturePixels = size_t{64} << 20;
constexpr size_t kMaxPictureFileBytes = size_t{256} << 20;

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

struct GifSaveOptions {
    // Writes a graphic control extension with its transparency flag set whose transparent index
    // is the entry of pure white (255, 255, 255). A picture without pure white gets no extension.
    bool whiteTransparent = false;
};

// An image encoder: class id, MIME type.
struct ImageEncoderInfo {
    Guid clsid;
    const char* mimeType;
};
// The encoders Picture::Save knows, BMP first, then GIF.
const std::vector<ImageEncoderInfo>& ImageEncoders();

class Picture {
public:
    Picture() = default;

    // A canvas of w x h opaque pixels of one colour; a null picture when a side is not positive
    // or the canvas is too big.
    static Picture Canvas(int width, int height, Rgb fill);

    // Loads a GIF or BMP file (false: unreadable, unknown format, malformed or too big).
    bool Load(const std::string& path);
    bool LoadFromMemory(const uint8_t* data, size_t size);

    bool IsNull() const { return width_ == 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The colour and alpha of a pixel inside the picture.
    Rgb Pixel(int x, int y) const;
    uint8_t Alpha(int x, int y) const;
    // Sets a pixel inside the picture to an opaque colour; outside, nothing happens.
    void SetPixel(int x, int y, Rgb colour);

    // The picture turned by 90 degrees clockwise (Height() wide, Width() high) and drawn onto
    // opaque white: the new pixel (x, y) is the old pixel (y, Height() - 1 - x).
    Picture RotatedClockwiseOnWhite() const;

    // Copies the colours of the w x h rectangle at (sx, sy) of `src` to (dx, dy), pixel by pixel;
    // pixels outside either picture are left out.
    void CopyRect(const Picture& src, int sx, int sy, int w, int h, int dx, int dy);

    bool SaveBmp(const std::string& path) const;
    bool SaveGif(const std::string& path, const GifSaveOptions& options = {}) const;
    // Saves with the encoder of that class id (ImageEncoders()); false for an unknown id.
    bool Save(const std::string& path, const Guid& encoder) const;

    // The encoded bytes, as the savers write them.
    bool EncodeBmp(std::string& out) const;
    bool EncodeGif(std::string& out, const GifSaveOptions& options = {}) const;

private:
    bool Allocate(int width, int height);
    bool DecodeGif(const uint8_t* data, size_t size);  // image_gif.cpp
    bool DecodeBmp(const uint8_t* data, size_t size);  // image_bmp.cpp
    size_t Offset(int x, int y) const { return (size_t(y) * size_t(width_) + size_t(x)) * 4; }

    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> rgba_;  // 4 bytes per pixel, rows top to bottom
};

}  // namespace ql::port
