// The QR-code export: the mobile-signing flow for the host, results into the host's buffers.
#include "exports/frame.h"
#include "quillora/Quillora.h"
#include "operations/qrcodeexport.h"

using ql::exports::Frame;

QL_API int QL_CDECL QRCodeShowVN_ForKWBDeleteSeal(const char* szData, const char* szMobileMode,
                                                  const char* szAccount, char* szCertificate,
                                                  char* szSignatureValue) {
    return Frame("QRCodeShowVN_ForKWBDeleteSeal", 101, [&] {
        return ql::QRCodeShowVNIntoBuffers(szData, szMobileMode, szAccount, szCertificate, szSignatureValue);
    });
}
