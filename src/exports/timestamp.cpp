// The time-stamp export: a host checks its time-stamp server.
#include "exports/frame.h"
#include "quillora/Quillora.h"
#include "signers/timestamp.h"

using ql::exports::Frame;

// Passes the server address, the account and the host's imprint buffer with its length pointer
// unchanged to ql::CalcTimeStamp, inside Frame with 0 as its code; nothing is checked here.
QL_API int QL_CDECL VN_SignPDF_New_CalcTimeStamp(const char* szTsaUrl, const char* szUserName,
                                                 const char* szPassword, unsigned char* pbImprint,
                                                 int* pnLength) {
    return Frame("VN_SignPDF_New_CalcTimeStamp", 0,
                 [&] { return ql::CalcTimeStamp(szTsaUrl, szUserName, szPassword, pbImprint, pnLength); });
}
