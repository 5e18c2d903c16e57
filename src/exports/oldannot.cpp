// The older seal-management and comment exports over the record of VN_SignPDF_InitParam and the work files.
#include "exports/frame.h"
#include "oldannot/comments.h"
#include "oldannot/sealfields.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

QL_API int QL_STDCALL VN_SignPDF_DelSeal(int nWidget, int nPage, int nFlag) {
    return Frame("VN_SignPDF_DelSeal", 0, [&] { return ql::oldannot::DelSeal(nWidget, nPage, nFlag); });
}

QL_API int VN_SignPDF_GetSealCountsEx(void) {
    return Frame("VN_SignPDF_GetSealCountsEx", 0, [&] { return ql::oldannot::GetSealCountsEx(); });
}

QL_API int QL_STDCALL VN_SignPDF_GetSignAnnotsIds(QlHostArray* pIds) {
    return Frame("VN_SignPDF_GetSignAnnotsIds", static_cast<int>(QL_ANNOTSIDS_FAILED),
                 [&] { return ql::oldannot::GetSignAnnotsIds(pIds); });
}

QL_API int QL_STDCALL VN_SignPDF_AddComment(const char* szContents, int nNoteX1, int nNoteY1, int nNoteX2,
                                            int nNoteY2, int nPopupX1, int nPopupY1, int nPopupX2, int nPopupY2,
                                            const char* szAuthor, int nPage) {
    return Frame("VN_SignPDF_AddComment", 0, [&] {
        return ql::oldannot::AddComment({szContents, {nNoteX1, nNoteY1, nNoteX2, nNoteY2},
                                         {nPopupX1, nPopupY1, nPopupX2, nPopupY2}, szAuthor, nPage});
    });
}

QL_API int QL_STDCALL VN_SignPDF_RewriteComment(const char* szContents, int nObjNum, const char* szOldObjText) {
    return Frame("VN_SignPDF_RewriteComment", 0,
                 [&] { return ql::oldannot::RewriteComment(szContents, nObjNum, szOldObjText); });
}

QL_API int QL_STDCALL VN_SignPDF_AddComment2(const QlHostArray* pRecords, void* pReaderHandle) {
    return Frame("VN_SignPDF_AddComment2", 0,
                 [&] { return ql::oldannot::AddRewriteComments(pRecords, nullptr, pReaderHandle, true, false); });
}

QL_API int QL_STDCALL VN_SignPDF_RewriteComment2(const QlHostArray* pRecords, void* pReaderHandle) {
    return Frame("VN_SignPDF_RewriteComment2", 0,
                 [&] { return ql::oldannot::AddRewriteComments(nullptr, pRecords, pReaderHandle, false, true); });
}

QL_API int QL_STDCALL VN_SignPDF_AddAddRewriteComment(const QlHostArray* pAddRecords,
                                                      const QlHostArray* pRewriteRecords, void* pReaderHandle) {
    return Frame("VN_SignPDF_AddAddRewriteComment", 0, [&] {
        return ql::oldannot::AddRewriteComments(pAddRecords, pRewriteRecords, pReaderHandle, true, true);
    });
}
