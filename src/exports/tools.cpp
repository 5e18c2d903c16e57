// The tool exports: what a host asks of a dump or a file without signing.
#include "exports/frame.h"
#include "pdfgen/acroform.h"
#include "quillora/Quillora.h"

using ql::exports::Frame;

QL_API int QL_STDCALL VN_SignPDF_New_GetSealCountsEx(const char* szAcroFormFile) {
    return Frame("VN_SignPDF_New_GetSealCountsEx", 0, [&] { return ql::GetSealCounts(szAcroFormFile); });
}
