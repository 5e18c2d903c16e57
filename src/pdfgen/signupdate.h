// The shared core of every signature-update generator: copy the source to the prepared file,
// take the reader's dumps, number the new objects, make the new fields known to the AcroForm,
// write the seal appearance, add widgets to pages, write the signature dictionary, and end with
// the cross-reference section. The whole update is built in memory and appended in one write
// only when every step succeeded, so a failing pass never leaves a half-written update.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/log.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/sealappearance.h"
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
    // The dump names, page 1's dumps, the old trailer, N and the AcroForm dump. 0 or 1.
    int ReadDocument();

    // N: the first number free for new objects: max(/Size, the highest object number + 1).
    int FirstNewNumber() const { return firstNew_; }
    // The document has an AcroForm (an object, or a dictionary inline in the catalog).
    bool HasAcroForm() const { return hasAcroForm_; }
    int PageCount() const { return facts_.pageCount; }
    bool FinalSectionIsStream() const { return facts_.finalXRefStream; }
    const std::string& OldTrailer() const { return oldTrailer_; }
    int PreviousOffset() const { return previousOffset_; }
    // The copied source's last byte is CR or LF (known after CopySource).
    bool SourceEndsInLineEnd() const { return sourceEndsInLineEnd_; }

    // Where a new AcroForm object begins: on a line of its own after CR LF always, or right after
    // the source's last byte when that is a line end (CR LF first otherwise).
    enum class NewAcroFormLead { CrLf, WhenNeeded };

    // Makes the new fields known: existing AcroForm: the references go to the front of its
    // /Fields array (rewritten where it lives); none: a new AcroForm object `newAcroForm` and
    // the catalog pointing at it. `fieldCounter` receives the number of fields already listed.
    int WriteAcroForm(const std::vector<int>& widgetRefs, int newAcroForm, int& fieldCounter,
                      NewAcroFormLead lead = NewAcroFormLead::CrLf);
    // The next field number from `counter` on that no existing field uses as
    // "Digital_Signature_<n>"; advances `counter` past it.
    int TakeFieldNumber(int& counter);

    // The seven shared appearance objects M … M+6 from the SealImageFiles. 0 or 5. The files
    // are read and the two forms compressed once per session: a generator that draws the seal
    // again (one set per position) repeats the same bytes.
    int WriteSealAppearance(int m, int w, int h, const std::string& indexPath, const std::string& palettePath,
                            const std::string& maskPath);
    // The same from a seal read and compressed before (a generator that draws several seals keeps
    // each one's bytes).
    void WriteSealAppearance(int m, const SealAppearanceBytes& seal);

    // Adds `refs` to page `page`'s /Annots and writes the rewritten page or array object (a
    // second rewrite of one object builds on the first). 0 or 3.
    int AddAnnotsToPage(int page, const std::vector<int>& refs, int& pageObject);

    // Appends the update with its /ByteRange text and section to the prepared file and puts it
    // at the prepared path, replacing what was there (a link there is replaced, not written
    // through); any failure before leaves the path as it was.
    // `signatureObject` must be the last object begun; b the window offset. 0 or 5.
    // `unusedAfterSignature`: numbers the section skips after the dictionary (SignatureSectionInput).
    int Finish(long long windowOffset, bool stream, std::string* byteRangeEnd, int unusedAfterSignature = 0);

    UpdateWriter& Writer() { return *writer_; }
    PdfObjectSource& Reader() { return reader_; }

private:
    void DeleteDumps();
    // The reader's record of the file it opened, when that file still stands as it was (else a log line).
    bool SourceAsOpened(port::FileIdentity& identity);
    void ReadExistingFieldNumbers(const std::string& fieldsArrayText);

    PdfObjectSource& reader_;
    const char* name_;
    LogHookProc log_;
    std::string preparedPath_;
    port::ReplacingOutput prepared_;  // the prepared file, beside its path until Finish
    std::string pagePath_, catalogPath_, trailerPath_, annotsPath_, acroFormPath_;
    std::string oldTrailer_, catalogText_, acroFormText_;
    int previousOffset_ = 0;
    int firstNew_ = 0;
    bool hasAcroForm_ = false;
    bool sourceEndsInLineEnd_ = false;
    PdfDocumentFacts facts_;
    std::set<int> usedFieldNumbers_;
    std::map<int, std::string> rewritten_;
    std::unique_ptr<SealAppearanceBytes> seal_;  // the seal as read and compressed, once
    std::unique_ptr<UpdateWriter> writer_;
};

}  // namespace ql
