/*
 * Puts one strip of a cut seal on each page of a range and ties the strips' widgets to a single
 * signature dictionary, in two steps. The first step copies the source, fixes the object numbers,
 * writes the AcroForm, then goes page by page: choose the strip, cut or reuse it, place it, patch
 * the page, write widget, wrapper and appearance. It ends with the signature dictionary and hands
 * back the offset of the signature window. The second step splices the content file in at that
 * offset, so it needs the prepared file and the offset of a first step that succeeded.
 */
#include "pdfgen/seamgen.h"

#include <cstdlib>
#include <exception>
#include <map>
#include <tuple>
#include <vector>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/sealappearance.h"
#include "pdfgen/signparts.h"
#include "pdfgen/signupdate.h"
#include "pdfgen/xrefsection.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/image.h"
#include "seal/picture.h"
#include "seal/sealimage.h"

namespace ql {

namespace {

const char kSeamName[] = "VN_SignPDF_New_GeneratePerforationLinearizedSignPDF";
const char kSeamRotationName[] = "VN_SignPDF_New_GeneratePerforationLinearizedSignPDFForRotation";
const char kSeamVersion[] = "V2.0";
const char kSeamOpacity[] = "0.874994";
constexpr int kObjectsPerPage = 9;  // widget, wrapper, the seven appearance objects

// One strip as the call made it: the size it was cut at (before any turn), its seal files read
// whole (after the turn) and its two forms compressed.
struct Strip {
    // Kept apart from seal.picture's size because SeamRotationMapping swaps the sides of a turned
    // strip itself. A 40 x 80 strip has an 80 x 40 picture once turned; placing it by the turned
    // size would swap the sides twice.
    int cutWidth = 0, cutHeight = 0;
    SealAppearanceBytes seal;
};

// Cuts, turns and decodes each distinct strip (s of n, turned or not) once per call; the strip
// file is deleted after every strip and when the call ends.
class StripMaker {
public:
    // Holds references to the request and the reader, so both must outlive the maker.
    StripMaker(const SeamSealRequest& rq, PdfObjectSource& reader, LogHookProc log, const char* name)
        : rq_(rq), reader_(reader), log_(log), name_(name) {}
    ~StripMaker() {
        if (!stripPath_.empty()) port::DeleteFile(stripPath_);
    }
    // Must succeed before the first Get, since Make cuts into stripPath_ and Get deletes that
    // path.
    bool MakeName() { return GetGuidTmpFileName(stripPath_, "") == 1; }

    // Returns null when the strip cannot be made; a failure is not cached. The pointer refers to a
    // map node, so it stays valid while later strips are added, until the maker itself goes.
    const Strip* Get(const SeamStrip& strip, bool turn) {
        // With 60 as the last page, pages 1 and 31 both show strip 1 of 30 and share one entry
        // unless just one of them is turned. The direction is left out of the key because it is
        // fixed for the whole request.
        auto key = std::make_tuple(strip.number, strip.count, turn);
        if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
        Strip made;
        bool ok = Make(strip, turn, made);
        port::DeleteFile(stripPath_);
        if (!ok) return nullptr;
        return &cache_.emplace(key, std::move(made)).first->second;
    }

private:
    bool Make(const SeamStrip& strip, bool turn, Strip& out) {
        const char* path = stripPath_.c_str();
        if (SlicePictureToGif(path, rq_.sealPicturePath.c_str(), nullptr, rq_.direction, strip.number, strip.count) !=
            0) {
            log_("%s...strip %d of %d not cut (direction %d)", name_, strip.number, strip.count, rq_.direction);
            return false;
        }
        port::Picture cut;
        if (!cut.Load(stripPath_)) {
            log_("%s...strip %d of %d not loaded", name_, strip.number, strip.count);
            return false;
        }
        // Measured here because the turn below works on the same path, after which the uncut size
        // can no longer be read from the file.
        out.cutWidth = cut.Width();
        out.cutHeight = cut.Height();
        if (turn && RotatePictureToGif(path) != 0) {
            log_("%s...strip %d of %d not turned", name_, strip.number, strip.count);
            return false;
        }
        int w = 0, h = 0;
        // The three seal files have the same paths for each strip and are overwritten by the next
        // one, so their contents are read into memory at once. The size comes from the strip as it
        // is now, after any turn.
        if (MakeSealFiles(path, rq_.indexPath.c_str(), rq_.maskPath.c_str(), rq_.palettePath.c_str(), &w, &h) != 0 ||
            !ReadSealPicture(rq_.indexPath, rq_.palettePath, rq_.maskPath, w, h, out.seal.picture)) {
            log_("%s...strip %d of %d not decoded", name_, strip.number, strip.count);
            return false;
        }
        if (!out.seal.Compress([this](std::string_view data, std::string& z) { return reader_.Compress(data, z); })) {
            log_("%s...compression failed", name_);
            return false;
        }
        return true;
    }

    const SeamSealRequest& rq_;
    PdfObjectSource& reader_;
    LogHookProc log_;
    const char* name_;
    std::string stripPath_;
    std::map<std::tuple<int, int, bool>, Strip> cache_;
};

struct SeamPolicy {
    const char* name;
    bool rotationMode;  // reads page turns and maps the widgets; no "linearized" option
};

// Runs the whole first pass. Object numbers are settled before anything is appended, because the
// AcroForm lists the widgets ahead of their being written and each widget names the signature
// dictionary that follows them.
int FirstPass(const SeamPolicy& policy, const SeamSealRequest& rq, PdfObjectSource& reader,
              GeneratorOptions& options, int& windowOffset) {
    const char* name = policy.name;
    SignUpdateSession session(reader, name);
    SignatureParts parts(session);
    LogHookProc log = session.Log();
    PassOptions o;  // the seam's /Location never names the machine
    o.computerName = options.Read("computername");
    o.sm2 = std::atoi(options.Read("SM2").c_str());
    if (!policy.rotationMode) o.linearized = options.Read("linearized");

    // Checked ahead of CopySource, so a reversed or non-positive range is refused before the copy.
    // It also makes `pages` below at least 1. The check against the page count has to wait for
    // ReadDocument.
    if (!PageRangeAccepted(rq, log, name)) return kSeamStripFailed;
    if (session.CopySource(rq.sourcePath, rq.preparedPath) != kGenerateDone) return kSeamFileFailed;
    StripMaker strips(rq, reader, log, name);
    if (!strips.MakeName()) return kSeamNoTemporary;
    if (parts.ReadDocument() != kGenerateDone) return kSeamNoTemporary;
    if (!PageRangeInDocument(session, rq)) return kSeamStripFailed;

    // With 50 as the first free number, no AcroForm in the document and pages 1 to 3, the new
    // AcroForm is 50, m is 51, the widgets are 51, 60 and 69, and s is 78. With an AcroForm
    // present, n is not set aside and the rest starts one lower.
    const int n = session.FirstNewNumber();
    const bool acroForm = parts.HasAcroForm();
    const int m = acroForm ? n : n + 1;
    const int pages = rq.lastPage - rq.firstPage + 1;
    const int s = m + kObjectsPerPage * pages;
    // For 65 as the last page this is 60. It decides no placement, just which result code a
    // failing page gives when the document has an AcroForm.
    const int completeEnd = 30 * (rq.lastPage / 30);  // the last page of the complete blocks
    std::vector<int> widgets;
    for (int i = 0; i < pages; ++i) widgets.push_back(m + kObjectsPerPage * i);
    int fieldCounter = 0;
    if (int code = parts.WriteAcroForm(widgets, n, fieldCounter, SignatureParts::NewAcroFormLead::WhenNeeded))
        return code == kGenerateFileFailed ? kSeamFileFailed : code;

    PageTurn first;
    if (policy.rotationMode) {
        first = ReadPageTurn(reader, rq.firstPage, reader.PageRotation(rq.firstPage));
        log("%s...first page %d: rotation %d, %dx%d", name, rq.firstPage, first.rotation, first.width, first.height);
    }
    // Filled once for the fields the widgets have in common; WriteSignatureWidget takes a copy and
    // adds each page's own values.
    templates::WidgetFields common = SignatureWidgetCommon(rq, o, kSeamVersion, rq.digitalInfoNumber);
    common.perforation = true;
    UpdateWriter& u = session.Writer();
    for (int p = rq.firstPage; p <= rq.lastPage; ++p) {
        const bool inBlock = p <= completeEnd;
        const int w0 = m + kObjectsPerPage * (p - rq.firstPage);
        const SeamStrip strip = SeamStripOf(p, rq.lastPage);
        PageTurn page;
        bool turn = false;
        if (policy.rotationMode) {
            page = ReadPageTurn(reader, p, reader.PageRotation(p));
            // The strip cannot be fetched before the turn is known, and the rectangle cannot be
            // computed before the strip is cut. The mapping is therefore called twice; this call
            // passes an empty rectangle and uses just the turn, which depends on the direction and
            // the two rotations alone.
            turn = SeamRotationMapping(rq.direction, first, page, {0, 0, 0, 0}).turn;
        }
        const Strip* cut = strips.Get(strip, turn);
        if (!cut) return acroForm && inBlock ? kSeamBlockStripFailed : kSeamStripFailed;
        WidgetRect rect = SeamWidgetRect(rq.direction, rq.anchorX, rq.anchorY, cut->cutWidth, cut->cutHeight);
        if (policy.rotationMode) {
            const WidgetRect placed = rect;
            rect = SeamRotationMapping(rq.direction, first, page, placed).rect;
            log("%s...page %d: rotation %d, %dx%d, strip %d of %d%s [%d %d %d %d] -> [%d %d %d %d]", name, p,
                page.rotation, page.width, page.height, strip.number, strip.count, turn ? " turned" : "", placed.x1,
                placed.y1, placed.x2, placed.y2, rect.x1, rect.y1, rect.x2, rect.y2);
        }
        int pageObject = 0;
        // Comes before the widget, which needs the page's object number from here.
        if (session.AddAnnotsToPage(p, {w0}, pageObject) != kGenerateDone)
            return acroForm && inBlock ? kSeamBlockPageFailed : kSeamStripFailed;

        WriteSignatureWidget(parts, common, w0, rect, pageObject, w0 + 1, s, fieldCounter);
        const SealPicture& seal = cut->seal.picture;
        // The wrapper gets rotation 0 because any turn is already in the strip's pixels, and its
        // size is that of the turned picture. It draws the group form at w0 + 2.
        u.WriteObject(w0 + 1, templates::SealWrapperForm(w0 + 1, seal.width, seal.height, 0, w0 + 2, kSeamOpacity));
        // A cached strip is written again under new numbers for each page that shows it; the cache
        // saves the cutting and compressing, not the objects.
        parts.WriteSealAppearance(w0 + 2, cut->seal);
    }

    // The number after the signature dictionary stays unwritten.
    long long b = 0;
    bool stream = false;
    // The empty rectangle makes the /Location text name the range's first page with (0,0).
    if (EndSignature(parts, rq, options, o, {s, rq.firstPage, WidgetRect{0, 0, 0, 0}, 1}, b, stream) !=
        kGenerateDone)
        return kSeamFileFailed;
    windowOffset = static_cast<int>(b);
    log("%s...pass 1 done:%u b=%lld pages %d-%d objects from %d, %s", name, port::TickCount(), b, rq.firstPage,
        rq.lastPage, n, stream ? "stream" : "table");
    return kSeamDone;
}

// Just the value 1 selects the rotation variant. The policies are static, so the returned
// reference outlives the call.
const SeamPolicy& PolicyOf(const GeneratorBlock& block) {
    static const SeamPolicy kSeam{kSeamName, false};
    static const SeamPolicy kSeamRotation{kSeamRotationName, true};
    return block.rotationMode == 1 ? kSeamRotation : kSeam;
}

// Both passes' frame: the start line, the hand-over by rotation mode, exceptions as 11.
template <typename Step>
int SeamStep(const GeneratorBlock& block, int pass, Step step) {
    LogHookProc log = GetLogHook();
    const SeamPolicy& policy = PolicyOf(block);
    try {
        // The start line carries the plain seam name for both variants; the next line adds the
        // variant's own name, which later messages use.
        log("%s...1:%u keytype=%d outmode=%d pass=%d", kSeamName, port::TickCount(), block.keyType,
            block.outMode, pass);
        if (policy.rotationMode) log("%s...rotation mode: %s", kSeamName, policy.name);
        return step(policy);
    } catch (const std::exception& e) {
        log("%s...exception:%.1024s", policy.name, e.what());
        return kSeamFileFailed;
    } catch (...) {
        log("%s...exception", policy.name);
        return kSeamFileFailed;
    }
}

}  // namespace

// With 65 as the last page the complete blocks end at 60: page 30 gives 30 of 30, page 31 gives 1
// of 30, page 61 gives 1 of 5 and page 65 gives 5 of 5. The count starts at page 1 of the
// document, not at the range's first page, so a range from page 5 begins with strip 5.
SeamStrip SeamStripOf(int page, int lastPage) {
    const int complete = 30 * (lastPage / 30);
    if (page <= complete) return {page % 30 == 0 ? 30 : page % 30, 30};
    // Reached with page <= lastPage just when lastPage is no multiple of 30, so the count is not
    // zero there.
    return {page % 30, lastPage % 30};
}

// For direction 1, anchor (100, 100) and a 40 x 80 strip, dx is -20 and dy is -60, giving [80 40
// 120 120]. Both corners get the same offset, so rounding in the divisions can shift the strip but
// not change its size.
WidgetRect SeamSlicePlacement(int direction, int x, int y, int w, int h) {
    int dx = 0, dy = 0;
    switch (direction) {
        case 0: dx = -(w / 2); break;
        case 1: dx = -(w / 2); dy = -((3 * h) / 4); break;
        case 2: dx = -((3 * w) / 4); dy = -(h / 2); break;
        case 3: dy = -(h / 2); break;
        default: break;
    }
    return {x + dx, y + dy, x + dx + w, y + dy + h};
}

// The same strip becomes [85 50 115 110], losing 5 on the left and right and 10 at the bottom and
// top. A side shorter than 8 is not shrunk, since its eighth rounds to 0.
WidgetRect SeamWidgetRect(int direction, int x, int y, int w, int h) {
    const WidgetRect r = SeamSlicePlacement(direction, x, y, w, h);
    return {r.x1 + w / 8, r.y1 + h / 8, r.x2 - w / 8, r.y2 - h / 8};
}

SeamCell SeamRotationMapping(int direction, const PageTurn& first, const PageTurn& page, const WidgetRect& r) {
    const int a = QuarterTurns(first.rotation), c = QuarterTurns(page.rotation);
    // Has to come before the table lookup: QuarterTurns returns -1 for an unknown rotation, and
    // the three values are used as indices.
    if (a < 0 || c < 0 || direction < 0 || direction > 3) return {};
    const int x1 = r.x1, y1 = r.y1, x2 = r.x2, y2 = r.y2, rw = x2 - x1, rh = y2 - y1;
    const int W0 = first.width, H0 = first.height, Wp = page.width, Hp = page.height;
    // The new lower-left corner and whether the strip turns; the size is added after the lookup. A
    // strip turns when the two rotations are an odd number of quarter turns apart, and stays where
    // it was when they are equal. Moved strips lie flush with a page edge: directions 0 and 1
    // carry over the x position, 2 and 3 the y position.
    struct Cell {
        bool t;
        int nx, ny;
    };
    // Rows: the first page's rotation; columns: the page's. A cell with T turns the strip.
    const Cell cells[4][4][4] = {
        {
            {{false, x1, y1}, {true, Wp - rh, x1}, {false, Wp - x2, Hp - rh}, {true, 0, Hp - x2}},
            {{true, 0, Hp - x2}, {false, x1, y1}, {true, Wp - rh, x1}, {false, Wp - x2, Hp - rh}},
            {{false, W0 - x2, Hp - rh}, {true, 0, W0 - x2}, {false, x1, y1}, {true, Wp - rh, Hp - W0 + x1}},
            {{true, Wp - rh, Hp - W0 + x1}, {false, W0 - x2, Hp - rh}, {true, 0, W0 - x2}, {false, x1, y1}},
        },
        {
            {{false, x1, y1}, {true, 0, x1}, {false, Wp - x2, 0}, {true, Wp - rh, Hp - x2}},
            {{true, Wp - rh, Hp - x2}, {false, x1, y1}, {true, 0, x1}, {false, Wp - x2, 0}},
            {{false, W0 - x2, 0}, {true, Wp - rh, W0 - x2}, {false, x1, y1}, {true, 0, Hp - W0 + x1}},
            {{true, 0, Hp - W0 + x1 - rh}, {false, W0 - x2, 0}, {true, Wp - rh, W0 - x2}, {false, x1, y1}},
        },
        {
            {{false, x1, y1}, {true, H0 - y2, Hp - rw}, {false, 0, H0 - y2}, {true, Wp - H0 + y1, 0}},
            {{true, y1, 0}, {false, x1, y1}, {true, Wp - y2, Hp - rw}, {false, 0, Hp - y2}},
            {{false, 0, Hp - y2}, {true, y1, 0}, {false, x1, y1}, {true, Wp - y2, Hp - rw}},
            {{true, H0 - y2, Hp - rw}, {false, 0, H0 - y2}, {true, Wp - H0 + y1, 0}, {false, x1, y1}},
        },
        {
            {{false, x1, y1}, {true, H0 - y2, 0}, {false, Wp - rw, H0 - y2}, {true, Wp - H0 + y1, Hp - rw}},
            {{true, y1, Hp - rw}, {false, x1, y1}, {true, Wp - y2, 0}, {false, Wp - rw, Hp - y2}},
            {{false, Wp - rw, Hp - y2}, {true, y1, Hp - rw}, {false, x1, y1}, {true, Wp - y2, 0}},
            {{true, H0 - y2, 0}, {false, Wp - rw, H0 - y2}, {true, Wp - H0 + y1, Hp - rw}, {false, x1, y1}},
        },
    };
    // Direction 0, first page at 0, this page at 90 and 842 wide, r = [85 50 115 110]: the cell is
    // {true, 842 - 60, 85}, so the result is [782 85 842 115], 60 wide and 30 high.
    const Cell& cell = cells[direction][a][c];
    SeamCell out;
    out.turn = cell.t;
    out.rect = cell.t ? WidgetRect{cell.nx, cell.ny, cell.nx + rh, cell.ny + rw}
                      : WidgetRect{cell.nx, cell.ny, cell.nx + rw, cell.ny + rh};
    return out;
}

// The window offset is set just when the pass succeeds, and SpliceSeamSealUpdate needs that value
// unchanged.
int PrepareSeamSealUpdate(const SeamSealRequest& request, PdfObjectSource& reader, GeneratorOptions& options,
                          int& windowOffset) {
    return SeamStep(request.block, 0, [&](const SeamPolicy& policy) {
        return FirstPass(policy, request, reader, options, windowOffset);
    });
}

int SpliceSeamSealUpdate(const GeneratorBlock& block, const std::string& preparedPath,
                         const std::string& contentPath, int windowOffset, const std::string& outputPath,
                         WindowForm form) {
    return SeamStep(block, 1, [&](const SeamPolicy& policy) {
        // The splice's own codes are folded into one result, so the log line is where the precise
        // reason can be found.
        int rc = SpliceSignatureWindow(preparedPath, contentPath, windowOffset, outputPath, form);
        if (rc != kSpliceDone) GetLogHook()("%s...pass 2 failed %d", policy.name, rc);
        return rc == kSpliceDone ? kSeamDone : kSeamFileFailed;
    });
}

}  // namespace ql
