/*
 * Adapts the sibling reader's C calls to the PdfObjectSource interface. Apart from Compress, the
 * methods pass on the handle given at construction, and status codes and integer flags become
 * bools, enums and structs. Dumps travel through files at paths the caller names, while
 * ProbeSource needs only a source path and no handle.
 */
#include "pdfgen/objectsource.h"

#include <climits>
#include <vector>

#include "VN_SigReadPDF.h"

namespace ql {
namespace {

// An empty path means the dump is not wanted and goes over as null. The pointer lives only as long
// as `path`.
const char* PathOrNull(const std::string& path) { return path.empty() ? nullptr : path.c_str(); }

}  // namespace

// The facts are copied whatever the code says, so a refused file can still report its size and
// encryption; what the probe leaves unset reads as 0.
SourceProbe ProbeSource(const std::string& path) {
    SourceProbe probe;
    VN_SigReadPDF_Facts facts{};
    probe.code = VN_SigReadPDF_ProbeFacts(path.c_str(), &facts);
    probe.fileSize = facts.nFileSize;
    probe.startXRef = facts.nStartXRef;
    probe.trailerSize = facts.nTrailerSize;
    probe.encrypted = facts.bEncrypted != 0;
    return probe;
}

bool SiblingObjectSource::Compress(std::string_view data, std::string& out) { return CompressWithReader(data, out); }

void SiblingObjectSource::GetObjData(int page, int& previousOffset, const std::string& pagePath,
                                     const std::string& catalogPath, const std::string& trailerPath,
                                     const std::string& annotsPath) {
    VN_SignPDF_New_OnUserGetObjData(page, &previousOffset, PathOrNull(pagePath), PathOrNull(catalogPath),
                                    PathOrNull(trailerPath), PathOrNull(annotsPath), handle_);
}

void SiblingObjectSource::GetSigFlags(const std::string& path) { VN_SignPDF_New_GetSigFlags(path.c_str(), handle_); }

int SiblingObjectSource::PageRotation(int page) {
    // The call's result is not looked at, so 0 stands when nothing is written.
    int degrees = 0;
    GetPageRotation(page, &degrees, handle_);
    return degrees;
}

bool SiblingObjectSource::PageSize(int page, int& width, int& height) {
    return UserGetCurrentPageSize(page, &width, &height, handle_) == VN_SIGREAD_OK;
}

PdfDocumentFacts SiblingObjectSource::Facts() {
    VN_SigReadPDF_Facts f{};
    PdfDocumentFacts facts;
    // Failure answers the defaults, with `known` false.
    if (VN_SigReadPDF_GetFacts(handle_, &f) != VN_SIGREAD_OK) return facts;
    facts.known = true;
    facts.finalXRefStream = f.bXRefStream != 0;
    facts.maxObjectNumber = f.nMaxObjectNumber;
    facts.pageCount = f.nPageCount;
    return facts;
}

// Asks for the length with a null buffer, then fetches. For 120 bytes the buffer and the size
// passed in are 121, leaving room for a terminator, and the size coming back must be 120 again.
// `text` is assigned only on success.
bool SiblingObjectSource::ObjectText(int number, std::string& text, int& generation) {
    int length = 0;
    if (VN_SigReadPDF_GetObjectText(handle_, number, nullptr, &length, &generation) != VN_SIGREAD_OK || length <= 0)
        return false;
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    int size = length + 1;
    if (VN_SigReadPDF_GetObjectText(handle_, number, buffer.data(), &size, &generation) != VN_SIGREAD_OK ||
        size != length)
        return false;
    text.assign(buffer.data(), static_cast<size_t>(length));
    return true;
}

SourceState SiblingObjectSource::SourceIdentity(port::FileIdentity& identity) {
    VN_SigReadPDF_SourceIdentity id{};
    int rc = VN_SigReadPDF_GetSourceIdentity(handle_, &id);
    // A changed file still has an identity to hand out; any other failure leaves `identity`
    // untouched.
    if (rc != VN_SIGREAD_OK && rc != VN_SIGREAD_ERR_CHANGED) return SourceState::Unknown;
    identity = port::FileIdentity{id.nDevice, id.nInode, id.nSize, id.nModifiedNs};
    return rc == VN_SIGREAD_OK ? SourceState::Unchanged : SourceState::Changed;
}

void SiblingObjectSource::WatermarkList(int page, const std::string& path) {
    GetPDFWaterMarkByPage(page, path.c_str(), handle_);
}

}  // namespace ql
