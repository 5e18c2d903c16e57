#include "operations/watermarks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "operations/readerdumps.h"
#include "pdfgen/appendedcopy.h"
#include "pdfgen/comments.h"
#include "pdfgen/linearized.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/watermarks.h"
#include "port/clock.h"
#include "port/files.h"
#include "seal/sealimage.h"

namespace ql {
namespace {

const char kPic[] = "VN_SignPDF_New_AddWaterMarkByPic";
const char kPicFy[] = "VN_SignPDF_New_AddWaterMarkByPic_Fy";
const char kPic2[] = "VN_SignPDF_New_AddWaterMarkByPic2";
const char kPicEx[] = "VN_SignPDF_New_AddWaterMarkByPicEx";

// The picture's three seal image files under GUID names, deleted when the call ends.
struct PictureFiles {
    std::string index, mask, palette;
    int width = 0, height = 0, transparent = -1;
    PictureFiles() = default;
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;
    ~PictureFiles() {
        for (const std::string* p : {&index, &mask, &palette})
            if (!p->empty()) port::DeleteFile(*p);
    }
    // 0, or the code of the failed step (1 no name, 2 the GIF cannot be read).
    int Make(const char* name, const char* gif) {
        for (std::string* p : {&index, &mask, &palette})
            if (GetGuidTmpFileName(*p, "") != 1) return kWatermarkNoTemporaryName;
        if (MakeSealFiles(gif, index.c_str(), mask.c_str(), palette.c_str(), &width, &height, &transparent) != 0) {
            GetLogHook()("%s...the picture cannot be read as a GIF", name);
            return kWatermarkPictureUnreadable;
        }
        return kWatermarkDone;
    }
    // The image look's picture: the index and palette files as the writer takes them.
    bool ReadImage(WatermarkImage& image) const {
        image.width = width;
        image.height = height;
        image.transparentIndex = transparent;
        return port::ReadWholeFile(index, image.index) && port::ReadWholeFile(palette, image.palette);
    }
};

// One watermark update: the copy of the very file the reader opened, begun beside the output,
// the reader's dumps, the old trailer and the update.
struct WatermarkUpdate {
    WatermarkUpdate(const char* n, PdfObjectSource& r) : name(n), reader(r) {}
    const char* name;
    PdfObjectSource& reader;
    ReaderDumps d;
    AppendedCopy copy;
    UpdateWriter update{0};
    bool linearized = false;
    int previous = 0;
    std::string trailer;
    int size = 0;

    int Begin(const char* src, const char* des) {
        if (!src || !des) return kWatermarkFailed;
        AppendedCopy::Status status = BeginCopyOfOpenedFile(copy, reader, name, src, des);
        if (status != AppendedCopy::Status::Ready)
            return status == AppendedCopy::Status::OutputUnwritable ? kWatermarkFailed : kWatermarkSourceUncopied;
        linearized = HeadSaysLinearized(src) == 1;
        update = UpdateWriter(copy.SourceSize());
        // The first object begins on a line of its own.
        if (!copy.SourceEndsWithLineEnd()) update.Write("\r\n");
        return d.Name() ? kWatermarkDone : kWatermarkNoTemporaryName;
    }

    // The old trailer and N from the dumps of `page`.
    int ReadTrailer(int page) {
        reader.GetObjData(page, previous, d.page, d.catalog, d.trailer, d.annots);
        if (GetTrailerSizeEx(d.trailer, trailer, size) != 0) {
            GetLogHook()("%s...the trailer dump cannot be read", name);
            return kWatermarkTrailerUnreadable;
        }
        // A trailer that understates its /Size must not make a new object take an old number.
        PdfDocumentFacts facts = reader.Facts();
        if (facts.known) size = std::max(size, facts.maxObjectNumber + 1);
        return kWatermarkDone;
    }

    // Every page's /Annots patched from that page's own dumps.
    WatermarkAnnotsPatcher Patcher() {
        return [this](int page, int annotation, WatermarkAnnotsPatch& out) {
            int ignored = 0;
            for (const std::string* p : {&d.page, &d.catalog, &d.trailer, &d.annots}) port::DeleteFile(*p);
            reader.GetObjData(page, ignored, d.page, d.catalog, d.trailer, d.annots);
            if (AddAnnotRefEx(d.page, d.annots, annotation, out.number, out.pageObject, out.text) != 1) return false;
            int number = 0;
            ReadObjectHeader(pdfgen::TrimLeft(out.text), number, out.generation);
            return true;
        };
    }

    WatermarkPlan Plan(WatermarkLook look, WatermarkAnnotation annotation, float opacity) const {
        WatermarkPlan plan;
        plan.look = look;
        plan.annotation = annotation;
        plan.first = size;
        plan.opacity = pdfgen::FixedSix(opacity);
        plan.oldTrailer = trailer;
        plan.previousOffset = previous;
        plan.stream = CommentSectionIsStream(linearized, trailer, true);
        return plan;
    }

    int Write(const WatermarkPlan& plan, const WatermarkImage* image, const SealPicture* seal) {
        LogHookProc log = GetLogHook();
        WatermarkResult r = WriteWatermarkUpdate(update, plan, image, seal, Patcher(),
                                                 [this](std::string_view in, std::string& out) {
                                                     return reader.Compress(in, out);
                                                 });
        switch (r.status) {
            case WatermarkStatus::Done:
                break;
            case WatermarkStatus::NotPatched:
                log("%s...page %d: its /Annots cannot be patched", name, r.page);
                return kWatermarkAnnotsUnpatched;
            case WatermarkStatus::NoTrailer:
                log("%s...the old trailer is no dictionary with /Root", name);
                return kWatermarkTrailerUnreadable;
            case WatermarkStatus::NumbersOutOfRange:
                log("%s...the object numbers would leave the int range", name);
                return kWatermarkFailed;
            case WatermarkStatus::NotCompressed:
            case WatermarkStatus::NoNm:
                log("%s...an appearance cannot be made", name);
                return kWatermarkFailed;
        }
        if (!copy.Commit(update.Bytes())) {
            log("%s...the output cannot be written", name);
            return kWatermarkFailed;
        }
        log("%s...done, %zu page(s)", name, plan.pages.size());
        return kWatermarkDone;
    }
};

bool OpacityIsNumber(const char* name, float opacity) {
    if (std::isfinite(opacity)) return true;
    GetLogHook()("%s...the opacity is not a number", name);
    return false;
}

// The rectangle a watermark computes from the picture's size before the copy begins; false when
// it leaves the int range.
using PictureRect = std::function<bool(const PictureFiles&)>;

// The steps every picture watermark opens with, in this order: the picture's seal image files,
// the rectangle (when `rect` is given), the opacity, the copy beside the output and the trailer
// read from the dumps of `trailerPage`. 0, or the code of the step that failed.
int OpenWatermark(const WatermarkPicture& c, PictureFiles& pic, WatermarkUpdate& u, int trailerPage,
                  const PictureRect& rect) {
    if (int code = pic.Make(u.name, c.picture); code != kWatermarkDone) return code;
    if (rect && !rect(pic)) {
        GetLogHook()("%s...the rectangle is not a number in the int range", u.name);
        return kWatermarkFailed;
    }
    if (!OpacityIsNumber(u.name, c.opacity)) return kWatermarkFailed;
    if (int code = u.Begin(c.src, c.des); code != kWatermarkDone) return code;
    return u.ReadTrailer(trailerPage);
}

// The pages of a range the document holds; false (logged) for a page it does not.
bool RangeInDocument(WatermarkUpdate& u, int first, int last) {
    if (first > last) return true;
    PdfDocumentFacts facts = u.reader.Facts();
    if (first >= 1 && (!facts.known || last <= facts.pageCount)) return true;
    GetLogHook()("%s...pages %d-%d are not all in the document", u.name, first, last);
    return false;
}

// How one page of a range is placed.
enum class PagePlaced { Placed, SizeUnknown, OutOfRange };

// Plans the pages first..last (none when first > last), each rectangle and rotation from `place`:
// 0; 5 when the document lacks a page of the range; 404 (logged) for a page that cannot be placed.
template <class Place>
int PlanRange(WatermarkUpdate& u, int first, int last, WatermarkPlan& plan, Place place) {
    if (!RangeInDocument(u, first, last)) return kWatermarkAnnotsUnpatched;
    for (int p = first; p <= last; ++p) {
        WatermarkPage page;
        page.page = p;
        switch (place(p, page.rect, page.matrixRotation)) {
            case PagePlaced::Placed:
                break;
            case PagePlaced::SizeUnknown:
                GetLogHook()("%s...page %d: its size is unknown", u.name, p);
                return kWatermarkFailed;
            case PagePlaced::OutOfRange:
                GetLogHook()("%s...page %d: the rectangle leaves the int range", u.name, p);
                return kWatermarkFailed;
        }
        plan.pages.push_back(page);
    }
    return kWatermarkDone;
}

int PictureSteps(PdfObjectSource& reader, const PictureWatermarkCall& c) {
    const char* name = c.sizing == WatermarkSizing::Sized ? kPicFy : kPic;
    if (c.sizing == WatermarkSizing::Sized)
        GetLogHook()("%s...1", name);
    else
        GetLogHook()("%s...1:%u", name, port::TickCount());
    PictureFiles pic;
    WatermarkUpdate u(name, reader);
    WatermarkRect rect;
    if (int code = OpenWatermark(c, pic, u, c.page,
                                 [&](const PictureFiles& p) {
                                     return c.sizing == WatermarkSizing::Sized
                                                ? SizedWatermarkRect(c.x, c.y, c.width, c.height, rect)
                                                : ScaledWatermarkRect(
                                                      c.x, c.y, static_cast<unsigned>(p.width),
                                                      static_cast<unsigned>(p.height), c.scale, rect);
                                 });
        code != kWatermarkDone)
        return code;
    WatermarkImage image;
    if (!pic.ReadImage(image)) return kWatermarkFailed;
    WatermarkPlan plan = u.Plan(WatermarkLook::Image, WatermarkAnnotation::ImageWatermark, c.opacity);
    plan.pages.push_back({c.page, rect, reader.PageRotation(c.page)});
    return u.Write(plan, &image, nullptr);
}

int PlacedSteps(PdfObjectSource& reader, const PlacedWatermarkCall& c) {
    LogHookProc log = GetLogHook();
    log("%s...1:%u", kPic2, port::TickCount());
    PictureFiles pic;
    WatermarkUpdate u(kPic2, reader);
    if (int code = OpenWatermark(c, pic, u, c.firstPage, nullptr); code != kWatermarkDone) return code;
    WatermarkImage image;
    if (!pic.ReadImage(image)) return kWatermarkFailed;
    WatermarkPlan plan = u.Plan(WatermarkLook::Image, WatermarkAnnotation::ImageWatermark, c.opacity);
    if (!IsWatermarkPlacement(c.placement)) {
        // Kept as the callers know it: the update holds the image alone.
        log("%s...placement %d is not 1, 2 or 3: no page is marked", kPic2, c.placement);
    } else {
        const auto placement = static_cast<WatermarkPlacement>(c.placement);
        const unsigned w = static_cast<unsigned>(pic.width), h = static_cast<unsigned>(pic.height);
        int code =
            PlanRange(u, c.firstPage, c.lastPage, plan, [&](int p, WatermarkRect& rect, int& rotation) {
                int pageWidth = 0, pageHeight = 0;
                if (placement == WatermarkPlacement::Centred) rotation = reader.PageRotation(p);
                // A page without a media box has the size viewers assume, which the reader gives.
                if (placement == WatermarkPlacement::RightEdge &&
                    !reader.PageSize(p, pageWidth, pageHeight) && pageWidth <= 0)
                    return PagePlaced::SizeUnknown;
                return PlacedWatermarkRect(placement, c.x, c.y, w, h, rotation, pageWidth, rect)
                           ? PagePlaced::Placed
                           : PagePlaced::OutOfRange;
            });
        if (code != kWatermarkDone) return code;
    }
    return u.Write(plan, &image, nullptr);
}

int SealSteps(PdfObjectSource& reader, const SealWatermarkCall& c) {
    GetLogHook()("%s...1:%u", kPicEx, port::TickCount());
    PictureFiles pic;
    WatermarkUpdate u(kPicEx, reader);
    WatermarkRect base;
    if (int code = OpenWatermark(c, pic, u, 1,
                                 [&](const PictureFiles& p) {
                                     return ScaledWatermarkRect(c.x, c.y, static_cast<unsigned>(p.width),
                                                                static_cast<unsigned>(p.height), c.scale,
                                                                base);
                                 });
        code != kWatermarkDone)
        return code;
    SealPicture seal;
    if (!ReadSealPicture(pic.index, pic.palette, pic.mask, pic.width, pic.height, seal)) return kWatermarkFailed;
    WatermarkPlan plan = u.Plan(WatermarkLook::Seal, WatermarkAnnotation::SealWatermark, c.opacity);
    int code = PlanRange(u, c.firstPage, c.lastPage, plan, [&](int p, WatermarkRect& rect, int& rotation) {
        rotation = reader.PageRotation(p);
        return ShrunkWatermarkRect(base, rotation, rect) ? PagePlaced::Placed : PagePlaced::OutOfRange;
    });
    if (code != kWatermarkDone) return code;
    return u.Write(plan, nullptr, &seal);
}

}  // namespace

int AddPictureWatermark(PdfObjectSource& reader, const PictureWatermarkCall& call) {
    return PictureSteps(reader, call);
}

int AddPlacedWatermarks(PdfObjectSource& reader, const PlacedWatermarkCall& call) {
    return PlacedSteps(reader, call);
}

int AddSealWatermarks(PdfObjectSource& reader, const SealWatermarkCall& call) { return SealSteps(reader, call); }

}  // namespace ql
