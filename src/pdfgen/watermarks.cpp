/*
 * Places watermarks on pages and writes them as one incremental update. The rectangle functions
 * work in 64 bits or floating point and fail rather than let a coordinate leave the int range.
 * WriteWatermarkUpdate fixes all object numbers first, then writes the shared picture objects and,
 * for each page, the patched page or array, the annotation and its appearance, and last the
 * cross-reference section. The numbers must be planned first because objects refer to others not
 * yet written.
 */
#include "pdfgen/watermarks.h"

#include <climits>
#include <cmath>

#include "pdfgen/comments.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/watermarksection.h"

namespace ql {

using pdfgen::Format;

namespace {

bool FitsInt(long long v) { return v >= INT_MIN && v <= INT_MAX; }

// `out` is written only when all four coordinates fit.
bool MakeRect(long long x1, long long y1, long long x2, long long y2, WatermarkRect& out) {
    if (!FitsInt(x1) || !FitsInt(y1) || !FitsInt(x2) || !FitsInt(y2)) return false;
    out = {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2)};
    return true;
}

// x + extent, the sum truncated toward zero; false when it is no number or leaves the int range.
bool TruncatedSum(int x, double extent, long long& out) {
    const double v = static_cast<double>(x) + extent;
    // Tested before the cast, since converting a double that does not fit is undefined. The bounds
    // are one wider than int because truncation follows: 2147483647.5 still becomes INT_MAX.
    if (!std::isfinite(v) || v <= static_cast<double>(INT_MIN) - 1.0 || v >= static_cast<double>(INT_MAX) + 1.0)
        return false;
    out = static_cast<long long>(std::trunc(v));
    return true;
}

bool QuarterTurned(int rotation) { return rotation == 90 || rotation == 270; }

}  // namespace

bool ScaledWatermarkRect(int x, int y, unsigned w, unsigned h, double scale, WatermarkRect& out) {
    if (!std::isfinite(scale)) return false;
    long long x2 = 0, y2 = 0;
    // The extents are scaled but the corner is not: x 10, w 200 and scale 0.5 give x2 = 110.
    return TruncatedSum(x, static_cast<double>(w) * scale, x2) && TruncatedSum(y, static_cast<double>(h) * scale, y2) &&
           MakeRect(x, y, x2, y2, out);
}

bool SizedWatermarkRect(int x, int y, long long width, long long height, WatermarkRect& out) {
    return MakeRect(x, y, static_cast<long long>(x) + width, static_cast<long long>(y) + height, out);
}

bool ShrunkWatermarkRect(const WatermarkRect& b, int rotation, WatermarkRect& out) {
    const long long dx = static_cast<long long>(b.x2) - b.x1, dy = static_cast<long long>(b.y2) - b.y1;
    // An eighth comes off each side, leaving about three quarters: 0 0 800 400 becomes 100 50 700
    // 350.
    const long long X1 = b.x1 + dx / 8, Y1 = b.y1 + dy / 8, X2 = b.x2 - dx / 8, Y2 = b.y2 - dy / 8;
    if (!QuarterTurned(rotation)) return MakeRect(X1, Y1, X2, Y2, out);
    const long long cx = (X1 + X2) / 2, cy = (Y1 + Y2) / 2;
    // A quarter turn swaps the sides about the same centre. For 0 0 800 400 the centre is 400 200,
    // and the result is 250 -100 550 500: 300 wide and 600 high. Negative coordinates are allowed.
    const long long left = cx - 3 * dy / 8, bottom = cy - 3 * dx / 8;
    return MakeRect(left, bottom, left + 3 * dy / 4, bottom + 3 * dx / 4, out);
}

bool IsWatermarkPlacement(int value) { return value >= 1 && value <= 3; }

bool PlacedWatermarkRect(WatermarkPlacement placement, int x, int y, unsigned w, unsigned h, int rotation,
                         int pageWidth, WatermarkRect& out) {
    const long long W = w, H = h;
    // `y` is the vertical centre. Halves are whole numbers, so an odd height loses one here: H 5
    // gives y-2 to y+2. The centred case uses y1 + H instead and keeps the full height.
    const long long y1 = y - H / 2, y2 = y + H / 2, dy = y2 - y1;
    switch (placement) {
        case WatermarkPlacement::Centred: {
            const long long x1 = x - W / 2;
            WatermarkRect base;
            return MakeRect(x1, y1, x1 + W, y1 + H, base) && ShrunkWatermarkRect(base, rotation, out);
        }
        case WatermarkPlacement::LeftEdge:
            // At the edges `x` and `rotation` play no part. W 80 gives 0 to 60 here, and 540 to
            // 600 on the right of a page 600 wide.
            return MakeRect(0, y1 + dy / 8, W - 2 * (W / 8), y2 - dy / 8, out);
        case WatermarkPlacement::RightEdge:
            return MakeRect(pageWidth - W + 2 * (W / 8), y1 + dy / 8, pageWidth, y2 - dy / 8, out);
    }
    // Reached only by a value outside the enumeration, which IsWatermarkPlacement lets a caller
    // rule out before casting.
    return false;
}

std::string WatermarkMatrix(int rotation, int w, int h) {
    // The first four numbers stay the identity, so the matrix shifts the form and does not turn
    // it. For w 200 and h 100 the shift is 100 0 at 90, 200 100 at 180 and 0 200 at 270; other
    // angles give no shift.
    switch (rotation) {
        case 90:
            return Format("1 0 0 1 %d 0", h);
        case 180:
            return Format("1 0 0 1 %d %d", w, h);
        case 270:
            return Format("1 0 0 1 0 %d", w);
        default:
            return "1 0 0 1 0 0";
    }
}

std::string WatermarkImageObject(int number, const WatermarkImage& image) {
    std::string mask;
    // /Mask takes a range of palette indexes; equal ends make just one index transparent. An index
    // outside 0 to 255 means no mask.
    if (image.transparentIndex >= 0 && image.transparentIndex <= 255)
        mask = Format("/Mask [%d %d]", image.transparentIndex, image.transparentIndex);
    std::string t = Format("%d 0 obj\r\n<</Type/XObject/Subtype/Image/Width %d/Height %d%s/Length %zu"
                           "/ColorSpace[/Indexed/DeviceRGB 255(",
                           number, image.width, image.height, mask.c_str(), image.index.size());
    std::string palette = image.palette.substr(0, 768);
    // The colour space declares 256 entries of three bytes, so the palette must be exactly 768
    // bytes: a longer one is cut, a shorter one filled with zeros.
    palette.resize(768, '\0');
    for (char c : palette) {
        if (c == '(' || c == ')' || c == '\\') {
            t += '\\';
            t += c;
        } else if (c == '\r') {
            t += "\\r";
        } else {
            t += c;
        }
    }
    t += ")]/BitsPerComponent 8/Filter/FlateDecode>>stream\r\n";
    // Copied as it is: the data must already be Flate-compressed, and /Length above is its size in
    // that form.
    t += image.index;
    t += templates::kStreamEndCrLf;
    return t;
}

namespace {

std::string RectText(const WatermarkRect& r) { return Format("/Rect[%d %d %d %d]", r.x1, r.y1, r.x2, r.y2); }

// `appearance` is the number of the form drawn for the annotation; `nm` is used by Stamp alone and
// escaped there.
std::string AnnotationText(WatermarkAnnotation kind, int number, const WatermarkRect& r, int pageObject,
                           int appearance, const std::string& nm) {
    switch (kind) {
        case WatermarkAnnotation::ImageWatermark:
            return Format("%d 0 obj\r\n<<", number) + RectText(r) +
                   Format("/Subtype/Watermark/AP<</N %d 0 R>>/F 4/P %d 0 R >>\r\nendobj\r\n", appearance, pageObject);
        case WatermarkAnnotation::SealWatermark:
            return Format("%d 0 obj\r\n<</Type/Annot/Subtype/Watermark/F 28/MK<</R 0>>", number) + RectText(r) +
                   Format("/P %d 0 R /AP<</N %d 0 R >>/DA(/Helv 0 Tf 0 g) >>endobj\r\n", pageObject, appearance);
        case WatermarkAnnotation::Stamp:
            return Format("%d 0 obj\r\n<</AP<</N %d 0 R>>/C[1.0 0.0 0.0]/CA 0.774994"
                          "/CreationDate(D:20120427094846+08'00')/F 4/M(D:20120427094846+08'00')/NM(",
                          number, appearance) +
                   pdfgen::EscapeLiteral(nm) + Format(")/Name/SBApproved/P %d 0 R", pageObject) + RectText(r) +
                   "/Subj(Approved)/Subtype/Stamp/T(Administrator)/Type/Annot>>\r\nendobj\r\n";
    }
    return {};
}

// The names /img0 and /GS1 must match those used in ImageFormContent, or the form draws nothing.
// /BBox has the image's pixel size, the same size the content scales it to.
std::string ImageForm(int number, const WatermarkImage& image, int imageRef, int stateRef, const std::string& matrix,
                      const std::string& compressed) {
    std::string t = Format("%d 0 obj\r\n<</Type/XObject/Subtype/Form/Resources<</XObject<</img0 %d 0 R>>"
                           "/ExtGState<</GS1 %d 0 R>>>>/BBox[0 0 %d %d]/FormType 1/Matrix [%s]/Length %zu"
                           "/Filter/FlateDecode>>stream\r\n",
                           number, imageRef, stateRef, image.width, image.height, matrix.c_str(), compressed.size());
    t += compressed;
    t += templates::kStreamEndCrLf;
    return t;
}

// CA is the opacity of strokes and ca that of fills and images, so both get the same value.
std::string GraphicsState(int number, const std::string& opacity) {
    return Format("%d 0 obj\r\n<</CA %s/Type/ExtGState/ca %s>>\r\nendobj\r\n", number, opacity.c_str(),
                  opacity.c_str());
}

std::string ImageFormContent(int w, int h) {
    // PDF draws an image into a unit square; the cm operator stretches it to w by h. The q and Q
    // pairs keep the state change inside the form.
    return Format("q\r\nq\r\n/GS1 gs\r\nq %d 0 0 %d 0 0 cm /img0 Do Q\r\nQ\r\nQ\r\nq\r\nBT\r\n36 806 Td\r\nET\r\nQ\r\n",
                  w, h);
}

// Object numbers of page i's annotation (its appearance follows it) and of the shared objects.
struct Numbering {
    long long firstAnnotation = 0, perPage = 0, shared = 0, nextFree = 0;
};

Numbering NumberPlan(const WatermarkPlan& p) {
    const long long n = p.first, k = static_cast<long long>(p.pages.size());
    // Image look: one shared object, then three per page (annotation, form, graphics state). First
    // 10 and two pages give shared 10, annotations 11 and 14, next free 17.
    if (p.look == WatermarkLook::Image) return {n + 1, 3, n, n + 1 + 3 * k};
    // Seal look: two per page and a group of seven shared objects. First 10 and two pages put the
    // annotations at 10 and 12 and the group at 14 to 20; with the group first it takes 10 to 16
    // and the annotations are 17 and 19. Next free is 21 both ways.
    if (p.sharedAfterPages) return {n, 2, n + 2 * k, n + 2 * k + 7};
    return {n + 7, 2, n, n + 7 + 2 * k};
}

}  // namespace

long long WatermarkNextFree(const WatermarkPlan& plan) { return NumberPlan(plan).nextFree; }

WatermarkResult WriteWatermarkUpdate(UpdateWriter& update, const WatermarkPlan& plan, const WatermarkImage* image,
                                     const SealPicture* seal, const WatermarkAnnotsPatcher& patch,
                                     const SealCompressor& compress) {
    WatermarkResult result;
    const Numbering plan64 = NumberPlan(plan);
    // Checked in 64 bits before the numbers are narrowed to int below, with room kept for one
    // number past nextFree. Object 0 is reserved in PDF, so numbering starts at 1 or higher.
    if (plan.first < 1 || plan64.nextFree + 1 > INT_MAX) {
        result.status = WatermarkStatus::NumbersOutOfRange;
        return result;
    }
    struct {
        int firstAnnotation, perPage, shared, nextFree;
    } const num{static_cast<int>(plan64.firstAnnotation), static_cast<int>(plan64.perPage),
                static_cast<int>(plan64.shared), static_cast<int>(plan64.nextFree)};
    result.nextFree = num.nextFree;
    const bool imageLook = plan.look == WatermarkLook::Image;
    // Each look needs its own picture; the other pointer may be null and is not used.
    if ((imageLook && !image) || (!imageLook && !seal)) {
        result.status = WatermarkStatus::NotCompressed;
        return result;
    }
    // Content that every page repeats is compressed once.
    std::string content;
    // Done before the first write, so a failure here leaves the update unchanged. Later failures
    // do not take back what is already written, so the caller must not use the update unless the
    // status reports success.
    if (imageLook && !compress(ImageFormContent(image->width, image->height), content)) {
        result.status = WatermarkStatus::NotCompressed;
        return result;
    }
    if (imageLook) {
        update.WriteObject(num.shared, WatermarkImageObject(num.shared, *image));
    } else if (!plan.sharedAfterPages && !WriteSealGroupObjects(update, num.shared, *seal, compress)) {
        result.status = WatermarkStatus::NotCompressed;
        return result;
    }
    for (size_t i = 0; i < plan.pages.size(); ++i) {
        const WatermarkPage& page = plan.pages[i];
        const int a = num.firstAnnotation + num.perPage * static_cast<int>(i);
        WatermarkAnnotsPatch patched;
        // The callback gets the annotation's number before that object exists; the reference
        // resolves once the annotation is written below.
        if (!patch(page.page, a, patched)) {
            result.status = WatermarkStatus::NotPatched;
            result.page = page.page;
            return result;
        }
        // The patched object keeps its own number and generation, so it replaces the old revision.
        // Should two pages name the same object, WriteObject keeps the later text.
        update.WriteObject(patched.number, patched.text + "\r\n", patched.generation);
        std::string nm;
        // A new name for each stamp, made only for the kind that writes one.
        if (plan.annotation == WatermarkAnnotation::Stamp && !NewCommentNm(nm)) {
            result.status = WatermarkStatus::NoNm;
            return result;
        }
        update.WriteObject(a, AnnotationText(plan.annotation, a, page.rect, patched.pageObject, a + 1, nm));
        if (imageLook) {
            const std::string matrix = WatermarkMatrix(page.matrixRotation, image->width, image->height);
            // The compressed content is the same for all pages; only the matrix and the numbers
            // differ.
            update.WriteObject(a + 1, ImageForm(a + 1, *image, num.shared, a + 2, matrix, content));
            update.WriteObject(a + 2, GraphicsState(a + 2, plan.opacity));
        } else {
            const std::string matrix =
                "/Matrix[" + WatermarkMatrix(page.matrixRotation, seal->width, seal->height) + "]";
            // The opacity goes into the wrapper form itself, which is why this look needs two
            // objects per page and not three.
            update.WriteObject(a + 1, templates::SealWrapperFormWithMatrix(a + 1, seal->width, seal->height, matrix,
                                                                          num.shared, plan.opacity));
        }
    }
    // The wrappers above already refer to num.shared. A PDF reader finds objects through the
    // cross-reference data, so the group may follow them.
    if (!imageLook && plan.sharedAfterPages && !WriteSealGroupObjects(update, num.shared, *seal, compress)) {
        result.status = WatermarkStatus::NotCompressed;
        return result;
    }
    // Must come after the last object, since any later write or replacement would change the
    // offsets listed.
    result.startXRef =
        WriteWatermarkSection(update, {plan.oldTrailer, plan.previousOffset, num.nextFree, plan.stream});
    if (result.startXRef < 0) result.status = WatermarkStatus::NoTrailer;
    return result;
}

}  // namespace ql
