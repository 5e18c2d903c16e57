// The QR-code entry points. GetQRCodeSign: one government signing request on a fresh client.
#include "services/qrcodeentries.h"

#include "foundation/log.h"
#include "port/clock.h"
#include "port/dialog.h"
#include "services/qrdialogpoller.h"
#include "services/replyfile.h"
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

int QRCodeShow(std::string& tragerSn, std::string& uniscid, int& notRsa, std::string& entname) {
    GetLogHook()("QRCodeShow...1:%u", port::TickCount());
    ReplyFile picture;  // deleted when the flow ends, whatever the path
    CTKQRCodeSign client;
    const int rc = client.GetQRCodeImg(picture.Path());
    if (rc != 0) {
        GetLogHook()("QRCodeShow...2:%u: the QR picture request answered %d", port::TickCount(), rc);
        return rc;
    }
    notRsa = client.GetCertType() == "rsa" ? 0 : 1;
    port::CQRCodeShowDlg dlg;
    dlg.mode = port::kQrModeGov;
    dlg.picturePath = picture.Path();
    dlg.qrId = client.GetQRID();
    if (RunQrDialog(dlg) != port::kIdOk) {
        GetLogHook()("QRCodeShow...3:%u: the dialog was not confirmed", port::TickCount());
        return 101;
    }
    tragerSn = dlg.tragerSn;
    uniscid = dlg.uniscid;
    entname = dlg.entname;
    return 0;
}

}  // namespace ql
