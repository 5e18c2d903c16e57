/*
 * Checks, turns and slices seal pictures on disk and reports through small integer codes, with
 * standard exceptions logged and answered as 1. The turn and the slice treat their output path
 * alike: the old file goes first, the result is written, and a failed save removes whatever was
 * begun. The slice first plans its rectangle by pure arithmetic, then copies it onto a white
 * canvas and converts the saved bitmap to GIF in place. The functions share no state.
 */
#include "seal/picture.h"

#include <HandWriteDll.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/log.h"
#include "port/files.h"
#include "port/image.h"

namespace ql {
namespace {

// Stops at the first pixel that is not fully opaque; an alpha of 254 already counts as
// transparent.
bool HasTransparency(const port::Picture& p) {
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (p.Alpha(x, y) != 255) return true;
    return false;
}

// One strip of a W x H picture: the source rectangle and where it lands on a canvas.
struct Strip {
    int64_t sx = 0, sy = 0, w = 0, h = 0;      // source rectangle
    // The offsets stay 0 unless a direction needs a margin, so most plans fill the canvas exactly.
    int64_t canvasW = 0, canvasH = 0, dx = 0, dy = 0;
};

// Multiplies before dividing, in 64 bits, so the starts spread the remainder and the products do
// not overflow. With H = 10 and n = 4 each strip is 2 high and direction 0 starts at 0, 2, 5 and
// 7; direction 1 takes the same starts in reverse. A start plus the strip size never passes the
// picture's edge.
bool PlanStrip(int64_t W, int64_t H, int direction, int64_t k, int64_t n, Strip& s) {
    switch (direction) {
        case 0:
        case 1:
            s.w = W, s.h = H / n;
            s.sy = direction == 0 ? ((k - 1) * H) / n : ((n - k) * H) / n;
            s.canvasW = s.w, s.canvasH = s.h;
            break;
        case 2:
            s.w = W / n, s.h = H;
            s.sx = ((k - 1) * W) / n;
            // The canvas grows by 6 and the strip lands at (3, 3): a strip of 25 x 80 gets a
            // canvas of 31 x 86.
            s.canvasW = s.w + 6, s.canvasH = s.h + 6, s.dx = 3, s.dy = 3;
            break;
        case 3:
            s.w = W / n, s.h = H;
            s.sx = ((n - k) * W) / n;
            s.canvasW = s.w, s.canvasH = s.h;
            break;
        default:
            return false;
    }
    // Integer division gives 0 when there are more strips than pixels, such as 3 rows cut into 5.
    return s.w > 0 && s.h > 0;
}

}  // namespace

int CheckPicture(const char* szPicFileName) {
    try {
        port::Picture picture;
        if (!szPicFileName || !picture.Load(szPicFileName)) return 1;
        const int w = picture.Width(), h = picture.Height();
        const port::Rgb corners[4] = {picture.Pixel(0, 0), picture.Pixel(0, h - 1), picture.Pixel(w - 1, 0),
                                      picture.Pixel(w - 1, h - 1)};
        // One corner of another colour is enough to accept the picture.
        for (const port::Rgb& c : corners)
            if (!(c == port::kBlack)) return 0;
        return 2;
    } catch (const std::exception& e) {
        OutputDebugPrintf("CheckPicture...error:%s", e.what());
        return 1;
    }
}

int GetGifEncoderClsid(port::Guid* pClsid) {
    const auto& encoders = port::ImageEncoders();
    for (size_t i = 0; i < encoders.size(); ++i) {
        if (std::strcmp(encoders[i].mimeType, "image/gif") == 0) {
            // Written only on a match; a null pClsid asks for the index alone.
            if (pClsid) *pClsid = encoders[i].clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

int RotatePictureToGif(const char* szPicFileName) {
    if (!szPicFileName || !*szPicFileName) return 1;
    // Declared outside the try block so that the handler can still remove the file.
    const std::string path = szPicFileName;
    try {
        port::Picture picture;
        bool loaded = picture.Load(path);
        port::DeleteFile(path);  // a failure below must not leave the unturned picture
        if (!loaded) {
            OutputDebugPrintf("RotatePictureToGif...1:cannot load %s", szPicFileName);
            return 1;
        }
        port::Picture turned = picture.RotatedClockwiseOnWhite();
        if (turned.IsNull()) return 1;
        port::Guid gif{};
        if (GetGifEncoderClsid(&gif) < 0) return 1;
        // Transparency is asked of the source picture, because the turned one is already painted
        // on opaque white.
        bool saved = HasTransparency(picture) ? turned.SaveGif(path, port::GifSaveOptions{true})
                                              : turned.Save(path, gif);
        if (!saved) {
            OutputDebugPrintf("RotatePictureToGif...4:cannot save %s", szPicFileName);
            port::DeleteFile(path);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        OutputDebugPrintf("RotatePictureToGif...error:%s", e.what());
        port::DeleteFile(path);
        return 1;
    }
}

int SlicePictureToGif(const char* szDesFileName, const char* szSrcFileName, void* /*hWnd*/, int nDirection,
                      int nIndex, int nCount) {
    if (!szDesFileName || !*szDesFileName || !szSrcFileName) return 1;
    const std::string out = szDesFileName;
    try {
        // Removed before the source is loaded, so the two paths must name different files.
        port::DeleteFile(out);
        if (nCount < 1 || nIndex < 1 || nIndex > nCount || nDirection < 0 || nDirection > 3) {
            OutputDebugPrintf("SlicePictureToGif...0:direction %d strip %d of %d refused", nDirection, nIndex,
                              nCount);
            return 1;
        }
        port::Picture picture;
        if (!picture.Load(szSrcFileName)) {
            OutputDebugPrintf("SlicePictureToGif...1:cannot load %s", szSrcFileName);
            return 1;
        }
        Strip s;
        if (!PlanStrip(picture.Width(), picture.Height(), nDirection, nIndex, nCount, s)) {
            OutputDebugPrintf("SlicePictureToGif...2:empty strip");
            return 1;
        }
        port::Picture canvas = port::Picture::Canvas(static_cast<int>(s.canvasW), static_cast<int>(s.canvasH),
                                                     port::kWhite);
        if (canvas.IsNull()) return 1;
        canvas.CopyRect(picture, static_cast<int>(s.sx), static_cast<int>(s.sy), static_cast<int>(s.w),
                        static_cast<int>(s.h), static_cast<int>(s.dx), static_cast<int>(s.dy));
        if (!canvas.SaveBmp(out)) {
            OutputDebugPrintf("SlicePictureToGif...3:cannot save %s", szDesFileName);
            port::DeleteFile(out);
            return 1;
        }
        // Input and output are the same path: the bitmap just written is replaced by its GIF form.
        if (!SaveGifAsGif(out.c_str(), out.c_str())) {
            OutputDebugPrintf("SlicePictureToGif...4:SaveGifAsGif failed");
            port::DeleteFile(out);
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        OutputDebugPrintf("SlicePictureToGif...error:%s", e.what());
        port::DeleteFile(out);
        return 1;
    }
}

}  // namespace ql
