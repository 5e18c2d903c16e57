// The older interface's process-wide record and the library's start-up.
//
// The host fills SignPDFGlobalParam through VN_SignPDF_InitParam and VN_SignPDF_InitParamEx, the
// PDF object reader writes the fixed work files (TmpFileNames) into the temporary folder, and one
// older operation then reads both. All zero when the library is loaded; never locked (one
// operation at a time per process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "port/crypto.h"

namespace ql {

struct SignPDFGlobalParam {
    char szSrcFileName[260];
    char szDesFileName[260];
    char szGifFileName[260];
    char szDigitalInfo1[260];
    char szDigitalInfo2[64];
    char szDigitalInfo3[1304];
    int32_t nDigitalInfo4;
    char szPin[64];  // the USB key's PIN: a secret, wiped whenever cleared or replaced, never logged
    int32_t nPrev;
    int32_t nSignatureNum;
    uint8_t nSignatureStyle;
    char szSignerName[260];
    port::CertContextPtr pKeyCertContext;
    uint8_t bNoKeyCert;
    int32_t nTrailerSize;
    int32_t nContentsPos;
    int32_t nPrevPos;
    // TmpFileNames: temporary folder + key.
    char szTmpGifContentFileName[260];
    char szTmpGifPaleFileName[260];
    char szTmpMaskFileName[260];
    char szTmpAppenFileName[260];
    char szTmpSignMessage[260];
    char szTmpObjFileNames[260];
    char szTmpRewriteObj[260];
    char szTmpCatalogObj[260];
    char szTmpTailer[260];
    char szTmpXObj[260];
};

// The older interface's process-wide state, behind one accessor: the record, the library's own
// path (set at start-up, read by whoever needs the library's folder) and the project name.
struct OldApiState {
    SignPDFGlobalParam record;
    char modulePath[260];
    // The project name the host set (oldapi/projectname.h), or the empty text.
    std::string ProjectName() const;
};
OldApiState& OldApi();

// Copies `text` into a field of `size` bytes. A text that does not fit empties the field and
// answers false: a cut path could name another file.
bool CopyToField(char* field, size_t size, const char* text);
template <size_t N>
bool CopyToField(char (&field)[N], const char* text) { return CopyToField(field, N, text); }

// Wipes the PIN of the record.
void ClearPin();

// The work-file path of the older interface: temporary folder + key ("%s%d" with a page number
// when page > 0). Empty when no temporary folder can be had.
std::string TmpFileName(const char* key, int page = 0);

// Sets the work-file names (TmpFileNames) and wipes the PIN; false when a name cannot be had.
bool InitTmpFileNames();

// What the older interface's set-up exports do: InitParam records the files, the texts and the
// store's signer name (1, or 0 when a text does not fit or the store cannot be opened);
// InitParamEx the PIN and the second texts (1, or 0 when a text does not fit); SetSignatureStyle
// the style's low byte, which it answers.
int InitParam(const char* szSrcFileName, const char* szDesFileName, const char* szGifFileName,
              const char* szDigitalInfo3, int nPrev, int nSignatureNum, const char* szDigitalInfo1);
int InitParamEx(const char* szDigitalInfo2, const char* szPin, int nDigitalInfo4);
int SetSignatureStyle(int nStyle);

// The application object: its start-up records the library's path.
class CQuilloraApp {
public:
    bool InitInstance();
};
extern CQuilloraApp theApp;

}  // namespace ql
