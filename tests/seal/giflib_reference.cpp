/*
 * Runs giflib on memory instead of files, as a second decoder and as an encoder. Decode reads
 * through a cursor over the input, and Encode collects the output in a string. Both callbacks find
 * their object through UserData, which giflib sets from the pointer given at opening, so that
 * object must live until the handle is closed.
 */
#include "seal/giflib_reference.h"

#include <gif_lib.h>

#include <cstring>

namespace gifref {
namespace {

struct In {
    const std::string* bytes;
    size_t pos;
};

int Read(GifFileType* gif, GifByteType* dst, int n) {
    auto* in = static_cast<In*>(gif->UserData);
    // Gives fewer bytes than asked at the end of the data, which giflib treats as a read error.
    // `pos` never passes the size, so the subtraction cannot wrap.
    size_t got = std::min(size_t(n), in->bytes->size() - in->pos);
    std::memcpy(dst, in->bytes->data() + in->pos, got);
    in->pos += got;
    return int(got);
}

int Write(GifFileType* gif, const GifByteType* src, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(src), size_t(n));
    return n;
}

}  // namespace

Decoded Decode(const std::string& bytes) {
    Decoded d;
    In in{&bytes, 0};
    int err = 0;
    GifFileType* gif = DGifOpen(&in, Read, &err);
    // `ok` is still false in the result returned here.
    if (!gif) return d;
    d.version = bytes.substr(0, 6);
    d.screenWidth = gif->SWidth;
    d.screenHeight = gif->SHeight;
    if (gif->SColorMap) {
        d.globalColours = gif->SColorMap->ColorCount;
        for (int i = 0; i < d.globalColours; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            d.globalTable.push_back({c.Red, c.Green, c.Blue});
        }
    }
    bool ok = true;
    // Ends at the trailer or at the first error. A file without a trailer therefore gives `ok`
    // false, so fixtures compared with giflib need one.
    for (bool more = true; more && ok;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) {
            ok = false;
            break;
        }
        switch (type) {
            case IMAGE_DESC_RECORD_TYPE: {
                if (DGifGetImageDesc(gif) != GIF_OK) {
                    ok = false;
                    // Leaves only the switch; the loop itself stops because `ok` is false.
                    break;
                }
                Frame f;
                f.width = gif->Image.Width;
                f.height = gif->Image.Height;
                f.indices.resize(size_t(f.width) * size_t(f.height));
                for (int y = 0; y < f.height && ok; ++y)
                    ok = DGifGetLine(gif, &f.indices[size_t(y) * size_t(f.width)], f.width) == GIF_OK;
                d.frames.push_back(std::move(f));
                break;
            }
            case EXTENSION_RECORD_TYPE: {
                int code = 0;
                GifByteType* ext = nullptr;
                ok = DGifGetExtension(gif, &code, &ext) == GIF_OK;
                // ext[0] is the block length and the data starts at ext[1], so the index is at
                // ext[4], after the two delay bytes. Extensions after the first image are passed
                // over.
                if (ok && code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] == 4 && d.frames.empty()) {
                    d.transparencyFlag = ext[1] & 1;
                    d.transparentIndex = ext[4];
                }
                while (ok && ext) ok = DGifGetExtensionNext(gif, &ext) == GIF_OK;
                break;
            }
            case TERMINATE_RECORD_TYPE:
                more = false;
                break;
            default:
                break;
        }
    }
    DGifCloseFile(gif, &err);
    d.ok = ok;
    return d;
}

std::string Encode(int width, int height, const std::vector<uint8_t>& indices,
                   const std::vector<gifbuild::Colour>& table, bool interlace) {
    std::string out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, Write, &err);
    std::vector<GifColorType> colours;
    for (const auto& c : table) colours.push_back({c.r, c.g, c.b});
    ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
    // Must come before the screen descriptor, because that call writes the signature.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, width, height, interlace, nullptr);
    std::vector<GifByteType> row(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        // giflib may mask the pixels of the line in place, so it gets a copy and `indices` stays
        // as it is.
        std::memcpy(row.data(), &indices[size_t(y) * size_t(width)], size_t(width));
        EGifPutLine(gif, row.data(), width);
    }
    // Closing writes the trailer, so `out` is complete only after this call.
    EGifCloseFile(gif, &err);
    // giflib keeps its own copy of the map, so this one has to be freed here.
    GifFreeMapObject(map);
    return out;
}

}  // namespace gifref
