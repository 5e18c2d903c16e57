// The older signature exports: the multi-page signature with the USB key's store certificate and
// the service signature with the built-in certificate.
#include "exports/frame.h"
#include "oldsign/oldsignatures.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

QL_API int QL_STDCALL VN_SignPDF_MutiSignature(int nX, int nY, int nStartPage, int nEndPage, int nAlignment) {
    return Frame("VN_SignPDF_MutiSignature", 0,
                 [&] { return ql::oldsign::MutiSignature(nX, nY, nStartPage, nEndPage, nAlignment); });
}

QL_API int QL_STDCALL VN_SignPDF_ServerSignature(int nX, int nY, int nStartPage, int nEndPage, int nCentre) {
    return Frame("VN_SignPDF_ServerSignature", 0,
                 [&] { return ql::oldsign::ServerSignature(nX, nY, nStartPage, nEndPage, nCentre); });
}
