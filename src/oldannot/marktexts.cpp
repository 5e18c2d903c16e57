/*
 * Builds the PDF source text of the marks' objects and streams from fixed templates; nothing here
 * keeps state or writes output. The builders for the optional-content watermark share one base
 * number n and derive their own numbers and references from it, so their objects have to be
 * written as one set. Compressed streams go through FlateStream, plain ones through
 * PlainContentStream, and QRCodeImage frames the JPEG itself.
 */
#include "oldannot/marktexts.h"

#include "pdfgen/pdftext.h"

namespace ql::oldannot {
namespace {

using pdfgen::Format;

const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?><WatermarkSettings version = \"8.0\"><Font name=\"SimSun\" "
    "type=\"Type0\" size=\"24.000000\"/>111111111111<Scale value=\"-0.50\"/><Rotation value=\"45.00\"/><Opacity "
    "value=\"0.81\"/><Location ontop=\"1\"/><Color b=\"0.000000\" r=\"0.000000\" g=\"0.000000\"/><Alignment "
    "unit=\"1\" horizvalue=\"0.000000\" vertvalue=\"0.000000\" horizalign=\"1\" vertalign=\"1\"/><Appearance "
    "onscreen=\"1\" onprint=\"1\" fixedprint=\"0\"/><PageRange end=\"-1\" start=\"-1\" even=\"1\" odd=\"1\" "
    "/></WatermarkSettings>";

// The two moves add up, so the text's baseline starts at x 36, y 806 - 18 = 788.
const char kFixedText[] = "q\r\nBT\r\n36 806 Td\r\n0 -18 Td\r\n/F1 12 Tf\r\n(Hello World!)Tj\r\n0 0 Td\r\nET\r\nQ";

const char kModified[] = "(D:20120521061323+08'00')";

// A compressed stream: the dictionary head up to its /Length, the data framed by "\r\n" and
// "\r", then `tail` (from "endstream").
std::string FlateStream(const std::string& head, std::string_view data, const char* tail) {
    // head must leave its dictionary open, since the closing >> is added here. /Length leaves out
    // the final CR: 40 bytes of data give /Length 40, with 41 bytes before endstream.
    std::string s = head + Format("/Length %zu /Filter /FlateDecode>>stream\r\n", data.size());
    s.append(data);
    s += "\r";
    s += tail;
    return s;
}

}  // namespace

// sizeof counts the terminating NUL, which must not reach the stream.
std::string_view WatermarkSettingsText() { return {kSettings, sizeof kSettings - 1}; }

std::string WatermarkFormContent(std::string_view text) {
    // Escaping keeps a parenthesis or backslash in the text from ending or altering the string.
    // /FXF1 resolves through the /Resources that WatermarkForm writes.
    return "1 0 0 1 0 0 cm q BT\r\n/DeviceRGB cs 0 0 0 scn /DeviceRGB CS 0 0 0 SCN /FXF1 24 Tf 100 100 TD[(" +
           pdfgen::EscapeLiteral(text) + ")]TJ\r\nET\r\nQ";
}

std::string WatermarkExtGState(int n) { return Format("%d 0 obj\r\n<< /CA 0.810000 /ca 0.810000>>\r\nendobj\r\n", n); }

std::string WatermarkForm(int n, std::string_view compressedContent) {
    const std::string head = Format(
        "%d 0 obj\r\n<< /Type /XObject /Subtype /Form /BBox [0 -16.784000 160.128006 10] /LastModified \r\n%s /OC %d "
        "0 R /PieceInfo << /ADBE_CompoundType << /LastModified \r\n%s /Private /Watermark /DocSettings %d 0 R>>>> "
        "/Resources << /Font \r\n<< /FXF1 %d 0 R>>>> ",
        n + 1, kModified, n + 2, kModified, n + 3, n + 4);
    return FlateStream(head, compressedContent, "endstream\r\nendobj\r\n");
}

// Links the form to the group: with n = 12 the form 13 has /OC 14, and 14 lists group 17.
std::string WatermarkMembership(int n) {
    return Format("%d 0 obj\r\n<< /Type /OCMD /OCGs %d 0 R>>\r\nendobj\r\n", n + 2, n + 5);
}

std::string WatermarkSettings(int n, std::string_view compressedSettings) {
    return FlateStream(Format("%d 0 obj\r\n<< ", n + 3), compressedSettings, "endstream\r\n\r\nendobj\r\n");
}

std::string WatermarkFont(int n) {
    return Format(
        "%d 0 obj\r\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>\r\nendobj\r\n",
        n + 4);
}

std::string WatermarkGroup(int n) {
    return Format(
        "%d 0 obj\r\n<< /Name (Watermark) /Type /OCG /Usage << /Export << /ExportState /ON>> /PageElement << "
        "\r\n/Subtype /FG>> /Print << /PrintState /ON>> /View << /ViewState /ON>>>>>>\r\nendobj\r\n",
        n + 5);
}

std::string FixedTextContent(bool closesWrap) { return (closesWrap ? "Q\r\n" : "") + std::string(kFixedText); }

std::string FixedTextStream(int n, std::string_view compressedContent) {
    return FlateStream(Format("%d 0 obj\r\n<< ", n), compressedContent, "endstream\r\nendobj\r\n");
}

std::string FixedTextFont(int n) {
    return Format(
        "%d 0 obj\r\n<< /BaseFont /Helvetica /Type /Font /Encoding /WinAnsiEncoding /Subtype /Type1>>\r\nendobj\r\n",
        n);
}

std::string OpeningStream(int n) { return PlainContentStream(n, 0, "q"); }

std::string QRCodeDrawing(int x, int y, int w, int h) {
    // The matrix scales the image's unit square to w by h and moves its lower left corner to (x,
    // y): x 10, y 20, w 50, h 60 give 50 0 0 60 10 20 cm.
    return Format("\r\nq\r %d 0 0 %d %d %d cm\r\n1 0 0 1 0 0 cm\r\n/I1 Do\r\nQ", w, h, x, y);
}

std::string QRCodeImage(int n, int x, int y, int w, int h, std::string_view jpeg) {
    // x + w and y + h are int sums, so the caller has to rule out overflow first, as
    // ReadQRCodeJpeg does.
    std::string s = Format(
        "%d 0 obj <</Name /I1/Rect[%d %d %d %d]/Type /XObject/Subtype /Image/Width %d/Height %d /Length %zu /Filter "
        "/DCTDecode /ColorSpace /DeviceRGB /BitsPerComponent 8>>stream\r\n",
        n, x, y, x + w, y + h, w, h, jpeg.size());
    s.append(jpeg);
    s += "\r\nendstream\r\nendobj\r\n";
    return s;
}

// A caller that replaces an existing stream passes that object's generation; new objects pass 0.
std::string PlainContentStream(int n, int generation, std::string_view data) {
    std::string s = Format("%d %d obj\r\n<</Length %zu>>\r\nstream\r\n", n, generation, data.size());
    s.append(data);
    s += "\r\nendstream\r\nendobj\r\n";
    return s;
}

}  // namespace ql::oldannot
