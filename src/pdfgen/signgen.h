// The signature update generator: the prepare step turns a source PDF into the prepared file (the
// source followed by one incremental update holding a visible seal and a signature field on
// every page of a range, the signature dictionary with its /ByteRange, and everything else but
// the 12290-byte signature window); the splice step puts the finished window in. The prepare
// step is object planning, one placement step per variant (the page range, found text) and the
// signature's end (dictionary, /ByteRange, section), over the update session of
// pdfgen/signupdate.h and the signature parts of pdfgen/signparts.h; the seam generator
// (pdfgen/seamgen.h) shares the widget and end steps declared here. The variants
// (`SignGenerator`) differ in the placement, the seal's opacity and the section rule only.
#pragma once

#include <string>
#include <vector>

#include "pdfgen/genoptions.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/signparts.h"
#include "pdfgen/signupdate.h"  // GenerateResult
#include "pdfgen/splice.h"     // WindowForm
#include "pdfgen/widgetrect.h"
#include "quillora/Quillora.h"  // TextSignPosition

namespace ql {

// What the generator reads of the host's parameter block, copied by the caller (from the block or
// from its signing request) as the block stands when a pass starts.
struct GeneratorBlock {
    std::string signatureVersion;  // the widgets' /VNSignatureVersion (the seam strips write their own)
    int signatureMode = 0;         // the widgets' /VNSignatureMode
    int keyType = 0, outMode = 0;  // named in the passes' start line
    int rotationMode = 0;          // 1: the normal and seam generators hand over to their rotation variants
};

// What the first pass takes: the source, the pages and the seal, the texts of the signature.
struct SignUpdateRequest {
    GeneratorBlock block;
    std::string sourcePath;       // the PDF
    int dataLength = 0;           // /VNSpecialInfo (0 when not positive), /SealTagFileLen as is
    int firstPage = 1, lastPage = 1;
    int sealWidth = 0, sealHeight = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::string preparedPath;     // the prepared file
    std::string indexPath, palettePath, maskPath;
    std::string stampText, serialText, ownerText;
    int digitalInfoNumber = 0;
    std::string signerName;
    int xrefStreamFlag = 0;
    std::string signingTime;      // "/M(D:%s+08'00')"
    // The found-text generator's positions, in the host's order (the page range and the seal
    // rectangle are not read then); the positions of one page are expected side by side.
    std::vector<TextSignPosition> positions;
};

// The widget rectangle on a page: the seal rectangle shrunk by 1/8 of its size on each side,
// turned about its centre on pages rotated 90 or 270.
WidgetRect SealWidgetRect(int x1, int y1, int x2, int y2, int rotation);


// A page's rotation and its size as the reader reports them (the MediaBox as stored, before
// /Rotate).
struct PageTurn {
    int rotation = 0, width = 0, height = 0;
};
// A page rotation as quarter turns: 0, 90, 180, 270 give 0 to 3, anything else -1.
int QuarterTurns(int rotation);

// The rotated-page placement: page `page`'s widget (its turned rectangle `r`) moved to where the
// seal rectangle of the range's first page `first` lies on it. The size stays; a rotation other
// than 0, 90, 180 or 270 on either side puts the lower-left corner at (0, 0).
WidgetRect FirstPageMappedRect(const WidgetRect& r, const PageTurn& first, const PageTurn& page);

// The regional placement: the shrunk rectangle moved right by 1/8 of the width, its right edge
// on the seal rectangle's; page rotation plays no part.
WidgetRect RegionalWidgetRect(int x1, int y1, int x2, int y2);

// The found-text placement: the widget box of a w × h seal at a position, three quarters of the
// seal's size from (x, y), turned about its centre on pages rotated 90 or 270 (every division
// truncating). False when the box does not fit the numbers a /Rect is written with.
bool FoundTextWidgetRect(const TextSignPosition& at, int w, int h, int rotation, WidgetRect& out);

// The page range of a request: from page 1 on and not empty (else a log line).
bool PageRangeAccepted(const SignUpdateRequest& rq, LogHookProc log, const char* name);
// The range's last page is one the document has, as the reader counts them (no count accepts
// any; else a log line).
bool PageRangeInDocument(const SignUpdateSession& session, const SignUpdateRequest& rq);

// The page's rotation as given and its size as the reader leaves it (the values it leaves are
// used as they are).
PageTurn ReadPageTurn(PdfObjectSource& reader, int page, int rotation);

// The options a signature pass reads: "SM2", "computername", and where the variant reads them
// "linearized" (the section form), "mac" and "serialnumber" (the /Location).
struct PassOptions {
    int sm2 = 0;
    std::string computerName, linearized, mac, serialNumber;
};

// What every widget of one signature carries, whatever the placement (the per-widget fields
// left 0): SM2, /VNDigitalInfo with `digitalInfoNumber`, the signature mode, the data length,
// the version and the machine, escaped.
templates::WidgetFields SignatureWidgetCommon(const SignUpdateRequest& rq, const PassOptions& o,
                                              const std::string& version, int digitalInfoNumber);
// Writes widget `number` of the signature dictionary `signature` from the common fields `f`: its
// rectangle, page object and appearance (what /AP /N names), and the next field number.
void WriteSignatureWidget(SignatureParts& parts, templates::WidgetFields f, int number,
                          const WidgetRect& rect, int pageObject, int appearance, int signature,
                          int& fieldCounter);

// How a pass ends its signature: the dictionary's number, what the /Location names, and the
// numbers the section skips after the dictionary (SignatureSectionInput).
struct SignatureEnd {
    int s = 0;
    int locationPage = 0;
    WidgetRect last{0, 0, 0, 0};
    int unusedAfterSignature = 0;
};
// The end of every signature pass: the dictionary (WriteSignatureDictionary), the window offset
// b (after the GM window when SM2 is 1), the section in the form chosen (`stream`), the prepared
// file put at its path, and for SM2 1 the window's record appended to the options
// ("desFileName", "nPrevXrefPos", "byteRangeEnd", "byteRect1"). `windowOffset` receives b. 0 or 5.
int EndSignature(SignatureParts& parts, const SignUpdateRequest& rq, GeneratorOptions& options,
                 const PassOptions& o, const SignatureEnd& end, long long& windowOffset, bool& stream);

// The signature dictionary `s` up to and including "/Contents" (the window follows in the signed
// file): /Name, /Reason, /Location, the seal information, /M. /Location is the machine of `mac`
// and `serialNumber` when both are given, else "<locationPage>页(x1,y1)" of `last`.
void WriteSignatureDictionary(UpdateWriter& u, int s, const SignUpdateRequest& rq, int locationPage,
                              const WidgetRect& last, const std::string& computerName, const std::string& mac,
                              const std::string& serialNumber);

// Centring on found text: every position moved left by 3w/8 and down by 3h/8 (w, h the seal's
// size), in place, so that the widget box is centred on it (32-bit wrap, as the host's ints).
void CentreFoundTextPositions(TextSignPosition* positions, int count, int w, int h);

// The generator variants over one first pass.
enum class SignGenerator {
    Normal,        // rotated pages turn the widget; rotation mode 1 hands both passes to RotatedPages
    RotatedPages,  // every widget mapped from the first page; no "linearized" option read
    Opaque,        // Normal with the seal drawn fully opaque; rotation mode not consulted
    Regional,      // the regional placement, identity wrapper matrices; rotation mode not consulted
    FoundText,     // a widget and its own seal objects at each of request.positions; rotation mode not consulted
};

// The first pass: the prepared file at request.preparedPath from the source, over a reader and an
// option view; `windowOffset` receives b, where the window goes. 0 or a GenerateResult.
int PrepareSignUpdate(const SignUpdateRequest& request, PdfObjectSource& reader, GeneratorOptions& options,
                      int& windowOffset, SignGenerator generator = SignGenerator::Normal);

// The second pass: the signed file at `outputPath`, the prepared file with the content file's
// window (of the form given) spliced in at `windowOffset` (`block`: the variant and the start line). 0 or a
// GenerateResult/SpliceResult.
int SpliceSignUpdate(const GeneratorBlock& block, const std::string& preparedPath,
                     const std::string& contentPath, int windowOffset, const std::string& outputPath,
                     WindowForm form, SignGenerator generator = SignGenerator::Normal);

}  // namespace ql
