// The older verification and seal counts: VN_SignPDF_VerifyPDFMessage and its Ex form,
// VN_SignPDF_GetSealCounts and VN_SignPDF_GetProtectPos, over the file's bytes read whole. They
// use neither the older interface's record nor its work files, so they take no lock and may run
// in several threads at once (the Ex form's copy has a name of its own).
#pragma once

#include <cstddef>

#include "oldannot/pdfscan.h"
#include "quillora/Quillora.h"

namespace ql::oldannot {

// 1 when the whole file was examined, 0 on failure (see the public header).
int VerifyPdfMessage(const char* path, QlHostArray* results, int* sealCount);
int VerifyPdfMessageEx(const char* path, QlHostArray* results, int* sealCount, unsigned char* endFlag);
int GetSealCounts(const char* path);
int GetProtectPos(const char* path);

// The verification loop over bytes already read: one result appended per array, then the
// field names added to the counter. `endFlag` null: the plain form. 0 when a result cannot be
// appended (those before it stay; the counter is unchanged).
int VerifyBytes(ScanBytes bytes, QlHostArray* results, int* sealCount, unsigned char* endFlag);

// A certificate for the host (one malloc block: the context and its DER bytes), and its release.
QlCertContext* NewHostCertContext(const unsigned char* der, size_t size);
void FreeHostCertContext(QlCertContext* cert);

}  // namespace ql::oldannot
