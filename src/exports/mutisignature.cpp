// The newer signature exports: one seal on a range of pages, signed by the key source and road of
// the parameter block and the options.
#include "exports/frame.h"
#include "operations/mutisignature.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// Gathers the twenty arguments into one request, by position, so the order in the braces must
// follow the request's fields and not the numbers in the names: digital info 3 comes before 2.
// Many neighbours share a type, for example nX and nY or nStartPage and nEndPage, and a swap among
// them would go unnoticed by the compiler. The contents file name and signer name are writable
// buffers of the host.
QL_API int QL_CDECL VN_SignPDF_New_MutiSignature(
    SignPDFParamEx* pParam, const char* szSrcFileName, const char* szDesFileName, char* szContentsFileName,
    const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage, int nPosType, void* pReaderHandle,
    int nDataLength, const char* szPin, const char* szDigitalInfo1, const char* szDigitalInfo3,
    const char* szDigitalInfo2, char* szSignerName, const char* szSignTime, int nDigitalInfo4,
    const char* szOptions) {
    return Frame("VN_SignPDF_New_MutiSignature", ql::kMutiSignatureFailure, [&] {
        return ql::MutiSignature({pParam, szSrcFileName, szDesFileName, szContentsFileName, szGifFileName, nX, nY,
                                  nStartPage, nEndPage, nPosType, pReaderHandle, nDataLength, szPin, szDigitalInfo1,
                                  szDigitalInfo3, szDigitalInfo2, szSignerName, szSignTime, nDigitalInfo4, szOptions});
    });
}

// Has the same argument list and failure code as VN_SignPDF_New_MutiSignature; only the function
// called below and the logged name differ. A change to the shared arguments has to be made in all
// three entries of this group.
QL_API int QL_CDECL VN_SignPDF_New_MutiSignature2(
    SignPDFParamEx* pParam, const char* szSrcFileName, const char* szDesFileName, char* szContentsFileName,
    const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage, int nPosType, void* pReaderHandle,
    int nDataLength, const char* szPin, const char* szDigitalInfo1, const char* szDigitalInfo3,
    const char* szDigitalInfo2, char* szSignerName, const char* szSignTime, int nDigitalInfo4,
    const char* szOptions) {
    return Frame("VN_SignPDF_New_MutiSignature2", ql::kMutiSignatureFailure, [&] {
        return ql::MutiSignature2({pParam, szSrcFileName, szDesFileName, szContentsFileName, szGifFileName, nX, nY,
                                  nStartPage, nEndPage, nPosType, pReaderHandle, nDataLength, szPin, szDigitalInfo1,
                                  szDigitalInfo3, szDigitalInfo2, szSignerName, szSignTime, nDigitalInfo4, szOptions});
    });
}

// The third entry with this argument list. The name given to Frame is a separate string that the
// compiler does not tie to the function, so a copied entry needs it changed by hand, or its
// exceptions are logged under another entry's name.
QL_API int QL_CDECL VN_SignPDF_New_MutiSignature_Dalvera(
    SignPDFParamEx* pParam, const char* szSrcFileName, const char* szDesFileName, char* szContentsFileName,
    const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage, int nPosType, void* pReaderHandle,
    int nDataLength, const char* szPin, const char* szDigitalInfo1, const char* szDigitalInfo3,
    const char* szDigitalInfo2, char* szSignerName, const char* szSignTime, int nDigitalInfo4,
    const char* szOptions) {
    return Frame("VN_SignPDF_New_MutiSignature_Dalvera", ql::kMutiSignatureFailure, [&] {
        return ql::MutiSignatureDalvera({pParam, szSrcFileName, szDesFileName, szContentsFileName, szGifFileName, nX, nY,
                                  nStartPage, nEndPage, nPosType, pReaderHandle, nDataLength, szPin, szDigitalInfo1,
                                  szDigitalInfo3, szDigitalInfo2, szSignerName, szSignTime, nDigitalInfo4, szOptions});
    });
}
