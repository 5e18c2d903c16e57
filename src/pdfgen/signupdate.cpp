/*
 * Builds an incremental update in memory on top of a copy of the source PDF and appends it only at
 * the end. The order of calls matters: CopySource makes the copy and creates the writer,
 * ReadDocument makes the dump names and finds the first free object number, AddAnnotsToPage then
 * needs both the writer and those names, and Finish appends the collected bytes and commits. The
 * identity of the file the reader opened ties the steps together, as it is checked around the copy
 * and again before the update is written.
 */
#include "pdfgen/signupdate.h"

#include <sys/stat.h>

#include <cstdio>

#include "foundation/tmpfiles.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"
#include "port/files.h"

namespace ql {

using pdfgen::Find;
using pdfgen::Format;

namespace {

constexpr long long kMaxFileSize = 0x7FFFFFFFLL;  // offsets are 32-bit signed in every section

// A text whose object header cannot be read counts as generation 0.
int GenerationOf(const std::string& text) {
    int number = 0, generation = 0;
    return ReadObjectHeader(text, number, generation) ? generation : 0;
}

}  // namespace

SignUpdateSession::SignUpdateSession(PdfObjectSource& reader, const char* generatorName)
    : reader_(reader), name_(generatorName), log_(GetLogHook()) {}

SignUpdateSession::~SignUpdateSession() { DeleteDumps(); }

void SignUpdateSession::DeleteDumps() {
    // A name that is still empty was never made, so there is nothing to delete for it.
    for (const std::string* p : {&pagePath_, &catalogPath_, &trailerPath_, &annotsPath_})
        if (!p->empty()) port::DeleteFile(*p);
}

// Fails closed: a reader that cannot tell whether the source changed is refused just like one that
// reports a change.
bool SignUpdateSession::SourceAsOpened(port::FileIdentity& identity) {
    switch (reader_.SourceIdentity(identity)) {
        case SourceState::Unchanged: return true;
        case SourceState::Changed: log_("%s...source changed since it was opened", name_); return false;
        case SourceState::Unknown: break;
    }
    log_("%s...the reader cannot say which file it opened", name_);
    return false;
}

int SignUpdateSession::CopySource(const std::string& sourcePath, const std::string& preparedPath) {
    if (sourcePath.empty() || preparedPath.empty()) return kGenerateFileFailed;
    if (port::SameFile(sourcePath, preparedPath)) {
        log_("%s...copy:the prepared path names the source; the source is never written", name_);
        return kGenerateFileFailed;
    }
    // The reader's dumps describe the file it opened: only that very file is copied, checked on
    // the descriptor the copy reads, before the first byte is written and again after the last.
    port::FileIdentity opened, now;
    if (!SourceAsOpened(opened)) return kGenerateFileFailed;
    port::File in;
    if (!in.Open(sourcePath, port::File::Mode::Read) || !in.Identity(now)) {
        const char* kind = port::NonRegularKind(sourcePath);
        log_("%s...copy:source unreadable%s%s", name_, kind ? ": it is " : "", kind ? kind : "");
        return kGenerateFileFailed;
    }
    if (now != opened) {
        log_("%s...source changed since it was opened", name_);
        return kGenerateFileFailed;
    }
    // The limit itself is refused too, so the largest source that passes has 2147483646 bytes.
    if (now.size >= kMaxFileSize) {
        log_("%s...copy:source too large (%lld)", name_, now.size);
        return kGenerateFileFailed;
    }
    // The prepared file is written beside the prepared path and put there only when the update
    // is complete (Finish): until then, and on any failure, the path keeps what it held.
    if (!prepared_.Begin(preparedPath, port::ReplacingOutput::Access::HostFile)) {
        const char* kind = port::NonRegularKind(preparedPath);
        log_("%s...copy:the prepared path cannot be written%s%s", name_, kind ? ": it is " : "", kind ? kind : "");
        return kGenerateFileFailed;
    }
    bool copied = port::CopyRange(in, 0, now.size, prepared_.Out());
    bool same = in.Identity(now) && now == opened;
    if (!copied || !same) {
        prepared_.Abandon();
        if (!same)
            log_("%s...source changed since it was opened", name_);
        else
            log_("%s...copy:copying the source to the prepared path failed", name_);
        return kGenerateFileFailed;
    }
    // An empty source has no last byte, and a failed seek or read also gives false, so the flag is
    // true only when a CR or LF was really read.
    if (now.size > 0) {
        char last = 0;
        sourceEndsInLineEnd_ = in.Seek(now.size - 1, SEEK_SET) >= 0 && in.ReadExact(&last, 1) &&
                               (last == '\r' || last == '\n');
    }
    preparedPath_ = preparedPath;
    // The update's first byte lands right after the copy, so the writer starts at the source's
    // length. Until this line has run there is no writer, and Writer() must not be called.
    writer_ = std::make_unique<UpdateWriter>(opened.size);
    return kGenerateDone;
}

int SignUpdateSession::ReadDocument() {
    for (std::string* p : {&pagePath_, &catalogPath_, &trailerPath_, &annotsPath_})
        if (GetGuidTmpFileName(*p, "") != 1) return kGenerateDumpFailed;
    reader_.GetObjData(1, previousOffset_, pagePath_, catalogPath_, trailerPath_, annotsPath_);
    int size = 0;
    if (GetTrailerSizeEx(trailerPath_, oldTrailer_, size) != 0) {
        log_("%s...trailer dump unreadable", name_);
        return kGenerateDumpFailed;
    }
    facts_ = reader_.Facts();
    // A new object must not take a number already in use. With /Size 10 but a highest object
    // number of 12, new objects start at 13, not at 10.
    firstNew_ = std::max(size, facts_.maxObjectNumber + 1);
    if (firstNew_ != size) log_("%s.../Size %d understated; new objects from %d", name_, size, firstNew_);
    port::ReadWholeFile(catalogPath_, catalogText_);
    return kGenerateDone;
}

int SignUpdateSession::AddAnnotsToPage(int page, const std::vector<int>& refs, int& pageObject) {
    // The same two dump names serve every page. Without these deletes, a page that yields no
    // /Annots array dump would be patched with the array left from the page before.
    port::DeleteFile(pagePath_);
    port::DeleteFile(annotsPath_);
    reader_.GetObjData(page, previousOffset_, pagePath_, std::string(), std::string(), annotsPath_);
    std::string pageText, arrayText;
    if (!port::ReadWholeFile(pagePath_, pageText)) {
        log_("%s...page %d: no page dump", name_, page);
        return kGeneratePageFailed;
    }
    port::ReadWholeFile(annotsPath_, arrayText);
    // An object this update already rewrote (two pages sharing one /Annots array) builds on the
    // first rewrite, so the last version written holds every new reference.
    if (auto it = rewritten_.find(pdfgen::LeadingInt(pageText)); it != rewritten_.end()) pageText = it->second;
    if (!arrayText.empty())
        if (auto it = rewritten_.find(pdfgen::LeadingInt(arrayText)); it != rewritten_.end()) arrayText = it->second;
    // An empty list also falls to List here, but the condition below refuses it before any
    // patching.
    AnnotInsertForm form = refs.size() == 1 ? AnnotInsertForm::Single
                           : refs.size() == 2 ? AnnotInsertForm::Pair
                                              : AnnotInsertForm::List;
    AnnotPatchResult r;
    if (refs.empty() || PatchAnnotsText(pageText, arrayText, form, refs, r) != 0 || r.rewrittenObject <= 0) {
        log_("%s...page %d cannot be patched", name_, page);
        return kGeneratePageFailed;
    }
    // Remembered by object number and without the trailing line end, so a later call can patch
    // this text again. If two pages share array object 8, the second call starts from the text
    // stored under 8 and writes object 8 once more with both sets of references.
    rewritten_[r.rewrittenObject] = r.text;
    writer_->WriteObject(r.rewrittenObject, r.text + "\r\n", GenerationOf(r.text));
    pageObject = r.pageObject;
    return kGenerateDone;
}

int SignUpdateSession::Finish(const std::string& ending, long long finalSize) {
    if (finalSize >= kMaxFileSize) {
        log_("%s...the signed file would reach 2 GiB", name_);
        return kGenerateFileFailed;
    }
    // The dumps were read after the copy: the file they came from must still be the one copied.
    port::FileIdentity opened;
    if (!SourceAsOpened(opened)) return kGenerateFileFailed;
    port::File& file = prepared_.Out();
    // The chain stops at the first failure, so Commit runs only after all bytes are written. The
    // length is compared first because the offsets in the update hold only if it begins exactly
    // where the writer started counting.
    if (file.Size() != writer_->StartOffset() || !file.WriteAll(writer_->Bytes()) || !file.WriteAll(ending) ||
        !prepared_.Commit()) {
        prepared_.Abandon();
        log_("%s...writing the update failed", name_);
        return kGenerateFileFailed;
    }
    DeleteDumps();
    return kGenerateDone;
}

}  // namespace ql
