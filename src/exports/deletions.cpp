// The newer deletion exports: a seal, or a page range's watermarks, taken out by a rewrite-only
// update after a copy of the source that the reader's handle opened.
#include "exports/frame.h"
#include "operations/deletions.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

QL_API int QL_STDCALL VN_SignPDF_New_DelSeal(const char* szSrcFileName, const char* szDesFileName, int nWidget,
                                             int nPage, int nMode, void* pReaderHandle) {
    return Frame("VN_SignPDF_New_DelSeal", static_cast<int>(ql::kDeleteFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        return ql::DelSeal(reader, {szSrcFileName, szDesFileName, nWidget, nPage, nMode});
    });
}

QL_API int QL_STDCALL VN_SignPDF_New_DelWaterMark(const char* szSrcFileName, const char* szDesFileName,
                                                  int nStartPage, int nEndPage, void* pReaderHandle) {
    return Frame("VN_SignPDF_New_DelWaterMark", static_cast<int>(ql::kDeleteFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        return ql::DelWaterMark(reader, {szSrcFileName, szDesFileName, nStartPage, nEndPage});
    });
}
