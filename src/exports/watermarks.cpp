// The newer picture-watermark exports: a GIF put onto pages as watermark annotations by one
// incremental update after a copy of the source that the reader's handle opened.
#include "exports/frame.h"
#include "operations/watermarks.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// Four exports build a watermark request from flat arguments and run it inside Frame with
// kWatermarkFailed. Each wraps the reader handle in a SiblingObjectSource that lives only as long
// as the lambda, and passes it ahead of the request. The three file names, the position and the
// opacity form the nested group that opens each request; what follows picks the page or page range
// and how the picture is sized or placed.
QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPic(const char* szPicFileName, const char* szSrcFileName,
                                                       const char* szDesFileName, int nX, int nY, float fOpacity,
                                                       int nPage, float fScale, void* pReaderHandle) {
    return Frame("VN_SignPDF_New_AddWaterMarkByPic", static_cast<int>(ql::kWatermarkFailed), [&] {
        // Built inside the lambda, so that its constructor runs under Frame as well.
        ql::SiblingObjectSource reader(pReaderHandle);
        // Scaled goes with fScale; the two zeros fill the width and height slots, which the sized
        // export uses.
        return ql::AddPictureWatermark(reader,
                                       {{szPicFileName, szSrcFileName, szDesFileName, nX, nY, fOpacity},
                                        nPage,
                                        ql::WatermarkSizing::Scaled,
                                        fScale,
                                        0,
                                        0});
    });
}

QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPic_Fy(const char* szPicFileName, const char* szSrcFileName,
                                                          const char* szDesFileName, int nX, int nY,
                                                          float fOpacity, int nPage, int nWidth, int nHeight,
                                                          void* pReaderHandle) {
    return Frame("VN_SignPDF_New_AddWaterMarkByPic_Fy", static_cast<int>(ql::kWatermarkFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        // Sized goes with nWidth and nHeight, and 1.0f fills the scale slot. The fields are
        // positional, so the page, sizing, scale, width and height must keep this order in both
        // exports.
        return ql::AddPictureWatermark(reader,
                                       {{szPicFileName, szSrcFileName, szDesFileName, nX, nY, fOpacity},
                                        nPage,
                                        ql::WatermarkSizing::Sized,
                                        1.0f,
                                        nWidth,
                                        nHeight});
    });
}

// The unused integers belong to the calling contract. Removing nUnused1 would shift pReaderHandle
// and nPlacement for a host built against this list, and under 32-bit stdcall the callee pops the
// arguments, so nUnused2 counts too.
QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPic2(const char* szPicFileName, const char* szSrcFileName,
                                                        const char* szDesFileName, int nX, int nY, float fOpacity,
                                                        int nFirstPage, int nLastPage, int nUnused1,
                                                        void* pReaderHandle, int nPlacement, int nUnused2) {
    (void)nUnused1;
    (void)nUnused2;
    return Frame("VN_SignPDF_New_AddWaterMarkByPic2", static_cast<int>(ql::kWatermarkFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        // The request carries neither scale nor size; nPlacement goes through unchecked.
        return ql::AddPlacedWatermarks(reader,
                                       {{szPicFileName, szSrcFileName, szDesFileName, nX, nY, fOpacity},
                                        nFirstPage,
                                        nLastPage,
                                        nPlacement});
    });
}

// Takes a page range like AddWaterMarkByPic2, but a scale in place of the placement code. The
// order of nFirstPage and nLastPage is not checked here.
QL_API int QL_STDCALL VN_SignPDF_New_AddWaterMarkByPicEx(const char* szPicFileName, const char* szSrcFileName,
                                                         const char* szDesFileName, int nX, int nY,
                                                         float fOpacity, int nFirstPage, int nLastPage,
                                                         float fScale, void* pReaderHandle) {
    return Frame("VN_SignPDF_New_AddWaterMarkByPicEx", static_cast<int>(ql::kWatermarkFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        return ql::AddSealWatermarks(
            reader,
            {{szPicFileName, szSrcFileName, szDesFileName, nX, nY, fOpacity}, nFirstPage, nLastPage, fScale});
    });
}
