// The narrow view the generators take of the PDF object reader: the dumps, the page facts, the
// compressor and the few document facts a writer needs to adapt its update. The real one calls
// the sibling library with the host's reader handle; tests give their own.
#pragma once

#include <string>
#include <string_view>

#include "foundation/compress.h"
#include "port/files.h"

namespace ql {

// What the reader knows of the file it opened: its identity recorded at opening, and whether the
// file it reads still stands as it was then.
enum class SourceState {
    Unknown,    // the reader cannot say (no live handle)
    Unchanged,  // `identity` is the opened file's, unchanged since
    Changed     // the opened file was written in place after opening
};

struct PdfDocumentFacts {
    bool known = false;        // false: the reader could not say (the values below are 0)
    bool finalXRefStream = false;
    int maxObjectNumber = 0;
    int pageCount = 0;
};

class PdfObjectSource {
public:
    virtual ~PdfObjectSource() = default;

    // zlib (RFC 1950) data of `data`; false when the compressor fails.
    virtual bool Compress(std::string_view data, std::string& out) = 0;
    // The page, catalog and trailer dumps and, when the page's /Annots is indirect, the array
    // dump; `previousOffset` receives the final startxref.
    virtual void GetObjData(int page, int& previousOffset, const std::string& pagePath,
                            const std::string& catalogPath, const std::string& trailerPath,
                            const std::string& annotsPath) = 0;
    // The AcroForm dump; no file when the document has none.
    virtual void GetSigFlags(const std::string& path) = 0;
    // 0, 90, 180 or 270.
    virtual int PageRotation(int page) = 0;
    virtual bool PageSize(int page, int& width, int& height) = 0;
    virtual PdfDocumentFacts Facts() = 0;
    // The object's text without its "obj" header (a dictionary or an array) and the generation
    // of its entry; false when unknown or of another kind.
    virtual bool ObjectText(int number, std::string& text, int& generation) = 0;
    // The identity of the file the reader opened; the generators copy only that file.
    virtual SourceState SourceIdentity(port::FileIdentity& identity) = 0;
    // The page's watermark list ("n g R|" per watermark annotation); no file when the page has
    // none. Readers that know no watermarks write none.
    virtual void WatermarkList(int page, const std::string& path) {
        (void)page;
        port::DeleteFile(path);
    }
};

// The sibling library VN_SigReadPDF with the host's reader handle (passed on unchanged).
class SiblingObjectSource final : public PdfObjectSource {
public:
    explicit SiblingObjectSource(void* readerHandle) : handle_(readerHandle) {}
    bool Compress(std::string_view data, std::string& out) override;
    void GetObjData(int page, int& previousOffset, const std::string& pagePath, const std::string& catalogPath,
                    const std::string& trailerPath, const std::string& annotsPath) override;
    void GetSigFlags(const std::string& path) override;
    int PageRotation(int page) override;
    bool PageSize(int page, int& width, int& height) override;
    PdfDocumentFacts Facts() override;
    bool ObjectText(int number, std::string& text, int& generation) override;
    SourceState SourceIdentity(port::FileIdentity& identity) override;
    void WatermarkList(int page, const std::string& path) override;

private:
    void* handle_;
};

// What the reader learns of a source file without opening a handle (also for files it refuses).
struct SourceProbe {
    int code = -1;           // 0: the reader would open it; else its refusal (encrypted, damaged, 2 GiB …)
    long long fileSize = 0;
    int startXRef = 0;       // the final startxref: the /Prev of an update
    int trailerSize = 0;
    bool encrypted = false;
};
SourceProbe ProbeSource(const std::string& path);

}  // namespace ql
