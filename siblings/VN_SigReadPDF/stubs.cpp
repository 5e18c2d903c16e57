// Entries not yet built: each answers failure and writes nothing.
#include "VN_SigReadPDF.h"

// The macro leaves out the semicolon, so each body supplies its own after STUB.
#define STUB return VN_SIGREAD_ERR_INTERNAL
extern "C" {
// The code is stored only when the caller passed a pointer for it; the null handle signals failure
// either way.
VN_SIGREAD_API void* VN_SigReadPDF_Open(const char*, int* pnError) {
    if (pnError) *pnError = VN_SIGREAD_ERR_INTERNAL;
    return nullptr;
}
// Any pointer is accepted, null included, and left untouched: Open hands out no handle, so there
// is nothing to release.
VN_SIGREAD_API void VN_SigReadPDF_Close(void*) {}
VN_SIGREAD_API int VN_SigReadPDF_GetPageCount(void*, int*) { STUB; }
VN_SIGREAD_API int VN_SigReadPDF_GetFacts(void*, VN_SigReadPDF_Facts*) { STUB; }
VN_SIGREAD_API int VN_SigReadPDF_ProbeFacts(const char*, VN_SigReadPDF_Facts*) { STUB; }
// The parameters are unnamed because none is read. Output lengths and buffers keep what the caller
// put there, so the return code must be checked before they are used.
VN_SIGREAD_API int VN_SignPDF_New_OnUserGetObjData(int, int*, const char*, const char*,
                                                   const char*, const char*, void*) { STUB; }
VN_SIGREAD_API int OnUserGetObjData(int, int*, const char*, const char*, const char*, void*) { STUB; }
VN_SIGREAD_API int VN_SignPDF_New_GetSigFlags(const char*, void*) { STUB; }
VN_SIGREAD_API int GetPageRotation(int, int*, void*) { STUB; }
VN_SIGREAD_API int UserGetCurrentPageSize(int, int*, int*, void*) { STUB; }
VN_SIGREAD_API int GetCommentContens(int, char*, int*, void*) { STUB; }
VN_SIGREAD_API int GetPDFWaterMarkByPage(int, const char*, void*) { STUB; }
VN_SIGREAD_API int VN_SigReadPDF_PreparePageDumps(void*, int, int*) { STUB; }
VN_SIGREAD_API int VN_SigReadPDF_PreparePlainDumps(void*, int, int*) { STUB; }
VN_SIGREAD_API int VN_SigReadPDF_PrepareAcroForm(void*) { STUB; }
VN_SIGREAD_API int VN_SigReadPDF_PrepareXObject(void*, int, int*) { STUB; }
VN_SIGREAD_API int VN_SigReadPDF_PreparePageContent(void*, int) { STUB; }
}
