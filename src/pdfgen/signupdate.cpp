#include "pdfgen/signupdate.h"

#include <sys/stat.h>

#include <cstdio>

#include "foundation/tmpfiles.h"
#include "pdfgen/acroform.h"
#include "pdfgen/objtemplates.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/sealappearance.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/xrefsection.h"
#include "port/files.h"

namespace ql {

using pdfgen::Find;
using pdfgen::Format;

namespace {

constexpr long long kMaxFileSize = 0x7FFFFFFFLL;  // offsets are 32-bit signed in every section
constexpr size_t kMaxFieldsLooked = 10000;
const char kFieldPrefix[] = "Digital_Signature_";

int GenerationOf(const std::string& text) {
    int number = 0, generation = 0;
    return ReadObjectHeader(text, number, generation) ? generation : 0;
}

// The text between the "[" that follows "Fields" and the next "]".
std::string InlineFieldsArray(const std::string& text) {
    long fields = Find(text, "Fields");
    if (fields < 0) return {};
    long open = Find(text, "[", static_cast<size_t>(fields) + 6);
    if (open < 0) return {};
    long close = Find(text, "]", static_cast<size_t>(open));
    if (close < 0) return {};
    return text.substr(static_cast<size_t>(open) + 1, static_cast<size_t>(close - open - 1));
}

}  // namespace

SignUpdateSession::SignUpdateSession(PdfObjectSource& reader, const char* generatorName)
    : reader_(reader), name_(generatorName), log_(GetLogHook()) {}

SignUpdateSession::~SignUpdateSession() { DeleteDumps(); }

void SignUpdateSession::DeleteDumps() {
    for (const std::string* p : {&pagePath_, &catalogPath_, &trailerPath_, &annotsPath_, &acroFormPath_})
        if (!p->empty()) port::DeleteFile(*p);
}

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
    if (now.size > 0) {
        char last = 0;
        sourceEndsInLineEnd_ = in.Seek(now.size - 1, SEEK_SET) >= 0 && in.ReadExact(&last, 1) &&
                               (last == '\r' || last == '\n');
    }
    preparedPath_ = preparedPath;
    writer_ = std::make_unique<UpdateWriter>(opened.size);
    return kGenerateDone;
}

int SignUpdateSession::ReadDocument() {
    for (std::string* p : {&pagePath_, &catalogPath_, &trailerPath_, &annotsPath_, &acroFormPath_})
        if (GetGuidTmpFileName(*p, "") != 1) return kGenerateDumpFailed;
    reader_.GetObjData(1, previousOffset_, pagePath_, catalogPath_, trailerPath_, annotsPath_);
    int size = 0;
    if (GetTrailerSizeEx(trailerPath_, oldTrailer_, size) != 0) {
        log_("%s...trailer dump unreadable", name_);
        return kGenerateDumpFailed;
    }
    facts_ = reader_.Facts();
    firstNew_ = std::max(size, facts_.maxObjectNumber + 1);
    if (firstNew_ != size) log_("%s.../Size %d understated; new objects from %d", name_, size, firstNew_);
    port::ReadWholeFile(catalogPath_, catalogText_);

    reader_.GetSigFlags(acroFormPath_);
    if (port::ReadWholeFile(acroFormPath_, acroFormText_)) {
        hasAcroForm_ = true;
    } else {
        // A catalog whose /AcroForm dictionary is written inline has no AcroForm object.
        long key = Find(catalogText_, "/AcroForm");
        if (key >= 0 && pdfgen::TrimLeft(std::string_view(catalogText_).substr(static_cast<size_t>(key) + 9))
                                .compare(0, 2, "<<") == 0) {
            hasAcroForm_ = true;
            acroFormText_ = catalogText_;
        }
    }
    port::DeleteFile(acroFormPath_);
    return kGenerateDone;
}

void SignUpdateSession::ReadExistingFieldNumbers(const std::string& fieldsArrayText) {
    std::vector<int> refs = pdfgen::ReferencedObjects(fieldsArrayText);
    if (refs.size() > kMaxFieldsLooked) refs.resize(kMaxFieldsLooked);
    for (int ref : refs) {
        std::string dict, name;
        int generation = 0;
        if (!reader_.ObjectText(ref, dict, generation) || !pdfgen::ReadStringEntry(dict, "/T", name)) continue;
        if (name.compare(0, sizeof kFieldPrefix - 1, kFieldPrefix) != 0) continue;
        std::string digits = name.substr(sizeof kFieldPrefix - 1);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
        usedFieldNumbers_.insert(std::atoi(digits.c_str()));
    }
}

int SignUpdateSession::TakeFieldNumber(int& counter) {
    while (usedFieldNumbers_.count(counter)) ++counter;
    int n = counter++;
    usedFieldNumbers_.insert(n);
    return n;
}

int SignUpdateSession::WriteAcroForm(const std::vector<int>& widgetRefs, int newAcroForm, int& fieldCounter,
                                     NewAcroFormLead lead) {
    if (!hasAcroForm_) {
        std::string refs;
        for (int r : widgetRefs) refs += Format("%d 0 R ", r);
        if (!refs.empty()) refs.pop_back();
        std::string form = templates::NewAcroForm(newAcroForm, refs);  // "\r\n" first
        if (lead == NewAcroFormLead::WhenNeeded && sourceEndsInLineEnd_) form.erase(0, 2);
        writer_->WriteObject(newAcroForm, form);
        int catalogNumber = 0;
        std::string catalog = catalogText_.empty() ? std::string()
                                                   : SetCatalogAcroFormText(catalogText_, newAcroForm, catalogNumber);
        if (catalog.empty() || catalogNumber <= 0) {
            log_("%s...catalog dump unreadable", name_);
            return kGenerateDumpFailed;
        }
        writer_->WriteObject(catalogNumber, catalog + "\r\n", GenerationOf(catalog));
        fieldCounter = 0;
        return kGenerateDone;
    }
    int arrayObject = 0;
    if (FindFieldsArray(acroFormText_, arrayObject) == FieldsArrayKind::Indirect) {
        // The /Fields array is an object of its own: it is that object that gets the new fields.
        std::string arrayText, text;
        int number = 0, generation = 0;
        if (!reader_.ObjectText(arrayObject, arrayText, generation) || pdfgen::TrimLeft(arrayText).compare(0, 1, "[") != 0 ||
            !AddFieldRefsToArrayObject(Format("%d %d obj\n%s\nendobj", arrayObject, generation, arrayText.c_str()),
                                       widgetRefs, text, number)) {
            log_("%s...the /Fields array %d cannot be read", name_, arrayObject);
            return kGenerateAcroFormFields;
        }
        writer_->WriteObject(number, "\r\n" + text, generation);
        fieldCounter = CountFieldRefsText(arrayText);
        ReadExistingFieldNumbers(arrayText);
        return kGenerateDone;
    }
    std::string text;
    int number = 0;
    int code = AddFieldRefsToAcroForm(acroFormText_, widgetRefs, text, number);
    if (code != kAcroFormPatched) {
        log_("%s...AcroForm cannot be patched: %d", name_, code);
        return code;
    }
    writer_->WriteObject(number, text, GenerationOf(pdfgen::TrimLeft(text)));
    fieldCounter = CountFieldRefsText(acroFormText_);
    ReadExistingFieldNumbers(InlineFieldsArray(acroFormText_));
    return kGenerateDone;
}

int SignUpdateSession::WriteSealAppearance(int m, int w, int h, const std::string& indexPath,
                                           const std::string& palettePath, const std::string& maskPath) {
    if (!seal_ || !seal_->SameSeal(indexPath, palettePath, maskPath, w, h)) {
        auto seal = std::make_unique<SealAppearanceBytes>();
        if (!ReadSealPicture(indexPath, palettePath, maskPath, w, h, seal->picture)) {
            log_("%s...seal files unreadable", name_);
            return kGenerateFileFailed;
        }
        auto compress = [this](std::string_view data, std::string& out) { return reader_.Compress(data, out); };
        if (!seal->Compress(compress)) {
            log_("%s...compression failed", name_);
            return kGenerateFileFailed;
        }
        seal->indexPath = indexPath;
        seal->palettePath = palettePath;
        seal->maskPath = maskPath;
        seal_ = std::move(seal);
    }
    WriteSealGroupObjects(*writer_, m, *seal_);
    return kGenerateDone;
}

void SignUpdateSession::WriteSealAppearance(int m, const SealAppearanceBytes& seal) {
    WriteSealGroupObjects(*writer_, m, seal);
}

int SignUpdateSession::AddAnnotsToPage(int page, const std::vector<int>& refs, int& pageObject) {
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
    AnnotInsertForm form = refs.size() == 1 ? AnnotInsertForm::Single
                           : refs.size() == 2 ? AnnotInsertForm::Pair
                                              : AnnotInsertForm::List;
    AnnotPatchResult r;
    if (refs.empty() || PatchAnnotsText(pageText, arrayText, form, refs, r) != 0 || r.rewrittenObject <= 0) {
        log_("%s...page %d cannot be patched", name_, page);
        return kGeneratePageFailed;
    }
    rewritten_[r.rewrittenObject] = r.text;
    writer_->WriteObject(r.rewrittenObject, r.text + "\r\n", GenerationOf(r.text));
    pageObject = r.pageObject;
    return kGenerateDone;
}

int SignUpdateSession::Finish(long long windowOffset, bool stream, std::string* byteRangeEnd,
                              int unusedAfterSignature) {
    SignatureSectionInput in;
    in.unusedAfterSignature = unusedAfterSignature;
    in.entries = writer_->Entries();
    in.windowOffset = windowOffset;
    in.oldTrailer = oldTrailer_;
    in.previousOffset = previousOffset_;
    in.stream = stream;
    std::string section = SignatureByteRangeAndSection(in, byteRangeEnd);
    long long finalSize = windowOffset + kSignatureWindowSize + static_cast<long long>(section.size());
    if (finalSize >= kMaxFileSize) {
        log_("%s...the signed file would reach 2 GiB", name_);
        return kGenerateFileFailed;
    }
    // The dumps were read after the copy: the file they came from must still be the one copied.
    port::FileIdentity opened;
    if (!SourceAsOpened(opened)) return kGenerateFileFailed;
    port::File& file = prepared_.Out();
    if (file.Size() != writer_->StartOffset() || !file.WriteAll(writer_->Bytes()) || !file.WriteAll(section) ||
        !prepared_.Commit()) {
        prepared_.Abandon();
        log_("%s...writing the update failed", name_);
        return kGenerateFileFailed;
    }
    DeleteDumps();
    return kGenerateDone;
}

}  // namespace ql
