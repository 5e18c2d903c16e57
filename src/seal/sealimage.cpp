/*
 * Decodes a seal GIF once and derives three files from it: packed colour indices, a packed mask
 * and the raw palette. Both entry points run the same routine; one takes its paths as arguments
 * and answers detailed codes, the other takes them from the shared parameter record, which must be
 * filled beforehand, and answers 1 or 0. One pixel buffer serves both the indices and the mask, so
 * the indices must be on disk before the mask overwrites them.
 */
#include "seal/sealimage.h"

#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "foundation/compress.h"
#include "seal/gif.h"
#include "oldapi/globalparam.h"
#include "foundation/log.h"
#include "port/files.h"

namespace ql {
namespace {

// The compressed bytes, written exactly to a file created anew.
bool CompressToFile(const uint8_t* data, size_t size, const char* path) {
    // Packing finishes in memory before the file is opened, so a compression failure leaves an
    // existing file as it was.
    std::string packed;
    if (!CompressWithReader(std::string_view(reinterpret_cast<const char*>(data), size), packed)) return false;
    port::File out;
    return out.Open(path, port::File::Mode::CreateTruncate) && out.WriteAll(packed.data(), packed.size());
}

bool WriteFile(const uint8_t* data, size_t size, const char* path) {
    port::File out;
    return out.Open(path, port::File::Mode::CreateTruncate) && out.WriteAll(data, size);
}

// The transparent index of the mask: that of the first frame's own graphic control extension,
// else that of the last extension of the file; none when the file has no extension.
int MaskTransparentIndex(const CGif& gif) {
    const GifFrame& first = gif.Frame(0);
    // An extension on the first frame decides alone, whatever index it carries; the file-wide one
    // is not consulted then.
    if (first.gce.nPresent) return first.gce.nTransparentIndex;
    return gif.GraphicControl().nTransparentIndex;
}

// The common road of both operations.
int MakeSealImageFiles(const char* gifPath, const char* indicesPath, const char* maskPath,
                       const char* palettePath, int* pnWidth, int* pnHeight, const char* label,
                       int* pnTransparentIndex = nullptr) {
    auto gif = std::make_unique<CGif>();
    if (!gif->VN_API_PARSE_PIC(gifPath)) {
        OutputDebugPrintf("%s...2:the GIF cannot be loaded", label);
        return QL_SEAL_NOT_LOADED;
    }
    size_t capacity = 0, count = 0;
    // A null buffer asks only for the size; the second call fills the buffer and sets the count
    // used from there on.
    if (!gif->GetBitmapData(nullptr, &capacity)) {
        OutputDebugPrintf("%s...3:no bitmap", label);
        return QL_SEAL_NO_BITMAP;
    }
    // At least one byte, so that data() is not null and the second call cannot be taken for
    // another size query.
    std::vector<uint8_t> pixels(capacity ? capacity : 1);
    if (!gif->GetBitmapData(pixels.data(), &count)) {
        OutputDebugPrintf("%s...3:no bitmap", label);
        return QL_SEAL_NO_BITMAP;
    }

    if (!CompressToFile(pixels.data(), count, indicesPath)) {
        OutputDebugPrintf("%s...4:cannot write the indices file %s", label, indicesPath);
        return QL_SEAL_WRITE_ERROR;
    }

    const int transparent = MaskTransparentIndex(*gif);
    // With transparent index 5 the pixels 3, 5, 7 become 255, 0, 255. An index of -1 equals no
    // byte, so the whole mask becomes 255.
    for (size_t i = 0; i < count; ++i) pixels[i] = pixels[i] == transparent ? 0 : 255;
    if (!CompressToFile(pixels.data(), count, maskPath)) {
        OutputDebugPrintf("%s...6:cannot write the mask file %s", label, maskPath);
        return QL_SEAL_WRITE_ERROR;
    }

    const GifFrame& first = gif->Frame(0);
    // Pointer and entry count must come from the same table, so one flag chooses both.
    const bool local = first.bLocalTable && first.pLocalTable;
    const uint8_t* table = local ? first.pLocalTable.get() : gif->GlobalTable();
    const size_t entries = size_t(local ? first.nLocalTableSize : gif->ColourCount());
    // Three bytes per entry and no compression: 256 colours make 768 bytes.
    if (!WriteFile(table, entries * 3, palettePath)) {
        OutputDebugPrintf("%s...7:cannot write the palette file %s", label, palettePath);
        return QL_SEAL_WRITE_ERROR;
    }

    // The results are set only after all three files are written; a failure leaves the caller's
    // variables untouched, and null pointers are skipped.
    if (pnTransparentIndex) *pnTransparentIndex = transparent;
    if (pnWidth) *pnWidth = gif->ScreenWidth();
    if (pnHeight) *pnHeight = gif->ScreenHeight();
    OutputDebugPrintf("%s...8:%d x %d", label, gif->ScreenWidth(), gif->ScreenHeight());
    return QL_SEAL_OK;
}

}  // namespace

int MakeSealFiles(const char* szGifFileName, const char* szContentFileName,
                                   const char* szMaskFileName, const char* szPaleFileName, int* pnWidth,
                                   int* pnHeight, int* pnTransparentIndex) {
    static const char kLabel[] = "VN_SignPDF_New_GetGifFileNames";
    // Lets the log line run before the null checks, since a null pointer must not reach %s.
    auto text = [](const char* s) { return s ? s : ""; };
    OutputDebugPrintf("%s...1:gif %s, indices %s, mask %s, palette %s", kLabel, text(szGifFileName),
                      text(szContentFileName), text(szMaskFileName), text(szPaleFileName));
    if (!szGifFileName) return QL_SEAL_NOT_LOADED;
    // A missing output name counts as a write error, a missing GIF name as a GIF that is not
    // loaded.
    if (!szContentFileName || !szMaskFileName || !szPaleFileName) return QL_SEAL_WRITE_ERROR;
    try {
        return MakeSealImageFiles(szGifFileName, szContentFileName, szMaskFileName, szPaleFileName, pnWidth,
                                  pnHeight, kLabel, pnTransparentIndex);
    } catch (const std::exception& e) {
        OutputDebugPrintf("%s...error:%s", kLabel, e.what());
        return QL_SEAL_WRITE_ERROR;
    }
}

int GetGifFileNames(int* pnWidth, int* pnHeight) {
    const SignPDFGlobalParam& g = OldApi().record;
    try {
        // Every failure code collapses to 0 here; the log line of the shared routine tells them
        // apart.
        return MakeSealImageFiles(g.szGifFileName, g.szTmpGifContentFileName, g.szTmpMaskFileName,
                                  g.szTmpGifPaleFileName, pnWidth, pnHeight, "GetGifFileNames") == QL_SEAL_OK
                   ? 1
                   : 0;
    } catch (const std::exception& e) {
        OutputDebugPrintf("GetGifFileNames...error:%s", e.what());
        return 0;
    }
}

}  // namespace ql
