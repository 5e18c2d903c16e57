/*
 * Builds the PDF files that the reader tests run on, writing objects, cross-reference data and
 * trailers byte by byte so that their exact layout is known. Object bodies are appended to one
 * growing string while their offsets are noted, and the table or cross-reference stream is then
 * made from those offsets, so nothing may be put in front of an object afterwards. Updates are
 * appended to a finished file and linked to it through /Prev. BuildReadableFixtures writes the
 * handmade files first and then has the qpdf command rewrite some of them into other layouts.
 */
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/testenv.h"

namespace readertest {
namespace {

// A table entry must be exactly 20 bytes, since readers find entries by multiplication; the space
// before the newline makes up the count. Offset 17 gives "0000000017 00000 n " and a newline.
std::string Entry(long long offset, int generation, char kind) {
    char line[32];
    std::snprintf(line, sizeof line, "%010lld %05d %c \n", offset, generation, kind);
    return line;
}

// Appends the objects in number order and notes where each begins. The offsets are positions in
// out, so out must already hold everything that precedes them in the file. Entries already in
// offsets for other numbers are kept.
std::string Objects(std::string& out, const std::map<int, std::string>& objects,
                    std::map<int, long long>& offsets) {
    for (auto& [number, body] : objects) {
        offsets[number] = static_cast<long long>(out.size());
        out += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    return out;
}

// A table of one subsection per run of consecutive numbers.
std::string Table(const std::map<int, long long>& offsets, bool withFreeHead) {
    std::string xref = "xref\n";
    if (withFreeHead) xref += "0 1\n" + Entry(0, 65535, 'f');
    // A run ends at the first number that is not the start plus the count so far. Objects 13, 50
    // and 51 give two subsections, "13 1" and "50 2".
    for (auto it = offsets.begin(); it != offsets.end();) {
        auto end = it;
        int count = 0;
        while (end != offsets.end() && end->first == it->first + count) {
            ++end;
            ++count;
        }
        xref += std::to_string(it->first) + " " + std::to_string(count) + "\n";
        for (; it != end; ++it) xref += Entry(it->second, 0, 'n');
    }
    return xref;
}

// A stream object body with its exact /Length.
std::string Stream(const std::string& entries, const std::string& data) {
    // /Length counts the data alone; the newline before endstream is outside it.
    return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

void Be32(std::string& out, long long v) {
    // Writes the low 32 bits, highest byte first, as cross-reference streams require: 5 becomes 00
    // 00 00 05.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

}  // namespace

std::string PdfBuilder::Build(const std::string& trailerExtra) const {
    // The comment line of bytes above 127 tells transfer tools that the file is binary.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, long long> offsets;
    Objects(out, objects_, offsets);
    long long xrefAt = static_cast<long long>(out.size());
    // /Size is one more than the highest number, not the number of objects: MainDocument ends at
    // object 40 and gets 41. With no objects it is 1, for the free entry 0 alone.
    int size = objects_.empty() ? 1 : objects_.rbegin()->first + 1;
    // One subsection over 0..size-1, gaps as free entries.
    out += "xref\n0 " + std::to_string(size) + "\n" + Entry(0, 65535, 'f');
    for (int n = 1; n < size; ++n) {
        auto it = offsets.find(n);
        // A single subsection has no way to leave a number out, so each gap needs its own entry;
        // skipping one would shift all later objects to wrong numbers.
        out += it == offsets.end() ? Entry(0, 1, 'f') : Entry(it->second, 0, 'n');
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " " + trailerExtra + " >>\nstartxref\n" +
           std::to_string(xrefAt) + "\n%%EOF\n";
    return out;
}

long long LastStartXRef(const std::string& bytes) {
    // The search runs from the back because every update adds its own startxref and the last one
    // is in force. The 9 skips the word itself, and atoll passes over the newline and stops after
    // the digits.
    size_t at = bytes.rfind("startxref");
    if (at == std::string::npos) return -1;
    return std::atoll(bytes.c_str() + at + 9);
}

std::string AppendTableUpdate(const std::string& base, const std::map<int, std::string>& objects,
                              int size, const std::string& trailerExtra) {
    // The base stays unchanged at the front, so its own offsets remain valid and the new ones
    // count from the start of the whole file. It must be a complete file with a startxref, or
    // /Prev would be -1. The caller's size has to exceed the highest number in base and update
    // together.
    std::string out = base;
    std::map<int, long long> offsets;
    Objects(out, objects, offsets);
    long long xrefAt = static_cast<long long>(out.size());
    // No free head here: entry 0 is already in the base's table, reached through /Prev.
    out += Table(offsets, false);
    out += "trailer\n<< /Size " + std::to_string(size) + " /Prev " +
           std::to_string(LastStartXRef(base)) + " " + trailerExtra + " >>\nstartxref\n" +
           std::to_string(xrefAt) + "\n%%EOF\n";
    return out;
}

std::string AppendStreamUpdate(const std::string& base, const std::map<int, std::string>& objects,
                               int streamNumber, const std::string& trailerExtra) {
    std::string out = base;
    std::map<int, long long> offsets;
    Objects(out, objects, offsets);
    long long xrefAt = static_cast<long long>(out.size());
    // The cross-reference stream lists itself, so its offset must be in the map before the rows
    // are made.
    offsets[streamNumber] = xrefAt;
    std::string rows, index;
    // Rows and /Index come from the same pass and so stay in step. Each row is 7 bytes, as /W [ 1
    // 4 2 ] says: type 1, a four-byte offset and a two-byte generation of 0. Objects 13, 50, 51
    // and the stream 52 give four rows, 28 bytes.
    for (auto& [number, offset] : offsets) {
        rows += '\x01';
        Be32(rows, offset);
        rows += std::string(2, '\0');
        index += std::to_string(number) + " 1 ";
    }
    // /Size is taken from the stream's own number, which must therefore be the highest in the
    // file.
    out += std::to_string(streamNumber) + " 0 obj\n<< /Type /XRef /Size " +
           std::to_string(streamNumber + 1) + " /W [ 1 4 2 ] /Index [ " + index + "] /Prev " +
           std::to_string(LastStartXRef(base)) + " /Length " + std::to_string(rows.size()) + " " +
           trailerExtra + " >>\nstream\n" + rows + "\nendstream\nendobj\nstartxref\n" +
           std::to_string(xrefAt) + "\n%%EOF\n";
    return out;
}

std::string MainDocument(bool inlineAcroForm) {
    PdfBuilder b;
    // The form is either a direct dictionary in the catalog or object 30, whose /Fields is itself
    // a reference to array 31. Objects 30 and 31 are written in both cases but nothing points to
    // them in the inline one.
    b.Add(1, inlineAcroForm
                 ? "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [ 20 0 R ] /SigFlags 3 "
                   "/DA (/Helv 0 Tf 0 g) >> >>"
                 : "<< /Type /Catalog /Pages 2 0 R /AcroForm 30 0 R /PageMode /UseNone >>");
    // Rotation and media box inherited from the root, overridden below.
    b.Add(2, "<< /Type /Pages /Kids [ 3 0 R 10 0 R ] /Count 4 /MediaBox [ 0 0 612 792 ] /Rotate 90 >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /XObject 8 0 R "
             "/ProcSet [ /PDF /ImageC ] >> /Annots [ 20 0 R 21 0 R ] >>");
    b.Add(4, Stream("", "q 10 0 0 10 100 100 cm /Im1 Do Q"));
    b.Add(8, "<< /Im1 9 0 R >>");
    b.Add(9, Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                    "/BitsPerComponent 8",
                    "\x80"));
    // This inner node overrides both inherited values for its pages. -90 is the same turn as 270,
    // and the box starts away from the origin: its width is 300.7, not 310.7.
    b.Add(10, "<< /Type /Pages /Parent 2 0 R /Kids [ 11 0 R 12 0 R 13 0 R ] /Count 3 /Rotate -90 "
              "/MediaBox [ 10 20 310.7 420.9 ] >>");
    b.Add(11, "<< /Type /Page /Parent 10 0 R /Annots 22 0 R /Resources << >> >>");
    // 450 is a full turn plus 90. This page overrides both inherited values again, and its
    // /Contents is an array where the first page has a single stream.
    b.Add(12, "<< /Type /Page /Parent 10 0 R /Rotate 450 /MediaBox [ 0 0 200.9 100.2 ] "
              "/Contents [ 4 0 R 14 0 R ] /Resources 15 0 R >>");
    // 45 is not a multiple of 90, the only rotations PDF allows, while the box still comes from
    // object 10.
    b.Add(13, "<< /Type /Page /Parent 10 0 R /Rotate 45 >>");
    b.Add(14, Stream("", "0 0 m 5 5 l S"));
    b.Add(15, "<< /XObject << /Im1 9 0 R >> >>");
    b.Add(20, "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /F 132 /Rect [ 0 0 0 0 ] "
              "/P 3 0 R /V 25 0 R >>");
    b.Add(21, "<< /Type /Annot /Subtype /Watermark /Rect [ 10 10 100 100 ] /P 3 0 R >>");
    // Two annotations are references and the third is written straight into the array, so it has
    // no object number to be asked for by.
    b.Add(22, "[ 23 0 R 24 0 R << /Type /Annot /Subtype /Watermark /Rect [ 1 1 2 2 ] >> ]");
    b.Add(23, "<< /Type /Annot /Subtype /Watermark /Rect [ 5 5 50 50 ] /P 11 0 R >>");
    // A comment whose text holds parentheses, a slash, a backslash and a NUL byte.
    b.Add(24, "<< /Type /Annot /Subtype /Text /Rect [ 20 20 40 40 ] /P 11 0 R "
              "/Contents (a\\(b\\) /c \\\\ \\000 d) /T (Me) /NM <FEFF0041> >>");
    b.Add(25, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached "
              "/ByteRange [ 0 100 200 300 ] /Contents <30820102030405> /M (D:20240101000000Z) "
              "/Name (Signer \\(test\\)) >>");
    b.Add(30, "<< /Fields 31 0 R /SigFlags 3 >>");
    b.Add(31, "[ 20 0 R ]");
    b.Add(40, "<< /Title (Paren \\( and / and \\\\) /Producer (hand) >>");
    return b.Build("/Root 1 0 R /Info 40 0 R /ID [ <00112233445566778899AABBCCDDEEFF> "
                   "<00112233445566778899AABBCCDDEEFF> ]");
}

// The smallest case: one page with no form, annotations, resources or /Info, so the reader's
// answers for absent things can be tested.
std::string PlainDocument() {
    PdfBuilder b;
    b.Add(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.Add(2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>");
    b.Add(3, "<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 595.3 841.9 ] /Contents 4 0 R >>");
    b.Add(4, Stream("", "0 0 m 1 1 l S"));
    return b.Build("/Root 1 0 R");
}

std::string HybridDocument() {
    // Objects 1-4 and the object stream 5 are in the table; object 6 (the page's annotation
    // array) lives in the object stream and only the cross-reference stream 7 lists it.
    std::string out = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, std::string> objects = {
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [ 3 0 R ] /Count 1 /MediaBox [ 0 0 300 300 ] >>"},
        {3, "<< /Type /Page /Parent 2 0 R /Annots 6 0 R >>"},
        {4, "<< /Type /Annot /Subtype /Watermark /Rect [ 0 0 10 10 ] >>"},
    };
    std::map<int, long long> offsets;
    Objects(out, objects, offsets);
    std::string inner = "[ 4 0 R ]";
    // The stream's header pairs each object number with its offset counted from /First: object 6
    // at 0. The header is four bytes long, so /First is 4.
    std::string header = "6 0 ";
    std::string data = header + inner;
    offsets[5] = static_cast<long long>(out.size());
    out += "5 0 obj\n<< /Type /ObjStm /N 1 /First " + std::to_string(header.size()) + " /Length " +
           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    long long streamAt = static_cast<long long>(out.size());
    // One row of 7 bytes for object 6: type 2, then the number of the object stream, 5, and the
    // index inside it, 0. The two zero bytes need an explicit count, as a plain literal would end
    // at once.
    std::string rows = "\x02";
    Be32(rows, 5);
    rows += std::string("\0\0", 2);
    out += "7 0 obj\n<< /Type /XRef /Size 8 /W [ 1 4 2 ] /Index [ 6 1 ] /Length " +
           std::to_string(rows.size()) + " >>\nstream\n" + rows + "\nendstream\nendobj\n";
    offsets[7] = streamAt;
    long long xrefAt = static_cast<long long>(out.size());
    // Object 6 is missing from offsets on purpose, so the table gets the subsections "0 1", "1 5"
    // and "7 1" and object 6 can be found only through /XRefStm.
    out += Table(offsets, true);
    out += "trailer\n<< /Size 8 /Root 1 0 R /XRefStm " + std::to_string(streamAt) +
           " >>\nstartxref\n" + std::to_string(xrefAt) + "\n%%EOF\n";
    return out;
}

int Qpdf(const std::string& args, std::string* output) {
    // Standard error is joined to the output because qpdf reports its warnings and errors there
    // and callers search or print them. The arguments pass through a shell, so callers quote their
    // paths.
    return qltest::RunCommand("qpdf " + args + " 2>&1", output);
}

std::vector<Fixture> BuildReadableFixtures(const std::string& folder) {
    std::vector<Fixture> list;
    auto add = [&](const std::string& name, const std::string& bytes) {
        // The name is joined directly to the folder, which must therefore end with a slash.
        list.push_back({name, folder + name + ".pdf"});
        qltest::WriteFile(list.back().path, bytes);
    };
    auto derive = [&](const std::string& name, const std::string& from, const std::string& args) {
        std::string path = folder + name + ".pdf";
        std::string log;
        int rc = Qpdf(args + " '" + folder + from + ".pdf' '" + path + "'", &log);
        // Status 3 means that qpdf wrote the file but had warnings, which is good enough for a
        // derived fixture.
        EXPECT_TRUE(rc == 0 || rc == 3) << name << ": " << log;
        list.push_back({name, path});
    };
    std::string main = MainDocument(false);
    add("main", main);
    add("inline-acroform", MainDocument(true));
    add("plain", PlainDocument());
    add("hybrid", HybridDocument());
    // Incremental updates: page 4 gains an indirect /Annots, once with a table, once with a
    // cross-reference stream; the trailer dump must be the final section's.
    std::map<int, std::string> update = {
        {13, "<< /Type /Page /Parent 10 0 R /Rotate 180 /Annots 50 0 R >>"},
        {50, "[ 51 0 R ]"},
        {51, "<< /Type /Annot /Subtype /Watermark /Rect [ 1 1 9 9 ] /P 13 0 R >>"},
    };
    // The highest number is 51, so /Size is 52. Object 13 is replaced while 50 and 51 are new, so
    // a reader must prefer the later section and still follow /Prev for the rest.
    add("update-table", AppendTableUpdate(main, update, 52, "/Root 1 0 R /Info 40 0 R"));
    add("update-stream", AppendStreamUpdate(main, update, 52, "/Root 1 0 R"));
    // These read files that add has already written, so they must come after it.
    derive("classic", "main", "--object-streams=disable --compress-streams=y");
    derive("objstm", "main", "--object-streams=generate");
    derive("linearized", "main", "--linearize --object-streams=disable");
    derive("linearized-objstm", "main", "--linearize --object-streams=generate");
    derive("qdf", "inline-acroform", "--qdf --object-streams=disable");
    return list;
}

}  // namespace readertest
