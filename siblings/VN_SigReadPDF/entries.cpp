// The entries the library calls (and hosts, for the handle and the facts).
#include <cmath>
#include <cstring>
#include <limits>

#include "VN_SigReadPDF.h"
#include "guard.h"
#include "objects.h"
#include "outputs.h"
#include "reader.h"
#include "serializer.h"

using vnsig::Guarded;
using vnsig::Outputs;
using vnsig::Reader;

namespace {

// Drops the fraction, so 595.9 gives 595. Casting a double that int cannot hold is undefined in
// C++, so NaN and infinity become 0 and large values stop at INT_MAX before the cast. Both callers
// pass std::fabs results, so no negative value arrives.
int TruncateToInt(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

}  // namespace

namespace vnsig {

// All the paths are registered before the first check, so even a null handle makes Fail delete old
// dumps at those paths. The texts are gathered in memory with Set and reach the disk only in
// Commit.
int GetObjData(int page, int* prevOffset, const char* pagePath, const char* catalogPath,
               const char* trailerPath, const char* annotsPath, void* handle) {
    Outputs out;
    out.Expect(pagePath);
    out.Expect(catalogPath);
    out.Expect(trailerPath);
    out.Expect(annotsPath);
    return Guarded(&out, [&]() {
        Reader* reader = Reader::FromHandle(handle);
        if (!reader) return out.Fail(VN_SIGREAD_ERR_ARGUMENT);
        QPDFObjectHandle pageObject;
        if (int rc = FindPage(*reader, page, pageObject); rc != VN_SIGREAD_OK) return out.Fail(rc);
        auto catalog = CatalogObject(*reader);
        if (!catalog) return out.Fail(reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_ERR_OBJECT);
        out.Set(pagePath, ObjectDump(pageObject));
        out.Set(catalogPath, ObjectDump(*catalog));
        out.Set(trailerPath, reader->TrailerDump());
        // Without a Set the path stays expected and Commit deletes its file, so a page whose
        // /Annots is missing or written inline leaves no earlier page's dump behind.
        if (auto annots = IndirectAnnots(pageObject)) out.Set(annotsPath, ObjectDump(*annots));
        // Checked after the texts are built, so damage recorded while the objects were being read
        // also counts; nothing has been written yet.
        if (reader->Damaged()) return out.Fail(VN_SIGREAD_ERR_DAMAGED);
        int rc = out.Commit();
        // Handed out only once the files are in place; on failure the caller's variable keeps its
        // old value.
        if (rc == VN_SIGREAD_OK && prevOffset) *prevOffset = reader->PrevOffset();
        return rc;
    });
}

// A document without an AcroForm answers VN_SIGREAD_NOT_PRESENT, and Fail removes whatever file
// was at the path, so an old dump cannot pass for this document's.
int GetSigFlags(const char* path, void* handle) {
    Outputs out;
    out.Expect(path);
    return Guarded(&out, [&]() {
        Reader* reader = Reader::FromHandle(handle);
        if (!reader || !path) return out.Fail(VN_SIGREAD_ERR_ARGUMENT);
        auto holder = AcroFormHolder(*reader);
        if (!holder) return out.Fail(reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_NOT_PRESENT);
        out.Set(path, ObjectDump(*holder));
        if (reader->Damaged()) return out.Fail(VN_SIGREAD_ERR_DAMAGED);
        return out.Commit();
    });
}

}  // namespace vnsig

extern "C" {

// The released pointer belongs to the caller, who must end it with VN_SigReadPDF_Close.
VN_SIGREAD_API void* VN_SigReadPDF_Open(const char* szPdfPath, int* pnError) {
    int error = VN_SIGREAD_ERR_INTERNAL;
    void* handle = nullptr;
    try {
        handle = Reader::Open(szPdfPath, error).release();
    } catch (...) {
        // Set again because Open takes error by reference and may have changed it before throwing.
        error = VN_SIGREAD_ERR_INTERNAL;
    }
    if (pnError) *pnError = error;
    return handle;
}

VN_SIGREAD_API void VN_SigReadPDF_Close(void* pReaderHandle) {
    try {
        delete Reader::FromHandle(pReaderHandle);
    } catch (...) {
    }
}

VN_SIGREAD_API int VN_SigReadPDF_GetPageCount(void* pReaderHandle, int* pnCount) {
    Reader* reader = Reader::FromHandle(pReaderHandle);
    if (!reader || !pnCount) return VN_SIGREAD_ERR_ARGUMENT;
    *pnCount = reader->PageCount();
    return VN_SIGREAD_OK;
}

VN_SIGREAD_API int VN_SigReadPDF_GetFacts(void* pReaderHandle, VN_SigReadPDF_Facts* pFacts) {
    Reader* reader = Reader::FromHandle(pReaderHandle);
    if (!reader || !pFacts) return VN_SIGREAD_ERR_ARGUMENT;
    *pFacts = reader->Facts();
    return VN_SIGREAD_OK;
}

// The identity is filled in even when the answer is VN_SIGREAD_ERR_CHANGED, so the caller can
// still see which file the reader was opened on.
VN_SIGREAD_API int VN_SigReadPDF_GetSourceIdentity(void* pReaderHandle, VN_SigReadPDF_SourceIdentity* pIdentity) {
    Reader* reader = Reader::FromHandle(pReaderHandle);
    if (!reader || !pIdentity) return VN_SIGREAD_ERR_ARGUMENT;
    const ql::port::FileIdentity& id = reader->Identity();
    *pIdentity = VN_SigReadPDF_SourceIdentity{id.device, id.inode, id.size, id.mtimeNs};
    return reader->Unchanged() ? VN_SIGREAD_OK : VN_SIGREAD_ERR_CHANGED;
}

// Needs no handle. Guarded gets no Outputs because there are no files to delete, only an exception
// to turn into a code.
VN_SIGREAD_API int VN_SigReadPDF_ProbeFacts(const char* szPdfPath, VN_SigReadPDF_Facts* pFacts) {
    if (!pFacts) return VN_SIGREAD_ERR_ARGUMENT;
    return Guarded(nullptr, [&]() { return vnsig::Probe(szPdfPath, *pFacts); });
}

VN_SIGREAD_API int VN_SignPDF_New_OnUserGetObjData(int nPage, int* pnPrevOffset,
                                                   const char* szPageObjPath,
                                                   const char* szCatalogPath,
                                                   const char* szTrailerPath,
                                                   const char* szAnnotsPath, void* pReaderHandle) {
    return vnsig::GetObjData(nPage, pnPrevOffset, szPageObjPath, szCatalogPath, szTrailerPath,
                             szAnnotsPath, pReaderHandle);
}

// The same dumps without the annotation file: Expect and Set both ignore the null path.
VN_SIGREAD_API int OnUserGetObjData(int nPage, int* pnPrevOffset, const char* szPageObjPath,
                                    const char* szCatalogPath, const char* szTrailerPath,
                                    void* pReaderHandle) {
    return vnsig::GetObjData(nPage, pnPrevOffset, szPageObjPath, szCatalogPath, szTrailerPath,
                             nullptr, pReaderHandle);
}

VN_SIGREAD_API int VN_SignPDF_New_GetSigFlags(const char* szOutPath, void* pReaderHandle) {
    return vnsig::GetSigFlags(szOutPath, pReaderHandle);
}

VN_SIGREAD_API int GetPageRotation(int nPage, int* pnDegrees, void* pReaderHandle) {
    Reader* reader = Reader::FromHandle(pReaderHandle);
    if (!reader || !pnDegrees) return VN_SIGREAD_ERR_ARGUMENT;
    const vnsig::PageEntry* page = reader->Page(nPage);
    if (!page) return VN_SIGREAD_ERR_PAGE;
    *pnDegrees = page->rotation;
    return VN_SIGREAD_OK;
}

VN_SIGREAD_API int UserGetCurrentPageSize(int nPage, int* pnWidth, int* pnHeight,
                                          void* pReaderHandle) {
    Reader* reader = Reader::FromHandle(pReaderHandle);
    if (!reader || !pnWidth || !pnHeight) return VN_SIGREAD_ERR_ARGUMENT;
    const vnsig::PageEntry* page = reader->Page(nPage);
    if (!page) return VN_SIGREAD_ERR_PAGE;
    if (!page->hasMediaBox) {
        // No box anywhere up the tree: the size viewers assume (US Letter).
        *pnWidth = 612;
        *pnHeight = 792;
        return VN_SIGREAD_NOT_PRESENT;
    }
    const double* box = page->mediaBox;
    *pnWidth = TruncateToInt(std::fabs(box[2] - box[0]));
    *pnHeight = TruncateToInt(std::fabs(box[3] - box[1]));
    return VN_SIGREAD_OK;
}

// On entry pnLength holds the buffer's capacity, on return the text's length without a terminator.
// A null pBuffer asks for the length only. For a text of 5 bytes, capacity 3 answers
// VN_SIGREAD_ERR_BUFFER with the length set to 5 and the buffer untouched.
VN_SIGREAD_API int GetCommentContens(int nObjNum, char* pBuffer, int* pnLength,
                                     void* pReaderHandle) {
    return Guarded(nullptr, [&]() {
        Reader* reader = Reader::FromHandle(pReaderHandle);
        if (!reader || !pnLength || (pBuffer && *pnLength < 0)) return VN_SIGREAD_ERR_ARGUMENT;
        auto object = vnsig::ObjectByNumber(*reader, nObjNum);
        if (!object || !object->isDictionary())
            return reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_ERR_OBJECT;
        std::string text = vnsig::OwnText(*object);
        if (reader->Damaged()) return VN_SIGREAD_ERR_DAMAGED;
        // Keeps the length plus one byte for a terminator within int, for callers that allocate
        // length + 1.
        if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max() - 1))
            return VN_SIGREAD_ERR_OBJECT;
        int length = static_cast<int>(text.size());
        if (!pBuffer) {
            *pnLength = length;
            return VN_SIGREAD_OK;
        }
        if (*pnLength < length) {
            *pnLength = length;
            return VN_SIGREAD_ERR_BUFFER;
        }
        std::memcpy(pBuffer, text.data(), text.size());
        // The terminator is written only when there is room: with a 5-byte text, capacity 6 gets
        // one at index 5, while capacity 5 succeeds without one. Callers must therefore rely on
        // the returned length.
        if (*pnLength > length) pBuffer[length] = '\0';
        *pnLength = length;
        return VN_SIGREAD_OK;
    });
}

// Follows the same length protocol as GetCommentContens but also accepts arrays.
VN_SIGREAD_API int VN_SigReadPDF_GetObjectText(void* pReaderHandle, int nObjNum, char* pBuffer, int* pnLength,
                                               int* pnGeneration) {
    return Guarded(nullptr, [&]() {
        Reader* reader = Reader::FromHandle(pReaderHandle);
        if (!reader || !pnLength || (pBuffer && *pnLength < 0)) return VN_SIGREAD_ERR_ARGUMENT;
        auto object = vnsig::ObjectByNumber(*reader, nObjNum);
        if (!object || !(object->isDictionary() || object->isArray()))
            return reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_ERR_OBJECT;
        std::string text = vnsig::OwnText(*object);
        if (reader->Damaged()) return VN_SIGREAD_ERR_DAMAGED;
        if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max() - 1))
            return VN_SIGREAD_ERR_OBJECT;
        int length = static_cast<int>(text.size());
        // Set before the buffer is looked at, so a length query and a too small buffer also learn
        // the generation.
        if (pnGeneration) *pnGeneration = reader->Generation(nObjNum);
        if (!pBuffer) {
            *pnLength = length;
            return VN_SIGREAD_OK;
        }
        if (*pnLength < length) {
            *pnLength = length;
            return VN_SIGREAD_ERR_BUFFER;
        }
        std::memcpy(pBuffer, text.data(), text.size());
        if (*pnLength > length) pBuffer[length] = '\0';
        *pnLength = length;
        return VN_SIGREAD_OK;
    });
}

// A page without listed watermarks produces no empty file: it answers VN_SIGREAD_NOT_PRESENT and
// any file at the path is deleted.
VN_SIGREAD_API int GetPDFWaterMarkByPage(int nPage, const char* szOutPath, void* pReaderHandle) {
    Outputs out;
    out.Expect(szOutPath);
    return Guarded(&out, [&]() {
        Reader* reader = Reader::FromHandle(pReaderHandle);
        if (!reader || !szOutPath) return out.Fail(VN_SIGREAD_ERR_ARGUMENT);
        QPDFObjectHandle page;
        if (int rc = vnsig::FindPage(*reader, nPage, page); rc != VN_SIGREAD_OK) return out.Fail(rc);
        std::string list = vnsig::WatermarkList(page);
        if (reader->Damaged()) return out.Fail(VN_SIGREAD_ERR_DAMAGED);
        if (list.empty()) return out.Fail(reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_NOT_PRESENT);
        out.Set(szOutPath, list);
        return out.Commit();
    });
}

}  // extern "C"
