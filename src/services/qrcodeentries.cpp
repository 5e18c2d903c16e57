// The QR-code entry points. GetQRCodeSign: one government signing request on a fresh client.
#include "services/qrcodeentries.h"

#include "foundation/log.h"
#include "port/clock.h"
#include "services/tkqrcodesign.h"

namespace ql {

int GetQRCodeSign(const std::string& list, std::string& signedList, std::string& certificate,
                  const std::string& tragerSn, const std::string& uniscid, const std::string& entname) {
    GetLogHook()("GetQRCodeSign...1:%u", port::TickCount());
    std::string outList;
    std::string outCertificate;
    int rc = 0;
    {
        CTKQRCodeSign client;
        client.SetIdentity(tragerSn, uniscid, entname);
        rc = client.QRCodeSign(list, outList, outCertificate);
    }
    GetLogHook()("GetQRCodeSign...2:%u: %d", port::TickCount(), rc);
    if (rc == 0) {
        signedList = std::move(outList);
        certificate = std::move(outCertificate);
    }
    return rc;
}

}  // namespace ql
