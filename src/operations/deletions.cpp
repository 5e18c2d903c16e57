/*
 * Takes references out of a page's /Annots and writes the changed objects as an incremental update
 * behind a copy of the source. Deletion::Begin fills the dump files and starts the copy; the two
 * step functions read those dumps back as text and gather rewritten objects in an UpdateWriter.
 * They then add a closing section built from the old trailer, and Commit puts copy and update out
 * together. Begin has to succeed first, because the writer is set up with the size of the copied
 * source.
 */
#include "operations/deletions.h"

#include <algorithm>
#include <string>

#include "foundation/log.h"
#include "foundation/tmpfiles.h"
#include "operations/readerdumps.h"
#include "pdfgen/appendedcopy.h"
#include "pdfgen/linearized.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/rewriteupdate.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/updatewriter.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql {
namespace {

const char kDelSeal[] = "VN_SignPDF_New_DelSeal";
const char kDelWaterMark[] = "VN_SignPDF_New_DelWaterMark";

using Dumps = ReaderDumps;

// The result of the read is ignored, so a dump that was never written looks to the callers like
// one without content.
std::string ReadOrEmpty(const std::string& path) {
    std::string text;
    if (!path.empty()) port::ReadWholeFile(path, text);
    return text;
}

// What both deletions begin with: the dumps named, the page's objects asked for, the source's
// linearization tested and the copy of the very file the reader opened begun beside the output.
struct Deletion {
    Dumps d;
    int previous = 0;
    int linearized = 0;
    AppendedCopy copy;

    // Answers kDeleted (0) for "go on", which is why both callers compare with it and return
    // anything else as it stands. The paths are tested before a dump is named or the reader is
    // asked for anything.
    int Begin(PdfObjectSource& reader, const char* name, const char* src, const char* des, int page) {
        LogHookProc log = GetLogHook();
        log("%s...1:%u", name, port::TickCount());
        if (!src || !des) return kDeleteFailed;
        if (!d.Name()) return kDeleteNoTemporaryName;
        reader.GetObjData(page, previous, d.page, d.catalog, d.trailer, d.annots);
        linearized = IsFileLinearized(src);
        if (BeginCopyOfOpenedFile(copy, reader, name, src, des) != AppendedCopy::Status::Ready) return kDeleteFailed;
        return kDeleted;
    }
};

// N of the rewrite's section: the old /Size, or past the highest number the reader knows when
// the old trailer understates it (a stream numbered N must not take an object's number).
int SectionSize(PdfObjectSource& reader, int oldSize) {
    // With an old /Size of 50 and 60 as the highest number known, the answer is 61; with 40 as the
    // highest it stays 50. Without facts from the reader the old value has to do.
    PdfDocumentFacts facts = reader.Facts();
    return facts.known ? std::max(oldSize, facts.maxObjectNumber + 1) : oldSize;
}

int DelSealSteps(PdfObjectSource& reader, const DelSealCall& c) {
    LogHookProc log = GetLogHook();
    Deletion del;
    if (int code = del.Begin(reader, kDelSeal, c.src, c.des, c.page); code != kDeleted) return code;
    Dumps& d = del.d;
    // The update lands behind the copied source, so the offsets of its objects count from the end
    // of that copy and not from zero.
    UpdateWriter update(del.copy.SourceSize());
    std::string acroForm;
    // Only mode 1 needs the AcroForm text. In every other mode the null pointer passed below
    // leaves the form out of the deletion.
    if (c.mode == 1) {
        if (GetGuidTmpFileName(d.extra, "") != 1) return kDeleteNoAcroFormName;
        reader.GetSigFlags(d.extra);
        acroForm = ReadOrEmpty(d.extra);
    }
    switch (WriteSealDeletionObjects(c.widget, c.mode == 1 ? &acroForm : nullptr, ReadOrEmpty(d.page),
                                     ReadOrEmpty(d.annots), update)) {
        case SealDeletion::NotInAcroForm:
            log("%s...2:the AcroForm does not list widget %d", kDelSeal, c.widget);
            return kDeleteNotInAcroForm;
        case SealDeletion::NoAnnots:
            log("%s...3:page %d has no /Annots", kDelSeal, c.page);
            return kDeleteNoAnnots;
        case SealDeletion::Done:
            break;
    }
    RewriteSectionInput section;
    if (GetTrailerSizeEx(d.trailer, section.oldTrailer, section.oldSize) != 0) {
        log("%s...4:the trailer dump cannot be read", kDelSeal);
        return kDeleteTrailerUnreadable;
    }
    section.oldSize = SectionSize(reader, section.oldSize);
    section.previousOffset = del.previous;
    // The new section follows the form of the old one: a trailer dump naming both /Type and /XRef
    // belongs to a cross-reference stream. The text is looked at only when the linearization test
    // gave 0; a result other than 0 or 1 leaves the flag false.
    section.stream = del.linearized == 1 ||
                     (del.linearized == 0 && pdfgen::Find(section.oldTrailer, "/Type") > 0 &&
                      pdfgen::Find(section.oldTrailer, "/XRef") > 0);
    WriteObjectRewriteUpdate(update, section);
    if (!del.copy.Commit(update.Bytes())) {
        log("%s...5:the output cannot be written", kDelSeal);
        return kDeleteFailed;
    }
    log("%s...6:done", kDelSeal);
    return kDeleted;
}

int DelWaterMarkSteps(PdfObjectSource& reader, const DelWaterMarkCall& c) {
    LogHookProc log = GetLogHook();
    Deletion del;
    // Page 1 only gets the call started. The loop asks again for each page with a watermark list
    // and overwrites these dumps and del.previous.
    if (int code = del.Begin(reader, kDelWaterMark, c.src, c.des, 1); code != kDeleted) return code;
    Dumps& d = del.d;
    if (GetGuidTmpFileName(d.extra, "") != 1) return kDeleteNoTemporaryName;
    UpdateWriter update(del.copy.SourceSize());
    int pages = 0;
    // The test p > 0 ends the loop, it does not skip pages: a range from 0 to 5 visits no page at
    // all and ends as kDeleteNoWatermark.
    for (int p = c.firstPage; p <= c.lastPage && p > 0; ++p) {
        // A missing file is the sign of a page without watermark, so the list of the page before
        // has to go first, or its entries would be applied to this page.
        port::DeleteFile(d.extra);
        reader.WatermarkList(p, d.extra);
        std::string list;
        if (!port::ReadWholeFile(d.extra, list)) continue;  // no watermark on this page
        // Counts lists that could be read, even one that yields no entries.
        ++pages;
        // Every page's dumps are its own: the reader deletes what it does not write, so no
        // page takes another page's /Annots array.
        reader.GetObjData(p, del.previous, d.page, d.catalog, d.trailer, d.annots);
        RewrittenObject holder;
        // One page that fails ends the whole call. Pages rewritten before it exist only in the
        // update, which has not been committed yet.
        if (!RemoveAnnotsReference(ReadOrEmpty(d.page), ReadOrEmpty(d.annots), WatermarkEntries(list), holder)) {
            log("%s...2:page %d has no /Annots", kDelWaterMark, p);
            return kDeleteNoAnnots;
        }
        update.WriteObject(holder.number, "\r\n" + holder.text + "\r\n", holder.generation);
    }
    if (pages == 0) {
        log("%s...3:no watermark on pages %d-%d", kDelWaterMark, c.firstPage, c.lastPage);
        // The output still receives its unchanged copy of the source.
        return del.copy.Commit({}) ? kDeleteNoWatermark : kDeleteFailed;
    }
    // The trailer dump and del.previous are those fetched for the last page that had a list; one
    // section covers the objects of all pages rewritten.
    RewriteSectionInput section;
    if (GetTrailerSizeEx(d.trailer, section.oldTrailer, section.oldSize) != 0) {
        log("%s...4:the trailer dump cannot be read", kDelWaterMark);
        return del.linearized == 1 ? kDeleteTrailerUnreadable : kDeleteTrailerUnreadableTable;
    }
    section.oldSize = SectionSize(reader, section.oldSize);
    section.previousOffset = del.previous;
    section.stream = del.linearized == 1;
    WriteObjectRewriteUpdate(update, section);
    if (!del.copy.Commit(update.Bytes())) {
        log("%s...5:the output cannot be written", kDelWaterMark);
        return kDeleteFailed;
    }
    log("%s...6:%d pages", kDelWaterMark, pages);
    return kDeleted;
}

}  // namespace

// For "7 0 R| 9 0 R|" the first bar is at 5 and gives "7 0 R"; the next is at 12 and gives "9 0 R"
// after trimming; start is then 13, the length, and the loop ends. In "a| |b" the blank middle
// trims to nothing, so only "a" comes back.
std::vector<std::string> WatermarkEntries(const std::string& list) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start < list.size()) {
        size_t bar = list.find('|', start);
        std::string entry = pdfgen::Trim(std::string_view(list).substr(start, bar == std::string::npos ? bar : bar - start));
        if (entry.empty()) break;
        entries.push_back(entry);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return entries;
}

int DelSeal(PdfObjectSource& reader, const DelSealCall& call) { return DelSealSteps(reader, call); }

int DelWaterMark(PdfObjectSource& reader, const DelWaterMarkCall& call) { return DelWaterMarkSteps(reader, call); }

}  // namespace ql
