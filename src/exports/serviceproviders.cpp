// The signature-service exports: the SM3 signature service and the app-signature library's QR
// flows for several documents and for a seal deletion.
#include <cstring>

#include "exports/frame.h"
#include "quillora/Quillora.h"
#include "services/servicesigning.h"
#include "services/sm3signservice.h"

using ql::exports::Frame;

// Three exports forward to signing services and turn the results into what the host passed: a raw
// byte buffer in one, std::string objects in the other two. The SM3 and seal-deletion exports
// gather results in locals and copy them out only after a success code, so a failure leaves the
// host's outputs untouched. Because std::string crosses the boundary in two signatures, host and
// library must share one C++ runtime and string layout.
QL_API int QL_CDECL SignatureProvider_StandardEx(int nMode, const char* szBaseUrl, const char* szCertId,
                                                 const char* szCertBase64, const unsigned char* pData,
                                                 int nDataLen, unsigned char* pOut) {
    return Frame("SignatureProvider_StandardEx", static_cast<int>(ql::kSm3ServiceNoSignature), [&]() -> int {
        std::string result;
        const int rc = ql::Sm3ServiceSign(nMode, szBaseUrl, szCertId, szCertBase64, pData, nDataLen, result);
        if (rc != ql::kSm3ServiceOk) return rc;
        // The service has already run by now, so a null pOut still costs a signing call.
        if (!pOut) return static_cast<int>(ql::kSm3ServiceNoSignature);
        // No NUL is added and the byte count is not reported, so the host must know the
        // signature's length beforehand.
        std::memcpy(pOut, result.data(), result.size());  // the host's buffer is unsized
        return rc;
    });
}

QL_API int QL_CDECL VN_SignPDF_New_SignPDFMessage_ByService(const char* szParams, const char* szScratchFile,
                                                            const char* szSrcData, int /*nUnused*/,
                                                            const char* szFileLen, std::string* pOutput) {
    return Frame("VN_SignPDF_New_SignPDFMessage_ByService", 6, [&] {
        std::string ignored;
        // Both branches are lvalues, so the expression names the host's string itself, not a copy;
        // with a null pOutput the text lands in the local and only the code reaches the host.
        return ql::SignPDFMessageByService(szParams, szScratchFile, szSrcData, szFileLen, pOutput ? *pOutput : ignored);
    });
}

QL_API int QL_CDECL SignatureProvider_ForGRXDeleteSeal(const char* szSrcData, std::string params, int /*nUnused1*/,
                                                       int /*nUnused2*/, std::string* pSignature,
                                                       std::string* pCertificate) {
    return Frame("SignatureProvider_ForGRXDeleteSeal", 6, [&] {
        std::string signature, certificate;
        const int rc = ql::SignatureProviderForGRXDeleteSeal(szSrcData, std::move(params), signature, certificate);
        // Each output is optional: a null pointer is skipped and the code stays 0.
        if (rc == 0) {
            if (pSignature) *pSignature = std::move(signature);
            if (pCertificate) *pCertificate = std::move(certificate);
        }
        return rc;
    });
}
