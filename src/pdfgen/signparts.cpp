/*
 * Carries a signature's changes to the form and the seal into an incremental update through the
 * session's reader and writer. ReadDocument must come first: it fills the AcroForm text and the
 * flag from which WriteAcroForm picks one of three ways to register the new widgets. WriteAcroForm
 * in turn sets the caller's field counter and collects the numbers already in use, so
 * TakeFieldNumber belongs after it. Finish comes last, because it builds the section from the
 * entries the writer has gathered by then.
 */
#include "pdfgen/signparts.h"

#include <cstdlib>

#include "foundation/tmpfiles.h"
#include "pdfgen/acroform.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/xrefsection.h"
#include "port/files.h"

namespace ql {

using pdfgen::Find;
using pdfgen::Format;

namespace {

// References beyond this many are not looked up, which bounds the object reads on a huge form;
// numbers used only by later fields stay unknown to TakeFieldNumber.
constexpr size_t kMaxFieldsLooked = 10000;
const char kFieldPrefix[] = "Digital_Signature_";

// Falls back to generation 0 when the text does not start with a readable object header.
int GenerationOf(const std::string& text) {
    int number = 0, generation = 0;
    return ReadObjectHeader(text, number, generation) ? generation : 0;
}

// The text between the "[" that follows "Fields" and the next "]".
std::string InlineFieldsArray(const std::string& text) {
    // The 6 added below is the length of "Fields", so the search for the bracket starts after the
    // word. "/Fields [4 0 R 9 0 R]" gives "4 0 R 9 0 R"; a missing word or bracket gives an empty
    // string, which then yields no references.
    long fields = Find(text, "Fields");
    if (fields < 0) return {};
    long open = Find(text, "[", static_cast<size_t>(fields) + 6);
    if (open < 0) return {};
    long close = Find(text, "]", static_cast<size_t>(open));
    if (close < 0) return {};
    return text.substr(static_cast<size_t>(open) + 1, static_cast<size_t>(close - open - 1));
}

// Deletes the AcroForm dump however the read ends.
struct DumpFile {
    std::string path;
    ~DumpFile() {
        // The path is still empty if no temporary name was obtained, and then there is nothing to
        // delete.
        if (!path.empty()) port::DeleteFile(path);
    }
};

}  // namespace

int SignatureParts::ReadDocument() {
    if (int code = session_.ReadDocument()) return code;
    DumpFile dump;
    if (GetGuidTmpFileName(dump.path, "") != 1) return kGenerateDumpFailed;
    session_.Reader().GetSigFlags(dump.path);
    // A readable dump is what tells that the form is an object of its own; the result of
    // GetSigFlags is not consulted.
    if (port::ReadWholeFile(dump.path, acroFormText_)) {
        hasAcroForm_ = true;
    } else {
        // A catalog whose /AcroForm dictionary is written inline has no AcroForm object.
        const std::string& catalog = session_.CatalogText();
        long key = Find(catalog, "/AcroForm");
        // The 9 is the length of "/AcroForm". Only a value starting with "<<" counts as inline; a
        // reference such as "/AcroForm 12 0 R" leaves the document treated as having no form.
        if (key >= 0 && pdfgen::TrimLeft(std::string_view(catalog).substr(static_cast<size_t>(key) + 9))
                                .compare(0, 2, "<<") == 0) {
            hasAcroForm_ = true;
            // The whole catalog stands in for the form text, so a later patch rewrites the catalog
            // object itself.
            acroFormText_ = catalog;
        }
    }
    return kGenerateDone;
}

void SignatureParts::ReadExistingFieldNumbers(const std::string& fieldsArrayText) {
    std::vector<int> refs = pdfgen::ReferencedObjects(fieldsArrayText);
    if (refs.size() > kMaxFieldsLooked) refs.resize(kMaxFieldsLooked);
    for (int ref : refs) {
        std::string dict, name;
        int generation = 0;
        // Fields that cannot be read or have no /T string are passed over; they cannot clash with
        // a generated name.
        if (!session_.Reader().ObjectText(ref, dict, generation) ||
            !pdfgen::ReadStringEntry(dict, "/T", name))
            continue;
        if (name.compare(0, sizeof kFieldPrefix - 1, kFieldPrefix) != 0) continue;
        std::string digits = name.substr(sizeof kFieldPrefix - 1);
        // At most nine digits are accepted, so the value (up to 999999999) fits an int.
        // "Digital_Signature_12" records 12, while "Digital_Signature_12a" is ignored.
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        usedFieldNumbers_.insert(std::atoi(digits.c_str()));
    }
}

// With 2 and 3 in use and the counter at 2, this returns 4 and leaves the counter at 5. The number
// is recorded too, so a counter set back later still cannot hand it out twice.
int SignatureParts::TakeFieldNumber(int& counter) {
    while (usedFieldNumbers_.count(counter)) ++counter;
    int n = counter++;
    usedFieldNumbers_.insert(n);
    return n;
}

int SignatureParts::WriteAcroForm(const std::vector<int>& widgetRefs, int newAcroForm, int& fieldCounter,
                                  NewAcroFormLead lead) {
    UpdateWriter& writer = session_.Writer();
    LogHookProc log = session_.Log();
    const char* name = session_.Name();
    if (!hasAcroForm_) {
        std::string refs;
        for (int r : widgetRefs) refs += Format("%d 0 R ", r);
        if (!refs.empty()) refs.pop_back();
        std::string form = templates::NewAcroForm(newAcroForm, refs);  // "\r\n" first
        // Drops the leading CR LF, which would otherwise add an empty line after a source that
        // already ends its last line.
        if (lead == NewAcroFormLead::WhenNeeded && session_.SourceEndsInLineEnd()) form.erase(0, 2);
        writer.WriteObject(newAcroForm, form);
        int catalogNumber = 0;
        const std::string& catalogText = session_.CatalogText();
        std::string catalog = catalogText.empty()
                                  ? std::string()
                                  : SetCatalogAcroFormText(catalogText, newAcroForm, catalogNumber);
        if (catalog.empty() || catalogNumber <= 0) {
            log("%s...catalog dump unreadable", name);
            return kGenerateDumpFailed;
        }
        // The catalog keeps its own number and generation, so the new text supersedes the old
        // object.
        writer.WriteObject(catalogNumber, catalog + "\r\n", GenerationOf(catalog));
        fieldCounter = 0;
        return kGenerateDone;
    }
    int arrayObject = 0;
    if (FindFieldsArray(acroFormText_, arrayObject) == FieldsArrayKind::Indirect) {
        // The /Fields array is an object of its own: it is that object that gets the new fields.
        FieldsArrayRevision revision;
        if (!ReviseFieldsArrayObject(session_.Reader(), arrayObject, widgetRefs, revision)) {
            log("%s...the /Fields array %d cannot be read", name, arrayObject);
            return kGenerateAcroFormFields;
        }
        writer.WriteObject(arrayObject, "\r\n" + revision.text, revision.generation);
        fieldCounter = CountFieldRefsText(revision.array);
        ReadExistingFieldNumbers(revision.array);
        return kGenerateDone;
    }
    std::string text;
    int number = 0;
    int code = AddFieldRefsToAcroForm(acroFormText_, widgetRefs, text, number);
    if (code != kAcroFormPatched) {
        log("%s...AcroForm cannot be patched: %d", name, code);
        return code;
    }
    writer.WriteObject(number, text, GenerationOf(pdfgen::TrimLeft(text)));
    // Counted from the text as read, before the patch, so the new widgets are not included.
    fieldCounter = CountFieldRefsText(acroFormText_);
    ReadExistingFieldNumbers(InlineFieldsArray(acroFormText_));
    return kGenerateDone;
}

int SignatureParts::WriteSealAppearance(int m, int w, int h, const std::string& indexPath,
                                        const std::string& palettePath, const std::string& maskPath) {
    // The cached bytes serve again only if the three paths and the size all match; the object
    // number m plays no part, so repeated sets differ just in their numbering.
    if (!seal_ || !seal_->SameSeal(indexPath, palettePath, maskPath, w, h)) {
        auto seal = std::make_unique<SealAppearanceBytes>();
        if (!ReadSealPicture(indexPath, palettePath, maskPath, w, h, seal->picture)) {
            session_.Log()("%s...seal files unreadable", session_.Name());
            return kGenerateFileFailed;
        }
        PdfObjectSource& reader = session_.Reader();
        auto compress = [&reader](std::string_view data, std::string& out) {
            return reader.Compress(data, out);
        };
        if (!seal->Compress(compress)) {
            session_.Log()("%s...compression failed", session_.Name());
            return kGenerateFileFailed;
        }
        seal->indexPath = indexPath;
        seal->palettePath = palettePath;
        seal->maskPath = maskPath;
        // Replaces the cached seal only once reading and compression have both succeeded; a
        // failure above leaves the previous one intact.
        seal_ = std::move(seal);
    }
    WriteSealGroupObjects(session_.Writer(), m, *seal_);
    return kGenerateDone;
}

void SignatureParts::WriteSealAppearance(int m, const SealAppearanceBytes& seal) {
    WriteSealGroupObjects(session_.Writer(), m, seal);
}

int SignatureParts::Finish(long long windowOffset, bool stream, std::string* byteRangeEnd,
                           int unusedAfterSignature) {
    SignatureSectionInput in;
    in.unusedAfterSignature = unusedAfterSignature;
    in.entries = session_.Writer().Entries();
    in.windowOffset = windowOffset;
    in.oldTrailer = session_.OldTrailer();
    in.previousOffset = session_.PreviousOffset();
    in.stream = stream;
    const std::string section = SignatureByteRangeAndSection(in, byteRangeEnd);
    // The second argument is where the section ends in the signed file, counting the window
    // although the prepared file lacks it: with b = 50000, a 12290-byte window and an 800-byte
    // section it is 63090.
    return session_.Finish(section,
                           windowOffset + kSignatureWindowSize + static_cast<long long>(section.size()));
}

}  // namespace ql
