// The exports that drive the out-of-process PDF tool.
#include "exports/frame.h"
#include "operations/exctool.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

// Frame takes its result type from the failure argument, so the cast to int keeps it equal to the
// type this entry returns. The ten arguments go on unchanged and in the host's order, with no null
// or range test at this level.
QL_API int QL_CDECL VN_SignPDF_New_AddSignatureFromNormalTypeEx(const char* szText1, const char* szText2,
                                                                const char* szText3, int n4, int n5, float f6,
                                                                float f7, int n8, const char* szText9, int n10) {
    return Frame("VN_SignPDF_New_AddSignatureFromNormalTypeEx", static_cast<int>(QL_EXCTOOL_NOT_STARTED), [&] {
        return ql::AddSignatureFromNormalTypeEx(szText1, szText2, szText3, n4, n5, f6, f7, n8, szText9, n10);
    });
}

// The lambda captures by reference, which holds because Frame runs it before this entry returns.
QL_API int QL_CDECL VN_SignPDF_New_CaCheckSign(const char* szText1, const char* szText2, const char* szText3, int n4) {
    return Frame("VN_SignPDF_New_CaCheckSign", static_cast<int>(QL_EXCTOOL_NOT_STARTED),
                 [&] { return ql::CaCheckSign(szText1, szText2, szText3, n4); });
}

// Takes one text more than VN_SignPDF_New_VNGetPagesSealCounts, placed before the number, and also
// differs from it in the answer to an exception.
QL_API int QL_CDECL VN_SignPDF_New_VNGetPagesSealCountsEx(const char* szText1, const char* szText2,
                                                          const char* szText3, const char* szText4, int n5) {
    return Frame("VN_SignPDF_New_VNGetPagesSealCountsEx", static_cast<int>(QL_EXCTOOL_NOT_STARTED),
                 [&] { return ql::VNGetPagesSealCountsEx(szText1, szText2, szText3, szText4, n5); });
}

// A thrown exception answers 0 here, not QL_EXCTOOL_NOT_STARTED as in the other entries of this
// group, so a host cannot use one failure test for them all.
QL_API int QL_CDECL VN_SignPDF_New_VNGetPagesSealCounts(const char* szText1, const char* szText2,
                                                        const char* szText3, int n4) {
    return Frame("VN_SignPDF_New_VNGetPagesSealCounts", 0,
                 [&] { return ql::VNGetPagesSealCounts(szText1, szText2, szText3, n4); });
}

// A result from VNGetAllTxt passes through as it is; the fixed code is used only when something is
// thrown.
QL_API int QL_CDECL VN_SignPDF_New_VNGetAllTxt(const char* szText1, const char* szText2, const char* szText3) {
    return Frame("VN_SignPDF_New_VNGetAllTxt", static_cast<int>(QL_EXCTOOL_NOT_STARTED),
                 [&] { return ql::VNGetAllTxt(szText1, szText2, szText3); });
}
