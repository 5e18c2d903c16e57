// The second-phase exports of two-phase signing: the update of a first phase rebuilt, the
// signature made outside spliced in.
#include "exports/frame.h"
#include "operations/merge.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// The placement, page range and digital infos are taken again because this phase rebuilds the
// first phase's update, so the host should pass the same values to both. The unnamed reserved
// pointer is not forwarded and only holds its position between the data length and the digital
// infos. The braces fill the request by position, with the infos in the order 1, 3, 2.
QL_API int QL_CDECL VN_SignPDF_New_MergeMutiSignature(
    const char* szSrcFileName, const char* szDesFileName, const char* szSignatureFileName, const char* szGifFileName,
    int nX, int nY, int nStartPage, int nEndPage, int nPosType, void* pReaderHandle, int nDataLength,
    void* /*pReserved*/, const char* szDigitalInfo1, const char* szDigitalInfo3, const char* szDigitalInfo2,
    const char* szSignerName, const char* szSignTime, int nDigitalInfo4, const char* szOptions) {
    return Frame("VN_SignPDF_New_MergeMutiSignature", int(QL_NEWSIGN_SIGNER_FAILED), [&] {
        return ql::MergeMutiSignature({szSrcFileName, szDesFileName, szSignatureFileName, szGifFileName, nX, nY,
                                       nStartPage, nEndPage, nPosType, pReaderHandle, nDataLength, szDigitalInfo1,
                                       szDigitalInfo3, szDigitalInfo2, szSignerName, szSignTime, nDigitalInfo4,
                                       szOptions});
    });
}
