/*
 * Appends a visible seal signature to a copy of a PDF and later splices the signature content into
 * the window left for it. A generator value is resolved to a policy record, which sets the
 * placement, the opacity, the options read and the failure code. The first pass then copies the
 * source, reads the document, plans the object numbers, writes AcroForm, seal and widgets, and
 * ends with the signature dictionary. It returns the window's offset, which the second pass must
 * be given along with the same generator and block. The functions after the anonymous namespace
 * also serve the seam generator.
 */
#include "pdfgen/signgen.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <vector>

#include "foundation/log.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/signparts.h"
#include "pdfgen/signupdate.h"
#include "pdfgen/splice.h"
#include "pdfgen/textentries.h"
#include "pdfgen/xrefsection.h"
#include "port/clock.h"
#include "port/codepage.h"

namespace ql {

using pdfgen::EscapeLiteral;
using pdfgen::Format;

namespace {

// PageTurn turns the widget with each page's rotation; FirstPageMapped does that too and then
// moves it relative to the first page. Regional takes no account of rotation, and FoundText works
// from a list of positions instead of a page range.
enum class Placement { PageTurn, FirstPageMapped, Regional, FoundText };

// What sets a generator variant apart.
struct GeneratorPolicy {
    // Prefixes the log messages of both passes.
    const char* name;
    Placement placement;
    const char* opacity;   // the wrapper forms' CA and ca
    bool readsLinearized;  // else the section follows the flag and the old trailer alone
    int failureCode;       // a file operation failed, or anything thrown
};

const GeneratorPolicy& PolicyOf(SignGenerator g) {
    static const GeneratorPolicy kNormal{"VN_SignPDF_New_GenerateSignPDFEx", Placement::PageTurn, "0.874994", true,
                                         kGenerateFileFailed};
    static const GeneratorPolicy kRotated{"VN_SignPDF_New_GenerateSignPDFExForRotation", Placement::FirstPageMapped,
                                          "0.874994", false, kGenerateFileFailed};
    static const GeneratorPolicy kOpaque{"VN_SignPDF_New_GenerateSignPDFEx2", Placement::PageTurn, "1.000000", true,
                                         kGenerateFileFailed};
    static const GeneratorPolicy kRegional{"VN_SignPDF_New_GenerateSignPDFEx_Dalvera", Placement::Regional,
                                           "0.874994", true, kGenerateFileFailed};
    static const GeneratorPolicy kFoundText{"VN_SignPDF_New_GenerateFindTXTSignPDFEx", Placement::FoundText,
                                            "0.874994", true, kGenerateFoundTextFailed};
    // A value without a case of its own gets the normal policy.
    switch (g) {
        case SignGenerator::RotatedPages: return kRotated;
        case SignGenerator::Opaque: return kOpaque;
        case SignGenerator::Regional: return kRegional;
        case SignGenerator::FoundText: return kFoundText;
        default: return kNormal;
    }
}

// The normal generator hands rotation mode 1 over to the rotated-page one; the others ignore it.
SignGenerator Effective(SignGenerator g, const GeneratorBlock& block) {
    // Both passes resolve their generator here, so with the same block they log under one name and
    // fail with one code.
    return g == SignGenerator::Normal && block.rotationMode == 1 ? SignGenerator::RotatedPages : g;
}
// "我检查过该文档，并且进行签章及数字签名" and "页", in code page 936.
const char kReasonGbk[] =
    "\xce\xd2\xbc\xec\xb2\xe9\xb9\xfd\xb8\xc3\xce\xc4\xb5\xb5\xa3\xac\xb2\xa2\xc7\xd2\xbd\xf8\xd0\xd0\xc7\xa9\xd5\xc2"
    "\xbc\xb0\xca\xfd\xd7\xd6\xc7\xa9\xc3\xfb";
// Joined to the numbers of the /Location while still in this code page, so that the finished text
// is converted in one piece.
const char kPageGbk[] = "\xd2\xb3";

// The numbers of the update's new objects: n the first free number (the new AcroForm when the
// document has none), m the seal appearance's first object, then a wrapper and a widget per
// page from m + 7, the signature dictionary s after them.
struct SignObjectPlan {
    int n = 0, m = 0, s = 0, pages = 0;
    std::vector<int> widgets;
    // Page i of the range has its wrapper here and its widget one number higher.
    int Wrapper(int i) const { return m + 7 + 2 * i; }
};

// With 20 as the first free number, an AcroForm in the document and two pages, the seal takes 20
// to 26, the wrappers are 27 and 29, the widgets 28 and 30, and s is 31. Without an AcroForm, 20
// goes to the new one and the rest moves up by one. The numbers must be known before writing
// starts, as the AcroForm refers to widgets and the widgets to s.
SignObjectPlan PlanObjects(SignatureParts& parts, const SignUpdateRequest& rq) {
    SignObjectPlan plan;
    plan.n = parts.Session().FirstNewNumber();
    plan.pages = rq.lastPage - rq.firstPage + 1;
    plan.m = parts.HasAcroForm() ? plan.n : plan.n + 1;
    plan.s = plan.m + 2 * plan.pages + 7;
    for (int i = 0; i < plan.pages; ++i) plan.widgets.push_back(plan.m + 8 + 2 * i);
    return plan;
}

// The page-range placement: on each page of the range the seal's wrapper form and a signature
// widget, added to the page's /Annots, placed by the policy. `last` receives the last page's
// rectangle before any first-page mapping (what the /Location names).
int PlacePageRange(SignatureParts& parts, const GeneratorPolicy& policy, const SignUpdateRequest& rq,
                   const SignObjectPlan& plan, const templates::WidgetFields& common, int& fieldCounter,
                   WidgetRect& last) {
    SignUpdateSession& session = parts.Session();
    UpdateWriter& u = session.Writer();
    PdfObjectSource& reader = session.Reader();
    LogHookProc log = session.Log();
    PageTurn first;
    if (policy.placement == Placement::FirstPageMapped) {
        first = ReadPageTurn(reader, rq.firstPage, reader.PageRotation(rq.firstPage));
        log("%s...first page %d: rotation %d, %dx%d; seal [%d %d %d %d] rw=%d rh=%d", policy.name, rq.firstPage,
            first.rotation, first.width, first.height, rq.x1, rq.y1, rq.x2, rq.y2, rq.x2 - rq.x1, rq.y2 - rq.y1);
    }
    for (int p = rq.firstPage; p <= rq.lastPage; ++p) {
        const int wrapper = plan.Wrapper(p - rq.firstPage);
        // Regional placement never asks the reader for the rotation and draws each page as if it
        // were upright.
        const int rotation = policy.placement == Placement::Regional ? 0 : reader.PageRotation(p);
        // The wrappers of the range draw the same group form plan.m, so the picture is stored once
        // however many pages there are.
        u.WriteObject(wrapper, templates::SealWrapperForm(wrapper, rq.sealWidth, rq.sealHeight, rotation, plan.m,
                                                          policy.opacity));
        int pageObject = 0;
        // Supplies the page's object number, which the widget below refers to, so it cannot move
        // after WriteSignatureWidget.
        if (int code = session.AddAnnotsToPage(p, {wrapper + 1}, pageObject)) return code;
        last = policy.placement == Placement::Regional ? RegionalWidgetRect(rq.x1, rq.y1, rq.x2, rq.y2)
                                                       : SealWidgetRect(rq.x1, rq.y1, rq.x2, rq.y2, rotation);
        WidgetRect rect = last;
        if (policy.placement == Placement::FirstPageMapped) {
            // The rectangle mapped here has already been turned for this page by SealWidgetRect,
            // which is why the mapping moves it without swapping its sides.
            rect = FirstPageMappedRect(last, first, ReadPageTurn(reader, p, rotation));
            log("%s...page %d: [%d %d %d %d] -> [%d %d %d %d]", policy.name, p, last.x1, last.y1, last.x2, last.y2,
                rect.x1, rect.y1, rect.x2, rect.y2);
        }
        WriteSignatureWidget(parts, common, wrapper + 1, rect, pageObject, wrapper, plan.s, fieldCounter);
    }
    return kGenerateDone;
}

// The found-text numbers: n the first free number (the new AcroForm when the document has
// none), nine objects per position from `first` (the widget W, its wrapper W + 1 and the seal's
// seven from W + 2), the signature dictionary s after them; s + 1 stays unused.
struct FoundTextPlan {
    int n = 0, first = 0, s = 0;
    std::vector<int> widgets;
};

constexpr int kObjectsPerPosition = 9;

// False when the numbers of `count` positions from `n` on would pass INT_MAX.
bool FoundTextNumbersFit(long long n, size_t count) {
    // The first test limits the count, so the multiplication in the second cannot overflow. The
    // added 1 allows for a new AcroForm and the 3 leaves room for s and the unused number after
    // it.
    return static_cast<long long>(count) <= (INT_MAX - 16) / kObjectsPerPosition &&
           n + 1 + kObjectsPerPosition * static_cast<long long>(count) + 3 <= INT_MAX;
}

// With 50 as the first free number, an AcroForm present and two positions, the widgets are 50 and
// 59, s is 68 and 69 stays unused. The casts and sums rely on FoundTextNumbersFit having accepted
// the count and the first number.
FoundTextPlan PlanFoundText(SignatureParts& parts, const SignUpdateRequest& rq) {
    FoundTextPlan plan;
    plan.n = parts.Session().FirstNewNumber();
    plan.first = parts.HasAcroForm() ? plan.n : plan.n + 1;
    const int m = static_cast<int>(rq.positions.size());
    plan.s = plan.first + kObjectsPerPosition * m;
    for (int k = 0; k < m; ++k) plan.widgets.push_back(plan.first + kObjectsPerPosition * k);
    return plan;
}

// The found-text placement: runs of positions on one page, in the host's order; each run's page
// gets its widgets in its /Annots, then each position its widget and its own nine objects. A
// page that comes back in a later run was given every widget of its runs with the first one
// (a page object is written once, its /Annots in the host's order).
int PlaceFoundText(SignatureParts& parts, const GeneratorPolicy& policy, const SignUpdateRequest& rq,
                   const FoundTextPlan& plan, const templates::WidgetFields& common, int& fieldCounter) {
    SignUpdateSession& session = parts.Session();
    UpdateWriter& u = session.Writer();
    PdfObjectSource& reader = session.Reader();
    const std::vector<TextSignPosition>& at = rq.positions;
    std::map<int, int> pageObjects;  // page: its object number, once patched
    // The loop header has no step because the inner loop moves k on to the end of the run.
    // Positions on pages 2, 2, 5, 2 make three runs: the first lists widgets 0, 1 and 3 on page 2,
    // the second lists widget 2 on page 5, and the third finds page 2 already patched and just
    // writes its objects.
    for (size_t k = 0; k < at.size();) {
        const int page = at[k].nPage;
        size_t end = k;
        while (end < at.size() && at[end].nPage == page) ++end;
        if (!pageObjects.count(page)) {
            // Searching from k is enough: a page without an entry in pageObjects has no earlier
            // position.
            std::vector<int> refs;
            for (size_t j = k; j < at.size(); ++j)
                if (at[j].nPage == page) refs.push_back(plan.widgets[j]);
            int pageObject = 0;
            if (int code = session.AddAnnotsToPage(page, refs, pageObject)) return code;
            pageObjects[page] = pageObject;
        } else {
            session.Log()("%s...page %d again at position %zu: its widgets went in with its first run", policy.name,
                          page, k);
        }
        for (; k < end; ++k) {
            const int w = plan.widgets[k];
            const int rotation = reader.PageRotation(page);
            WidgetRect rect{};
            // Fails when a corner leaves the int range; the pass then stops here, after objects of
            // earlier positions may have been written.
            if (!FoundTextWidgetRect(at[k], rq.sealWidth, rq.sealHeight, rotation, rect)) {
                session.Log()("%s...position %zu (%d, %d) out of range", policy.name, k, at[k].nX, at[k].nY);
                return kGeneratePageFailed;
            }
            WriteSignatureWidget(parts, common, w, rect, pageObjects[page], w + 1, plan.s, fieldCounter);
            u.WriteObject(w + 1, templates::SealWrapperForm(w + 1, rq.sealWidth, rq.sealHeight, rotation, w + 2,
                                                            policy.opacity));
            // Unlike the page-range placement, each position gets its own copy of the seven seal
            // objects, made from the same three files.
            if (int code = parts.WriteSealAppearance(w + 2, rq.sealWidth, rq.sealHeight, rq.indexPath,
                                                     rq.palettePath, rq.maskPath))
                return code;
        }
    }
    return kGenerateDone;
}

// Options a variant does not use are not read and keep their defaults. An empty mac or
// serialNumber makes WriteSignatureDictionary write a page and corner as the /Location.
PassOptions ReadPassOptions(const GeneratorPolicy& policy, GeneratorOptions& options) {
    PassOptions o;
    // Text that is no number gives 0; EndSignature treats just the value 1 specially.
    o.sm2 = std::atoi(options.Read("SM2").c_str());
    o.computerName = options.Read("computername");
    if (policy.readsLinearized) o.linearized = options.Read("linearized");
    if (policy.placement != Placement::FoundText) {  // its /Location never names the machine
        o.mac = options.Read("mac");
        o.serialNumber = options.Read("serialnumber");
    }
    return o;
}

// The signature dictionary s, the window offset, the section and (SM2 = 1) the window's record.
int FinishSignature(SignatureParts& parts, const GeneratorPolicy& policy, const SignUpdateRequest& rq,
                    GeneratorOptions& options, const PassOptions& o, int s, int locationPage,
                    const WidgetRect& last, int unusedAfterSignature, int firstNew, int& windowOffset) {
    long long b = 0;
    bool stream = false;
    if (int code =
            EndSignature(parts, rq, options, o, {s, locationPage, last, unusedAfterSignature}, b, stream))
        return code;
    // Set after EndSignature has succeeded, so a failed pass leaves the caller's value alone.
    windowOffset = static_cast<int>(b);
    parts.Session().Log()("%s...pass 1 done:%u b=%lld objects from %d, %s", policy.name, port::TickCount(), b,
                          firstNew, stream ? "stream" : "table");
    return kGenerateDone;
}

int FirstPass(const GeneratorPolicy& policy, const SignUpdateRequest& rq, PdfObjectSource& reader,
              GeneratorOptions& options, int& windowOffset) {
    const char* name = policy.name;
    SignUpdateSession session(reader, name);
    SignatureParts parts(session);
    LogHookProc log = session.Log();
    const PassOptions o = ReadPassOptions(policy, options);

    // Refused before CopySource is called. Passing this also guarantees that PlanObjects counts at
    // least one page.
    if (!PageRangeAccepted(rq, log, name)) return kGeneratePageFailed;
    if (int code = session.CopySource(rq.sourcePath, rq.preparedPath)) return code;
    if (int code = parts.ReadDocument()) return code;
    if (!PageRangeInDocument(session, rq)) return kGeneratePageFailed;

    // From here on the numbers are fixed, and the writes below have to use them exactly as
    // planned. The same fieldCounter goes from WriteAcroForm through the widgets, so the order of
    // the calls decides which number each field gets.
    const SignObjectPlan plan = PlanObjects(parts, rq);
    int fieldCounter = 0;
    if (int code = parts.WriteAcroForm(plan.widgets, plan.n, fieldCounter)) return code;
    if (int code = parts.WriteSealAppearance(plan.m, rq.sealWidth, rq.sealHeight, rq.indexPath,
                                             rq.palettePath, rq.maskPath))
        return code;

    const templates::WidgetFields common =
        SignatureWidgetCommon(rq, o, rq.block.signatureVersion, rq.digitalInfoNumber);
    WidgetRect last{};
    if (int code = PlacePageRange(parts, policy, rq, plan, common, fieldCounter, last)) return code;
    // The page number for a /Location text is the range's first page, while the corner is that of
    // `last`. The 0 says that no number after the signature dictionary is left unused.
    return FinishSignature(parts, policy, rq, options, o, plan.s, rq.firstPage, last, 0, plan.n,
                           windowOffset);
}

// The found-text first pass: nothing is appended unless every position has its page.
int FoundTextPass(const GeneratorPolicy& policy, const SignUpdateRequest& rq, PdfObjectSource& reader,
                  GeneratorOptions& options, int& windowOffset) {
    const char* name = policy.name;
    SignUpdateSession session(reader, name);
    SignatureParts parts(session);
    LogHookProc log = session.Log();
    const PassOptions o = ReadPassOptions(policy, options);
    // Tested with 0 as the first number, which rejects an empty list or a hopelessly long one
    // before the file is copied. The real first number is known after ReadDocument, so the test is
    // repeated with it below.
    if (rq.positions.empty() || !FoundTextNumbersFit(0, rq.positions.size())) {
        log("%s...no position (%zu)", name, rq.positions.size());
        return kGenerateFoundTextFailed;
    }
    // This variant reports a failed copy with its own code instead of passing on the one from
    // CopySource.
    if (session.CopySource(rq.sourcePath, rq.preparedPath) != kGenerateDone) return kGenerateDumpFailed;
    if (int code = parts.ReadDocument()) return code;
    if (!FoundTextNumbersFit(session.FirstNewNumber(), rq.positions.size())) {
        log("%s...%zu positions from object %d would pass the highest number", name, rq.positions.size(),
            session.FirstNewNumber());
        return kGenerateFoundTextFailed;
    }
    // Goes through the whole list before the first object is written. When the page count is 0 or
    // less, just page numbers below 1 are refused.
    for (size_t k = 0; k < rq.positions.size(); ++k) {
        const int page = rq.positions[k].nPage;
        if (page < 1 || (session.PageCount() > 0 && page > session.PageCount())) {
            log("%s...position %zu on page %d: the document has %d", name, k, page, session.PageCount());
            return kGeneratePageFailed;
        }
    }
    const FoundTextPlan plan = PlanFoundText(parts, rq);
    int fieldCounter = 0;
    if (int code = parts.WriteAcroForm(plan.widgets, plan.n, fieldCounter)) return code;
    // The last number in the digital info text is fixed at 1 here; the page-range pass takes it
    // from the request.
    const templates::WidgetFields common = SignatureWidgetCommon(rq, o, rq.block.signatureVersion, 1);
    int code = PlaceFoundText(parts, policy, rq, plan, common, fieldCounter);
    // Page 0 and an empty rectangle go in for the /Location, because the positions may lie on
    // different pages. The 1 marks s + 1 as unused.
    if (code == kGenerateDone)
        code =
            FinishSignature(parts, policy, rq, options, o, plan.s, 0, WidgetRect{}, 1, plan.n, windowOffset);
    // Placing and finishing report a general file failure, which becomes this variant's own code;
    // their other codes go out unchanged.
    return code == kGenerateFileFailed ? kGenerateFoundTextFailed : code;
}

// Both steps' frame: the start line, exceptions as 5.
template <typename Step>
int GeneratorStep(const GeneratorPolicy& policy, const GeneratorBlock& block, int pass, Step step) {
    LogHookProc log = GetLogHook();
    const char* name = policy.name;
    try {
        // Logged inside the try, so an exception from here on ends in the policy's failure code
        // instead of reaching the caller. For found text that code differs from the other
        // variants'.
        log("%s...1:%u keytype=%d outmode=%d pass=%d", name, port::TickCount(), block.keyType, block.outMode,
            pass);
        return step();
    } catch (const std::exception& e) {
        log("%s...exception:%.1024s", name, e.what());
        return policy.failureCode;
    } catch (...) {
        log("%s...exception", name);
        return policy.failureCode;
    }
}

}  // namespace

// Guarantees 1 <= firstPage <= lastPage, on which the page counts and loops of the passes rely.
bool PageRangeAccepted(const SignUpdateRequest& rq, LogHookProc log, const char* name) {
    if (rq.firstPage >= 1 && rq.lastPage >= rq.firstPage) return true;
    log("%s...page range %d-%d refused", name, rq.firstPage, rq.lastPage);
    return false;
}

bool PageRangeInDocument(const SignUpdateSession& session, const SignUpdateRequest& rq) {
    // A count of 0 or less is taken as unknown and lets the range through. Testing the last page
    // is enough, since PageRangeAccepted has already put the first page at or below it.
    if (session.PageCount() <= 0 || rq.lastPage <= session.PageCount()) return true;
    session.Log()("%s...page %d beyond the last page %d", session.Name(), rq.lastPage, session.PageCount());
    return false;
}

PageTurn ReadPageTurn(PdfObjectSource& reader, int page, int rotation) {
    PageTurn t;
    t.rotation = rotation;
    reader.PageSize(page, t.width, t.height);  // the values it leaves are used as they are
    return t;
}

// Fills in what the widgets of one pass share. Number, rectangle, page and references keep their
// defaults until WriteSignatureWidget sets them on its copy.
templates::WidgetFields SignatureWidgetCommon(const SignUpdateRequest& rq, const PassOptions& o,
                                              const std::string& version, int digitalInfoNumber) {
    templates::WidgetFields f;
    f.gm = o.sm2;
    // The parts are joined first and escaped as a whole: A, B, C and 1 give A|B|C|1| with a
    // closing bar.
    f.digitalInfo = EscapeLiteral(Format("%s|%s|%s|%d|", rq.stampText.c_str(), rq.serialText.c_str(),
                                         rq.ownerText.c_str(), digitalInfoNumber));
    f.signatureMode = rq.block.signatureMode;
    // A negative length is written as 0.
    f.specialInfo = rq.dataLength > 0 ? rq.dataLength : 0;
    f.version = EscapeLiteral(version);
    f.computerName = EscapeLiteral(o.computerName);
    return f;
}

void WriteSignatureWidget(SignatureParts& parts, templates::WidgetFields f, int number,
                          const WidgetRect& rect, int pageObject, int appearance, int signature,
                          int& fieldCounter) {
    // The fields came in by value, so these assignments do not leak into the next widget made from
    // the same common set.
    f.number = number;
    f.fieldCounter = parts.TakeFieldNumber(fieldCounter);
    f.x1 = rect.x1;
    f.y1 = rect.y1;
    f.x2 = rect.x2;
    f.y2 = rect.y2;
    f.pageObject = pageObject;
    f.appearanceRef = appearance;
    f.signatureRef = signature;
    parts.Session().Writer().WriteObject(number, templates::SignatureWidget(f));
}

int EndSignature(SignatureParts& parts, const SignUpdateRequest& rq, GeneratorOptions& options,
                 const PassOptions& o, const SignatureEnd& end, long long& windowOffset, bool& stream) {
    SignUpdateSession& session = parts.Session();
    UpdateWriter& u = session.Writer();
    // Must come directly before the offset is read: the dictionary text stops after /Contents, so
    // the writer then stands where the value of that entry begins.
    WriteSignatureDictionary(u, end.s, rq, end.locationPage, end.last, o.computerName, o.mac, o.serialNumber);
    // If the dictionary text ends at offset 5000, b is 5000; with SM2 = 1 it is 5000 plus
    // kSignatureWindowSize. Finish is given this same b, so the file and the returned offset
    // agree.
    const long long b = u.Offset() + (o.sm2 == 1 ? kSignatureWindowSize : 0);
    stream = ChooseXRefStream(rq.xrefStreamFlag, o.linearized, session.OldTrailer());
    std::string byteRangeEnd;
    if (int code = parts.Finish(b, stream, &byteRangeEnd, end.unusedAfterSignature)) return code;
    windowOffset = b;
    // Recorded after Finish, which supplies byteRangeEnd, so a failed pass adds none of these
    // options.
    if (o.sm2 == 1) {
        options.Append("desFileName", rq.preparedPath);
        options.Append("nPrevXrefPos", std::to_string(b));
        options.Append("byteRangeEnd", byteRangeEnd);
        options.Append("byteRect1", std::to_string(b + kSignatureWindowSize));
    }
    return kGenerateDone;
}

void WriteSignatureDictionary(UpdateWriter& u, int s, const SignUpdateRequest& rq, int locationPage,
                              const WidgetRect& last, const std::string& computerName, const std::string& mac,
                              const std::string& serialNumber) {
    u.BeginObject(s);
    // Holds the file offset at the end of `dict` while the text is still in memory. The entry
    // writers take it by reference, so text added to `dict` before one of them must be counted
    // here as well. The tail is not counted because no entry follows it.
    long long running = u.Offset();
    std::string dict = Format("%d 0 obj<</Type/Sig", s);
    running += static_cast<long long>(dict.size());
    WriteTextStringEntry(dict, "Name", rq.signerName, running);
    WriteTextStringEntryFromCodePage(dict, "Reason", kReasonGbk, port::kCodePageGbk, running);
    // Both values are needed to name the machine. If either is empty, page 3 with corner (120,
    // 340) gives the text 3页(120,340) instead.
    if (!mac.empty() && !serialNumber.empty()) {
        std::string location = Format("{\"DiskID\":\"%s\",\"IP\":\"\",\"MAC\":\"%s\"}", serialNumber.c_str(), mac.c_str());
        WriteTextStringEntry(dict, "Location", location, running);
    } else {
        std::string location = Format("%d%s(%d,%d)", locationPage, kPageGbk, last.x1, last.y1);
        WriteTextStringEntryFromCodePage(dict, "Location", location, port::kCodePageGbk, running);
    }
    WriteSealInfoEntries(dict, rq.ownerText, rq.serialText, rq.stampText, computerName, rq.dataLength, running);
    // The time offset is fixed at +08'00', so signingTime has to be given in that zone. The text
    // ends with /Contents and does not close the dictionary; EndSignature relies on that for the
    // window offset.
    std::string tail = Format("/M(D:%s+08'00')/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached/Contents",
                              EscapeLiteral(rq.signingTime).c_str());
    dict += tail;
    u.Write(dict);
}

// Trims an eighth of the size from each side. [100 100 180 140] becomes [110 105 170 135] at
// rotation 0 or 180. At 90 or 270 the sides swap around the same centre (140, 120): 30 wide and 60
// high gives [125 90 155 150].
WidgetRect SealWidgetRect(int x1, int y1, int x2, int y2, int rotation) {
    int rw = x2 - x1, rh = y2 - y1;
    int x1s = x1 + rw / 8, y1s = y1 + rh / 8, x2s = x2 - rw / 8, y2s = y2 - rh / 8;
    if (rotation != 90 && rotation != 270) return {x1s, y1s, x2s, y2s};
    int cx = (x1s + x2s) / 2, cy = (y1s + y2s) / 2;
    int rx1 = cx - (3 * rh) / 8, ry1 = cy - (3 * rw) / 8;
    // Three quarters is what remains after an eighth on both sides, but the rounding differs: a
    // side of 10 becomes 8 when upright (10 - 1 - 1) and 7 here (30 / 4).
    return {rx1, ry1, rx1 + (3 * rh) / 4, ry1 + (3 * rw) / 4};
}

// The position is the lower-left corner of a widget three quarters of the seal's size. At (100,
// 100) an 80 x 40 seal gives [100 100 160 130]; at rotation 90 it turns about its centre (130,
// 115) to [115 85 145 145].
bool FoundTextWidgetRect(const TextSignPosition& at, int w, int h, int rotation, WidgetRect& out) {
    // Computed in 64 bits so that a position near the int limits is detected below instead of
    // overflowing here.
    const long long x = at.nX, y = at.nY, bw = (3LL * w) / 4, bh = (3LL * h) / 4;
    long long x1 = x, y1 = y, x2 = x + bw, y2 = y + bh;
    if (rotation == 90 || rotation == 270) {
        x1 = (2 * x + bw) / 2 - (3LL * h) / 8;
        y1 = (2 * y + bh) / 2 - (3LL * w) / 8;
        x2 = x1 + (3LL * h) / 4;
        y2 = y1 + (3LL * w) / 4;
    }
    // `out` is left untouched when a corner does not fit into an int.
    for (long long v : {x1, y1, x2, y2})
        if (v < INT_MIN || v > INT_MAX) return false;
    out = {static_cast<int>(x1), static_cast<int>(y1), static_cast<int>(x2), static_cast<int>(y2)};
    return true;
}

void CentreFoundTextPositions(TextSignPosition* positions, int count, int w, int h) {
    // Three eighths is half of the three-quarter widget that FoundTextWidgetRect makes. For an 80
    // x 40 seal the shift is 30 and 15, so a position of (200, 200) becomes (170, 185) and the 60
    // x 30 widget is centred on the original point.
    const uint32_t dx = (3u * static_cast<uint32_t>(w)) >> 3, dy = (3u * static_cast<uint32_t>(h)) >> 3;
    for (int i = 0; positions && i < count; ++i) {
        // Unsigned arithmetic wraps where a signed subtraction could overflow, which would be
        // undefined. The array is changed in place, so a second call shifts it again.
        positions[i].nX = static_cast<int32_t>(static_cast<uint32_t>(positions[i].nX) - dx);
        positions[i].nY = static_cast<int32_t>(static_cast<uint32_t>(positions[i].nY) - dy);
    }
}

// Keeps the right edge and takes both eighths off the left: [100 100 180 140] becomes [120 105 180
// 135]. The width is the same as in the upright case of SealWidgetRect because each eighth is
// rounded before doubling; 15 loses 2, not 3.
WidgetRect RegionalWidgetRect(int x1, int y1, int x2, int y2) {
    int rw = x2 - x1, rh = y2 - y1;
    return {x1 + 2 * (rw / 8), y1 + rh / 8, x2, y2 - rh / 8};
}

int QuarterTurns(int rotation) {
    switch (rotation) {
        case 0: return 0;
        case 90: return 1;
        case 180: return 2;
        case 270: return 3;
        // Values such as 360 or -90 are not normalised, and callers must test for -1 before using
        // the result as an index.
        default: return -1;
    }
}

WidgetRect FirstPageMappedRect(const WidgetRect& r, const PageTurn& first, const PageTurn& page) {
    const int a = QuarterTurns(first.rotation), c = QuarterTurns(page.rotation);
    const int w = r.x2 - r.x1, h = r.y2 - r.y1;
    const int W0 = first.width, H0 = first.height, Wp = page.width, Hp = page.height;
    // With an unknown rotation the corner stays at (0, 0) but the size is kept, unlike
    // SeamRotationMapping, which returns an empty rectangle.
    int nx = 0, ny = 0;
    if (a >= 0 && c >= 0) {
        // Rows: the first page's rotation; columns: the page's. Each cell is the corner (nx, ny).
        const int cells[4][4][2] = {
            {{r.x1, r.y1}, {H0 - r.y2, r.x1}, {Wp - r.x2, H0 - r.y2}, {Wp - H0 + r.y1, Hp - r.x2}},
            {{r.y1, Hp - r.x2}, {r.x1, r.y1}, {Wp - r.y2, r.x1}, {Wp - r.x2, Hp - r.y2}},
            {{W0 - r.x2, Hp - r.y2}, {r.y1, W0 - r.x2}, {r.x1, r.y1}, {Wp - r.y2, Hp - W0 + r.x1}},
            {{H0 - r.y2, Hp - W0 + r.x1}, {W0 - r.x2, H0 - r.y2}, {Wp - H0 + r.y1, W0 - r.x2}, {r.x1, r.y1}},
        };
        // For a first page at 0 and 842 high and this page at 180 and 595 wide, [100 50 160 80]
        // gets the corner (595 - 160, 842 - 80), giving [435 762 495 792]. Equal rotations leave
        // the rectangle where it was.
        nx = cells[a][c][0];
        ny = cells[a][c][1];
    }
    return {nx, ny, nx + w, ny + h};
}

// `windowOffset` is meaningful just when the result is kGenerateDone.
int PrepareSignUpdate(const SignUpdateRequest& request, PdfObjectSource& reader, GeneratorOptions& options,
                      int& windowOffset, SignGenerator generator) {
    const GeneratorPolicy& policy = PolicyOf(Effective(generator, request.block));
    return GeneratorStep(policy, request.block, 0, [&] {
        if (policy.placement == Placement::FoundText)
            return FoundTextPass(policy, request, reader, options, windowOffset);
        return FirstPass(policy, request, reader, options, windowOffset);
    });
}

int SpliceSignUpdate(const GeneratorBlock& block, const std::string& preparedPath,
                     const std::string& contentPath, int windowOffset, const std::string& outputPath,
                     WindowForm form, SignGenerator generator) {
    return GeneratorStep(PolicyOf(Effective(generator, block)), block, 1, [&] {
        // The splice's code is returned as it is; the policy's failure code is used here for
        // exceptions alone.
        return SpliceSignatureWindow(preparedPath, contentPath, windowOffset, outputPath, form);
    });
}

}  // namespace ql
