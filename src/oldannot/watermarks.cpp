/*
 * Puts a seal picture or a fixed stamp on a page by writing an incremental update. Both operations
 * run under the older operations' mutex, since they share the record and the work files. Each
 * starts an OlderUpdate, reads the trailer dump and the picture work files, fills a WatermarkPlan
 * and ends in WriteAndCommit. The watermark takes its size from the seal GIF, while the stamp
 * demands a picture of one fixed size.
 */
#include "oldannot/watermarks.h"

#include <cmath>
#include <mutex>
#include <string>

#include "foundation/compress.h"
#include "foundation/log.h"
#include "oldannot/olderupdate.h"
#include "oldapi/globalparam.h"
#include "oldapi/operationlock.h"
#include "oldsign/oldpatchers.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/sealappearance.h"
#include "pdfgen/watermarks.h"
#include "port/inflate.h"
#include "seal/sealimage.h"

namespace ql::oldannot {
namespace {

constexpr int kStampWidth = 160, kStampHeight = 159;

// The three paths come from the record, so InitTmpFileNames must have set them before this is
// called.
bool ReadWorkPicture(const SignPDFGlobalParam& g, int w, int h, SealPicture& picture) {
    return ReadSealPicture(pdfgen::FieldText(g.szTmpGifContentFileName, sizeof g.szTmpGifContentFileName),
                           pdfgen::FieldText(g.szTmpGifPaleFileName, sizeof g.szTmpGifPaleFileName),
                           pdfgen::FieldText(g.szTmpMaskFileName, sizeof g.szTmpMaskFileName), w, h, picture);
}

// The page's /Annots from the host's plain page dump (and the page's array dump).
WatermarkAnnotsPatcher HostDumpPatcher() {
    return [](int page, int annotation, WatermarkAnnotsPatch& out) {
        oldsign::PatchedObject p;
        if (oldsign::AddPageAnnotsRef(annotation, page, p) != 1) return false;
        out = {p.text, p.number, p.generation, p.pageObject};
        return true;
    };
}

// The older writers' plan: the seal look with the seven shared objects after the page's two.
WatermarkPlan OlderPlan(const OlderUpdate& u, WatermarkAnnotation annotation, int first, const std::string& trailer,
                        bool stream) {
    WatermarkPlan plan;
    plan.look = WatermarkLook::Seal;
    plan.annotation = annotation;
    // Both callers pass the trailer's size, which in a PDF is one more than the highest object
    // number, so new objects cannot collide with old ones. With a size of 50, the page's two
    // objects are 50 and 51 and the seven shared ones 52 to 58. Opacity and pages are left for the
    // caller to fill.
    plan.first = first;
    plan.sharedAfterPages = true;
    plan.oldTrailer = trailer;
    plan.previousOffset = u.g.nPrev;
    plan.stream = stream;
    return plan;
}

int WriteAndCommit(OlderUpdate& u, const WatermarkPlan& plan, const SealPicture& seal) {
    // This only fills u.update in memory. Any status other than Done returns before Commit, so a
    // half-made update never reaches the result file.
    WatermarkResult r = WriteWatermarkUpdate(u.update, plan, nullptr, &seal, HostDumpPatcher(), CompressWithReader);
    if (r.status != WatermarkStatus::Done) {
        GetLogHook()("%s...%s", u.name,
                     r.status == WatermarkStatus::NotPatched ? "the page dump cannot be patched"
                     : r.status == WatermarkStatus::NoTrailer ? "the trailer dump is no dictionary with /Root"
                                                              : "the appearance cannot be made");
        return 0;
    }
    return u.Commit(r.startXRef);
}

int WatermarkSteps(int x, int y, float opacity, int page, bool scaled, float scale) {
    const char* name = scaled ? "VN_SignPDF_AddWaterMarkByPic2" : "VN_SignPDF_AddWaterMarkByPic";
    LogHookProc log = GetLogHook();
    int w = 0, h = 0;
    // This comes first because the rectangle below is computed from the GIF's width and height.
    if (GetGifFileNames(&w, &h) != 1) {
        log("%s...the seal GIF cannot be read", name);
        return 0;
    }
    WatermarkRect rect;
    // For the scaled form, x 100, y 200, a 160 x 80 GIF and scale 0.5 give the rectangle [100,
    // 200, 180, 240].
    const bool inRange = scaled ? ScaledWatermarkRect(x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), scale,
                                                      rect)
                                : SizedWatermarkRect(x, y, w, h, rect);
    // The opacity ends up as a number in PDF text, which has no notation for infinity or NaN, so
    // such values are stopped before anything is written.
    if (!inRange || !std::isfinite(opacity)) {
        log("%s...the rectangle or the opacity is not a number in range", name);
        return 0;
    }
    OlderUpdate u(name);
    if (!u.Begin(OlderUpdate::Linearization::HeadScan, false) || !u.PrevIsTheSources()) return 0;
    std::string trailer;
    int size = 0;
    if (oldsign::GetTrailerAndSize(trailer, size) != 1) {
        log("%s...the trailer dump cannot be read", name);
        return 0;
    }
    // Stored as soon as it is known, so the record keeps the new size even when a later step
    // fails.
    u.g.nTrailerSize = size;
    SealPicture seal;
    if (!ReadWorkPicture(u.g, w, h, seal)) return 0;
    WatermarkPlan plan = OlderPlan(u, WatermarkAnnotation::SealWatermark, size, trailer, u.linearized);
    plan.opacity = pdfgen::FixedSix(opacity);
    // The older form keeps the unrotated rectangle and the identity matrix on every page.
    plan.pages.push_back({page, rect, 0});
    return WriteAndCommit(u, plan, seal);
}

// The picture work files hold a 160 × 159 picture: the size the stamp's objects declare.
bool StampPictureFits(const SealPicture& p) {
    // 160 x 159 makes 25440 pixels, at one byte each. The index and mask streams must both inflate
    // to exactly that length; work files left by a GIF with another pixel count fail here instead
    // of giving an image whose data disagrees with its declared size.
    const size_t pixels = static_cast<size_t>(kStampWidth) * kStampHeight;
    size_t index = 0, mask = 0;
    return port::InflatedSize(p.index, pixels, index) && index == pixels && port::InflatedSize(p.mask, pixels, mask) &&
           mask == pixels;
}

int StampSteps() {
    static const char kName[] = "VN_SignPDF_AddStamp";
    LogHookProc log = GetLogHook();
    SignPDFGlobalParam& g = OldApi().record;
    // Besides setting the work-file names this wipes the record's PIN, so InitParamEx has to run
    // again before an operation that needs it. The source name set next also stays in the record
    // after the call. nPrev is not set here and must already fit the stamp's file.
    InitTmpFileNames();
    CopyToField(g.szSrcFileName, kStampFileName);
    OlderUpdate u(kName);
    if (!u.Begin(OlderUpdate::Linearization::None, false, true) || !u.PrevIsTheSources()) return 0;
    std::string trailer;
    int size = 0;
    if (oldsign::GetTrailerAndSize(trailer, size) != 1) {
        log("%s...the trailer dump cannot be read", kName);
        return 0;
    }
    g.nTrailerSize = size;
    SealPicture seal;
    if (!ReadWorkPicture(g, kStampWidth, kStampHeight, seal) || !StampPictureFits(seal)) {
        log("%s...the picture work files hold no %d x %d picture", kName, kStampWidth, kStampHeight);
        return 0;
    }
    WatermarkPlan plan = OlderPlan(u, WatermarkAnnotation::Stamp, size, trailer, false);
    plan.opacity = "0.874994";
    // The rectangle is 260 - 100 = 160 wide and 259 - 100 = 159 high, one unit per picture pixel.
    // Changing kStampWidth or kStampHeight means changing these numbers too.
    plan.pages.push_back({1, {100, 100, 260, 259}, 0});
    return WriteAndCommit(u, plan, seal);
}

}  // namespace

int AddWaterMarkByPic(int x, int y, float opacity, int page, bool scaled, float scale) {
    // Held until the update is committed, because another older operation could otherwise replace
    // the record or the work files between two steps.
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return WatermarkSteps(x, y, opacity, page, scaled, scale);
}

int AddStamp() {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return StampSteps();
}

}  // namespace ql::oldannot
