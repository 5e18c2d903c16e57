/*
 * Writes the output as the prepared file with the signature contents inserted right after
 * "/Contents". SpliceSignatureWindow checks the paths, the contents and the offset before it
 * begins the output, and IsSignatureContents decides which contents are accepted.
 */
#include "pdfgen/splice.h"

#include <cctype>
#include <cstring>

#include "foundation/log.h"
#include "pdfgen/xrefsection.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql {

bool IsSignatureContents(const std::string& bytes, WindowForm form) {
    if (bytes.size() != static_cast<size_t>(kSignatureWindowSize)) return false;
    if (bytes.front() != '<' || bytes.back() != '>') return false;
    // The text form fixes only the length and the angle brackets; what stands between them is not
    // looked at.
    if (form == WindowForm::Text) return true;
    // The loop leaves out both brackets. The cast matters because isxdigit is undefined for
    // negative char values.
    for (size_t i = 1; i + 1 < bytes.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(bytes[i]))) return false;
    return true;
}

int SpliceSignatureWindow(const std::string& preparedPath, const std::string& contentPath, long long windowOffset,
                          const std::string& outputPath, WindowForm form, port::ReplacingOutput::Access access) {
    LogHookProc log = GetLogHook();
    log("VN_SignPDF_New_GenerateSignPDFEx...pass 2:%u b=%lld", port::TickCount(), windowOffset);
    if (port::SameFile(outputPath, preparedPath) || port::SameFile(outputPath, contentPath)) {
        log("VN_SignPDF_New_GenerateSignPDFEx...pass 2:the output path names an input");
        return kSpliceSamePath;
    }
    std::string contents;
    if (!port::ReadWholeFile(contentPath, contents, kSignatureWindowSize + 1)) {
        log("VN_SignPDF_New_GenerateSignPDFEx...pass 2:content file unreadable or too long");
        // A file that exists but could not be taken counts as bad contents; a missing one is a
        // file error.
        return port::FileExists(contentPath) ? kSpliceBadContents : kSpliceFileError;
    }
    if (!IsSignatureContents(contents, form)) {
        log("VN_SignPDF_New_GenerateSignPDFEx...pass 2:content file is not a %s signature window (%zu bytes)",
            form == WindowForm::Text ? "text" : "hexadecimal", contents.size());
        return kSpliceBadContents;
    }
    port::File prepared;
    if (!prepared.Open(preparedPath, port::File::Mode::Read)) return kSpliceFileError;
    long long size = prepared.Size();
    static const char kKey[] = "/Contents";
    const long long keyLen = static_cast<long long>(sizeof kKey - 1);
    char key[sizeof kKey] = {};
    // The lower bound keeps the seek from going before the start of the file. An offset equal to
    // the size is allowed and means that nothing follows the window.
    if (windowOffset < keyLen || windowOffset > size || prepared.Seek(windowOffset - keyLen, SEEK_SET) < 0 ||
        !prepared.ReadExact(key, static_cast<size_t>(keyLen)) || std::memcmp(key, kKey, static_cast<size_t>(keyLen)) != 0) {
        log("VN_SignPDF_New_GenerateSignPDFEx...pass 2:window offset %lld is not after /Contents", windowOffset);
        return kSpliceBadWindow;
    }
    prepared.Close();
    port::ReplacingOutput out;
    if (!out.Begin(outputPath, access)) return kSpliceFileError;
    // With windowOffset 20000 and a prepared file of 20500 bytes, this writes 20000 bytes, the
    // contents, then the last 500. Commit comes last, so it is reached only when every part was
    // written.
    bool ok = port::CopyRange(preparedPath, 0, windowOffset, out.Out()) && out.Out().WriteAll(contents) &&
              port::CopyRange(preparedPath, windowOffset, size - windowOffset, out.Out()) && out.Commit();
    if (!ok) {
        log("VN_SignPDF_New_GenerateSignPDFEx...pass 2:write failed");
        return kSpliceFileError;
    }
    return kSpliceDone;
}

}  // namespace ql
