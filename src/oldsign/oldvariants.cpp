/*
 * Carries the full-screen, find-text and seam-seal signatures of the older interface. They differ
 * only in the OlderSignaturePlan they build: the pages, the rectangles, the seal source and the
 * ending of the update. A whole signature runs inside OlderCall, which locks and cleans up, and
 * goes through SignInTwoPasses. The Generate functions run a single pass without lock or clean-up,
 * so their caller must keep the order of pass 0, signing and pass 1.
 */
#include "oldsign/oldvariants.h"

#include "pdfgen/signgen.h"

#include <exception>
#include <mutex>
#include <string>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "oldapi/globalparam.h"
#include "oldapi/operationlock.h"
#include "oldsign/oldkeys.h"
#include "pdfgen/linearized.h"
#include "pdfgen/pdftext.h"
#include "port/files.h"
#include "port/hostarray.h"
#include "seal/sealimage.h"

namespace ql::oldsign {
namespace {

const char kFullScreen[] = "VN_SignPDF_FullScreenSignature";
const char kFindText[] = "VN_SignPDF_FindTXTSignature";
const char kSliceKey[] = "TMP_GIF_SPLITER_FILE_";

// Taking the array by reference keeps its size known to sizeof; a plain pointer would not compile
// here.
std::string Field(const char (&field)[260]) { return pdfgen::FieldText(field, sizeof field); }

// Pass 0 of a plan, or pass 1 of whichever plan ran pass 0 last.
int RunPass(const OlderSignaturePlan& plan, int pass) {
    // Pass 1 uses nothing of the plan but its name, so a range, size or point given with it has no
    // effect.
    return pass != 0 ? WriteOlderSignedOutput(plan.name) : WriteOlderSignatureUpdate(plan);
}

// Pass 0, the older signer, pass 1: 1 when all three succeed.
int SignInTwoPasses(const OlderSignaturePlan& plan) {
    // The && chain keeps the order and stops at the first failure: no signature without a prepared
    // update, no output without a signature.
    return RunPass(plan, 0) == 1 && SignPDFMessage() == 1 && RunPass(plan, 1) == 1 ? 1 : 0;
}

// The whole call of an older export: its lock, its steps, the work files removed on every road.
template <typename Steps>
int OlderCall(const char* name, Steps&& steps) {
    // Outlives the DeleteTmpFiles call below. The work files have fixed names, so a clean-up
    // outside the lock could remove those of the next operation.
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    int result = 0;
    try {
        result = steps();
    } catch (const std::exception& e) {
        // The precision caps the exception text at 512 bytes in the log line.
        GetLogHook()("%s...exception:%.512s", name, e.what());
        result = 0;
    } catch (...) {
        GetLogHook()("%s...exception", name);
        result = 0;
    }
    DeleteTmpFiles();
    return result;
}

// True means refused and already logged: 0-5 and 4-3 are refused, 3-3 passes.
bool RangeRefused(const char* name, int first, int last) {
    if (first >= 1 && first <= last) return false;
    GetLogHook()("%s...page range %d-%d refused", name, first, last);
    return true;
}

// A version other than 1 counts as 2. The answers are string literals, so a plan can keep the
// pointer.
const char* PerforationName(int version, bool stream) {
    if (version == 1) return stream ? "GeneratePerforationSignPDFLinearized" : "GeneratePerforationSignPDF";
    return stream ? "GeneratePerforationSignPDF2Linearized" : "GeneratePerforationSignPDF2";
}

// The slice of a page decoded from its own path into the record's seal work files; the host's
// seal picture (szGifFileName) is never written.
bool ReadSlice(const char* writer, int page, int last, SealPicture& picture) {
    const SignPDFGlobalParam& g = OldApi().record;
    // The slice depends on the last page as well: page 31 of a range ending at 45 reads slice 31,
    // but with an end at 60 it reads slice 1.
    const int k = SliceNumber(page, last);
    const std::string slice = TmpFileName(kSliceKey, k);
    if (slice.empty() || !port::FileExists(slice)) {
        GetLogHook()("%s...page %d: its slice %s%d is missing", writer, page, kSliceKey, k);
        return false;
    }
    int w = 0, h = 0;
    // Every page decodes into the same three work files, so the picture must be read back before
    // the next slice overwrites them.
    if (MakeSealFiles(slice.c_str(), g.szTmpGifContentFileName, g.szTmpMaskFileName, g.szTmpGifPaleFileName, &w,
                      &h) != QL_SEAL_OK) {
        GetLogHook()("%s...page %d: its slice %d cannot be decoded", writer, page, k);
        return false;
    }
    return ReadSealPicture(Field(g.szTmpGifContentFileName), Field(g.szTmpGifPaleFileName),
                           Field(g.szTmpMaskFileName), w, h, picture);
}

int RunPerforation(int version, bool stream, int first, int last, int pass, int x, int y) {
    try {
        // Only pass 0 checks the range, since pass 1 does not use it.
        if (pass == 0 && RangeRefused(PerforationName(version, stream), first, last)) return 0;
        return RunPass(PerforationPlan(version, stream, first, last, x, y), pass);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// --- full-screen ---------------------------------------------------------------------------

WidgetRect FullScreenPlacement(int x, int y, int w, int h) {
    // Three quarters of the height lie below the point. For 50,400 and an 80 by 100 seal, y1 is
    // 400 - 75 = 325 and the rectangle is 50,325 to 130,425.
    const int y1 = y - (3 * h) / 4;
    return {x, y1, x + w, y1 + h};
}

// Keeps the lower-left corner and takes a quarter off width and height: 50,325 to 130,425 becomes
// 50,325 to 110,400.
WidgetRect FullScreenWidget(const WidgetRect& s) {
    return {s.x1, s.y1, s.x2 - (s.x2 - s.x1) / 4, s.y2 - (s.y2 - s.y1) / 4};
}

OlderSignaturePlan FullScreenPlan(bool stream, int first, int last, int w, int h, const WidgetRect& seal) {
    OlderSignaturePlan plan;
    plan.name = stream ? "GenerateFullScreenSignPDFLinearized" : "GenerateFullScreenSignPDF";
    plan.layout = AppearanceLayout::PerWidget;
    plan.ending = stream ? UpdateEnding::XRefStream : UpdateEnding::ClassicTable;
    // A first page below 1 gives a plan without widgets, as the condition fails at once.
    for (int p = first; p <= last && first >= 1; ++p) plan.widgets.push_back({p, FullScreenWidget(seal)});
    // The full picture size goes into the plan, although the widgets are a quarter smaller each
    // way.
    plan.sealWidth = w;
    plan.sealHeight = h;
    return plan;
}

int GenerateFullScreenSignPDF(int first, int last, int w, int h, int x1, int y1, int x2, int y2, int pass) {
    return RunPass(FullScreenPlan(false, first, last, w, h, {x1, y1, x2, y2}), pass);
}

int GenerateFullScreenSignPDFLinearized(int first, int last, int w, int h, int x1, int y1, int x2, int y2, int pass) {
    return RunPass(FullScreenPlan(true, first, last, w, h, {x1, y1, x2, y2}), pass);
}

int FullScreenSignature(int x, int y, int firstPage, int lastPage, int /*unused*/) {
    return OlderCall(kFullScreen, [&] {
        if (RangeRefused(kFullScreen, firstPage, lastPage)) return 0;
        int w = 0, h = 0;
        if (GetGifFileNames(&w, &h) != 1) {
            GetLogHook()("%s...the seal picture cannot be read", kFullScreen);
            return 0;
        }
        const WidgetRect seal = FullScreenPlacement(x, y, w, h);
        const std::string source = Field(OldApi().record.szSrcFileName);
        // A negative answer means the source could not be read, 1 selects the cross-reference
        // stream, and the rest the classic table.
        const int linearized = HeadSaysLinearized(source.c_str());
        if (linearized < 0) {
            GetLogHook()("%s...the source cannot be read", kFullScreen);
            return 0;
        }
        // Comes after the refusals above, so the key is not asked for a call that cannot go on.
        ReadCertAndSetPin();
        return SignInTwoPasses(FullScreenPlan(linearized == 1, firstPage, lastPage, w, h, seal));
    });
}

// --- find-text -----------------------------------------------------------------------------

void CentrePositions(TextSignPosition* positions, int count, int w, int h) {
    CentreFoundTextPositions(positions, count, w, h);
}

// Each position is the lower-left corner of a widget three quarters of the seal's size: 100,200
// with an 80 by 40 seal gives 100,200 to 160,230. The multiplication comes before the division, so
// less is lost to rounding.
OlderSignaturePlan FindTextPlan(const std::vector<TextSignPosition>& positions, int w, int h) {
    OlderSignaturePlan plan;
    plan.name = "GenerateFindTXTSignPDF";
    plan.layout = AppearanceLayout::PerWidget;
    plan.ending = UpdateEnding::ClassicTable;
    for (const TextSignPosition& p : positions)
        plan.widgets.push_back({p.nPage, {p.nX, p.nY, p.nX + (3 * w) / 4, p.nY + (3 * h) / 4}});
    // The first position decides the trailer page; an empty list leaves the plan's default.
    if (!positions.empty()) plan.trailerPage = positions.front().nPage;
    plan.sealWidth = w;
    plan.sealHeight = h;
    return plan;
}

int GenerateFindTXTSignPDF(const std::vector<TextSignPosition>& positions, int w, int h, int pass) {
    try {
        return RunPass(FindTextPlan(positions, w, h), pass);
    } catch (...) {
        return 0;
    }
}

int FindTXTSignature(QlHostArray* array, int centring) {
    return OlderCall(kFindText, [&] {
        port::HostArray<TextSignPosition> positions(array);
        // Must pass before Data and Size are used on the host's array.
        if (!positions.Valid()) {
            GetLogHook()("%s...the position array is missing or inconsistent", kFindText);
            return 0;
        }
        int w = 0, h = 0;
        if (GetGifFileNames(&w, &h) != 1) {
            GetLogHook()("%s...the seal picture cannot be read", kFindText);
            return 0;
        }
        // In the host's array itself: the host sees the moved positions, whatever follows.
        if (centring == 1) CentrePositions(positions.Data(), positions.Size(), w, h);
        // Copied after the centring, so the plan is built from the moved positions.
        std::vector<TextSignPosition> list(positions.Data(), positions.Data() + positions.Size());
        ReadCertAndSetPin();
        return SignInTwoPasses(FindTextPlan(list, w, h));
    });
}

// --- seam seals ----------------------------------------------------------------------------

int SliceNumber(int page, int last) {
    // Pages run in blocks of 30, and those after the last full block get slices from 31 on. With
    // last 65 there are two blocks: page 31 gives 1, page 60 gives 30, page 61 gives 31 and page
    // 65 gives 35. With last 12 there is no block and page 5 gives 5. For pages from 1 to last the
    // result lies between 1 and 59.
    const int blocks = last / 30;
    if (page <= 30 * blocks) return page % 30 == 0 ? 30 : page % 30;
    if (blocks == 0) return page;
    return 30 + (page - 30 * blocks);
}

// For point 600,400 and an 80 by 40 slice, version 1 gives 530,380 to 610,420 and version 2 gives
// 560,360 to 640,400. An x of 0 puts the left edge at 0 in both; a y of 0 puts the bottom at 0 in
// version 2 only.
WidgetRect PerforationPlacement(int version, int x, int y, int w, int h) {
    int left = 0, bottom = 0;
    if (version == 1) {
        left = x == 0 ? 0 : x - (7 * w) / 8;
        bottom = y - h / 2;
    } else {
        left = x == 0 ? 0 : x - w / 2;
        bottom = y == 0 ? 0 : y - h;
    }
    return {left, bottom, left + w, bottom + h};
}

OlderSignaturePlan PerforationPlan(int version, bool stream, int first, int last, int x, int y) {
    OlderSignaturePlan plan;
    plan.name = PerforationName(version, stream);
    plan.layout = AppearanceLayout::PerWidget;
    plan.ending = stream ? UpdateEnding::XRefStream : UpdateEnding::ClassicTableByKey;
    plan.newAcroFormOnOwnLine = false;
    // The rectangles stay empty here: a slice's size is known only once it is decoded, and rectFor
    // then computes the place from it.
    for (int p = first; p <= last && first >= 1; ++p) plan.widgets.push_back({p, {}});
    const char* name = plan.name;
    std::vector<WidgetPlacement> pages = plan.widgets;
    // Captures copies, because the function outlives this one and its local plan. The index is the
    // widget's position in the list, so i stands for page first + i.
    plan.sealFor = [name, pages, last](size_t i, SealPicture& picture) {
        return ReadSlice(name, pages[i].page, last, picture);
    };
    plan.rectFor = [version, x, y](size_t, int w, int h) {
        WidgetRect r = PerforationPlacement(version, x, y, w, h);
        // The place is worked out from the slice's full size, and the shrinking comes after it.
        return ShrunkByAnEighth(r.x1, r.y1, r.x2, r.y2);
    };
    return plan;
}

// This and the next three each run one pass; the point and the range count only in pass 0.
int GeneratePerforationSignPDF(int first, int last, int pass, int x, int y) {
    return RunPerforation(1, false, first, last, pass, x, y);
}
int GeneratePerforationSignPDFLinearized(int first, int last, int pass, int x, int y) {
    return RunPerforation(1, true, first, last, pass, x, y);
}
int GeneratePerforationSignPDF2(int first, int last, int pass, int x, int y) {
    return RunPerforation(2, false, first, last, pass, x, y);
}
int GeneratePerforationSignPDF2Linearized(int first, int last, int pass, int x, int y) {
    return RunPerforation(2, true, first, last, pass, x, y);
}

int AddPerforationSignature(int version, int x, int y, int firstPage, int lastPage) {
    const char* name = version == 1 ? "VN_SignPDF_AddPerforationSignature" : "VN_SignPDF_AddPerforationSignature2";
    return OlderCall(name, [&] {
        if (RangeRefused(name, firstPage, lastPage)) return 0;
        const std::string source = Field(OldApi().record.szSrcFileName);
        port::File probe;
        // Opened only to refuse an unreadable source with its own message before the key is read.
        if (!probe.Open(source, port::File::Mode::Read)) {
            GetLogHook()("%s...the source cannot be read", name);
            return 0;
        }
        probe.Close();
        const bool stream = IsFileLinearized(source.c_str()) == 1;
        // Version 2 reads no certificate: it signs with the key certificate an earlier call left.
        if (version == 1) ReadCertAndSetPin();
        // Goes to the plan directly and not through RunPerforation, so the range check above is
        // the only one on this road, and an exception reaches OlderCall, which logs it.
        return SignInTwoPasses(PerforationPlan(version, stream, firstPage, lastPage, x, y));
    });
}

}  // namespace ql::oldsign
