// The export VN_SignPDF_New_CalcTimeStamp: a host checks its time-stamp server.
#include "keys/timestamp.h"
#include "quillora/Quillora.h"

// Passes the arguments on unchanged and returns CalcTimeStamp's own answer. No C++ exception may
// cross into the host, so one thrown on the way is answered as 0.
QL_API int QL_CDECL VN_SignPDF_New_CalcTimeStamp(const char* szTsaUrl, const char* szUserName,
                                                 const char* szPassword, unsigned char* pbImprint,
                                                 int* pnLength) {
    try {
        return ql::CalcTimeStamp(szTsaUrl, szUserName, szPassword, pbImprint, pnLength);
    } catch (...) {
        return 0;
    }
}
