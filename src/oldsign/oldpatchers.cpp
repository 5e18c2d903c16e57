/*
 * Turns the dumped text of a page, its /Annots array or the catalog into the object's next
 * revision. The AddPageAnnots functions only build a list of references and pass it to
 * PatchPageAnnots, which chooses between dump and earlier rewrite, patches, and deletes the array
 * dump. The catalog has its own shorter road. Results travel in a PatchedObject, which is to be
 * used only after a success.
 */
#include "oldsign/oldpatchers.h"

#include <exception>

#include "oldapi/globalparam.h"
#include "foundation/log.h"
#include "pdfgen/acroform.h"
#include "pdfgen/pdftext.h"
#include "port/files.h"

namespace ql::oldsign {
namespace {

SignPDFGlobalParam& Record() { return OldApi().record; }

std::string Numbered(const char* plain, int page) {
    // An empty base path stays empty, so a missing path never turns into a file named by the bare
    // page number. Page 3 appends "3"; page 0 or below leaves the plain name.
    std::string path = pdfgen::FieldText(plain, 260);
    if (path.empty() || page <= 0) return path;
    return path + std::to_string(page);
}

// Text starting with "12 1 obj" gives 1; text without a readable object header gives 0.
int GenerationOf(const std::string& text) {
    int number = 0, generation = 0;
    return ReadObjectHeader(pdfgen::TrimLeft(text), number, generation) ? generation : 0;
}

}  // namespace

std::string PageDumpPath(int page) { return Numbered(Record().szTmpRewriteObj, page); }
std::string CatalogDumpPath(int page) { return Numbered(Record().szTmpCatalogObj, page); }
std::string TrailerDumpPath(int page) { return Numbered(Record().szTmpTailer, page); }
std::string AnnotsDumpPath(int page) { return TmpFileName("VN_PDF_SDK_TMP_ANNOTS_PATH", page); }
std::string AcroFormDumpPath() { return TmpFileName("VN_PDF_SDK_TMP_SIGFLAGS_PATH"); }
std::string XObjectDumpPath() { return pdfgen::FieldText(Record().szTmpXObj, sizeof Record().szTmpXObj); }
std::string StreamDataPath() { return TmpFileName("TMP_PDF_STREAM_DATA"); }

int ReadTrailerText(std::string& text) { return ReadTrailerTextEx(text, TrailerDumpPath(0)) == 1 ? 1 : 0; }

// The called reader reports success as 0, this family as 1, hence the inversion.
int GetTrailerAndSize(std::string& text, int& size) {
    return GetTrailerSizeEx(TrailerDumpPath(0), text, size) == 0 ? 1 : 0;
}

int PatchPageAnnots(int page, AnnotInsertForm form, const std::vector<int>& refs, PatchedObject& out,
                    const std::map<int, std::string>* rewritten) {
    // Kept outside the try, because the deletion at the end needs the path after an exception too.
    const std::string arrayPath = AnnotsDumpPath(page);
    int result = 0;
    try {
        std::string pageText, arrayText;
        // The page text comes from the plain dump whatever `page` is; the number only selects the
        // array dump. The plain dump must therefore hold the page being patched.
        if (port::ReadWholeFile(PageDumpPath(0), pageText)) {
            if (!arrayPath.empty()) port::ReadWholeFile(arrayPath, arrayText);
            // The dumped texts are kept because a rewritten text may replace them below, while the
            // generation is still taken from the dump's header.
            std::string pageHeader = pageText, arrayHeader = arrayText;
            if (rewritten) {
                // The leading number of the text is the key: a dump starting "12 0 obj" is
                // replaced by the entry for 12, if there is one, so references added earlier in
                // this update are not lost.
                if (auto it = rewritten->find(pdfgen::LeadingInt(pageText)); it != rewritten->end())
                    pageText = it->second;
                if (!arrayText.empty())
                    if (auto it = rewritten->find(pdfgen::LeadingInt(arrayText)); it != rewritten->end())
                        arrayText = it->second;
            }
            AnnotPatchResult r;
            if (PatchAnnotsText(pageText, arrayText, form, refs, r) == 0 && r.rewrittenObject > 0) {
                out.text = r.text;
                out.number = r.rewrittenObject;
                out.pageObject = r.pageObject;
                // The entry carries the generation of the object's own header.
                out.generation = GenerationOf(r.rewrittenObject == r.pageObject ? pageHeader : arrayHeader);
                result = 1;
            }
        }
    } catch (const std::exception& e) {
        GetLogHook()("PatchPageAnnots...exception:%s", e.what());
        result = 0;
    } catch (...) {
        result = 0;
    }
    if (!arrayPath.empty()) port::DeleteFile(arrayPath);  // consumed, whatever the outcome
    return result;
}

int AddPageAnnotsRef(int widget, int page, PatchedObject& out) {
    return PatchPageAnnots(page, AnnotInsertForm::Single, {widget}, out);
}

int AddPageAnnotsRefPair(int comment, int popup, int page, PatchedObject& out) {
    return PatchPageAnnots(page, AnnotInsertForm::Pair, {comment, popup}, out);
}

// Each comment takes three object numbers, of which the first two are referenced. With first 20
// and count 2 the list is 20, 21, 23, 24.
int AddPageAnnotsRefPairs(int first, int count, int page, PatchedObject& out) {
    std::vector<int> refs;
    for (int i = 0; i < count; ++i) {
        refs.push_back(first + 3 * i);
        refs.push_back(first + 3 * i + 1);
    }
    return PatchPageAnnots(page, AnnotInsertForm::Pairs, refs, out);
}

int AddPageAnnotsRefs(const std::vector<int>& widgets, int page, PatchedObject& out) {
    if (widgets.empty()) {
        // PatchPageAnnots is not reached with an empty list, so the array dump it would have
        // consumed is deleted here.
        port::DeleteFile(AnnotsDumpPath(page));
        return 0;
    }
    return PatchPageAnnots(page, AnnotInsertForm::List, widgets, out);
}

std::string AddCatalogAcroFormRef(int acroForm, PatchedObject& out) {
    try {
        std::string catalog;
        if (!port::ReadWholeFile(CatalogDumpPath(0), catalog)) return {};
        // Worked on in a local, so a dump that cannot be patched leaves `out` untouched.
        int number = out.number;
        std::string text = SetCatalogAcroFormText(catalog, acroForm, number);
        if (text.empty()) return {};
        out.text = text;
        out.number = number;
        out.generation = GenerationOf(text);
        return text;
    } catch (...) {
        return {};
    }
}

}  // namespace ql::oldsign
