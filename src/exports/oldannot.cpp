// The older seal-management, comment, picture-watermark and stamp exports over the record of
// VN_SignPDF_InitParam and the work files.
#include "exports/frame.h"
#include "oldannot/comments.h"
#include "oldannot/sealfields.h"
#include "oldannot/watermarks.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// The arguments name no file, unlike the newer deletion entry, since the older layer works from
// the record set up beforehand. An exception answers 0.
QL_API int QL_STDCALL VN_SignPDF_DelSeal(int nWidget, int nPage, int nFlag) {
    return Frame("VN_SignPDF_DelSeal", 0, [&] { return ql::oldannot::DelSeal(nWidget, nPage, nFlag); });
}

// Declared without the QL_STDCALL of its neighbours, so a host has to bind it with the default
// calling convention.
QL_API int VN_SignPDF_GetSealCountsEx(void) {
    return Frame("VN_SignPDF_GetSealCountsEx", 0, [&] { return ql::oldannot::GetSealCountsEx(); });
}

// Fails with QL_ANNOTSIDS_FAILED, where the other framed entries of this group answer 0 to an
// exception.
QL_API int QL_STDCALL VN_SignPDF_GetSignAnnotsIds(QlHostArray* pIds) {
    return Frame("VN_SignPDF_GetSignAnnotsIds", static_cast<int>(QL_ANNOTSIDS_FAILED),
                 [&] { return ql::oldannot::GetSignAnnotsIds(pIds); });
}

// The coordinates are grouped by position into two sets of four, the note's before the popup's.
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

// The two flags at the end say which lists take part, add first and rewrite second. Here only
// adding is on, and the null fills the place of the unused list.
QL_API int QL_STDCALL VN_SignPDF_AddComment2(const QlHostArray* pRecords, void* pReaderHandle) {
    return Frame("VN_SignPDF_AddComment2", 0,
                 [&] { return ql::oldannot::AddRewriteComments(pRecords, nullptr, pReaderHandle, true, false); });
}

// The mirror of VN_SignPDF_AddComment2: the host's records go in the second place and only the
// rewrite flag is set.
QL_API int QL_STDCALL VN_SignPDF_RewriteComment2(const QlHostArray* pRecords, void* pReaderHandle) {
    return Frame("VN_SignPDF_RewriteComment2", 0,
                 [&] { return ql::oldannot::AddRewriteComments(nullptr, pRecords, pReaderHandle, false, true); });
}

// Both flags are set whatever the pointers hold, so a null list from the host still arrives marked
// as taking part.
QL_API int QL_STDCALL VN_SignPDF_AddAddRewriteComment(const QlHostArray* pAddRecords,
                                                      const QlHostArray* pRewriteRecords, void* pReaderHandle) {
    return Frame("VN_SignPDF_AddAddRewriteComment", 0, [&] {
        return ql::oldannot::AddRewriteComments(pAddRecords, pRewriteRecords, pReaderHandle, true, true);
    });
}

// The false flag marks a call without a scale, and 1.0 only fills the argument.
QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkByPic(int nX, int nY, float fOpacity, int nPage) {
    return Frame("VN_SignPDF_AddWaterMarkByPic", 0,
                 [&] { return ql::oldannot::AddWaterMarkByPic(nX, nY, fOpacity, nPage, false, 1.0f); });
}

// The flag is true even for a scale of 1.0, so such a call still differs from
// VN_SignPDF_AddWaterMarkByPic in what it passes on.
QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkByPic2(int nX, int nY, float fOpacity, int nPage, float fScale) {
    return Frame("VN_SignPDF_AddWaterMarkByPic2", 0,
                 [&] { return ql::oldannot::AddWaterMarkByPic(nX, nY, fOpacity, nPage, true, fScale); });
}

// Answers 1 without reading its arguments or touching a file. Nothing here can throw, so it needs
// no Frame.
QL_API int QL_STDCALL VN_SignPDF_AddWaterMarkByPicEx(int n1, int n2, int n3, int n4, int n5, int n6) {
    (void)n1, (void)n2, (void)n3, (void)n4, (void)n5, (void)n6;
    return 1;
}

// The four arguments are ignored; the result comes from AddStamp alone, or is 0 on an exception.
QL_API int QL_STDCALL VN_SignPDF_AddStamp(int n1, int n2, int n3, int n4) {
    (void)n1, (void)n2, (void)n3, (void)n4;
    return Frame("VN_SignPDF_AddStamp", 0, [] { return ql::oldannot::AddStamp(); });
}
