// The older signature exports: the multi-page signature with the USB key's store certificate, the
// service signature with the built-in certificate, and the full-screen, find-text and seam-seal
// variants.
#include "exports/frame.h"
#include "oldsign/oldsignatures.h"
#include "oldsign/oldvariants.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// Passes only position, pages and alignment; the files and texts come from the record that the
// set-up entries fill, so those have to be called first.
QL_API int QL_STDCALL VN_SignPDF_MutiSignature(int nX, int nY, int nStartPage, int nEndPage, int nAlignment) {
    return Frame("VN_SignPDF_MutiSignature", 0,
                 [&] { return ql::oldsign::MutiSignature(nX, nY, nStartPage, nEndPage, nAlignment); });
}

// Has the same shape as VN_SignPDF_MutiSignature, but its last number is a centre flag and not an
// alignment, so the two are not interchangeable for a host.
QL_API int QL_STDCALL VN_SignPDF_ServerSignature(int nX, int nY, int nStartPage, int nEndPage, int nCentre) {
    return Frame("VN_SignPDF_ServerSignature", 0,
                 [&] { return ql::oldsign::ServerSignature(nX, nY, nStartPage, nEndPage, nCentre); });
}

// The last argument is still handed on despite its name.
QL_API int QL_STDCALL VN_SignPDF_FullScreenSignature(int nX, int nY, int nStartPage, int nEndPage, int nUnused) {
    return Frame("VN_SignPDF_FullScreenSignature", 0,
                 [&] { return ql::oldsign::FullScreenSignature(nX, nY, nStartPage, nEndPage, nUnused); });
}

// Takes its places from the host's array instead of one point and a page range.
QL_API int QL_STDCALL VN_SignPDF_FindTXTSignature(QlHostArray* pPositions, int nCentre) {
    return Frame("VN_SignPDF_FindTXTSignature", 0, [&] { return ql::oldsign::FindTXTSignature(pPositions, nCentre); });
}

// The leading 1 selects the variant; VN_SignPDF_AddPerforationSignature2 calls the same function
// with 2.
QL_API int QL_STDCALL VN_SignPDF_AddPerforationSignature(int nX, int nY, int nStartPage, int nEndPage) {
    return Frame("VN_SignPDF_AddPerforationSignature", 0,
                 [&] { return ql::oldsign::AddPerforationSignature(1, nX, nY, nStartPage, nEndPage); });
}

// Differs from VN_SignPDF_AddPerforationSignature only in the variant number and the logged name.
QL_API int QL_STDCALL VN_SignPDF_AddPerforationSignature2(int nX, int nY, int nStartPage, int nEndPage) {
    return Frame("VN_SignPDF_AddPerforationSignature2", 0,
                 [&] { return ql::oldsign::AddPerforationSignature(2, nX, nY, nStartPage, nEndPage); });
}
