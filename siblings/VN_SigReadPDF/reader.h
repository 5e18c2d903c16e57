// The reader handle: one opened source PDF (qpdf's object table, the page list with the
// inherited page attributes, the final cross-reference section), refused at opening when it is
// encrypted, damaged or 2 GiB or more. It holds no stream data.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjGen.hh>

#include "VN_SigReadPDF.h"
#include "final_section.h"
#include "port/files.h"

namespace vnsig {

struct PageEntry {
    QPDFObjGen object;
    int rotation = 0;          // inherited /Rotate, normalised to 0, 90, 180 or 270
    bool hasMediaBox = false;  // an inherited /MediaBox of four numbers was found
    double mediaBox[4] = {0, 0, 0, 0};
};

class Reader {
public:
    // Opens `path`; null with `error` set to a VN_SIGREAD_ code on failure.
    static std::unique_ptr<Reader> Open(const char* path, int& error);

    // The handle a host holds, checked by its tag; null when it is not a live reader.
    static Reader* FromHandle(void* handle);

    ~Reader();

    QPDF& Pdf() { return pdf_; }
    // Whether qpdf met an object it could not read as the table says (it goes on with null).
    bool Damaged() { return pdf_.numWarnings() > 0; }
    int PageCount() const { return static_cast<int>(pages_.size()); }
    // Page `number` from 1; null when out of range.
    const PageEntry* Page(int number) const;
    const FinalSection& Final() const { return final_; }
    // The trailer dump: the final section's dictionary text and "\n".
    const std::string& TrailerDump() const { return trailerDump_; }
    int PrevOffset() const { return static_cast<int>(final_.startXRef); }
    const VN_SigReadPDF_Facts& Facts() const { return facts_; }
    // The generation of object `number`'s current entry; -1 when it is not in use.
    int Generation(int number) const;
    // The opened file's identity as recorded at opening, and whether the file read (the open
    // descriptor) still has that size and modification time.
    const ql::port::FileIdentity& Identity() const { return identity_; }
    bool Unchanged() const;

private:
    Reader() = default;
    int Load(const char* path);
    int CollectPages();

    static constexpr unsigned kTag = 0x56534750;  // "VSGP"
    unsigned tag_ = kTag;
    QPDF pdf_;
    std::vector<PageEntry> pages_;
    std::map<int, int> generations_;  // object number -> generation of its current entry
    FinalSection final_;
    std::string trailerDump_;
    VN_SigReadPDF_Facts facts_{};
    int fd_ = -1;  // the descriptor qpdf reads (owned by its input source)
    ql::port::FileIdentity identity_;
};

// What can be learned of a file without the whole-file checks of Open (see ProbeFacts).
int Probe(const char* path, VN_SigReadPDF_Facts& facts);

}  // namespace vnsig
