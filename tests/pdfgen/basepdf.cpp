/*
 * Builds small PDFs as strings in memory and writes them out through qltest. An object's offset is
 * the string's length at the moment the object is appended, so the header must go in first and
 * nothing may be inserted ahead of an object afterwards. WriteBasePdf and WriteObjectsPdf both end
 * in the map form of ObjectsPdfBytes, which writes one continuous table. WriteShapedPdf goes
 * through ClassicFile instead, because its objects need generations and have gaps in their
 * numbers. The hybrid file and the appended update lay out their own tables.
 */
#include "pdfgen/basepdf.h"

#include <cstdio>
#include <cstdlib>
#include <map>

#include "support/testenv.h"

namespace pdfgentest {

// Numbers come from the order of the pushes: catalog, page tree, then a page and its content in
// turn. Two pages take 3 and 5 with contents 4 and 6, so the first extra object is 7. A push out
// of order would break the references, which are computed from the page index.
void WriteBasePdf(const std::string& path, const std::vector<int>& rotations, const std::string& catalogExtra,
                  const std::vector<std::string>& extraObjects) {
    std::vector<std::string> objects;  // objects[i] is number i + 1
    const int pages = static_cast<int>(rotations.size());
    std::string kids;
    for (int i = 0; i < pages; ++i) kids += std::to_string(3 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>");
    objects.push_back("<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(pages) + " >>");
    for (int i = 0; i < pages; ++i) {
        std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " +
                           std::to_string(4 + 2 * i) + " 0 R /Resources << >>";
        // An upright page gets no /Rotate at all, so readers meet the default there rather than an
        // explicit 0.
        if (rotations[static_cast<size_t>(i)] != 0) page += " /Rotate " + std::to_string(rotations[static_cast<size_t>(i)]);
        objects.push_back(page + " >>");
        // /Length is 25 here: it counts the content's own line end but not the one added before
        // "endstream".
        std::string content = "0.5 g 50 700 500 40 re f\n";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    for (const std::string& extra : extraObjects) objects.push_back(extra);
    // The /ID is fixed so that the same arguments give the same bytes.
    qltest::WriteFile(path, ObjectsPdfBytes("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", objects,
                                            " /ID [ <0123456789ABCDEF0123456789ABCDEF> "
                                            "<0123456789ABCDEF0123456789ABCDEF> ] "));
}

// Object 6, the document information, sits inside object stream 5 and is listed by cross-reference
// stream 7 alone. The classic table covers 0 to 5 and 7, so a reader that ignores /XRefStm finds
// no entry for /Info.
void WriteHybridPdf(const std::string& path) {
    std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // The offset is pushed before the text is built, so the new count is also the object's number:
    // the fifth call writes object 5.
    auto add = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    std::string content = "0.5 g 50 700 500 40 re f\n";
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    add("<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents 4 0 R /Resources << >> >>");
    add("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    std::string info = "<< /Producer (hybrid fixture) >>";
    // The stream starts with the pair "6 0 ", object 6 at offset 0 of the data. That is four
    // bytes, hence /First 4.
    std::string objstm = "6 0 " + info;
    add("<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(objstm.size()) + " >>\nstream\n" + objstm +
        "\nendstream");
    // Object 7: the stream for readers of cross-reference streams (object 6 lives in object stream 5).
    std::string rows("\x02\x00\x05\x00", 4);
    // The placeholder keeps number n at offsets[n - 1], which puts object 7 at index 6.
    offsets.push_back(0);  // 6 has no place of its own
    offsets.push_back(pdf.size());
    // The widths 1, 2, 1 split the row 02 00 05 00 into type 2 (compressed), object stream 5 and
    // index 0. /Index [ 6 1 ] says that this one row belongs to object 6.
    pdf += "7 0 obj\n<< /Type /XRef /Size 8 /W [ 1 2 1 ] /Index [ 6 1 ] /Length 4 >>\nstream\n" + rows +
           "\nendstream\nendobj\n";
    size_t xref = pdf.size();
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    char line[32];
    // Stops at object 5, since the next slot is the placeholder and not a real offset.
    for (size_t i = 0; i < 5; ++i) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[i]);
        pdf += line;
    }
    // A second subsection begins at 7, which leaves 6 out of the classic table.
    std::snprintf(line, sizeof line, "7 1\n%010zu 00000 n \n", offsets[6]);
    pdf += line;
    pdf += "trailer\n<< /Size 8 /Root 1 0 R /Info 6 0 R /XRefStm " + std::to_string(offsets[6]) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    qltest::WriteFile(path, pdf);
}

namespace {

// The generation is written both in the object's header and in its table row; references to it
// must be built with the same value.
struct Obj {
    int generation = 0;
    std::string body;
};

// A classic file of the objects (numbers are the map's keys), one subsection per object.
std::string ClassicFile(const std::map<int, Obj>& objects, const std::string& trailerExtra) {
    std::string pdf = "%PDF-1.6\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, size_t> offsets;
    for (const auto& [n, o] : objects) {
        offsets[n] = pdf.size();
        pdf += std::to_string(n) + " " + std::to_string(o.generation) + " obj\n" + o.body + "\nendobj\n";
    }
    size_t xref = pdf.size();
    // The map must not be empty. /Size follows the highest key, not the count: with 21 as the last
    // key it is 22.
    int size = objects.rbegin()->first + 1;
    pdf += "xref\n0 1\n0000000000 65535 f \n";
    char line[64];
    // With a subsection per object, gaps in the numbers need no free rows: object 20 simply gets
    // its own "20 1" line.
    for (const auto& [n, o] : objects) {
        std::snprintf(line, sizeof line, "%d 1\n%010zu %05d n \n", n, offsets[n], o.generation);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R " + trailerExtra + " >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

// The extras have fixed numbers from 20 on, so shapes that use them can have at most eight pages:
// the eighth takes 17 and 18, and a ninth's content would land on 20.
void WriteShapedPdf(const std::string& path, const PdfShape& shape) {
    std::map<int, Obj> o;
    const int g = shape.pageGeneration;
    const std::string gs = std::to_string(g);
    // 1 catalog, 2 pages, 3.. page/content pairs, then 20.. the extras.
    std::string kids;
    for (int i = 0; i < shape.pages; ++i) kids += std::to_string(3 + 2 * i) + " " + gs + " R ";
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
    // The three forms differ in how many steps lead to field 21: through object 20, straight from
    // the catalog, or through object 20 and then the array object 22.
    switch (shape.acroForm) {
        case PdfShape::AcroForm::None: break;
        case PdfShape::AcroForm::Indirect:
            catalog += " /AcroForm 20 0 R";
            o[20] = {0, "<< /Fields [ 21 0 R ] /DA (/Helv 0 Tf 0 g) >>"};
            o[21] = {0, "<< /FT /Tx /T (Name) /V (Ann) >>"};
            break;
        case PdfShape::AcroForm::Inline:
            catalog += " /AcroForm << /Fields [ 21 0 R ] /DA (/Helv 0 Tf 0 g) >>";
            o[21] = {0, "<< /FT /Tx /T (Name) /V (Ann) >>"};
            break;
        case PdfShape::AcroForm::IndirectFields:
            catalog += " /AcroForm 20 0 R";
            o[20] = {0, "<< /Fields 22 0 R >>"};
            o[21] = {0, "<< /FT /Tx /T (Name) /V (Ann) >>"};
            o[22] = {0, "[ 21 0 R ]"};
            break;
    }
    o[1] = {0, catalog + " >>"};
    o[2] = {0, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(shape.pages) + " >>"};
    for (int i = 0; i < shape.pages; ++i) {
        std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 612 792 ] /Contents " +
                           std::to_string(4 + 2 * i) + " 0 R /Resources << >>";
        // Annotations hang on the first page alone, either listed in place or through array object
        // 31.
        if (i == 0 && shape.annots == PdfShape::Annots::Inline) page += " /Annots [ 30 0 R ]";
        if (i == 0 && shape.annots == PdfShape::Annots::Indirect) page += " /Annots 31 0 R";
        o[3 + 2 * i] = {g, page + " >>"};
        std::string content = "0.5 g 50 700 500 40 re f\n";
        o[4 + 2 * i] = {0, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    }
    // /P points back at page object 3, so it has to carry the page generation too.
    if (shape.annots != PdfShape::Annots::None)
        o[30] = {0, "<< /Type /Annot /Subtype /Text /Rect [ 50 50 70 70 ] /Contents (note) /P 3 " + gs + " R >>"};
    if (shape.annots == PdfShape::Annots::Indirect) o[31] = {0, "[ 30 0 R ]"};
    std::string pdf =
        ClassicFile(o, "/ID [ <0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF> ]");
    // ClassicFile ends with a single line feed; dropping that byte leaves "%%EOF" as the last
    // text.
    if (!shape.finalLineEnd) pdf.pop_back();
    qltest::WriteFile(path, pdf);
}

std::string ObjectsPdfBytes(const std::string& header, const std::vector<std::string>& objects,
                            const std::string& trailerTail) {
    std::map<int, std::string> numbered;
    for (size_t i = 0; i < objects.size(); ++i) numbered[static_cast<int>(i + 1)] = objects[i];
    return ObjectsPdfBytes(header, numbered, trailerTail);
}

// Keys must be 1 or higher, because row 0 is the head of the free list, and object 1 must be the
// catalog that /Root names.
std::string ObjectsPdfBytes(const std::string& header, const std::map<int, std::string>& objects,
                            const std::string& trailerTail, bool finalLineEnd) {
    std::string pdf = header;
    const int size = objects.empty() ? 1 : objects.rbegin()->first + 1;
    // Rows start out free and are overwritten for the objects given: keys 1 and 4 make five rows,
    // with 2 and 3 still free.
    std::vector<std::string> rows(static_cast<size_t>(size), "0000000000 65535 f \n");
    char row[32];
    for (const auto& [n, body] : objects) {
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", pdf.size());
        rows[static_cast<size_t>(n)] = row;
        pdf += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(size) + "\n";
    for (const std::string& r : rows) pdf += r;
    // The tail is joined directly to "1 0 R", so it has to bring its own leading space or
    // delimiter.
    pdf += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R" + trailerTail + ">>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF" + (finalLineEnd ? "\n" : "");
    return pdf;
}

void WriteObjectsPdf(const std::string& path, const std::map<int, std::string>& objects,
                     const std::string& trailerExtra, bool finalLineEnd) {
    qltest::WriteFile(path, ObjectsPdfBytes("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n", objects, " " + trailerExtra + " ",
                                            finalLineEnd));
}

// The old bytes stay in place, which keeps the earlier offsets valid. `size` goes into /Size
// unchecked, so it must be above the highest object number in the whole file.
void AppendObjectUpdate(const std::string& path, int number, const std::string& body, int size,
                        const std::string& trailerExtra) {
    std::string pdf = qltest::ReadFile(path);
    // The last "startxref" belongs to the newest section, so repeated updates chain correctly. The
    // number is read from 9 characters on, the length of the keyword, and atoll skips the line
    // end. The file must already contain one.
    const size_t at = pdf.rfind("startxref");
    const long long previous = std::atoll(pdf.c_str() + at + 9);
    // A file written without a final line end would otherwise have the object header glued to
    // "%%EOF".
    if (pdf.back() != '\n') pdf += "\n";
    const size_t object = pdf.size();
    pdf += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    const size_t xref = pdf.size();
    char row[32];
    std::snprintf(row, sizeof row, "%010zu 00000 n \n", object);
    pdf += "xref\n0 1\n0000000000 65535 f \n" + std::to_string(number) + " 1\n" + row + "trailer\n<< /Size " +
           std::to_string(size) + " /Root 1 0 R /Prev " + std::to_string(previous) + " " + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    qltest::WriteFile(path, pdf);
}

}  // namespace pdfgentest
