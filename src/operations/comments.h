// VN_SignPDF_New_AddCommentNormal, VN_SignPDF_New_AddComment and VN_SignPDF_New_AddRewriteComment:
// sticky-note comments added to pages, and new texts given to comments already there, as one
// incremental update after a copy of the source.
#pragma once

#include <vector>

#include "pdfgen/comments.h"
#include "pdfgen/objectsource.h"
#include "quillora/Quillora.h"

namespace ql {

// The codes of the three exports (the public header describes them).
enum CommentCode {
    kCommentDone = 0,
    kCommentNoTemporaryName = 1,
    kCommentTrailerUnreadable = 2,
    kCommentAnnotsUnpatched = 3,
    kCommentNoNoteId = 4,
    kCommentNoContents = 4,
    kCommentRewriteTrailerUnreadable = 5,
    kCommentSourceUncopied = 101,
    kCommentFailed = 404
};

struct CommentNormalCall {
    const char* src;
    const char* des;
    const char* contents;
    CommentRect note, popup;
    const char* author;
    int page;
};
int AddCommentNormal(PdfObjectSource& reader, const CommentNormalCall& call);

// `rewrite` null: VN_SignPDF_New_AddComment (an empty add array fails); otherwise the rewrite form.
int AddComments(PdfObjectSource& reader, const char* src, const char* des, const QlHostArray* add,
                const QlHostArray* rewrite);

}  // namespace ql
