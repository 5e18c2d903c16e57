/*
 * Builds the incremental update of an OlderSignaturePlan in memory, appends it in one write to a
 * copy of the source, and in a later call has the signer's result spliced into the output. Pass0
 * carries the first half: it checks the request, reads the dumps, fixes every new object number,
 * then writes the form, the seals, the pages with their widgets and the signature object. The two
 * passes share no C++ object; what pass 1 needs is in the record and the work files, so pass 0 and
 * the signer must both have run before it. Page dumps are consumed while pass 0 runs, so a
 * repeated run needs fresh ones.
 */
#include "oldsign/oldwriter.h"

#include <exception>
#include <map>
#include <set>

#include "VN_SigReadPDF.h"
#include "foundation/log.h"
#include "oldapi/globalparam.h"
#include "oldsign/oldpatchers.h"
#include "pdfgen/acroform.h"
#include "pdfgen/objectsource.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/splice.h"
#include "pdfgen/updatewriter.h"
#include "pdfgen/xrefsection.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql::oldsign {

using pdfgen::EscapeLiteral;
using pdfgen::FieldText;
using pdfgen::Format;

namespace {

constexpr long long kMaxFileSize = 0x7FFFFFFFLL;  // every offset of the update is a 32-bit int
// The numbering reserves this many objects per seal, so it must match what
// WriteSealAppearanceObjects writes; otherwise numbers would collide or be left without an object.
constexpr int kSealObjects = 8;

SignPDFGlobalParam& Record() { return OldApi().record; }

// The parameter is a reference to an array of exactly 260 bytes, so sizeof gives the field's real
// size and a plain pointer does not compile.
std::string Field(const char (&field)[260]) { return FieldText(field, sizeof field); }

// An empty file counts as ending in a line end. A read failure answers false, which costs no more
// than an additional line end in front of the update.
bool EndsWithLineEnd(const std::string& path, long long size) {
    if (size <= 0) return true;
    port::File f;
    char last = 0;
    if (!f.Open(path, port::File::Mode::Read) || f.Seek(size - 1, SEEK_SET) < 0 || !f.ReadExact(&last, 1))
        return false;
    return last == '\r' || last == '\n';
}

// Text without a readable object header counts as generation 0. Leading white space is trimmed
// first because patched texts may begin with a line end.
int GenerationOf(const std::string& text) {
    int number = 0, generation = 0;
    return ReadObjectHeader(pdfgen::TrimLeft(text), number, generation) ? generation : 0;
}

// The value after "/AcroForm" in a catalog text: a reference (n g R), an inline dictionary, or
// nothing of either.
enum class CatalogAcroForm { None, Reference, Inline };
// Looks only at what directly follows the key: "/AcroForm 12 0 R" is a Reference, "/AcroForm <<
// ..." is Inline, and a missing key is None.
CatalogAcroForm CatalogAcroFormKind(const std::string& catalog) {
    long key = pdfgen::Find(catalog, "/AcroForm");
    if (key < 0) return CatalogAcroForm::None;
    // 9 is the length of "/AcroForm".
    std::string rest = pdfgen::TrimLeft(std::string_view(catalog).substr(static_cast<size_t>(key) + 9));
    if (rest.compare(0, 2, "<<") == 0) return CatalogAcroForm::Inline;
    // The digit test keeps a later key's reference from counting: in "/AcroForm null /Pages 3 0 R"
    // there is a reference within the 32 characters, but the rest starts with "n", so the answer
    // is None.
    if (!pdfgen::ReferencedObjects(rest.substr(0, 32)).empty() && rest[0] >= '0' && rest[0] <= '9')
        return CatalogAcroForm::Reference;
    return CatalogAcroForm::None;
}

// A reader handle of the writer's own on the source, for what no work file holds.
class SourceReader {
public:
    explicit SourceReader(const std::string& path) : handle_(VN_SigReadPDF_Open(path.c_str(), &error_)) {}
    ~SourceReader() { VN_SigReadPDF_Close(handle_); }
    SourceReader(const SourceReader&) = delete;
    SourceReader& operator=(const SourceReader&) = delete;

    void* Handle() const { return handle_; }
    int Error() const { return error_; }

private:
    // Must stay declared before handle_: members are initialised in declaration order, and the
    // open call that initialises handle_ writes its error code here. The other way round, the 0
    // would overwrite that code.
    int error_ = 0;
    void* handle_;
};

// Copies a page-numbered dump onto its plain name and deletes the numbered file.
void TakeDump(const std::string& numbered, const std::string& plain) {
    // With no numbered dump the plain one stays as it was, so the catalog or trailer taken for an
    // earlier page remains in use.
    if (numbered.empty() || plain.empty() || !port::FileExists(numbered)) return;
    port::CopyFile(numbered, plain);
    port::DeleteFile(numbered);
}

// One run of pass 0. The steps pass their results on through the members, so they work only in the
// order in which Run calls them.
class Pass0 {
public:
    explicit Pass0(const OlderSignaturePlan& plan) : plan_(plan), log_(GetLogHook()) {}
    int Run();

private:
    // Returns false in every case, so that a step can log and leave in one statement, or stand
    // behind || as in ReadSeal.
    bool Fail(const char* why) {
        log_("%s...%s", plan_.name, why);
        return false;
    }
    bool CheckRequest();
    bool Prepare();
    bool AcroFormStep();
    bool FieldsArrayStep(int arrayObject);
    bool ReadSeal(size_t widget, SealPicture& picture);
    bool SealObjects(const SealPicture& picture, int number);
    bool PageSteps();
    bool Finish();

    // A reference, not a copy: the plan must outlive this object, and its callbacks are called
    // during the run.
    const OlderSignaturePlan& plan_;
    LogHookProc log_;
    std::string source_, output_, appended_;
    long long sourceSize_ = 0;
    // Empty until Prepare, because its starting offset is the size of the source.
    std::unique_ptr<UpdateWriter> u_;
    std::string oldTrailer_;
    int oldSize_ = 0;
    // Also true when the catalog holds the form inline; acroFormText_ is then the catalog's text.
    bool acroFormDump_ = false;
    std::string acroFormText_;
    OlderNumbering numbers_;
    // The newest text of objects this update has already written, by object number.
    // PatchPageAnnots receives it because the dumps show the source's state: an object changed
    // twice would otherwise lose its first change, as the later revision replaces the earlier one.
    std::map<int, std::string> rewritten_;
};

// Refuses a bad request before the work copy is made. The order of the tests decides which reason
// is logged.
bool Pass0::CheckRequest() {
    SignPDFGlobalParam& g = Record();
    source_ = Field(g.szSrcFileName);
    output_ = Field(g.szDesFileName);
    appended_ = Field(g.szTmpAppenFileName);
    if (plan_.widgets.empty()) return Fail("no widget to write");
    // A page visited in two runs would find its dumps consumed by the first.
    std::set<int> done;
    // Widgets of one page must be neighbours. Pages 3, 3, 5 pass; 3, 5, 3 is refused at the third
    // widget, since 3 is already in `done` and the widget before it is on page 5.
    for (size_t i = 0; i < plan_.widgets.size(); ++i) {
        int page = plan_.widgets[i].page;
        if (page < 1) return Fail("page number below 1");
        if (i > 0 && plan_.widgets[i - 1].page == page) continue;
        if (!done.insert(page).second) return Fail("a page appears in two separate runs");
    }
    if (source_.empty() || output_.empty() || appended_.empty()) return Fail("a path of the record is empty");
    if (port::SameFile(output_, source_)) return Fail("the output path names the source; the source is never written");
    // Pass 1 reads both work files while it produces the output, so the output must be neither of
    // them.
    if (port::SameFile(output_, appended_) || port::SameFile(output_, Field(g.szTmpSignMessage)))
        return Fail("the output path names a work file");
    SourceProbe probe = ProbeSource(source_);
    if (probe.code != 0) {
        log_("%s...the source is refused by the reader (%d%s)", plan_.name, probe.code,
             probe.encrypted ? ", encrypted: the update would be plain text" : "");
        return false;
    }
    // The new section points back to nPrev. With any other offset a reader following the chain
    // would not arrive at the source's last section and would miss its objects.
    if (g.nPrev != probe.startXRef) {
        log_("%s.../Prev %d given, but the source's last cross-reference section is at %d", plan_.name, g.nPrev,
             probe.startXRef);
        return false;
    }
    return true;
}

// Loads what the later steps need. The numbering comes last because it depends on the old /Size,
// on whether there is form text to patch, and on the number of widgets.
bool Pass0::Prepare() {
    // S2: the trailer of page 1, then that of the last page's dumps when there is one.
    const int lastPage = plan_.trailerPage > 0 ? plan_.trailerPage : plan_.widgets.back().page;
    if (port::FileExists(TrailerDumpPath(1))) port::CopyFile(TrailerDumpPath(1), TrailerDumpPath(0));
    if (lastPage != 1 && port::FileExists(TrailerDumpPath(lastPage)))
        port::CopyFile(TrailerDumpPath(lastPage), TrailerDumpPath(0));
    sourceSize_ = port::FileSize(source_);
    if (sourceSize_ < 0 || sourceSize_ >= kMaxFileSize) return Fail("source unreadable or of 2 GiB or more");
    // The size is compared after copying because every offset of the update counts from
    // sourceSize_; a shorter or longer copy would shift them all.
    if (!port::CopyFile(source_, appended_) || port::FileSize(appended_) != sourceSize_)
        return Fail("the source cannot be copied to the work file");
    // Starting at the source's size makes Offset() a position in the finished file rather than in
    // the buffer.
    u_ = std::make_unique<UpdateWriter>(sourceSize_);
    // The first object starts on a line of its own, and its offset is that of its header.
    if (!EndsWithLineEnd(source_, sourceSize_)) u_->Write("\r\n");
    if (GetTrailerAndSize(oldTrailer_, oldSize_) != 1 || oldSize_ <= 0) return Fail("no trailer dump, or no /Size in it");
    Record().nTrailerSize = oldSize_;
    acroFormDump_ = port::ReadWholeFile(AcroFormDumpPath(), acroFormText_);
    // Deleted once read, so that a later run cannot take this form for its own.
    port::DeleteFile(AcroFormDumpPath());
    if (!acroFormDump_) {
        // A catalog that holds its AcroForm inline is the AcroForm's dump (as the reader writes it);
        // one that names it by reference needs the dump, or the new AcroForm would drop every field.
        TakeDump(CatalogDumpPath(plan_.widgets.front().page), CatalogDumpPath(0));
        std::string catalog;
        if (!port::ReadWholeFile(CatalogDumpPath(0), catalog)) return Fail("no catalog dump");
        switch (CatalogAcroFormKind(catalog)) {
            case CatalogAcroForm::Reference:
                return Fail("the catalog names an AcroForm but there is no AcroForm dump: its fields would be lost");
            case CatalogAcroForm::Inline:
                // From here on the catalog is treated as the form's dump: AcroFormStep patches it
                // in place, and no number is set aside for a new AcroForm.
                acroFormDump_ = true;
                acroFormText_ = catalog;
                break;
            case CatalogAcroForm::None:
                break;
        }
    }
    numbers_ = NumberOlderUpdate(plan_.layout, acroFormDump_, oldSize_, static_cast<int>(plan_.widgets.size()));
    return true;
}

// Makes the widgets fields of the document in one of three ways: by rewriting a separate /Fields
// array, by patching the dumped text under its own number, or, with no form at all, by writing a
// new AcroForm and a catalog that names it. It runs before PageSteps so that page patches find its
// revisions in rewritten_.
bool Pass0::AcroFormStep() {
    if (acroFormDump_) {
        int arrayObject = 0;
        if (FindFieldsArray(acroFormText_, arrayObject) == FieldsArrayKind::Indirect)
            return FieldsArrayStep(arrayObject);
        std::string text;
        int number = 0;
        int code = AddFieldRefsToAcroForm(acroFormText_, numbers_.widgets, text, number);
        if (code != kAcroFormPatched || number <= 0) {
            log_("%s...the AcroForm dump cannot be patched (%d)", plan_.name, code);
            return false;
        }
        rewritten_[number] = pdfgen::Trim(text);
        u_->WriteObject(number, text, GenerationOf(text));
        return true;
    }
    // Widgets 109 and 110 give "109 0 R 110 0 R"; the last blank is removed.
    std::string refs;
    for (int w : numbers_.widgets) refs += Format("%d 0 R ", w);
    if (!refs.empty()) refs.pop_back();
    std::string acroForm = templates::NewAcroForm(numbers_.acroForm, refs);
    // Behind a source that ends in a line end, or the line end written for one that does not.
    if (!plan_.newAcroFormOnOwnLine && acroForm.compare(0, 2, "\r\n") == 0) acroForm.erase(0, 2);
    u_->WriteObject(numbers_.acroForm, acroForm);
    PatchedObject catalog;
    if (AddCatalogAcroFormRef(numbers_.acroForm, catalog).empty() || catalog.number <= 0)
        return Fail("the catalog dump cannot be read");
    rewritten_[catalog.number] = catalog.text;
    u_->WriteObject(catalog.number, catalog.text + "\r\n", catalog.generation);
    return true;
}

// The AcroForm keeps its /Fields array as an object of its own: the array, read from the source,
// gets the widgets and is written anew; the AcroForm stays as it is.
bool Pass0::FieldsArrayStep(int arrayObject) {
    // Declared before `objects` and so destroyed after it, which keeps the handle open as long as
    // the object source uses it.
    SourceReader reader(source_);
    if (!reader.Handle()) {
        log_("%s...the /Fields array %d cannot be read: the reader refuses the source (%d)", plan_.name,
             arrayObject, reader.Error());
        return false;
    }
    SiblingObjectSource objects(reader.Handle());
    FieldsArrayRevision revision;
    if (!ReviseFieldsArrayObject(objects, arrayObject, numbers_.widgets, revision)) {
        log_("%s...the /Fields array %d cannot be read, or is not an array", plan_.name, arrayObject);
        return false;
    }
    // A page's /Annots that is this very array builds on this revision.
    rewritten_[arrayObject] = pdfgen::Trim(revision.text);
    u_->WriteObject(arrayObject, "\r\n" + revision.text, revision.generation);
    return true;
}

// The plan's callback takes precedence; without one, the record's three image files are read at
// the plan's size. Run calls this once for a shared seal, PageSteps once per widget otherwise.
bool Pass0::ReadSeal(size_t widget, SealPicture& picture) {
    bool read = plan_.sealFor ? plan_.sealFor(widget, picture)
                              : ReadSealPicture(Field(Record().szTmpGifContentFileName), Field(Record().szTmpGifPaleFileName),
                                                Field(Record().szTmpMaskFileName), plan_.sealWidth, plan_.sealHeight,
                                                picture);
    // Fail yields false, so the result is unchanged and the failure is logged.
    return read || Fail("the seal picture cannot be read");
}

// `number` is the first of the eight consecutive numbers the seal takes.
bool Pass0::SealObjects(const SealPicture& picture, int number) {
    if (!WriteSealAppearanceObjects(*u_, number, picture, CompressWithReader)) return Fail("compression failed");
    return true;
}

bool Pass0::PageSteps() {
    SignPDFGlobalParam& g = Record();
    // The same text goes into every widget, so it is built once. It is escaped because a
    // parenthesis or backslash in a field would otherwise break the literal string.
    const std::string digitalInfo =
        EscapeLiteral(Format("%s|%s|%s|%d|", FieldText(g.szDigitalInfo1, sizeof g.szDigitalInfo1).c_str(),
                             FieldText(g.szDigitalInfo2, sizeof g.szDigitalInfo2).c_str(),
                             FieldText(g.szDigitalInfo3, sizeof g.szDigitalInfo3).c_str(), g.nDigitalInfo4));
    // Each turn handles one page's run, and `first = end` at the bottom moves on. For pages 2, 2,
    // 3 the first turn takes widgets 0 and 1 with two references (List), the second takes widget 2
    // with one (Single). Patching the page once with all its references avoids several revisions
    // of one object.
    for (size_t first = 0; first < plan_.widgets.size();) {
        const int page = plan_.widgets[first].page;
        size_t end = first;
        std::vector<int> refs;
        while (end < plan_.widgets.size() && plan_.widgets[end].page == page) refs.push_back(numbers_.widgets[end++]);
        // The plain dump may still hold the previous page's object: a page needs its own.
        if (!port::FileExists(PageDumpPath(page))) {
            log_("%s...page %d has no page dump", plan_.name, page);
            return false;
        }
        TakeDump(PageDumpPath(page), PageDumpPath(0));
        TakeDump(CatalogDumpPath(page), CatalogDumpPath(0));
        TakeDump(TrailerDumpPath(page), TrailerDumpPath(0));
        PatchedObject patched;
        if (PatchPageAnnots(page, refs.size() == 1 ? AnnotInsertForm::Single : AnnotInsertForm::List, refs, patched,
                            &rewritten_) != 1) {
            log_("%s...page %d: its dump is missing or its /Annots cannot be patched", plan_.name, page);
            return false;
        }
        // The patched object need not be the page: it can be a separate /Annots array. The widgets
        // therefore refer to pageObject and not to this number.
        rewritten_[patched.number] = patched.text;
        u_->WriteObject(patched.number, patched.text + "\r\n", patched.generation);
        for (size_t i = first; i < end; ++i) {
            const int w = numbers_.widgets[i];
            SealPicture picture;
            const bool perWidget = plan_.layout == AppearanceLayout::PerWidget;
            // Read before the widget is written because rectFor needs the picture's size. A shared
            // seal has already been written by Run.
            if (perWidget && !ReadSeal(i, picture)) return false;
            const WidgetRect r = perWidget && plan_.rectFor ? plan_.rectFor(i, picture.width, picture.height)
                                                            : plan_.widgets[i].rect;
            templates::OlderWidgetFields f;
            f.number = w;
            f.digitalInfo = digitalInfo;
            // `i` counts through the whole plan, not the page, so field numbers do not repeat:
            // with nSignatureNum 4, three widgets get 4, 5 and 6 whatever their pages.
            f.fieldNumber = g.nSignatureNum + static_cast<int>(i);
            f.x1 = r.x1;
            f.y1 = r.y1;
            f.x2 = r.x2;
            f.y2 = r.y2;
            f.pageObject = patched.pageObject;
            // w + 1 is the first of the widget's own seal objects and must agree with the step of
            // nine in NumberOlderUpdate.
            f.appearanceRef = plan_.layout == AppearanceLayout::Shared ? numbers_.appearance : w + 1;
            f.signatureRef = numbers_.signature;
            u_->WriteObject(w, templates::OlderSignatureWidget(f));
            if (perWidget && !SealObjects(picture, w + 1)) return false;
        }
        first = end;
    }
    return true;
}

// Writes the signature object up to its window, computes everything behind the window, and appends
// the update to the work file. The record gets the positions only after that write has succeeded.
bool Pass0::Finish() {
    SignPDFGlobalParam& g = Record();
    const int s = numbers_.signature;
    u_->BeginObject(s);
    u_->Write(templates::OlderSignatureDictionaryHead(
        s, EscapeLiteral(FieldText(g.szSignerName, sizeof g.szSignerName)), SigningTimeText()));
    // Taken directly after the dictionary's head: this is where pass 1 inserts the signature.
    const long long window = u_->Offset();
    SignatureSectionInput in;
    in.entries = u_->Entries();
    in.windowOffset = window;
    in.oldTrailer = oldTrailer_;
    in.previousOffset = g.nPrev;
    in.stream = plan_.ending == UpdateEnding::XRefStream;
    in.trailerByKey = plan_.ending == UpdateEnding::ClassicTableByKey;
    std::string tail = SignatureByteRangeAndSection(in);
    // The window's bytes are not in the update but count towards the final size. With the window
    // at 100000 and a tail of 900 bytes the signed file has 100000 + 12290 + 900 = 113190 bytes.
    if (window + kSignatureWindowSize + static_cast<long long>(tail.size()) >= kMaxFileSize)
        return Fail("the signed file would reach 2 GiB");
    std::string update = u_->Bytes() + tail;
    port::File file;
    // The size is checked again because the offsets hold only if the work file is still exactly
    // the copy Prepare made.
    if (!file.Open(appended_, port::File::Mode::ReadWrite) || file.Size() != sourceSize_ || file.Seek(0, SEEK_END) < 0 ||
        !file.WriteAll(update))
        return Fail("the update cannot be written");
    file.Close();
    g.nContentsPos = static_cast<int32_t>(window);
    g.nPrevPos = static_cast<int32_t>(SignatureSectionStart(window));
    return true;
}

// Until Finish the update exists only in memory, so a failure in an earlier step leaves the work
// file, if it was made, a plain copy of the source.
int Pass0::Run() {
    if (!CheckRequest() || !Prepare()) return 0;
    if (!AcroFormStep()) return 0;
    if (plan_.layout == AppearanceLayout::Shared) {
        SealPicture picture;
        if (!ReadSeal(0, picture) || !SealObjects(picture, numbers_.appearance)) return 0;
    }
    if (!PageSteps() || !Finish()) return 0;
    log_("%s...pass 0 done: window at %d, section at %d, objects from %d", plan_.name, Record().nContentsPos,
         Record().nPrevPos, oldSize_);
    return 1;
}

// The multi-page writers' plan: one widget per page of the range, the seal rectangle shrunk by an
// eighth, the record's seal picture.
OlderSignaturePlan PageRangePlan(const char* name, AppearanceLayout layout, UpdateEnding ending, int first, int last,
                                 int w, int h, int x1, int y1, int x2, int y2) {
    OlderSignaturePlan plan;
    plan.name = name;
    plan.layout = layout;
    plan.ending = ending;
    // A first page below 1 or a reversed range gives no widgets; RunWriter refuses both in pass 0.
    // Pages 2 to 4 give three widgets with the same rectangle.
    for (int p = first; p <= last && first >= 1; ++p) plan.widgets.push_back({p, ShrunkByAnEighth(x1, y1, x2, y2)});
    plan.sealWidth = w;
    plan.sealHeight = h;
    return plan;
}

// Pass 0 writes the update, any other value the signed output. The range is tested in pass 0 only,
// since pass 1 takes nothing but the name from the plan.
int RunWriter(const OlderSignaturePlan& plan, int first, int last, int pass) {
    try {
        if (pass != 0) return WriteOlderSignedOutput(plan.name);
        if (first < 1 || first > last) {
            GetLogHook()("%s...page range %d-%d refused", plan.name, first, last);
            return 0;
        }
        return WriteOlderSignatureUpdate(plan);
    } catch (...) {
        return 0;
    }
}

}  // namespace

// New numbers start at the old /Size, the first one unused. Shared, no form dump, /Size 100, three
// widgets: AcroForm 100, seal 101 to 108, widgets 109 to 111, signature 112. PerWidget with a
// dump, /Size 100, two widgets: widgets 100 and 109, each followed by its eight seal objects,
// signature 118.
OlderNumbering NumberOlderUpdate(AppearanceLayout layout, bool acroFormDump, int oldSize, int widgets) {
    OlderNumbering n;
    const int base = acroFormDump ? oldSize : oldSize + 1;
    n.acroForm = acroFormDump ? 0 : oldSize;
    if (layout == AppearanceLayout::Shared) {
        n.appearance = base;
        for (int i = 0; i < widgets; ++i) n.widgets.push_back(base + kSealObjects + i);
        n.signature = base + kSealObjects + widgets;
    } else {
        for (int i = 0; i < widgets; ++i) n.widgets.push_back(base + (kSealObjects + 1) * i);
        n.signature = base + (kSealObjects + 1) * widgets;
    }
    return n;
}

// (100, 200, 180, 240) becomes (110, 205, 170, 235): 80 / 8 = 10 off the left and right, 40 / 8 =
// 5 off the bottom and top. A side shorter than 8 stays as it is.
WidgetRect ShrunkByAnEighth(int x1, int y1, int x2, int y2) {
    return {x1 + (x2 - x1) / 8, y1 + (y2 - y1) / 8, x2 - (x2 - x1) / 8, y2 - (y2 - y1) / 8};
}

std::string SigningTimeText() { return port::DateDigits(port::LocalTime()); }

// The barrier that keeps exceptions from reaching the callers: each one is logged under the plan's
// name and becomes 0.
int WriteOlderSignatureUpdate(const OlderSignaturePlan& plan) {
    try {
        return Pass0(plan).Run();
    } catch (const std::exception& e) {
        GetLogHook()("%s...exception:%.512s", plan.name, e.what());
    } catch (...) {
        GetLogHook()("%s...exception", plan.name);
    }
    return 0;
}

// Takes all its input from the record, so nContentsPos and the two work files must still belong to
// the same signature.
int WriteOlderSignedOutput(const char* name) {
    LogHookProc log = GetLogHook();
    try {
        SignPDFGlobalParam& g = Record();
        const std::string output = Field(g.szDesFileName), source = Field(g.szSrcFileName);
        if (output.empty() || port::SameFile(output, source)) {
            log("%s...pass 1: the output path is empty or names the source", name);
            return 0;
        }
        // Written beside the output and put in place whole: a failure leaves the output untouched.
        int code = SpliceSignatureWindow(Field(g.szTmpAppenFileName), Field(g.szTmpSignMessage), g.nContentsPos, output,
                                         WindowForm::Hex, port::ReplacingOutput::Access::HostFile);
        if (code != kSpliceDone) {
            log("%s...pass 1: the signed file cannot be written (%d)", name, code);
            return 0;
        }
        return 1;
    } catch (...) {
        log("%s...pass 1: exception", name);
        return 0;
    }
}

// w and h are the size of the seal picture, x1 to y2 the rectangle on the page. `pass` stands
// before the coordinates here but last in GenerateSignPDFLinearized; all parameters are int, so a
// mixed-up call still compiles.
int GenerateSignPDFEx(int first, int last, int w, int h, int pass, int x1, int y1, int x2, int y2) {
    OlderSignaturePlan plan = PageRangePlan("GenerateSignPDFEx", AppearanceLayout::Shared, UpdateEnding::ClassicTable,
                                            first, last, w, h, x1, y1, x2, y2);
    return RunWriter(plan, first, last, pass);
}

int GenerateSignPDFLinearized(int first, int last, int w, int h, int x1, int y1, int x2, int y2, int pass) {
    OlderSignaturePlan plan = PageRangePlan("GenerateSignPDFLinearized", AppearanceLayout::PerWidget,
                                            UpdateEnding::XRefStream, first, last, w, h, x1, y1, x2, y2);
    return RunWriter(plan, first, last, pass);
}

}  // namespace ql::oldsign
