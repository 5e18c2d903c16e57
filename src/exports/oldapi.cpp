// The older interface's set-up exports: the files, texts and PIN of its process-wide record, the
// signature style, the work-file names, the project name.
#include "exports/frame.h"
#include "oldapi/globalparam.h"
#include "oldapi/projectname.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// Digital info 3 comes before the two numbers and digital info 1 after them; the order is the same
// in the call below.
QL_API int QL_STDCALL VN_SignPDF_InitParam(const char* szSrcFileName, const char* szDesFileName,
                                           const char* szGifFileName, const char* szDigitalInfo3,
                                           int nPrev, int nSignatureNum, const char* szDigitalInfo1) {
    return Frame("VN_SignPDF_InitParam", 0, [&] {
        return ql::InitParam(szSrcFileName, szDesFileName, szGifFileName, szDigitalInfo3, nPrev, nSignatureNum,
                             szDigitalInfo1);
    });
}

// Supplies what VN_SignPDF_InitParam does not take: digital infos 2 and 4 and the PIN.
QL_API int QL_STDCALL VN_SignPDF_InitParamEx(const char* szDigitalInfo2, const char* szPin,
                                             int nDigitalInfo4) {
    return Frame("VN_SignPDF_InitParamEx", 0, [&] { return ql::InitParamEx(szDigitalInfo2, szPin, nDigitalInfo4); });
}

QL_API int QL_STDCALL VN_SignPDF_SetSignatureStyle(int nStyle) {
    return Frame("VN_SignPDF_SetSignatureStyle", 0, [&] { return ql::SetSignatureStyle(nStyle); });
}

// The bool becomes 1 or 0, so 0 stands both for a reported failure and for a thrown exception.
QL_API int VN_SignPDF_InitTmpFileNames(void) {
    return Frame("VN_SignPDF_InitTmpFileNames", 0, [] { return ql::InitTmpFileNames() ? 1 : 0; });
}

// Does nothing and answers 1, as it always did.
QL_API int QL_STDCALL VN_SignPDF_SignPDFMessage(void*, void*) { return 1; }

// Reads the field straight from the shared record. An exception also answers 0, so 0 alone does
// not prove that the field holds 0.
QL_API int VN_SignPDF_GetPrevPos(void) {
    return Frame("VN_SignPDF_GetPrevPos", 0, [] { return ql::OldApi().record.nPrevPos; });
}

// Frame takes its snapshot of the project name before this call changes it, so the new name serves
// calls that begin afterwards, not those already running.
QL_API int QL_STDCALL VN_SetRYProjectName_Quillora(const char* pszProjectName) {
    return Frame("VN_SetRYProjectName_Quillora", 0, [&] { return ql::SetProjectName(pszProjectName); });
}
