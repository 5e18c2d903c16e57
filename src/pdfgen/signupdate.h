// The incremental-update session every generator of a signature update builds on: copy the source
// to the prepared file, take the reader's dumps, number the new objects, add widgets to pages'
// /Annots, write objects, and end with the update's closing text. The whole update is built in
// memory and appended in one write only when every step succeeded, so a failing pass never
// leaves a half-written update. The signature's own parts (field numbers, the AcroForm, the seal
// appearance, the /ByteRange section) are pdfgen/signparts.h, on top of it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/updatewriter.h"
#include "port/files.h"

namespace ql {

// The generators' result codes.
enum GenerateResult {
    kGenerateDone = 0,
    kGenerateDumpFailed = 1,        // no temporary name, or the trailer or catalog dump unreadable
    kGeneratePageFailed = 3,        // a page cannot be patched (also: page out of range)
    kGenerateFoundTextFailed = 4,   // found text: no position, a file operation failed, or an exception
    kGenerateFileFailed = 5,        // a file operation failed (also: an exception)
    kGenerateAcroFormNoDict = 111,  // an existing AcroForm whose /Fields and /AcroForm cannot be patched
    kGenerateAcroFormFields = 112,  // an indirect /Fields array that the reader cannot give
    kGenerateAcroFormNone = 555     // an AcroForm dump with neither /Fields array nor /AcroForm
};

class SignUpdateSession {
public:
    SignUpdateSession(PdfObjectSource& reader, const char* generatorName);
    ~SignUpdateSession();  // deletes the dumps it made
    SignUpdateSession(const SignUpdateSession&) = delete;
    SignUpdateSession& operator=(const SignUpdateSession&) = delete;

    LogHookProc Log() const { return log_; }
    const char* Name() const { return name_; }

    // Copies the source to the prepared path (refusing the same file, a missing source or one
    // of 2 GiB or more) and starts the update at the prepared file's length. Only the file the
    // reader opened is copied: another file at the path, or the file written since it was
    // opened, is refused ("source changed since it was opened") before anything is written. 0 or 5.
    int CopySource(const std::string& sourcePath, const std::string& preparedPath);
    // The dump names, page 1's dumps, the old trailer, N and the catalog. 0 or 1.
    int ReadDocument();

    // N: the first number free for new objects: max(/Size, the highest object number + 1).
    int FirstNewNumber() const { return firstNew_; }
    int PageCount() const { return facts_.pageCount; }
    bool FinalSectionIsStream() const { return facts_.finalXRefStream; }
    const std::string& OldTrailer() const { return oldTrailer_; }
    // The catalog's dump as read (empty when it could not be read).
    const std::string& CatalogText() const { return catalogText_; }
    int PreviousOffset() const { return previousOffset_; }
    // The copied source's last byte is CR or LF (known after CopySource).
    bool SourceEndsInLineEnd() const { return sourceEndsInLineEnd_; }

    // Adds `refs` to page `page`'s /Annots and writes the rewritten page or array object (a
    // second rewrite of one object builds on the first). 0 or 3.
    int AddAnnotsToPage(int page, const std::vector<int>& refs, int& pageObject);

    // Appends the update's objects and `ending` (the closing text after them) to the prepared
    // file and puts it at the prepared path, replacing what was there (a link there is replaced,
    // not written through); any failure before leaves the path as it was. `finalSize`: the
    // length the finished file will have, refused from 2 GiB on. 0 or 5.
    int Finish(const std::string& ending, long long finalSize);

    UpdateWriter& Writer() { return *writer_; }
    PdfObjectSource& Reader() { return reader_; }

private:
    void DeleteDumps();
    // The reader's record of the file it opened, when that file still stands as it was (else a log line).
    bool SourceAsOpened(port::FileIdentity& identity);

    PdfObjectSource& reader_;
    const char* name_;
    LogHookProc log_;
    std::string preparedPath_;
    port::ReplacingOutput prepared_;  // the prepared file, beside its path until Finish
    std::string pagePath_, catalogPath_, trailerPath_, annotsPath_;
    std::string oldTrailer_, catalogText_;
    int previousOffset_ = 0;
    int firstNew_ = 0;
    bool sourceEndsInLineEnd_ = false;
    PdfDocumentFacts facts_;
    std::map<int, std::string> rewritten_;
    std::unique_ptr<UpdateWriter> writer_;
};

}  // namespace ql
