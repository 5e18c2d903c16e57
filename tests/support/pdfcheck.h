// Checks of output PDFs with tools no one here wrote: qpdf, pdfsig, mutool, openssl cms and pdftoppm.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace qltest {

// `qpdf --check`: true when qpdf finds no error (warnings are reported in `report`).
bool QpdfCheck(const std::string& pdf, std::string* report = nullptr);

struct SignatureReport {
    bool valid = false;          // "Signature is Valid."
    bool wholeDocument = false;  // "Total document signed"
    std::string signerName;
};
// The signatures pdfsig finds, in document order; `raw` receives its output.
std::vector<SignatureReport> Pdfsig(const std::string& pdf, std::string* raw = nullptr);

// `mutool sign -v` (MuPDF): one entry per signature field, in its order.
struct MutoolSignatureReport {
    bool unchanged = false;    // "The document is unchanged since signing."
    bool editedAfter = false;  // "The signature is valid but there have been edits since signing."
};
std::vector<MutoolSignatureReport> MutoolVerify(const std::string& pdf, std::string* raw = nullptr);

// The last /ByteRange of the file and the DER container in the /Contents after it.
struct SignedRange {
    long long a = 0, b = 0, c = 0, d = 0;
    std::string der;
};
bool LastSignedRange(const std::string& pdf, SignedRange& out);

// Every /ByteRange of the file in file order, each with its container; false when there is none
// or one cannot be read.
bool AllSignedRanges(const std::string& pdf, std::vector<SignedRange>& out);

// `openssl cms -verify` of every container over its own /ByteRange bytes: the count verified.
size_t CmsVerifyAllSignatures(const std::string& pdf, const std::string& folder, std::string* report = nullptr);

// `openssl cms -verify` of the last signature over the /ByteRange bytes (certificate chain not
// checked). `folder` receives the work files.
bool CmsVerifyLastSignature(const std::string& pdf, const std::string& folder, std::string* report = nullptr);

// Renders one page with pdftoppm at `dpi` and counts pixels close to the colour (r, g, b) inside
// and outside a rectangle given in PDF units (x1, y1, x2, y2; origin bottom left).
struct ColourCount {
    long inside = 0, outside = 0;
};
bool CountColour(const std::string& pdf, int page, const std::string& folder, int r, int g, int b,
                 double x1, double y1, double x2, double y2, ColourCount& out, int dpi = 36);

// A PDF date "D:YYYYMMDDHHmmSS" followed by its zone ("Z", or "+HH'mm'" / "-HH'mm'") as seconds
// since the epoch; false when the text is not of that form.
bool PdfDateSeconds(const std::string& text, long long& seconds);

// The objects page `page` (from 1) lists in its /Annots, as `qpdf --show-object` shows the page
// and, when the array is an object of its own, that object; none when the page or its /Annots is
// missing.
std::vector<int> PageAnnotObjects(const std::string& pdf, int page);

// SHA-256 of a file as hexadecimal (for "the source is unchanged").
std::string FileDigest(const std::string& path);

}  // namespace qltest
