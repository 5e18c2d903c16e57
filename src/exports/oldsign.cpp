// The older signature exports: the multi-page signature with the USB key's store certificate and
// the service signature with the built-in certificate. Each answers its fixed code; nothing
// thrown crosses the boundary.
#include "oldsign/oldsignatures.h"
#include "quillora/Quillora.h"

QL_API int QL_STDCALL VN_SignPDF_MutiSignature(int nX, int nY, int nStartPage, int nEndPage, int nAlignment) {
    try {
        return ql::oldsign::MutiSignature(nX, nY, nStartPage, nEndPage, nAlignment);
    } catch (...) {
        return 0;
    }
}

QL_API int QL_STDCALL VN_SignPDF_ServerSignature(int nX, int nY, int nStartPage, int nEndPage, int nCentre) {
    try {
        return ql::oldsign::ServerSignature(nX, nY, nStartPage, nEndPage, nCentre);
    } catch (...) {
        return 0;
    }
}
