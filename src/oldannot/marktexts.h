// The object texts of the older text and QR-code marks, byte for byte as those operations write
// them (CR LF where given): the optional-content watermark's six objects and its settings text,
// the fixed-text content and font, the QR code's image dictionary and drawing. Every stream has
// "\r\n" after "stream" and a /Length of its data alone.
#pragma once

#include <string>
#include <string_view>

namespace ql::oldannot {

// The watermark settings every optional-content watermark carries (491 bytes, whatever the text).
std::string_view WatermarkSettingsText();
// The form's content: `text` (8-bit) black in Helvetica 24 at (100, 100), between "q" and "Q".
std::string WatermarkFormContent(std::string_view text);

// The objects N to N+5 of the optional-content watermark, each "N 0 obj" … "endobj\r\n":
// graphics state FXE1, form FXX1 (its compressed content), membership dictionary, settings
// (compressed), font FXF1, the group "Watermark".
std::string WatermarkExtGState(int n);
std::string WatermarkForm(int n, std::string_view compressedContent);
std::string WatermarkMembership(int n);
std::string WatermarkSettings(int n, std::string_view compressedSettings);
std::string WatermarkFont(int n);
std::string WatermarkGroup(int n);

// The fixed-text watermark: its content (70 bytes, "Hello World!" in F1 12 at the top left),
// the stream N, font N+1, and the stream that opens the "q" around the page's old content.
// With `closesWrap` the content begins with the "Q" that ends the wrap.
std::string FixedTextContent(bool closesWrap);
std::string FixedTextStream(int n, std::string_view compressedContent);
std::string FixedTextFont(int n);
std::string OpeningStream(int n);

// The QR code: the drawing of /I1 at (x, y) in w × h (and nothing but it); the image object
// around the host's JPEG bytes; a content stream object of plain data.
std::string QRCodeDrawing(int x, int y, int w, int h);
std::string QRCodeImage(int n, int x, int y, int w, int h, std::string_view jpeg);
std::string PlainContentStream(int n, int generation, std::string_view data);

}  // namespace ql::oldannot
