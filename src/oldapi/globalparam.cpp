/*
 * Keeps the older interface's process-wide record and fills it from the host's set-up calls.
 * Loading the library stores its own path; InitParam then sets files, texts and work-file names,
 * and InitParamEx the PIN and further texts. InitParam wipes the PIN on its way, so InitParamEx
 * must come after it. Nothing here takes a lock, so callers must keep set-up and operations apart.
 */
#include "oldapi/globalparam.h"

#include <string.h>

#include <cstring>

#include "foundation/encodings.h"
#include "oldapi/projectname.h"
#include "port/module.h"
#include "port/tempdir.h"

namespace ql {

// Made on first use (the start-up's, at the latest), so no start-up order matters; all zero then.
OldApiState& OldApi() {
    static OldApiState state{};
    return state;
}
std::string OldApiState::ProjectName() const { return ql::ProjectName(); }

CQuilloraApp theApp;

bool CopyToField(char* field, size_t size, const char* text) {
    // The whole field is wiped before the text is looked at, with a call the compiler may not
    // drop, so no tail of an old PIN or path remains. For the same reason `text` must not point
    // into the field itself.
    explicit_bzero(field, size);
    if (text == nullptr) return true;
    size_t len = std::strlen(text);
    // One byte is kept for the terminating zero, which the wipe has already put there: a 260-byte
    // field takes at most 259 bytes of text.
    if (len >= size) return false;
    std::memcpy(field, text, len);
    return true;
}

void ClearPin() { explicit_bzero(OldApi().record.szPin, sizeof OldApi().record.szPin); }

std::string TmpFileName(const char* key, int page) {
    std::string folder = port::TempFolder();
    if (folder.empty()) return {};
    // Joined without a separator, so the folder's text must already end in one. Page 3 adds "3" to
    // the key; page 0 leaves the key as it is.
    std::string name = folder + key;
    if (page > 0) name += std::to_string(page);
    return name;
}

bool CQuilloraApp::InitInstance() {
    std::string path = port::ModuleFilePath();
    CopyToField(OldApi().modulePath, path.c_str());
    return true;
}

namespace {

// Runs while the library is being loaded, before the host can call an export. theApp has no data
// members, so it does not matter whether its own initialisation has run yet.
__attribute__((constructor)) void LibraryStartUp() { theApp.InitInstance(); }

}  // namespace

bool InitTmpFileNames() {
    SignPDFGlobalParam& g = OldApi().record;
    struct Entry {
        char* field;
        const char* key;
    };
    const Entry entries[] = {
        {g.szTmpGifContentFileName, "TMP_GIFCONTENTFILENAME"},
        {g.szTmpGifPaleFileName, "TMP_GIFPALEFILENAME"},
        {g.szTmpMaskFileName, "TMP_MASKFILENAME"},
        {g.szTmpAppenFileName, "TMP_APPENFILENAME"},
        {g.szTmpSignMessage, "TMP_SIGNMESSAGE"},
        {g.szTmpObjFileNames, "TMP_OBJFILENAMES"},
        {g.szTmpRewriteObj, "TMP_REWRITEOBJ"},
        {g.szTmpCatalogObj, "TMP_CATALOGOBJ"},
        {g.szTmpTailer, "TMP_TAILER"},
        {g.szTmpXObj, "TMP_XOBJ"},
    };
    ClearPin();
    std::string folder = port::TempFolder();
    bool ok = !folder.empty();
    for (const Entry& e : entries) {
        std::string path = folder.empty() ? std::string() : folder + e.key;
        // The table holds plain pointers, which have lost the array size, so 260 must match the
        // fields' declarations. The copy stands before `&& ok` so that later fields are still set
        // after a failure. Without a folder, every name is emptied and no stale path survives.
        ok = CopyToField(e.field, 260, path.c_str()) && ok;
    }
    return ok;
}

namespace {

// The signer name from the first certificate of the user's store, in the ANSI code page and at
// most 127 bytes (the 128-byte buffer of the original). False when the store cannot be opened.
bool ReadStoreSignerName() {
    port::CertStore store;
    if (!store.OpenMy()) return false;
    // Only a store that cannot be opened is a failure. With no certificate or no usable name the
    // answer is still true, and szSignerName keeps its earlier value.
    if (store.Certificates().empty()) return true;
    std::string name = store.Certificates().front()->SimpleDisplayName();
    std::string ansi;
    if (name.empty() || !Utf8ToAnsi(name, ansi) || ansi.empty()) return true;
    TruncateAnsi(ansi, 127);
    CopyToField(OldApi().record.szSignerName, ansi.c_str());
    return true;
}

}  // namespace

int InitParam(const char* szSrcFileName, const char* szDesFileName, const char* szGifFileName,
              const char* szDigitalInfo3, int nPrev, int nSignatureNum, const char* szDigitalInfo1) {
    SignPDFGlobalParam& g = OldApi().record;
    bool fits = CopyToField(g.szGifFileName, szGifFileName);
    fits = CopyToField(g.szDesFileName, szDesFileName) && fits;
    fits = CopyToField(g.szSrcFileName, szSrcFileName) && fits;
    g.nPrev = nPrev;
    g.nSignatureNum = nSignatureNum;
    fits = InitTmpFileNames() && fits;
    // Returning here leaves the record partly updated: the files, numbers and work-file names are
    // new, while szDigitalInfo1 and szDigitalInfo3 still hold their former texts.
    if (!ReadStoreSignerName()) return 0;
    fits = CopyToField(g.szDigitalInfo1, szDigitalInfo1) && fits;
    fits = CopyToField(g.szDigitalInfo3, szDigitalInfo3) && fits;
    return fits ? 1 : 0;
}

int InitParamEx(const char* szDigitalInfo2, const char* szPin, int nDigitalInfo4) {
    SignPDFGlobalParam& g = OldApi().record;
    // A PIN of 64 bytes or more leaves the field empty and makes the answer 0, but the remaining
    // values are stored all the same.
    bool fits = CopyToField(g.szPin, szPin);  // CopyToField wipes the old PIN first
    fits = CopyToField(g.szDigitalInfo2, szDigitalInfo2) && fits;
    g.nDigitalInfo4 = nDigitalInfo4;
    return fits ? 1 : 0;
}

int SetSignatureStyle(int nStyle) {
    // Only the low byte is kept: 258 is stored and answered as 2, and -1 as 255.
    OldApi().record.nSignatureStyle = static_cast<uint8_t>(nStyle & 0xFF);
    return OldApi().record.nSignatureStyle;
}

}  // namespace ql
