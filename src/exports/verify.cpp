// The older verification and seal-count exports, and the release of the certificates they hand
// back.
#include "exports/frame.h"
#include "oldannot/verification.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// Thin exports over ql::oldannot: two verify a PDF file with the host's result array and seal
// count, two answer an integer about a file, and one releases a certificate context. The first
// four run inside Frame with 0 as its code, while the release calls its function directly.
QL_API int QL_STDCALL VN_SignPDF_VerifyPDFMessage(const char* szPdfFile, QlHostArray* pResults, int* pnSealCount) {
    return Frame("VN_SignPDF_VerifyPDFMessage", 0,
                 [&] { return ql::oldannot::VerifyPdfMessage(szPdfFile, pResults, pnSealCount); });
}

// Differs from the plain form only by pbEndFlag, which is passed on unread.
QL_API int QL_STDCALL VN_SignPDF_VerifyPDFMessageEx(const char* szPdfFile, QlHostArray* pResults, int* pnSealCount,
                                                    unsigned char* pbEndFlag) {
    return Frame("VN_SignPDF_VerifyPDFMessageEx", 0,
                 [&] { return ql::oldannot::VerifyPdfMessageEx(szPdfFile, pResults, pnSealCount, pbEndFlag); });
}

QL_API int QL_STDCALL VN_SignPDF_GetSealCounts(const char* szPdfFile) {
    return Frame("VN_SignPDF_GetSealCounts", 0, [&] { return ql::oldannot::GetSealCounts(szPdfFile); });
}

QL_API int QL_STDCALL VN_SignPDF_GetProtectPos(const char* szPdfFile) {
    return Frame("VN_SignPDF_GetProtectPos", 0, [&] { return ql::oldannot::GetProtectPos(szPdfFile); });
}

QL_API int QL_STDCALL VN_SignPDF_FreeCertContext(QlCertContext* pCert) {
    ql::oldannot::FreeHostCertContext(pCert);
    // A constant, so it tells the host nothing about what pCert held.
    return 1;
}
