// The QR-code export's work: the mobile-signing flow, its results copied into the host's buffers.
#include "operations/qrcodeexport.h"

#include <cstring>
#include <string>

#include "foundation/log.h"
#include "port/clock.h"
#include "services/qrcodeentries.h"

namespace ql {

int QRCodeShowVNIntoBuffers(const char* data, const char* mobileMode, const char* account, char* certificate,
                            char* signatureValue) {
    if (!certificate || !signatureValue) {
        GetLogHook()("QRCodeShowVN_ForKWBDeleteSeal...0:%u: no output buffer", port::TickCount());
        return 101;  // nowhere to put the results: no picture is asked for, no dialog shown
    }
    std::string cert, value;
    const int rc = QRCodeShowVN(data ? data : "", mobileMode ? mobileMode : "", account ? account : "", cert, value);
    if (rc != 0) return rc;
    // The host's buffers are zero-filled and large enough: the texts go in without a NUL.
    std::memcpy(certificate, cert.data(), cert.size());
    std::memcpy(signatureValue, value.data(), value.size());
    return 0;
}

}  // namespace ql
