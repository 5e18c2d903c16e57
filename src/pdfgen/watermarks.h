// Picture watermarks and the stamp as an incremental update writes them, for both interfaces: the
// rectangles of the placements, the picture drawn either as one image XObject or by the seal
// appearance objects, one annotation and its appearance per page, and the section that ends the
// update. One writer; the exports differ only in the plan they give it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pdfgen/sealappearance.h"
#include "pdfgen/updatewriter.h"

namespace ql {

struct WatermarkRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// --- rectangles -----------------------------------------------------------------------------
// Each is computed in 64 bits and answers false when a number leaves the int range (or a scale
// is not finite), so that no call writes a wrapped or "nan" number into a PDF.

// [x, y, x + w × scale, y + h × scale]: the products in floating point, the sums truncated
// toward zero.
bool ScaledWatermarkRect(int x, int y, unsigned w, unsigned h, double scale, WatermarkRect& out);
// [x, y, x + width, y + height].
bool SizedWatermarkRect(int x, int y, long long width, long long height, WatermarkRect& out);
// Shrunk by an eighth of its size on each side (divisions truncating toward zero); on a page
// turned 90 or 270 the shrunk rectangle's width and height exchange about its centre.
bool ShrunkWatermarkRect(const WatermarkRect& base, int rotation, WatermarkRect& out);

// nPlacement of the range export: centred on (x, y) and shrunk; against the left page edge;
// against the right page edge. Other values place nothing.
enum class WatermarkPlacement { Centred = 1, LeftEdge = 2, RightEdge = 3 };
bool IsWatermarkPlacement(int value);
// The rectangle of a placement for a w × h picture on a page turned `rotation` whose width is
// `pageWidth` (read only by RightEdge).
bool PlacedWatermarkRect(WatermarkPlacement placement, int x, int y, unsigned w, unsigned h, int rotation,
                         int pageWidth, WatermarkRect& out);

// The six numbers of the appearance's /Matrix on a page turned `rotation`: translations only
// ("1 0 0 1 h 0" for 90, "1 0 0 1 w h" for 180, "1 0 0 1 0 w" for 270, else the identity).
std::string WatermarkMatrix(int rotation, int w, int h);

// --- the writer -----------------------------------------------------------------------------

// The picture as one image XObject: the Flate data of the colour indices, the palette (3 bytes
// per colour, padded to 256 entries as written) and the GIF's transparent index, masked as
// "/Mask [t t]" (none: no /Mask).
struct WatermarkImage {
    std::string index, palette;
    int width = 0, height = 0;
    int transparentIndex = -1;
};

enum class WatermarkLook {
    Image,  // one image object N; per page an annotation (/F 4), its form and its graphics state
    Seal    // the seven shared seal objects; per page an annotation and an outer form (opacity)
};
enum class WatermarkAnnotation {
    ImageWatermark,  // /Subtype/Watermark, /F 4 (print)
    SealWatermark,   // /Subtype/Watermark, /F 28 (print, no zoom, no rotate), /MK, /DA
    Stamp            // the red "Approved" rubber stamp, /F 4, /NM a fresh UUID
};

// One page of the update: the annotation's rectangle and the rotation whose translation the
// appearance's matrix takes (0: the identity).
struct WatermarkPage {
    int page = 0;
    WatermarkRect rect;
    int matrixRotation = 0;
};

// The page's /Annots with `annotation` added: the object to write again (its text without the
// CR LF that follows it), its number and generation, and the page object's number for /P.
struct WatermarkAnnotsPatch {
    std::string text;
    int number = 0, generation = 0, pageObject = 0;
};
// False when the page's /Annots cannot be patched; the writer then stops.
using WatermarkAnnotsPatcher = std::function<bool(int page, int annotation, WatermarkAnnotsPatch& out)>;

struct WatermarkPlan {
    WatermarkLook look = WatermarkLook::Image;
    WatermarkAnnotation annotation = WatermarkAnnotation::ImageWatermark;
    int first = 0;            // N, the old /Size
    std::string opacity;      // the CA and ca text (FixedSix of the caller's value)
    // Seal look: the seven shared objects before the pages (N … N+6, then two per page) or
    // after them (two per page from N, then the seven).
    bool sharedAfterPages = false;
    std::vector<WatermarkPage> pages;
    // The section.
    std::string oldTrailer;       // without /XRefStm
    long long previousOffset = 0;
    bool stream = false;
};

enum class WatermarkStatus {
    Done,
    NotPatched,      // a page's /Annots cannot be patched
    NotCompressed,   // a form content cannot be compressed (or the picture is missing)
    NoTrailer,       // the old trailer gives no classic trailer
    NoNm,            // no UUID for a stamp's /NM
    NumbersOutOfRange  // N below 1, or numbers that would leave the int range
};
struct WatermarkResult {
    WatermarkStatus status = WatermarkStatus::Done;
    int page = 0;            // NotPatched: the page
    int nextFree = 0;        // M
    long long startXRef = 0;
};

// The next free object number after the plan's objects (in 64 bits: it may exceed the int range).
long long WatermarkNextFree(const WatermarkPlan& plan);

// Writes the plan's objects and section into `update`. `image` for the image look, `seal` for
// the seal look; `compress` makes the forms' Flate data, each content compressed once per call.
WatermarkResult WriteWatermarkUpdate(UpdateWriter& update, const WatermarkPlan& plan, const WatermarkImage* image,
                                     const SealPicture* seal, const WatermarkAnnotsPatcher& patch,
                                     const SealCompressor& compress);

// The image object's text (exposed for its byte tests).
std::string WatermarkImageObject(int number, const WatermarkImage& image);

}  // namespace ql
