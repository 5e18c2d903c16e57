// The older comment exports over the record of VN_SignPDF_InitParam and the work files:
// VN_SignPDF_AddComment (one comment, the host's dumps), VN_SignPDF_RewriteComment (a new text
// from the host's old dictionary text), and the batch forms VN_SignPDF_AddComment2,
// VN_SignPDF_RewriteComment2 and VN_SignPDF_AddAddRewriteComment, which ask the reader
// themselves. Each writes the output whole or not at all and sets nPrevPos to its section.
#pragma once

#include <string>

#include "pdfgen/comments.h"
#include "quillora/Quillora.h"

namespace ql::oldannot {

// The note id of VN_SignPDF_AddComment: the temporary folder followed by a new GUID in
// upper-case hexadecimal. 1 made, 0 (the text emptied) when no GUID can be had.
int GetCommentNoteID(std::string& text);

struct OlderCommentCall {
    const char* contents;
    CommentRect note, popup;
    const char* author;
    int page;
};
// 1 done, 0 failure. Each holds the older operations' lock.
int AddComment(const OlderCommentCall& call);
int RewriteComment(const char* contents, int objNum, const char* oldObjText);
// `add` or `rewrite` null: that list is absent (AddComment2 / RewriteComment2).
int AddRewriteComments(const QlHostArray* add, const QlHostArray* rewrite, void* readerHandle, bool addForm,
                       bool rewriteForm);

}  // namespace ql::oldannot
