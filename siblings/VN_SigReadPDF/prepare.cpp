// The work files of the older interface, prepared by the host through the reader before it calls
// an older operation: fixed names in the temporary folder of the library's rule.
#include <string>

#include "VN_SigReadPDF.h"
#include "guard.h"
#include "objects.h"
#include "outputs.h"
#include "port/tempdir.h"
#include "reader.h"
#include "serializer.h"

using vnsig::Guarded;
using vnsig::Outputs;
using vnsig::Reader;

namespace {

// The work-file names (the keys of the older interface's TmpFileNames).
constexpr const char* kPageKey = "TMP_REWRITEOBJ";
constexpr const char* kCatalogKey = "TMP_CATALOGOBJ";
constexpr const char* kTrailerKey = "TMP_TAILER";
constexpr const char* kXObjectKey = "TMP_XOBJ";
constexpr const char* kAnnotsKey = "VN_PDF_SDK_TMP_ANNOTS_PATH";
constexpr const char* kAcroFormKey = "VN_PDF_SDK_TMP_SIGFLAGS_PATH";
constexpr const char* kStreamDataKey = "TMP_PDF_STREAM_DATA";

// Folder + key (+ page number in decimal when page > 0); empty without a temporary folder.
std::string WorkFile(const char* key, int page = 0) {
    std::string folder = ql::port::TempFolder();
    if (folder.empty()) return {};
    std::string path = folder + key;
    if (page > 0) path += std::to_string(page);
    return path;
}

int PrepareDumps(void* handle, int page, int* prevOffset, bool numbered) {
    try {
        int suffix = numbered ? page : 0;
        std::string pagePath = WorkFile(kPageKey, suffix);
        std::string catalogPath = WorkFile(kCatalogKey, suffix);
        std::string trailerPath = WorkFile(kTrailerKey, suffix);
        if (pagePath.empty()) return VN_SIGREAD_ERR_TEMP_FOLDER;
        // A page out of range has no numbered annotation file to clear: page numbers start at 1.
        std::string annotsPath = page > 0 ? WorkFile(kAnnotsKey, page) : std::string();
        return vnsig::GetObjData(page, prevOffset, pagePath.c_str(), catalogPath.c_str(),
                                 trailerPath.c_str(), annotsPath.empty() ? nullptr : annotsPath.c_str(),
                                 handle);
    } catch (...) {
        return VN_SIGREAD_ERR_INTERNAL;
    }
}

}  // namespace

extern "C" {

VN_SIGREAD_API int VN_SigReadPDF_PreparePageDumps(void* pReaderHandle, int nPage,
                                                  int* pnPrevOffset) {
    return PrepareDumps(pReaderHandle, nPage, pnPrevOffset, true);
}

VN_SIGREAD_API int VN_SigReadPDF_PreparePlainDumps(void* pReaderHandle, int nPage,
                                                   int* pnPrevOffset) {
    return PrepareDumps(pReaderHandle, nPage, pnPrevOffset, false);
}

VN_SIGREAD_API int VN_SigReadPDF_PrepareAcroForm(void* pReaderHandle) {
    try {
        std::string path = WorkFile(kAcroFormKey);
        if (path.empty()) return VN_SIGREAD_ERR_TEMP_FOLDER;
        return vnsig::GetSigFlags(path.c_str(), pReaderHandle);
    } catch (...) {
        return VN_SIGREAD_ERR_INTERNAL;
    }
}

VN_SIGREAD_API int VN_SigReadPDF_PrepareXObject(void* pReaderHandle, int nPage, int* pbIndirect) {
    Outputs out;
    std::string path;
    try {
        path = WorkFile(kXObjectKey);
    } catch (...) {
        return VN_SIGREAD_ERR_INTERNAL;
    }
    if (path.empty()) return VN_SIGREAD_ERR_TEMP_FOLDER;
    out.Expect(path.c_str());
    if (pbIndirect) *pbIndirect = 0;
    return Guarded(&out, [&]() {
        Reader* reader = Reader::FromHandle(pReaderHandle);
        if (!reader) return out.Fail(VN_SIGREAD_ERR_ARGUMENT);
        QPDFObjectHandle page;
        if (int rc = vnsig::FindPage(*reader, nPage, page); rc != VN_SIGREAD_OK) return out.Fail(rc);
        // The page's own resources (followed when they are an object of their own): the text
        // the older writers patch is the page's.
        QPDFObjectHandle resources = page.getKey("/Resources");
        if (!resources.isDictionary()) return out.Fail(reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_NOT_PRESENT);
        QPDFObjectHandle xobjects = resources.getKey("/XObject");
        if (!xobjects.isIndirect() || !xobjects.isDictionary())
            return out.Fail(reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_NOT_PRESENT);
        out.Set(path.c_str(), vnsig::ObjectDump(xobjects));
        if (reader->Damaged()) return out.Fail(VN_SIGREAD_ERR_DAMAGED);
        int rc = out.Commit();
        if (rc == VN_SIGREAD_OK && pbIndirect) *pbIndirect = 1;
        return rc;
    });
}

VN_SIGREAD_API int VN_SigReadPDF_PreparePageContent(void* pReaderHandle, int nPage) {
    Outputs out;
    std::string objectPath, dataPath;
    try {
        objectPath = WorkFile(kCatalogKey);
        dataPath = WorkFile(kStreamDataKey);
    } catch (...) {
        return VN_SIGREAD_ERR_INTERNAL;
    }
    if (objectPath.empty()) return VN_SIGREAD_ERR_TEMP_FOLDER;
    out.Expect(objectPath.c_str());
    out.Expect(dataPath.c_str());
    return Guarded(&out, [&]() {
        Reader* reader = Reader::FromHandle(pReaderHandle);
        if (!reader) return out.Fail(VN_SIGREAD_ERR_ARGUMENT);
        QPDFObjectHandle page;
        if (int rc = vnsig::FindPage(*reader, nPage, page); rc != VN_SIGREAD_OK) return out.Fail(rc);
        // The stream the operation extends: the page's content stream, or the last of an
        // array of them (content streams concatenate, so drawing after the last one is
        // drawing after all).
        QPDFObjectHandle contents = page.getKey("/Contents");
        if (contents.isArray()) {
            QPDFObjectHandle last;
            for (int i = contents.getArrayNItems() - 1; i >= 0 && !last.isInitialized(); --i) {
                QPDFObjectHandle item = contents.getArrayItem(i);
                if (item.isIndirect() && item.isStream()) last = item;
            }
            if (!last.isInitialized()) return out.Fail(reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_NOT_PRESENT);
            contents = last;
        }
        if (!contents.isIndirect() || !contents.isStream()) return out.Fail(reader->Damaged() ? VN_SIGREAD_ERR_DAMAGED : VN_SIGREAD_NOT_PRESENT);
        std::shared_ptr<Buffer> data = contents.getStreamData(qpdf_dl_generalized);
        out.Set(objectPath.c_str(), vnsig::ObjectDump(contents));
        out.Set(dataPath.c_str(),
                std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize()));
        if (reader->Damaged()) return out.Fail(VN_SIGREAD_ERR_DAMAGED);
        return out.Commit();
    });
}

}  // extern "C"
