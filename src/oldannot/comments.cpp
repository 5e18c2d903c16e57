/*
 * Adds comments to a PDF and rewrites the text of existing ones through an update section. The
 * operations that change a file take one shared lock and run a step function, which opens an
 * OlderUpdate, puts patched pages and comment objects into it, and passes the trailer, the
 * previous section's offset and the next free object number to Finish. A failed step returns 0
 * before Finish, so nothing is committed. The batch form calls GetObjData before it reads trailer
 * and size.
 */
#include "oldannot/comments.h"

#include <cctype>
#include <mutex>
#include <string>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "oldannot/olderupdate.h"
#include "oldapi/globalparam.h"
#include "oldapi/operationlock.h"
#include "oldsign/oldpatchers.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/updatewriter.h"
#include "port/files.h"
#include "port/tempdir.h"

namespace ql::oldannot {
namespace {

// The comment updates end with the comment section (a table, or a stream for a linearized
// source); an update without objects (a rewrite of an empty list) adds none, since a table
// without rows makes readers call the file damaged: the copy then ends at the source's section.
int Finish(OlderUpdate& u, const std::string& trailer, long long previous, int nextFree, bool leadingLineEnd) {
    long long at = previous;
    if (!u.update.Entries().empty())
        at = WriteCommentSection(u.update, {trailer, previous, nextFree, u.linearized, leadingLineEnd});
    return u.Commit(at);
}

constexpr OlderUpdate::Linearization kHeadScan = OlderUpdate::Linearization::HeadScan;
constexpr OlderUpdate::Linearization kWhole = OlderUpdate::Linearization::Whole;

// Takes three object numbers in a row from the trailer's size. With size 40, the page gets
// references to 40 and 41, comment.first is 40, and Finish is told that 43 is the next free
// number.
int AddCommentSteps(const OlderCommentCall& c) {
    OlderUpdate u("VN_SignPDF_AddComment");
    // u.g.nPrev later goes to Finish as the previous section's offset, so it has to be the
    // source's own before anything is written.
    if (!u.Begin(kHeadScan, false) || !u.PrevIsTheSources()) return 0;
    std::string appearance, trailer;
    int size = 0;
    if (!CommentAppearanceStream(appearance) || oldsign::GetTrailerAndSize(trailer, size) != 1) return 0;
    oldsign::PatchedObject page;
    if (oldsign::AddPageAnnotsRefPair(size, size + 1, c.page, page) != 1) return 0;
    u.WritePatched(page);
    NewComment comment;
    comment.first = size;
    if (!EncodeCommentText(c.contents ? c.contents : "", false, comment.encodedText)) return 0;
    if (GetCommentNoteID(comment.noteId) != 1 || !NewCommentNm(comment.nm)) return 0;
    comment.pageObject = page.pageObject;
    comment.note = c.note;
    comment.popup = c.popup;
    comment.author = c.author ? c.author : "";
    WriteCommentObjects(u.update, comment, appearance);
    return Finish(u, trailer, u.g.nPrev, size + 3, true);
}

// No object is added: the new text goes out under the old number, so Finish gets size unchanged as
// the next free number. Null contents become an empty text.
int RewriteCommentSteps(const char* contents, int objNum, const char* oldObjText) {
    OlderUpdate u("VN_SignPDF_RewriteComment");
    if (!oldObjText || !u.Begin(kWhole, false) || !u.PrevIsTheSources()) return 0;
    // The host gives only an object number, so the generation is taken as 0; the batch form asks
    // the reader for it.
    if (!WriteRewrittenComment(u.update, objNum, 0, oldObjText, contents ? contents : "")) {
        GetLogHook()("%s...the old text holds no /Contents string", u.name);
        return 0;
    }
    std::string trailer;
    int size = 0;
    if (oldsign::GetTrailerAndSize(trailer, size) != 1) return 0;
    return Finish(u, trailer, u.g.nPrev, size, false);
}

// Serves the add, the rewrite and the combined form, told apart by the two flags. New comments are
// written first, page by page, then the rewrites; one Finish closes both, so a failure in either
// list leaves the whole call uncommitted.
int AddRewriteSteps(const QlHostArray* add, const QlHostArray* rewrite, void* handle, bool addForm,
                    bool rewriteForm) {
    const char* name = addForm && rewriteForm ? "VN_SignPDF_AddAddRewriteComment"
                       : addForm              ? "VN_SignPDF_AddComment2"
                                              : "VN_SignPDF_RewriteComment2";
    const CommentRecord *adds = nullptr, *rewrites = nullptr;
    int addCount = 0, rewriteCount = 0;
    if (!ReadCommentRecords(add, adds, addCount) || !ReadCommentRecords(rewrite, rewrites, rewriteCount)) return 0;
    // An add call needs a record, and a combined call needs one in either list. A rewrite call
    // with an empty list goes on and reaches Finish without objects.
    if (addForm && !rewriteForm && addCount == 0) return 0;
    if (addForm && rewriteForm && addCount == 0 && rewriteCount == 0) return 0;
    OlderUpdate u(name);
    if (!u.Begin(addForm ? kHeadScan : kWhole, addForm)) return 0;
    // Only the rewrite-only form writes the host's nPrev; the others take the reader's offset.
    if (!addForm && !u.PrevIsTheSources()) return 0;
    SiblingObjectSource reader(handle);
    std::string appearance, trailer;
    int size = 0, previous = 0, next = 0;
    if (addCount > 0 && !CommentAppearanceStream(appearance)) return 0;
    const std::string pagePath = oldsign::PageDumpPath(0), catalogPath = oldsign::CatalogDumpPath(0),
                      trailerPath = oldsign::TrailerDumpPath(0);
    bool first = true;
    for (const CommentGroup& group : GroupCommentRecords(adds, addCount)) {
        // The page's own array dump, so no array left from another file is patched.
        reader.GetObjData(group.page, previous, pagePath, catalogPath, trailerPath,
                          oldsign::AnnotsDumpPath(group.page));
        if (oldsign::GetTrailerAndSize(trailer, size) != 1) return 0;
        // A later group starting at size would reuse numbers already written. With size 50 and two
        // comments on the first page, 50 to 55 are used, next becomes 56 and the second group
        // starts at 57.
        next = first ? size : next + 1;
        first = false;
        oldsign::PatchedObject page;
        const int comments = static_cast<int>(group.records.size());
        if (oldsign::AddPageAnnotsRefPairs(next, comments, group.page, page) != 1) {
            GetLogHook()("%s...page %d: its /Annots cannot be patched", name, group.page);
            return 0;
        }
        u.WritePatched(page);
        if (!WriteRecordComments(u.update, group, next, page.pageObject, appearance)) return 0;
        next += 3 * comments;
    }
    if (rewriteForm) {
        for (int i = 0; i < rewriteCount; ++i) {
            GetLogHook()("%s...rewrite %d", name, i + 1);
            const CommentRecord& r = rewrites[i];
            std::string old;
            int generation = 0;
            if (!reader.ObjectText(r.nObjNum, old, generation) ||
                !WriteRewrittenComment(u.update, r.nObjNum, generation, old,
                                       pdfgen::FieldText(r.szContents, sizeof r.szContents))) {
                GetLogHook()("%s...object %d holds no /Contents string", name, r.nObjNum);
                return 0;
            }
        }
        // A combined call without rewrites keeps the trailer and offset of the add loop. A
        // rewrite-only call comes in here even with an empty list, since nothing else has read its
        // trailer.
        if (rewriteCount > 0 || !addForm) {
            int readerPrevious = 0;
            reader.GetObjData(1, readerPrevious, pagePath, catalogPath, trailerPath, "");
            if (oldsign::GetTrailerAndSize(trailer, size) != 1) return 0;
            if (addCount == 0) next = size;
            if (addForm) previous = readerPrevious;
        }
    }
    return Finish(u, trailer, addForm ? previous : u.g.nPrev, next, false);
}

}  // namespace

int GetCommentNoteID(std::string& text) {
    std::string guid;
    if (GetGuidString(guid) != 1) {
        text.clear();
        return 0;
    }
    // The cast keeps bytes above 127 from reaching toupper as negative values, for which it is
    // undefined. The folder is added afterwards and keeps its case.
    for (char& ch : guid) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    text = port::TempFolder() + guid;
    return 1;
}

// The mutex is not recursive, so code that already holds it must call the step function and not
// this one.
int AddComment(const OlderCommentCall& call) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return AddCommentSteps(call);
}

int RewriteComment(const char* contents, int objNum, const char* oldObjText) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return RewriteCommentSteps(contents, objNum, oldObjText);
}

int AddRewriteComments(const QlHostArray* add, const QlHostArray* rewrite, void* readerHandle, bool addForm,
                       bool rewriteForm) {
    std::lock_guard<std::mutex> lock(OlderOperationMutex());
    return AddRewriteSteps(add, rewrite, readerHandle, addForm, rewriteForm);
}

}  // namespace ql::oldannot
