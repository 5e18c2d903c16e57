// The seam-seal exports: a seal cut into strips across the pages of a range, one signature, and
// its second phase.
#include "exports/frame.h"
#include "operations/seamsignature.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// Two C exports hand a seam-seal request to the operations layer, one to sign and one to merge an
// existing signature. Each packs its flat argument list into a single aggregate and runs the
// operation inside Frame, giving it the export's own name and QL_NEWSIGN_SIGNER_FAILED. Neither
// checks an argument here: pointers, coordinates and page numbers go through as the host gave
// them.
QL_API int QL_CDECL VN_SignPDF_New_PerforationSignature(
    SignPDFParamEx* pParam, int nDirection, const char* szSrcFileName, const char* szDesFileName,
    char* szContentsFileName, const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage,
    int /*nReserved*/, void* pReaderHandle, int nDataLength, const char* szPin, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, char* szSignerName, const char* szSignTime,
    const char* szOptions) {
    return Frame("VN_SignPDF_New_PerforationSignature", int(QL_NEWSIGN_SIGNER_FAILED), [&] {
        // The braces fill the parameter struct by position, so this order must match its fields.
        // szDigitalInfo3 stands before szDigitalInfo2, and since both are const char*, a swap
        // would compile unnoticed.
        return ql::PerforationSignature({pParam, nDirection, szSrcFileName, szDesFileName, szContentsFileName,
                                         szGifFileName, nX, nY, nStartPage, nEndPage, pReaderHandle, nDataLength,
                                         szPin, szDigitalInfo1, szDigitalInfo3, szDigitalInfo2, szSignerName,
                                         szSignTime, szOptions});
    });
}

// Unlike the signing export, this one takes no SignPDFParamEx and no PIN. szSignerName is const
// here, where the signing export takes a writable buffer.
QL_API int QL_CDECL VN_SignPDF_New_MergePerforationSignature(
    int nDirection, const char* szSrcFileName, const char* szDesFileName, const char* szSignatureFileName,
    const char* szGifFileName, int nX, int nY, int nStartPage, int nEndPage, int /*nReserved*/,
    void* pReaderHandle, int nDataLength, void* /*pReserved*/, const char* szDigitalInfo1,
    const char* szDigitalInfo3, const char* szDigitalInfo2, const char* szSignerName, const char* szSignTime,
    const char* szOptions) {
    return Frame("VN_SignPDF_New_MergePerforationSignature", int(QL_NEWSIGN_SIGNER_FAILED), [&] {
        return ql::MergePerforationSignature({nDirection, szSrcFileName, szDesFileName, szSignatureFileName,
                                              szGifFileName, nX, nY, nStartPage, nEndPage, pReaderHandle,
                                              nDataLength, szDigitalInfo1, szDigitalInfo3, szDigitalInfo2,
                                              szSignerName, szSignTime, szOptions});
    });
}
