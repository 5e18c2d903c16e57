/*
 * Puts each of three marks on a PDF as one incremental update appended to a copy of the source.
 * Start opens that copy and reads the old trailer, whose /Size gives the first number for new
 * objects; the steps then queue patched old objects and new ones in the update writer, and
 * FinishWithWatermarkTrailer adds the closing section and commits. A step that fails returns
 * before that commit. The public functions hold one mutex throughout, because the steps use the
 * shared parameter record.
 */
#include "oldannot/marks.h"

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/compress.h"
#include "foundation/jpegframe.h"
#include "foundation/log.h"
#include "oldannot/markpatchers.h"
#include "oldannot/marktexts.h"
#include "oldannot/olderupdate.h"
#include "oldapi/operationlock.h"
#include "oldsign/oldpatchers.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"
#include "port/files.h"

namespace ql::oldannot {
namespace {

constexpr OlderUpdate::Linearization kNoTest = OlderUpdate::Linearization::None;

// The steps every mark shares: the source and the output by the older rules, the old trailer
// and its /Size N (kept as nTrailerSize), and the dumps read by name.
struct MarkUpdate : OlderUpdate {
    using OlderUpdate::OlderUpdate;
    std::string trailer;
    int size = 0;

    // Has to run before the other steps. Begin comes first because it finds the startxref that
    // PrevIsTheSources compares with nPrev.
    bool Start() {
        if (!Begin(kNoTest, false) || !PrevIsTheSources()) return false;
        if (oldsign::GetTrailerAndSize(trailer, size) != 1) return Fail("the trailer dump cannot be read");
        // Without a /Size the new objects would be numbered from 0, over the free list's head.
        if (size <= 0) return Fail("the trailer dump has no /Size");
        g.nTrailerSize = size;
        return true;
    }
    bool Read(const std::string& path, const char* what, std::string& out, size_t limit = INT_MAX) {
        if (path.empty() || !port::ReadWholeFile(path, out, limit)) return Fail(std::string(what) + " cannot be read");
        return true;
    }
    // Callers run the patcher inside the first argument. Since p is a reference, the body sees
    // what the patcher filled in, whichever argument is evaluated first. The object keeps its
    // number and generation, so it supersedes the old one.
    bool Patched(int result, const MarkPatch& p) {
        if (result != 1) return Fail(p.why);
        update.WriteObject(p.number, p.text + "\r\n", p.generation);
        return true;
    }
    bool Compressed(std::string_view data, std::string& out) {
        return CompressWithReader(data, out) || Fail("a stream cannot be compressed");
    }
    // Logs why the call fails; answers false.
    bool Fail(const std::string& why) const {
        GetLogHook()("%s...%s", name, why.c_str());
        return false;
    }
};

int AddWaterMarkSteps(const char* text, bool xobjectIndirect) {
    MarkUpdate u("VN_SignPDF_AddWaterMark");
    if (!text) {
        u.Fail("no text");
        return 0;
    }
    if (!u.Start()) return 0;
    // Six numbers are settled here before any object is written, so objects can refer forward.
    // With n = 12: state 12, form 13, membership 14, settings 15, font 16, group 17, and the new
    // /Size is 18.
    const int n = u.size;
    std::string page, xobject, catalog, form, settings;
    MarkPatch p;
    if (!u.Read(oldsign::PageDumpPath(0), "the page dump", page) ||
        !u.Patched(AddWaterMarkPageResources(page, n, xobjectIndirect, p), p))
        return 0;
    if (xobjectIndirect) {
        if (!u.Read(oldsign::XObjectDumpPath(), "the /XObject dump", xobject)) return 0;
        // page still holds the dump as read, since the patched text went to p. Without this test
        // FXX1 could be added to an object the page does not use.
        if (!XObjectDumpMatchesPage(page, xobject)) {
            u.Fail("the /XObject dump is not the page's");
            return 0;
        }
        if (!u.Patched(AddWaterMarkXObjectRef(xobject, n + 1, p), p)) return 0;
    }
    if (!u.Compressed(WatermarkFormContent(text), form) || !u.Compressed(WatermarkSettingsText(), settings)) return 0;
    u.update.WriteObject(n, WatermarkExtGState(n));
    u.update.WriteObject(n + 1, WatermarkForm(n, form));
    u.update.WriteObject(n + 2, WatermarkMembership(n));
    u.update.WriteObject(n + 3, WatermarkSettings(n, settings));
    u.update.WriteObject(n + 4, WatermarkFont(n));
    u.update.WriteObject(n + 5, WatermarkGroup(n));
    if (!u.Read(oldsign::CatalogDumpPath(0), "the catalog dump", catalog) ||
        !u.Patched(AddCatalogOCProperties(catalog, n + 5, p), p))
        return 0;
    return u.FinishWithWatermarkTrailer(u.trailer, n + 6);
}

int AddWaterMarkExSteps(bool fontIndirect) {
    MarkUpdate u("VN_SignPDF_AddWaterMarkEx");
    if (!u.Start()) return 0;
    const int n = u.size;
    std::string page, content;
    MarkPatch p;
    // Set by AddPageContentsAndFont, so the page has to be patched before FixedTextContent is
    // built; the || chain below keeps that order.
    bool wrapped = false;
    if (!u.Read(oldsign::PageDumpPath(0), "the page dump", page) ||
        !u.Patched(AddPageContentsAndFont(page, n, n + 2, fontIndirect, p, wrapped), p) ||
        !u.Compressed(FixedTextContent(wrapped), content))
        return 0;
    u.update.WriteObject(n, FixedTextStream(n, content));
    u.update.WriteObject(n + 1, FixedTextFont(n + 1));
    // n + 2 is used only when the old content is wrapped: q here, the old stream, then Q at the
    // head of stream n. With n = 12 the next free number is 15 if wrapped, else 14.
    if (wrapped) u.update.WriteObject(n + 2, OpeningStream(n + 2));
    return u.FinishWithWatermarkTrailer(u.trailer, wrapped ? n + 3 : n + 2);
}

// The host's JPEG: read whole, and its frame the size and kind the image dictionary declares.
bool ReadQRCodeJpeg(MarkUpdate& u, const QRCodeCall& c, std::string& jpeg) {
    if (!c.jpegPath) return u.Fail("no JPEG file");
    // Summed in 64 bits because QRCodeImage later computes x + w and y + h as int: x = 2147483600
    // with width 100 would overflow and is refused.
    if (c.width <= 0 || c.height <= 0 || static_cast<long long>(c.x) + c.width > INT_MAX ||
        static_cast<long long>(c.y) + c.height > INT_MAX)
        return u.Fail("the picture's place or size is out of range");
    if (!u.Read(c.jpegPath, "the JPEG file", jpeg)) return false;
    JpegFrame frame;
    if (!ReadJpegFrame(jpeg, frame)) return u.Fail("the file is no JPEG that a DCT filter decodes");
    // QRCodeImage declares /DeviceRGB, 8 bits and the caller's size, so a JPEG that differs, such
    // as a greyscale one with one component, is refused.
    if (frame.width != c.width || frame.height != c.height || frame.components != 3 || frame.precision != 8)
        return u.Fail(pdfgen::Format("the JPEG is %d x %d with %d components of %d bits, not %d x %d RGB of 8 bits",
                                     frame.width, frame.height, frame.components, frame.precision, c.width, c.height));
    return true;
}

// The page's content extended by the drawing: the content dump's stream C rewritten (its old
// data between "q" and "Q" when C is the page's only stream), or a new stream N for a page
// without /Contents (then `image` moves to N + 1).
bool DrawFromContent(MarkUpdate& u, const QRCodeCall& c, const std::string& page, int& image) {
    const std::string drawing = QRCodeDrawing(c.x, c.y, c.width, c.height);
    std::vector<int> refs;
    const PageContents kind = ReadPageContents(page, refs);
    if (kind == PageContents::Absent) {
        MarkPatch p;
        // With /Size 20 the page gets /Contents 20 0 R, the drawing becomes stream 20 and the
        // image moves to 21.
        if (!u.Patched(AddPageContentsRef(page, u.size, p), p)) return false;
        u.update.WriteObject(u.size, PlainContentStream(u.size, 0, drawing));
        image = u.size + 1;
        return true;
    }
    if (kind == PageContents::Other) return u.Fail("the page's /Contents is neither a reference nor an array");
    std::string dump, data;
    if (!u.Read(oldsign::CatalogDumpPath(0), "the content stream dump", dump) ||
        !u.Read(oldsign::StreamDataPath(), "the content stream's data", data))
        return false;
    int number = 0, generation = 0;
    if (!ReadObjectHeader(pdfgen::TrimLeft(dump), number, generation) || refs.empty() || refs.back() != number)
        return u.Fail("the content stream dump is not the page's last content stream");
    const bool only = kind == PageContents::Single;
    // An earlier stream of an array may open a q that this one closes, so wrapping the last stream
    // alone could break the pairing; there the drawing is only appended. It starts with its own
    // line break, which separates it from the data or the Q.
    const std::string content = only ? "q\r\n" + data + "\r\nQ" + drawing : data + drawing;
    u.update.WriteObject(number, PlainContentStream(number, generation, content), generation);
    return true;
}

int AddQRCodeSteps(const QRCodeCall& c) {
    MarkUpdate u("VN_SignPDF_AddQRCode");
    std::string jpeg, page, xobject;
    // The picture is checked before Start, so a bad one fails before the output is begun.
    if (!ReadQRCodeJpeg(u, c, jpeg) || !u.Start()) return 0;
    int image = u.size;
    MarkPatch p;
    if (!u.Read(oldsign::PageDumpPath(0), "the page dump", page)) return 0;
    if (c.xobjectIndirect) {
        // DrawFromContent goes first because it may move image to the next number, which the
        // /XObject entry has to name.
        if (!DrawFromContent(u, c, page, image) || !u.Read(oldsign::XObjectDumpPath(), "the /XObject dump", xobject))
            return 0;
        if (!XObjectDumpMatchesPage(page, xobject)) {
            u.Fail("the /XObject dump is not the page's");
            return 0;
        }
        if (!u.Patched(AddQRCodePageXObject(xobject, true, image, p), p)) return 0;
    } else if (!u.Patched(AddQRCodePageXObject(page, false, image, p), p)) {
        return 0;
    }
    u.update.WriteObject(image, QRCodeImage(image, c.x, c.y, c.width, c.height, jpeg));
    return u.FinishWithWatermarkTrailer(u.trailer, image + 1);
}

}  // namespace

int AddWaterMark(const char* text, bool xobjectIndirect) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return AddWaterMarkSteps(text, xobjectIndirect);
}

int AddWaterMarkEx(bool fontIndirect) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return AddWaterMarkExSteps(fontIndirect);
}

int AddQRCode(const QRCodeCall& call) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return AddQRCodeSteps(call);
}

}  // namespace ql::oldannot
