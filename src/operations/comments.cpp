/*
 * Adds comments to pages and replaces the text of existing ones, by an incremental update behind a
 * copy of the source. Both entry points drive a CommentUpdate: Begin starts the copy, ReadPage
 * loads a page's dumps and the old trailer, the patched /Annots and the comment objects go into
 * the update, and Finish writes the section and commits. Each new comment takes three consecutive
 * object numbers, counted up from the old /Size. A step that fails returns its own code at once,
 * and Finish is then not reached, so nothing is committed.
 */
#include "operations/comments.h"

#include <algorithm>
#include <string>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "operations/readerdumps.h"
#include "pdfgen/appendedcopy.h"
#include "pdfgen/linearized.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/updatewriter.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql {
namespace {

const char kNormal[] = "VN_SignPDF_New_AddCommentNormal";
const char kBatch[] = "VN_SignPDF_New_AddComment";

using Dumps = ReaderDumps;

// One comment update: the copy begun beside the output, the update, the dumps and what the
// section needs.
struct CommentUpdate {
    CommentUpdate(const char* n, PdfObjectSource& r) : name(n), reader(r) {}
    const char* name;
    // Borrowed from the caller, who must keep it open until the call ends.
    PdfObjectSource& reader;
    Dumps d;
    AppendedCopy copy;
    // The 0 is a placeholder; Begin replaces the writer once the size of the source is known.
    UpdateWriter update{0};
    std::string appearance;
    bool linearized = false;
    int previous = 0;
    std::string trailer;
    int size = 0;

    // Must succeed before any other member is used.
    int Begin(const char* src, const char* des, bool batch) {
        LogHookProc log = GetLogHook();
        log("%s...1:%u", name, port::TickCount());
        if (!src || !des) return kCommentFailed;
        if (!d.Name()) return kCommentNoTemporaryName;
        AppendedCopy::Status status = BeginCopyOfOpenedFile(copy, reader, name, src, des);
        if (status != AppendedCopy::Status::Ready)
            return status == AppendedCopy::Status::OutputUnwritable ? kCommentFailed : kCommentSourceUncopied;
        linearized = HeadSaysLinearized(src) == 1;
        update = UpdateWriter(copy.SourceSize());
        // The batch form starts with a line end even when the source already ends in one.
        if (batch || !copy.SourceEndsWithLineEnd()) update.Write("\r\n");
        if (!CommentAppearanceStream(appearance)) return kCommentFailed;
        return kCommentDone;
    }

    // The page's dumps and the old trailer: false when the trailer dump cannot be read.
    bool ReadPage(int page) {
        // Overwrites the dumps, `previous`, `trailer` and `size`, so Finish works with those of
        // the page read last.
        reader.GetObjData(page, previous, d.page, d.catalog, d.trailer, d.annots);
        if (GetTrailerSizeEx(d.trailer, trailer, size) != 0) return false;
        // A trailer that understates its /Size must not make a comment take an object's number.
        PdfDocumentFacts facts = reader.Facts();
        // With /Size 50 but a highest object number of 60, new objects start at 61.
        if (facts.known) size = std::max(size, facts.maxObjectNumber + 1);
        return true;
    }

    // The number comes from the caller, the generation from the text's own header; it stays 0 when
    // the header gives none.
    void WritePatched(const std::string& text, int number) {
        int n = 0, generation = 0;
        ReadObjectHeader(text, n, generation);
        update.WriteObject(number, text + "\r\n", generation);
    }

    // `nextFree` must lie above every number the update has used. `trailer` and `previous` come
    // from the last ReadPage, so at least one must have succeeded.
    int Finish(int nextFree, bool leadingLineEnd) {
        CommentSectionInput section{trailer, previous, nextFree, CommentSectionIsStream(linearized, trailer, true),
                                    leadingLineEnd};
        WriteCommentSection(update, section);
        if (!copy.Commit(update.Bytes())) {
            GetLogHook()("%s...the output cannot be written", name);
            return kCommentFailed;
        }
        GetLogHook()("%s...done", name);
        return kCommentDone;
    }
};

// The groups of the add array written into the update; `next` receives the next free number.
int WriteGroups(CommentUpdate& u, const CommentRecord* records, int count, int& next) {
    bool first = true;
    int n = 0;
    for (const CommentGroup& g : GroupCommentRecords(records, count)) {
        if (!u.ReadPage(g.page)) return kCommentTrailerUnreadable;
        // Only the first group starts at the old /Size; later ones continue from the running
        // number, because ReadPage reports the source's size again and would hand out used
        // numbers. With size 50 and two comments the first group takes 50 to 55 and leaves n at
        // 56; the next group starts at 57.
        n = first ? u.size : n + 1;
        first = false;
        int rewritten = 0, pageObject = 0;
        std::string text;
        const int comments = static_cast<int>(g.records.size());
        if (AddPageAnnotsRefPairsEx(u.d.annots, rewritten, u.d.page, n, comments, pageObject, text) != 0) {
            GetLogHook()("%s...page %d: its /Annots cannot be patched", u.name, g.page);
            return kCommentAnnotsUnpatched;
        }
        u.WritePatched(text, rewritten);
        if (!WriteRecordComments(u.update, g, n, pageObject, u.appearance)) {
            GetLogHook()("%s...a record's rectangle is not a number in range, or its text cannot be written", u.name);
            return kCommentFailed;
        }
        n += 3 * comments;
    }
    next = n;
    return kCommentDone;
}

// Each object is written again under its own number and generation, so references to it stay valid
// and no new number is used.
int WriteRewrites(CommentUpdate& u, const CommentRecord* records, int count) {
    for (int i = 0; i < count; ++i) {
        const CommentRecord& r = records[i];
        std::string old;
        int generation = 0;
        if (!u.reader.ObjectText(r.nObjNum, old, generation) ||
            !WriteRewrittenComment(u.update, r.nObjNum, generation, old, pdfgen::FieldText(r.szContents, sizeof r.szContents))) {
            GetLogHook()("%s...object %d holds no /Contents string", u.name, r.nObjNum);
            return kCommentNoContents;
        }
    }
    return kCommentDone;
}

}  // namespace

// With an old /Size of 50 the page gets references to 50 and 51, the comment's objects start at
// 50, and 53 is passed on as the next free number.
int AddCommentNormal(PdfObjectSource& reader, const CommentNormalCall& call) {
    CommentUpdate u(kNormal, reader);
    if (int code = u.Begin(call.src, call.des, false); code != kCommentDone) return code;
    if (!u.ReadPage(call.page)) return kCommentTrailerUnreadable;
    const int n = u.size;
    int rewritten = 0, pageObject = 0;
    std::string text;
    if (AddAnnotRefPairEx(u.d.page, u.d.annots, n, n + 1, rewritten, pageObject, text) != 0)
        return kCommentAnnotsUnpatched;
    u.WritePatched(text, rewritten);
    NewComment c;
    c.first = n;
    // Null contents are written as an empty text, and a null author likewise below.
    if (!EncodeCommentText(call.contents ? call.contents : "", false, c.encodedText)) return kCommentFailed;
    if (GetGuidString(c.noteId) != 1 || !NewCommentNm(c.nm)) return kCommentNoNoteId;
    c.pageObject = pageObject;
    c.note = call.note;
    c.popup = call.popup;
    c.author = call.author ? call.author : "";
    WriteCommentObjects(u.update, c, u.appearance);
    return u.Finish(n + 3, true);
}

int AddComments(PdfObjectSource& reader, const char* src, const char* des, const QlHostArray* add,
                const QlHostArray* rewrite) {
    const CommentRecord *adds = nullptr, *rewrites = nullptr;
    int addCount = 0, rewriteCount = 0;
    // Both arrays are checked before Begin, so an invalid one is refused before any copy is
    // started.
    if (!ReadCommentRecords(add, adds, addCount) || !ReadCommentRecords(rewrite, rewrites, rewriteCount)) {
        GetLogHook()("%s...an array is not valid", kBatch);
        return kCommentFailed;
    }
    if (addCount == 0 && rewriteCount == 0) {
        GetLogHook()("%s...no record", kBatch);
        return kCommentFailed;
    }
    // The name in the log follows whether a rewrite array was passed, not whether it holds
    // records.
    CommentUpdate u(rewrite ? "VN_SignPDF_New_AddRewriteComment" : kBatch, reader);
    if (int code = u.Begin(src, des, true); code != kCommentDone) return code;
    int next = 0;
    if (addCount > 0)
        if (int code = WriteGroups(u, adds, addCount, next); code != kCommentDone) return code;
    if (rewriteCount > 0) {
        if (int code = WriteRewrites(u, rewrites, rewriteCount); code != kCommentDone) return code;
        // Rewrites read objects by number and load no page, so page 1 is read here to supply the
        // trailer and the previous offset for Finish.
        if (!u.ReadPage(1)) return kCommentRewriteTrailerUnreadable;
        // After additions `next` is already above the new objects; taking u.size then would fall
        // back below them.
        if (addCount == 0) next = u.size;
    }
    return u.Finish(next, false);
}

}  // namespace ql
