// Small PDFs written by hand for the writers' tests (offsets exact), usable by unit and host
// tests alike: nothing here reaches into the library.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace pdfgentest {

// A small classic PDF written by hand: one page per entry of `rotations` (612 × 792, that
// /Rotate), each with a grey bar near its top. Offsets are exact.
// `catalogExtra` goes into the catalog dictionary; `extraObjects` follow the pages' objects,
// numbered from 3 + 2 × the page count on.
void WriteBasePdf(const std::string& path, const std::vector<int>& rotations, const std::string& catalogExtra = {},
                  const std::vector<std::string>& extraObjects = {});

// A hybrid file (one page): a classic table whose trailer has /XRefStm naming a cross-reference
// stream that lists the document information, kept in an object stream.
void WriteHybridPdf(const std::string& path);

// The shapes of the older writers' fixtures: two pages, each with a grey bar near its top.
struct PdfShape {
    enum class Annots { None, Inline, Indirect } annots = Annots::None;  // on page 1
    enum class AcroForm { None, Indirect, Inline, IndirectFields } acroForm = AcroForm::None;
    int pageGeneration = 0;    // the page objects' generation (their references follow)
    bool finalLineEnd = true;  // false: the file ends right after "%%EOF"
    int pages = 2;
};
void WriteShapedPdf(const std::string& path, const PdfShape& shape);

// The bytes of a classic PDF: `header`, the objects by number (each body as it stands, "N 0 obj"
// added), a table over the numbers 0 to the highest (numbers not given are free) and the trailer
// "<< /Size N /Root 1 0 R" + `trailerTail` + ">>". Offsets are exact. The vector form numbers
// objects[i] as i + 1.
std::string ObjectsPdfBytes(const std::string& header, const std::map<int, std::string>& objects,
                            const std::string& trailerTail, bool finalLineEnd = true);
std::string ObjectsPdfBytes(const std::string& header, const std::vector<std::string>& objects,
                            const std::string& trailerTail);

// A classic PDF of the objects given by number (each body as it stands, "N 0 obj" added), a
// table over them and a trailer with /Size, /Root 1 0 R and `trailerExtra`. Offsets are exact.
void WriteObjectsPdf(const std::string& path, const std::map<int, std::string>& objects,
                     const std::string& trailerExtra = {}, bool finalLineEnd = true);
// Appends an incremental update to `path` that writes object `number` anew as `body`; its
// trailer carries /Prev and `trailerExtra`.
void AppendObjectUpdate(const std::string& path, int number, const std::string& body, int size,
                        const std::string& trailerExtra = {});

}  // namespace pdfgentest
