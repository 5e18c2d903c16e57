// The older multi-page and service signatures: one visible seal on every page of a range, one
// signature for all, over the older interface's record and work files. The host has called
// VN_SignPDF_InitParam and VN_SignPDF_InitParamEx and had the reader prepare the page dumps of
// every page of the range (and the AcroForm dump) before; VN_SignPDF_GetPrevPos afterwards
// answers the offset of the cross-reference section written.
#pragma once

#include "oldsign/oldwriter.h"

namespace ql::oldsign {

// Results of MutiSignature (ServerSignature answers only the first two).
enum OlderSignatureResult {
    kOlderFailed = 0,
    kOlderSigned = 1,
    kOlderNoTemporaryName = 101,  // no temporary folder for the work files
    kOlderSourceUnreadable = 102  // the source cannot be read for the linearization test
};

// Seal rectangles from the caller's point and the seal picture's size. The multi-page signature's
// alignment (1 centre, 2 the point at seven eighths of the width and half the height, else the
// lower-left corner) is the newer exports' position type: `PlaceSeal` (pdfgen/widgetrect.h).
// Service signature: a centring flag other than 0 centres the seal on the point.
WidgetRect ServicePlacement(int x, int y, int w, int h, int centring);

// True when the multi-page signature takes the cross-reference-stream writer: the head of the
// file holds "Linearized" before any "endobj" and its last 200 bytes hold no "trailer".
bool TakesStreamWriter(const char* pdfPath);

// Signs with the USB key's certificate from the user's store; the writer by the test above.
int MutiSignature(int x, int y, int firstPage, int lastPage, int alignment);
// Signs with the built-in certificate (settings "BuiltinPfxPath", "BuiltinPfxPassword"); always
// a classic cross-reference table.
int ServerSignature(int x, int y, int firstPage, int lastPage, int centring);

}  // namespace ql::oldsign
