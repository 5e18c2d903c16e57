// Older seal management over the host's work files: VN_SignPDF_DelSeal (a seal's widget out of
// its page's /Annots and, on request, out of /Fields, as a rewrite-only update whose result is
// the fixed work file "VN_PDF_SDK_TMP_DEL_SEAL_DES_PATH"), and the field queries
// VN_SignPDF_GetSealCountsEx and VN_SignPDF_GetSignAnnotsIds over the AcroForm dump.
#pragma once

#include "quillora/Quillora.h"

namespace ql::oldannot {

// 1 done, 0 failure (the public header lists them). Holds the older operations' lock.
int DelSeal(int widget, int page, int flag);

// The number of fields the AcroForm dump lists; 0 when it is missing or lists none.
int GetSealCountsEx();

// A SignAnnotsIdsCode; the numbers are appended to the host's array of int32_t.
int GetSignAnnotsIds(QlHostArray* ids);

}  // namespace ql::oldannot
