// The multi-file list export: the host reads the process's last combined multi-file list.
#include "quillora/Quillora.h"
#include "services/multifilelist.h"

QL_API int QL_CDECL VN_SignPDF_New_GetMultiFileSignatureInfo(char* pBuffer, int* pnLength) {
    try {
        return ql::GetMultiFileSignatureInfo(pBuffer, pnLength);
    } catch (...) {
        return 1;
    }
}
