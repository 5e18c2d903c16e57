// Test PDFs for the reader, made at test time: small hand-written files with exact offsets, and
// the variants qpdf derives from them (object streams, linearized, encrypted), plus appended
// updates and a hybrid file written by hand.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace readertest {

// Writes a PDF from numbered object bodies (the text between "N 0 obj" and "endobj") with a
// classic table and a trailer of the given extra entries.
class PdfBuilder {
public:
    void Add(int number, const std::string& body) { objects_[number] = body; }
    // The whole file; `trailerExtra` goes into the trailer dictionary after /Size.
    std::string Build(const std::string& trailerExtra) const;

private:
    std::map<int, std::string> objects_;
};

// Appends an incremental update with a classic table: the objects, a table of them, a trailer
// with /Size, /Prev (the base's final startxref) and `trailerExtra`.
std::string AppendTableUpdate(const std::string& base, const std::map<int, std::string>& objects,
                              int size, const std::string& trailerExtra);
// The same ending in a cross-reference stream numbered `streamNumber` (uncompressed rows).
std::string AppendStreamUpdate(const std::string& base, const std::map<int, std::string>& objects,
                               int streamNumber, const std::string& trailerExtra);

// The value of the last startxref of a file's bytes (a plain scan, for checking the reader).
long long LastStartXRef(const std::string& bytes);

// The hand-written documents.
std::string MainDocument(bool inlineAcroForm);  // four pages, annotations, a signature field
std::string PlainDocument();                    // one page, no annotations, no AcroForm
std::string HybridDocument();                   // a table with /XRefStm and an object stream

struct Fixture {
    std::string name;
    std::string path;
};

// Builds every readable fixture into `folder` (qpdf derives the variants); fails the calling
// test through gtest when a tool fails.
std::vector<Fixture> BuildReadableFixtures(const std::string& folder);

// Runs qpdf with arguments; answers its exit status (0 good, 3 warnings, 2 errors).
int Qpdf(const std::string& args, std::string* output = nullptr);

}  // namespace readertest
