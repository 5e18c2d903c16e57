// The GIF half of the picture layer, over giflib: the first frame of any GIF, and a GIF89a writer
// with one global colour table and one frame covering the screen.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "port/image.h"

namespace ql::port {
namespace {

// The read position never passes the size, which keeps the subtraction in ReadFromMemory from
// wrapping.
struct MemoryIn {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* dst, int n) {
    auto* in = static_cast<MemoryIn*>(gif->UserData);
    size_t want = n > 0 ? size_t(n) : 0;
    // At the end of the data fewer bytes than asked are returned, which giflib treats as a read
    // failure, so a truncated file fails to decode.
    size_t got = want < in->size - in->pos ? want : in->size - in->pos;
    std::memcpy(dst, in->data + in->pos, got);
    in->pos += got;
    return static_cast<int>(got);
}

int WriteToString(GifFileType* gif, const GifByteType* src, int n) {
    auto* out = static_cast<std::string*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(src), n > 0 ? size_t(n) : 0);
    return n;
}

struct GifReaderCloser {
    void operator()(GifFileType* gif) const {
        int err = 0;
        DGifCloseFile(gif, &err);
    }
};

// Packs a colour into 24 bits, one distinct key per colour. Alpha is left out, so pixels that
// differ only in alpha share a table entry.
uint32_t Key(Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

}  // namespace

// Walks the records up to the first image, reads its indices, then composes them onto the logical
// screen. It returns at the first image, so later frames are never read.
bool Picture::DecodeGif(const uint8_t* data, size_t size) {
    MemoryIn in{data, size, 0};
    int err = 0;
    // The closer releases the giflib handle on every return below. The handle points at the reader
    // state, which is declared first and therefore outlives it.
    std::unique_ptr<GifFileType, GifReaderCloser> gif(DGifOpen(&in, ReadFromMemory, &err));
    if (!gif) return false;

    int transparent = -1;  // of the graphic control extension before the first image
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;  // no image
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif.get(), &code, &ext) != GIF_OK) return false;
            // The first byte of a giflib extension block is its length; a control block needs 4
            // bytes after it.
            if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
                GraphicsControlBlock gcb;
                // giflib gives -1 here when the transparency flag is off, so a later control block
                // also cancels an earlier one.
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be drained until giflib hands back null; only then
            // does the stream stand at the next record.
            while (ext) {
                if (DGifGetExtensionNext(gif.get(), &ext) != GIF_OK) return false;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif.get()) != GIF_OK) return false;
        const GifImageDesc& d = gif->Image;
        if (d.Width <= 0 || d.Height <= 0) return false;
        const size_t fw = size_t(d.Width), fh = size_t(d.Height);
        if (fw * fh > kMaxPicturePixels) return false;
        // A colour table of the frame itself takes precedence over the global one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (!map || !map->Colors) return false;

        std::vector<GifByteType> indices;
        try {
            indices.resize(fw * fh);
        } catch (const std::bad_alloc&) {
            return false;
        }
        if (d.Interlace) {
            // Interlaced rows arrive in four passes. With 10 rows the order is 0, 8, then 4, then
            // 2, 6, then 1, 3, 5, 7, 9; each line is stored straight at its display row.
            static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (size_t y = size_t(kStart[pass]); y < fh; y += size_t(kStep[pass]))
                    if (DGifGetLine(gif.get(), &indices[y * fw], d.Width) != GIF_OK) return false;
        } else {
            for (size_t y = 0; y < fh; ++y)
                if (DGifGetLine(gif.get(), &indices[y * fw], d.Width) != GIF_OK) return false;
        }

        // The logical screen, or the frame itself when the screen has no size.
        int sw = gif->SWidth > 0 && gif->SHeight > 0 ? gif->SWidth : d.Left + d.Width;
        int sh = gif->SWidth > 0 && gif->SHeight > 0 ? gif->SHeight : d.Top + d.Height;
        // Called only after all lines were read, so a broken stream never gets as far as a pixel
        // buffer. The buffer comes back with every alpha 0.
        if (!Allocate(sw, sh)) return false;
        Rgb background{};
        // The index is checked against the table, as a file may name a background colour the table
        // lacks; black is used then.
        if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
            const GifColorType& c = gif->SColorMap->Colors[gif->SBackGroundColor];
            background = {c.Red, c.Green, c.Blue};
        }
        for (size_t i = 0; i < rgba_.size(); i += 4) {  // outside the frame: transparent
            rgba_[i] = background.r, rgba_[i + 1] = background.g, rgba_[i + 2] = background.b;
        }
        for (size_t y = 0; y < fh; ++y) {
            const int sy = d.Top + static_cast<int>(y);
            // A frame may reach beyond the screen; the part below or to the right of it is
            // dropped.
            if (sy >= sh) break;
            for (size_t x = 0; x < fw; ++x) {
                const int sx = d.Left + static_cast<int>(x);
                if (sx >= sw) break;
                const int index = indices[y * fw + x];
                Rgb c{};
                // A pixel index may lie past the end of a short colour table; such a pixel becomes
                // black instead of reading outside the table.
                if (index < map->ColorCount) c = {map->Colors[index].Red, map->Colors[index].Green, map->Colors[index].Blue};
                uint8_t* p = &rgba_[Offset(sx, sy)];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
                // Only alpha records the transparency; the palette colour stays in place for
                // Pixel.
                p[3] = index == transparent ? 0 : 255;
            }
        }
        return true;
    }
}

bool Picture::EncodeGif(std::string& out, const GifSaveOptions& options) const {
    out.clear();
    // GIF stores the screen and frame sides in 16 bits.
    if (IsNull() || width_ > 0xFFFF || height_ > 0xFFFF) return false;
    const size_t pixels = size_t(width_) * size_t(height_);
    std::vector<GifByteType> indices(pixels);
    std::vector<GifColorType> colours;

    // Exact colours when there are 256 or fewer, in order of first appearance.
    std::unordered_map<uint32_t, int> seen;
    bool exact = true;
    for (size_t i = 0; i < pixels && exact; ++i) {
        const uint8_t* p = &rgba_[i * 4];
        // A new colour gets the next free index; for a known one emplace keeps the old entry, and
        // the iterator leads to its first index.
        auto [it, added] = seen.emplace(Key({p[0], p[1], p[2]}), static_cast<int>(colours.size()));
        if (added) {
            // The 257th distinct colour ends the exact attempt. The indices written so far are all
            // replaced by the quantized road below.
            if (colours.size() == 256) {
                exact = false;
                break;
            }
            colours.push_back({p[0], p[1], p[2]});
        }
        indices[i] = static_cast<GifByteType>(it->second);
    }

    int transparent = -1;
    if (!exact) {
        // Median cut over the other colours; pure white keeps an entry of its own when it is to
        // be the transparent colour, so that no near-white pixel turns transparent.
        bool hasWhite = false;
        for (size_t i = 0; i < pixels && !hasWhite; ++i)
            hasWhite = rgba_[i * 4] == 255 && rgba_[i * 4 + 1] == 255 && rgba_[i * 4 + 2] == 255;
        const bool reserveWhite = options.whiteTransparent && hasWhite;
        std::vector<GifByteType> r, g, b;
        std::vector<size_t> where;
        r.reserve(pixels), g.reserve(pixels), b.reserve(pixels), where.reserve(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* p = &rgba_[i * 4];
            // White pixels are kept out of the median cut, so they neither use up entries nor
            // blend with their neighbours; the position list remembers where the others belong.
            if (reserveWhite && p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            r.push_back(p[0]), g.push_back(p[1]), b.push_back(p[2]), where.push_back(i);
        }
        int mapSize = reserveWhite ? 255 : 256;
        std::vector<GifColorType> map(256);
        std::vector<GifByteType> quantized(where.size());
        // The colours go in as one strip a single row high, since the cut looks at colour values
        // and not at positions.
        if (GifQuantizeBuffer(static_cast<unsigned>(where.size()), 1, &mapSize, r.data(), g.data(), b.data(),
                              quantized.data(), map.data()) != GIF_OK)
            return false;
        const int used = reserveWhite ? 255 : 256;
        colours.assign(map.begin(), map.begin() + used);
        if (reserveWhite) {
            // All pixels start as white, index 255; the loop further down then overwrites every
            // pixel that was not pure white.
            std::fill(indices.begin(), indices.end(), GifByteType(used));
            colours.push_back({255, 255, 255});
            transparent = used;  // only the pixels that were pure white
        }
        for (size_t k = 0; k < where.size(); ++k) indices[where[k]] = quantized[k];
    }

    // Exact tables hold each colour once, so at most one entry is pure white; without it no index
    // is set and no extension is written.
    if (exact && options.whiteTransparent) {
        for (size_t i = 0; i < colours.size(); ++i) {
            if (colours[i].Red == 255 && colours[i].Green == 255 && colours[i].Blue == 255) {
                transparent = static_cast<int>(i);
                break;
            }
        }
    }

    // GIF colour tables have a power of two of entries, at least 2: 5 colours give a table of 8,
    // padded with black.
    int tableSize = 2;
    while (tableSize < static_cast<int>(colours.size())) tableSize *= 2;
    colours.resize(size_t(tableSize), GifColorType{0, 0, 0});
    ColorMapObject* map = GifMakeMapObject(tableSize, colours.data());
    if (!map) return false;

    int err = 0;
    GifFileType* gif = EGifOpen(&out, WriteToString, &err);
    if (!gif) {
        GifFreeMapObject(map);
        return false;
    }
    // Selects GIF89a, the version that defines the graphic control extension written below.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, width_, height_, 8, 0, map) == GIF_OK;
    if (ok && transparent >= 0) {
        // Flag byte with only the transparency bit set, a delay of zero in two bytes, then the
        // transparent index.
        GifByteType gce[4] = {0x01, 0, 0, static_cast<GifByteType>(transparent)};
        // Must come before the image descriptor, because a control extension applies to the image
        // that follows it.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce) == GIF_OK;
    }
    // No local table is passed, so the frame uses the global one.
    ok = ok && EGifPutImageDesc(gif, 0, 0, width_, height_, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < height_; ++y) ok = EGifPutLine(gif, &indices[size_t(y) * size_t(width_)], width_) == GIF_OK;
    // Runs even after a failed step, because it also releases the handle. It writes the trailer
    // too, so its own failure counts as a failed encode.
    if (EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    // giflib made its own copy for the screen descriptor, so this map is still ours to free.
    GifFreeMapObject(map);
    // A failed encode leaves no partial bytes for the caller.
    if (!ok) out.clear();
    return ok;
}

}  // namespace ql::port
