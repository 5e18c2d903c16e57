// The work of the export QRCodeShowVN_ForKWBDeleteSeal: the mobile-signing QR flow for a host.
#pragma once

namespace ql {

// The host's form of QRCodeShowVN (the export QRCodeShowVN_ForKWBDeleteSeal): null input texts
// read as empty; on 0 both texts are copied into the host's buffers without a terminating NUL
// (the host zero-fills them and makes them large enough). A null buffer answers 101 at once.
int QRCodeShowVNIntoBuffers(const char* data, const char* mobileMode, const char* account, char* certificate,
                            char* signatureValue);

}  // namespace ql
