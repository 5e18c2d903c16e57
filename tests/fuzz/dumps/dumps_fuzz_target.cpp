// The fuzz target of the object-text patchers: the bytes are a dump the host's reader wrote (or
// a file someone left under a work-file name) read as a trailer, a page, an /Annots array, a
// catalog or an AcroForm, as every writer patches them, as a dictionary read by syntax, and as
// the deletions and field queries read them (with a watermark list), as the old text of a
// comment whose /Contents a rewrite replaces, and as the page, /XObject dictionary and catalog
// that the older text and QR-code marks patch.
#include <cstdint>
#include <string>
#include <vector>

#include "oldannot/markpatchers.h"
#include "operations/deletions.h"
#include "pdfgen/acroform.h"
#include "pdfgen/comments.h"
#include "pdfgen/pdftext.h"
#include "pdfgen/rewriteupdate.h"
#include "pdfgen/textpatch.h"
#include "pdfgen/xrefsection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first half as the page, the rest as its array, so both texts of a patch vary.
    const std::string page = text.substr(0, size / 2), array = text.substr(size / 2);

    std::vector<ql::pdfgen::DictEntry> entries;
    ql::pdfgen::ReadDictEntries(text, entries);
    (void)ql::TrailerEntriesByKey(text);
    (void)ql::CutXRefStmEntry(text);
    for (const char* key : {"/Root", "/Info", "/ID", "/Encrypt"}) {
        (void)ql::CopyTrailerEntry(text, key, false);
        (void)ql::CopyTrailerEntry(text, key, true);
    }
    int number = 0, generation = 0;
    (void)ql::ReadObjectHeader(text, number, generation);
    for (ql::AnnotInsertForm form : {ql::AnnotInsertForm::Single, ql::AnnotInsertForm::Pair, ql::AnnotInsertForm::List,
                                     ql::AnnotInsertForm::Pairs}) {
        ql::AnnotPatchResult r;
        (void)ql::PatchAnnotsText(page, array, form, {9, 10, 12, 13}, r);
        (void)ql::PatchAnnotsText(text, {}, form, {9, 10}, r);
    }
    int catalog = 0;
    (void)ql::SetCatalogAcroFormText(text, 30, catalog);
    std::string patched;
    (void)ql::AddFieldRefsToAcroForm(text, {40, 41}, patched, number);
    (void)ql::AddFieldRefsToArrayObject(text, {40}, patched, number);
    (void)ql::CountFieldRefsText(text);
    std::vector<int> numbers;
    (void)ql::FieldObjectNumbers(text, numbers);
    ql::RewrittenObject rewritten;
    (void)ql::RemoveAnnotsReference(page, array, ql::WatermarkEntries(array), rewritten);
    (void)ql::RemoveAnnotsReference(text, {}, {"2 0 R", "12 0 R"}, rewritten);
    ql::UpdateWriter update(1000);
    (void)ql::WriteSealDeletionObjects(2, &page, text, array, update);
    std::string comment;
    (void)ql::RewriteCommentDictionary(text, "\xFE\xFF", comment);
    ql::oldannot::MarkPatch mark;
    bool wrapped = false;
    for (bool flag : {false, true}) {
        (void)ql::oldannot::AddWaterMarkPageResources(text, 20, flag, mark);
        (void)ql::oldannot::AddPageContentsAndFont(text, 20, 22, flag, mark, wrapped);
        (void)ql::oldannot::AddQRCodePageXObject(text, flag, 30, mark);
    }
    (void)ql::oldannot::AddWaterMarkXObjectRef(text, 21, mark);
    (void)ql::oldannot::AddCatalogOCProperties(text, 25, mark);
    (void)ql::oldannot::AddPageContentsRef(text, 20, mark);
    (void)ql::oldannot::ReadPageContents(text, numbers);
    (void)ql::oldannot::XObjectDumpMatchesPage(page, array);
    return 0;
}
