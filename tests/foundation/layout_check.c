/* The public header as a C host sees it: the parameter block and the host array keep the layout
 * the host fills. */
#include <stddef.h>

#include "quillora/Quillora.h"

/* These checks run at compile time, so a moved or resized member stops the build. The last member
   starts at 2412 and takes the remaining 4 bytes, which makes 2416. */
_Static_assert(sizeof(SignPDFParamEx) == 2416, "SignPDFParamEx is 2416 bytes");
_Static_assert(offsetof(SignPDFParamEx, szTsaUrl) == 0, "szTsaUrl");
/* Each offset also fixes the room of the member before it: szTsaUrl has 1024 bytes, szUserName
   1280 - 1024 = 256 and szTsaPassword 64. */
_Static_assert(offsetof(SignPDFParamEx, szUserName) == 1024, "szUserName");
_Static_assert(offsetof(SignPDFParamEx, szTsaPassword) == 1280, "szTsaPassword");
_Static_assert(offsetof(SignPDFParamEx, szSignatureVersion) == 1344, "szSignatureVersion");
_Static_assert(offsetof(SignPDFParamEx, nIsDemo) == 1364, "nIsDemo");
_Static_assert(offsetof(SignPDFParamEx, nSignatureMode) == 1368, "nSignatureMode");
_Static_assert(offsetof(SignPDFParamEx, nKeyType) == 1372, "nKeyType");
_Static_assert(offsetof(SignPDFParamEx, nOutMode) == 1376, "nOutMode");
_Static_assert(offsetof(SignPDFParamEx, szSM2WindowFile) == 1380, "szSM2WindowFile");
_Static_assert(offsetof(SignPDFParamEx, nTimeStampSource) == 1640, "nTimeStampSource");
/* The span up to szUserId is 2156 - 1644 = 512 bytes; a member carved out of it must shrink it by
   the same amount, or szUserId and nRotationMode move. */
_Static_assert(offsetof(SignPDFParamEx, reserved) == 1644, "reserved");
_Static_assert(offsetof(SignPDFParamEx, szUserId) == 2156, "szUserId");
_Static_assert(offsetof(SignPDFParamEx, nRotationMode) == 2412, "nRotationMode");

_Static_assert(sizeof(QlHostArray) == 24, "QlHostArray is 24 bytes");
/* pData fills the 8 bytes before nSize, so this layout holds for 64-bit pointers; four 4-byte
   members follow, 8 + 4 * 4 = 24. */
_Static_assert(offsetof(QlHostArray, pData) == 0, "pData");
_Static_assert(offsetof(QlHostArray, nSize) == 8, "nSize");
_Static_assert(offsetof(QlHostArray, nMaxSize) == 12, "nMaxSize");
_Static_assert(offsetof(QlHostArray, nGrowBy) == 16, "nGrowBy");
_Static_assert(offsetof(QlHostArray, nReserved) == 20, "nReserved");
_Static_assert(sizeof(TextSignPosition) == 12, "TextSignPosition is 12 bytes");
_Static_assert(offsetof(TextSignPosition, nPage) == 0, "nPage");
_Static_assert(offsetof(TextSignPosition, nX) == 4, "nX");
_Static_assert(offsetof(TextSignPosition, nY) == 8, "nY");

/* Read by the C++ test so that the program links this unit. */
size_t QlTestCLayoutSize(void) { return sizeof(SignPDFParamEx); }
