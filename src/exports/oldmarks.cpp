// The older text and QR-code mark exports over the record of VN_SignPDF_InitParam and the work files.
#include "exports/frame.h"
#include "oldannot/marks.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

namespace {

// The flags of these exports are tested by their low byte.
bool LowByte(int flag) { return (flag & 0xFF) != 0; }

}  // namespace

QL_API int QL_STDCALL VN_SignPDF_AddWaterMark(const char* szText, int nUnused1, int nUnused2, int nUnused3,
                                              int nUnused4, int nUnused5, int bXObjectIndirect) {
    (void)nUnused1, (void)nUnused2, (void)nUnused3, (void)nUnused4, (void)nUnused5;
    return Frame("VN_SignPDF_AddWaterMark", 0,
                 [&] { return ql::oldannot::AddWaterMark(szText, LowByte(bXObjectIndirect)); });
}

QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkEx(int nUnused, int bFontIndirect) {
    (void)nUnused;
    return Frame("VN_SignPDF_AddWaterMarkEx", 0, [&] { return ql::oldannot::AddWaterMarkEx(LowByte(bFontIndirect)); });
}

QL_API int QL_STDCALL VN_SignPDF_AddQRCode(int nX, int nY, int nUnused, int nWidth, int nHeight,
                                           const char* szJpegFileName, int bXObjectIndirect) {
    (void)nUnused;
    return Frame("VN_SignPDF_AddQRCode", 0, [&] {
        return ql::oldannot::AddQRCode({nX, nY, nWidth, nHeight, szJpegFileName, LowByte(bXObjectIndirect)});
    });
}
