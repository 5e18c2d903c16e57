// The newer comment exports: sticky notes added, and comment texts replaced, by one incremental
// update after a copy of the source that the reader's handle opened.
#include "exports/frame.h"
#include "operations/comments.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// The eight coordinates are packed by position into two groups of four, the note's first and the
// popup's second; a swap would compile without complaint. The reader source is made inside the
// lambda, so an exception from its constructor is also caught by Frame and answered with
// kCommentFailed.
QL_API int QL_STDCALL VN_SignPDF_New_AddCommentNormal(const char* szSrcFileName, const char* szDesFileName,
                                                      const char* szContents, int nNoteX1, int nNoteY1,
                                                      int nNoteX2, int nNoteY2, int nPopupX1, int nPopupY1,
                                                      int nPopupX2, int nPopupY2, const char* szAuthor, int nPage,
                                                      void* pReaderHandle) {
    return Frame("VN_SignPDF_New_AddCommentNormal", static_cast<int>(ql::kCommentFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        return ql::AddCommentNormal(reader, {szSrcFileName, szDesFileName, szContents,
                                             {nNoteX1, nNoteY1, nNoteX2, nNoteY2},
                                             {nPopupX1, nPopupY1, nPopupX2, nPopupY2}, szAuthor, nPage});
    });
}

// The null last argument means that this entry has no rewrite list at all.
// VN_SignPDF_New_AddRewriteComment avoids passing null there, so AddComments can tell the two
// entries apart.
QL_API int QL_STDCALL VN_SignPDF_New_AddComment(const char* szSrcFileName, const char* szDesFileName,
                                                const QlHostArray* pRecords, void* pReaderHandle) {
    return Frame("VN_SignPDF_New_AddComment", static_cast<int>(ql::kCommentFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        return ql::AddComments(reader, szSrcFileName, szDesFileName, pRecords, nullptr);
    });
}

QL_API int QL_STDCALL VN_SignPDF_New_AddRewriteComment(const char* szSrcFileName, const char* szDesFileName,
                                                       const QlHostArray* pAddRecords,
                                                       const QlHostArray* pRewriteRecords, void* pReaderHandle) {
    // Stands in for a null rewrite list, so that the call does not look like the add-only entry.
    // It is zero-initialised and static, hence valid for as long as AddComments reads it, and
    // const, so calls can share it.
    static const QlHostArray kEmpty{};
    return Frame("VN_SignPDF_New_AddRewriteComment", static_cast<int>(ql::kCommentFailed), [&] {
        ql::SiblingObjectSource reader(pReaderHandle);
        return ql::AddComments(reader, szSrcFileName, szDesFileName, pAddRecords,
                               pRewriteRecords ? pRewriteRecords : &kEmpty);
    });
}
