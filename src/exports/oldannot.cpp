// The older seal-management exports: seal deletion and the field queries over the work files.
#include "exports/frame.h"
#include "oldannot/sealfields.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

QL_API int QL_STDCALL VN_SignPDF_DelSeal(int nWidget, int nPage, int nFlag) {
    return Frame("VN_SignPDF_DelSeal", 0, [&] { return ql::oldannot::DelSeal(nWidget, nPage, nFlag); });
}

QL_API int VN_SignPDF_GetSealCountsEx(void) {
    return Frame("VN_SignPDF_GetSealCountsEx", 0, [&] { return ql::oldannot::GetSealCountsEx(); });
}

QL_API int QL_STDCALL VN_SignPDF_GetSignAnnotsIds(QlHostArray* pIds) {
    return Frame("VN_SignPDF_GetSignAnnotsIds", static_cast<int>(QL_ANNOTSIDS_FAILED),
                 [&] { return ql::oldannot::GetSignAnnotsIds(pIds); });
}
