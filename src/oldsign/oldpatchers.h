// The object-text patchers of the older operations, over the work files the host had the PDF
// object reader dump (the trailer, page and catalog dumps under their plain names, a page's
// indirect /Annots array under "VN_PDF_SDK_TMP_ANNOTS_PATH<page>"). Each reads one dump, patches
// it with the generator's text patchers and answers the object's new text with the numbers the
// writer needs. No exception leaves them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pdfgen/textpatch.h"

namespace ql::oldsign {

// The new revision of one dumped object: its text (the writer appends CR LF), the number and
// generation it is written under, and for /Annots patches the page object's number (/P).
struct PatchedObject {
    std::string text;
    int number = 0;
    int generation = 0;
    int pageObject = 0;
};

// The trailer dump without its "/XRefStm" entry. 1 done, 0 the dump cannot be read.
int ReadTrailerText(std::string& text);
// The same and the old /Size (atoi after the first "Size"). 1 done, 0 failure.
int GetTrailerAndSize(std::string& text, int& size);

// The page dump of page `page` with references added to its /Annots array (or, when the page
// names its array indirectly, the array object from "VN_PDF_SDK_TMP_ANNOTS_PATH<page>", which is
// deleted after reading, whatever the outcome). `rewritten` holds the objects this update
// already rewrote, by number: a page or array rewritten twice builds on its first rewrite. 1 / 0.
int PatchPageAnnots(int page, AnnotInsertForm form, const std::vector<int>& refs, PatchedObject& out,
                    const std::map<int, std::string>* rewritten = nullptr);

// The four members of the family: one widget; a comment and its popup; `count` comments from
// `first` (objects three apart); a list of widgets. 1 done, 0 failure.
int AddPageAnnotsRef(int widget, int page, PatchedObject& out);
int AddPageAnnotsRefPair(int comment, int popup, int page, PatchedObject& out);
int AddPageAnnotsRefPairs(int first, int count, int page, PatchedObject& out);
int AddPageAnnotsRefs(const std::vector<int>& widgets, int page, PatchedObject& out);

// The catalog dump pointing at the new AcroForm `acroForm`. The text is empty when the dump
// cannot be read (`out.number` then stays as it was).
std::string AddCatalogAcroFormRef(int acroForm, PatchedObject& out);

// The dump paths of page `page` ("%s%d"), or the plain ones for page 0; empty without a
// temporary folder.
std::string PageDumpPath(int page);
std::string CatalogDumpPath(int page);
std::string TrailerDumpPath(int page);
std::string AnnotsDumpPath(int page);
std::string AcroFormDumpPath();
// The page's own /XObject dictionary ("TMP_XOBJ") and a content stream's plain data
// ("TMP_PDF_STREAM_DATA").
std::string XObjectDumpPath();
std::string StreamDataPath();

}  // namespace ql::oldsign
