// The rewrite-only update of the deletions (seals of both interfaces, watermarks): references
// taken out of a page's /Annots (or an AcroForm's /Fields), the holders written again, and a
// cross-reference section that lists only them. No object is removed or renumbered.
#pragma once

#include <string>
#include <vector>

#include "pdfgen/updatewriter.h"

namespace ql {

// "n 0 R" of an object number: how a deletion names a widget.
std::string WidgetReference(int number);

// Whether `reference` ("n g R") stands whole somewhere in `text`: after the start of the text or
// a byte that is no digit, and before the end or a byte that is no regular character, so that
// "2 0 R" is not found inside "12 0 R".
bool HoldsWholeReference(const std::string& text, const std::string& reference);
// `text` with every whole occurrence of every reference cut out; `removed` (when given) counts them.
std::string RemoveWholeReferences(const std::string& text, const std::vector<std::string>& references,
                                  int* removed = nullptr);

// The object to write again after taking references out of a page's /Annots.
struct RewrittenObject {
    std::string text;  // trimmed, from "N G obj" to "endobj"
    int number = 0;
    int generation = 0;
};

// Where the page keeps its /Annots and the references taken out there. The page dump holds
// "Annots": an array written in the page (inline) is cut there and the page is rewritten, its
// "/.useBM" entry dropped; a reference to an array object (indirect) rewrites that object from
// `arrayDump`. False ("no /Annots") when the page has none, or names an array object whose dump
// is missing or empty.
bool RemoveAnnotsReference(const std::string& pageDump, const std::string& arrayDump,
                           const std::vector<std::string>& references, RewrittenObject& out);

// The objects a seal's deletion writes again, into `update`: with `acroForm` (the AcroForm
// dump, when the field goes too) that object without the widget's reference, then the holder
// of the page's /Annots without it.
enum class SealDeletion { Done, NotInAcroForm, NoAnnots };
SealDeletion WriteSealDeletionObjects(int widget, const std::string* acroForm, const std::string& pageDump,
                                      const std::string& arrayDump, UpdateWriter& update);

// The old trailer of the source as the section needs it.
struct RewriteSectionInput {
    std::string oldTrailer;    // the trailer dump without /XRefStm
    int oldSize = 0;           // its /Size N
    long long previousOffset = 0;
    bool stream = false;
};

// Appends to `update` (whose objects are the rewritten ones, already written) the section over
// them: a cross-reference stream as object N at the running offset (it lists itself: /Size
// N + 1), or CR LF and a classic table whose trailer keeps /Size N, since no number is added.
// Answers the section's offset (its startxref).
long long WriteObjectRewriteUpdate(UpdateWriter& update, const RewriteSectionInput& in);

}  // namespace ql
