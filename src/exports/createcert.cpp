// The created-certificate export: a detached PKCS#7 over the host's bytes with a certificate made
// for the call.
#include "exports/frame.h"
#include "quillora/Quillora.h"
#include "signers/createcert.h"

using ql::exports::Frame;

QL_API int QL_CDECL VN_SignPDF_New_SignPDFMessageByCreateCertOut(const char* szCommonName, const unsigned char* pData,
                                                                 int nDataLength, unsigned char* pBuffer,
                                                                 int* pnLength) {
    return Frame("VN_SignPDF_New_SignPDFMessageByCreateCertOut", 404, [&] {
        return ql::SignMessageByCreatedCertOut(szCommonName, pData, nDataLength, pBuffer, pnLength);
    });
}
