// The multi-file list export: the host reads the process's last combined multi-file list.
#include "exports/frame.h"
#include "quillora/Quillora.h"
#include "services/multifilelist.h"

using ql::exports::Frame;

QL_API int QL_CDECL VN_SignPDF_New_GetMultiFileSignatureInfo(char* pBuffer, int* pnLength) {
    return Frame("VN_SignPDF_New_GetMultiFileSignatureInfo", 1,
                 [&] { return ql::GetMultiFileSignatureInfo(pBuffer, pnLength); });
}
