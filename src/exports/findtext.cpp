// The find-text signature exports: a seal at each position the host found in the document's
// text, one signature, and its second-phase form.
#include "exports/frame.h"
#include "operations/merge.h"
#include "operations/mutisignature.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// The request is filled by position, and the digital infos run 1, 3, 2 in both the signature and
// the braces. They share one type, so putting them in numeric order in one place only would
// compile and swap two texts. The contents file name and signer name are not const, which lets the
// layer below write to the host's buffers.
QL_API int QL_STDCALL VN_SignPDF_New_FindTXTSignature(
    SignPDFParamEx* pParam, QlHostArray* pPositions, const char* szSrcFileName, const char* szDesFileName,
    char* szContentsFileName, const char* szGifFileName, int nCentre, void* pReaderHandle, int nDataLength,
    const char* szPin, const char* szDigitalInfo1, const char* szDigitalInfo3, const char* szDigitalInfo2,
    char* szSignerName, const char* szSignTime, const char* szOptions) {
    return Frame("VN_SignPDF_New_FindTXTSignature", ql::kMutiSignatureFailure, [&] {
        return ql::FindTXTSignature({pParam, pPositions, szSrcFileName, szDesFileName, szContentsFileName,
                                     szGifFileName, nCentre, pReaderHandle, nDataLength, szPin, szDigitalInfo1,
                                     szDigitalInfo3, szDigitalInfo2, szSignerName, szSignTime, szOptions});
    });
}

// The reserved pointer is dropped, but it must keep its place: without it the digital infos and
// all later arguments would shift for existing hosts. This phase takes no parameter block and no
// PIN, and an exception answers QL_NEWSIGN_SIGNER_FAILED instead of the first phase's
// kMutiSignatureFailure.
QL_API int QL_STDCALL VN_SignPDF_New_MergeFindTXTSignature(
    QlHostArray* pPositions, const char* szSrcFileName, const char* szDesFileName,
    const char* szSignatureFileName, const char* szGifFileName, int nCentre, void* pReaderHandle,
    int nDataLength, void* /*pReserved*/, const char* szDigitalInfo1, const char* szDigitalInfo3,
    const char* szDigitalInfo2, const char* szSignerName, const char* szSignTime, const char* szOptions) {
    return Frame("VN_SignPDF_New_MergeFindTXTSignature", int(QL_NEWSIGN_SIGNER_FAILED), [&] {
        return ql::MergeFindTXTSignature({pPositions, szSrcFileName, szDesFileName, szSignatureFileName,
                                          szGifFileName, nCentre, pReaderHandle, nDataLength, szDigitalInfo1,
                                          szDigitalInfo3, szDigitalInfo2, szSignerName, szSignTime, szOptions});
    });
}
