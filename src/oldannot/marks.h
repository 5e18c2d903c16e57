// The older interface's text and QR-code marks, over the record of VN_SignPDF_InitParam and the
// dumps the host had the reader write: the text watermark as optional content
// (VN_SignPDF_AddWaterMark), the fixed text (VN_SignPDF_AddWaterMarkEx) and the QR-code image
// (VN_SignPDF_AddQRCode). Each holds the older operations' lock, writes the output whole or not
// at all (the source's copy and one update ending in the watermark trailer) and sets nPrevPos
// to its section; 1 done, 0 failure (logged).
#pragma once

namespace ql::oldannot {

// `text`: the watermark's 8-bit text; `xobjectIndirect`: the page's /XObject is the object of
// the XObject dump.
int AddWaterMark(const char* text, bool xobjectIndirect);
// `fontIndirect`: the page's /Font is an object of its own (answered 0).
int AddWaterMarkEx(bool fontIndirect);

struct QRCodeCall {
    int x = 0, y = 0, width = 0, height = 0;
    const char* jpegPath = nullptr;
    bool xobjectIndirect = false;  // also: draw the picture from the page's content
};
int AddQRCode(const QRCodeCall& call);

}  // namespace ql::oldannot
