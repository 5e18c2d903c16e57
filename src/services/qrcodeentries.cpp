// The QR-code entry points: the three dialog flows (government, mobile signing, mobile shield) and
// GetQRCodeSign (one government signing request).
#include "services/qrcodeentries.h"

#include "foundation/log.h"
#include "port/clock.h"
#include "port/dialog.h"
#include "services/qrdialogpoller.h"
#include "services/replyfile.h"
#include "services/tkqrcodesign.h"

namespace ql {
namespace {

// A picture request that failed ends its flow before any dialog: logged with its code.
bool PictureFailed(const char* flow, int rc) {
    // The flows return this code unchanged, so what the picture request answered reaches the
    // caller as it is; `flow` is just the label in the log line.
    if (rc != 0) GetLogHook()("%s...2:%u: the QR picture request answered %d", flow, port::TickCount(), rc);
    return rc != 0;
}

// Runs the dialog; anything but a confirmation is logged, and the flow answers 101.
bool Confirmed(port::CQRCodeShowDlg& dlg, const char* flow) {
    // RunQrDialog returns after the modal dialog has ended, so on kIdOk the results already lie in
    // the fields of `dlg`, where the successful poll put them.
    if (RunQrDialog(dlg) == port::kIdOk) return true;
    GetLogHook()("%s...3:%u: the dialog was not confirmed", flow, port::TickCount());
    return false;
}

}  // namespace

// The service's texts are gathered in locals and moved to the caller after a 0, so a failed
// request leaves both outputs as they were.
int GetQRCodeSign(const std::string& list, std::string& signedList, std::string& certificate,
                  const std::string& tragerSn, const std::string& uniscid, const std::string& entname) {
    GetLogHook()("GetQRCodeSign...1:%u", port::TickCount());
    std::string outList;
    std::string outCertificate;
    int rc = 0;
    {
        // The identity must be set before the request that uses it. The block ends the client
        // before the outcome is logged and handed over.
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

// This client fetches the picture and its id. The status is asked later by other clients, built in
// PollGov, so what they need has to travel through `dlg`.
int QRCodeShow(std::string& tragerSn, std::string& uniscid, int& notRsa, std::string& entname) {
    GetLogHook()("QRCodeShow...1:%u", port::TickCount());
    ReplyFile picture;  // deleted when the flow ends, whatever the path
    CTKQRCodeSign client;
    const int rc = client.GetQRCodeImg(picture.Path());
    if (PictureFailed("QRCodeShow", rc)) return rc;
    // The comparison is exact: "rsa" gives 0, while "RSA" or an empty type gives 1. A caller that
    // gets 101 finds this flag already changed.
    notRsa = client.GetCertType() == "rsa" ? 0 : 1;
    port::CQRCodeShowDlg dlg;
    dlg.mode = port::kQrModeGov;
    dlg.picturePath = picture.Path();
    dlg.qrId = client.GetQRID();
    if (!Confirmed(dlg, "QRCodeShow")) return 101;
    // PollGov filled these three texts when the status request answered 0.
    tragerSn = dlg.tragerSn;
    uniscid = dlg.uniscid;
    entname = dlg.entname;
    return 0;
}

int QRCodeShowVN(const std::string& data, const std::string& mobileMode, const std::string& account,
                 std::string& certificate, std::string& signatureValue) {
    GetLogHook()("QRCodeShowVN...1:%u: mode %s", port::TickCount(), mobileMode.c_str());
    ReplyFile picture;  // deleted when the flow ends, whatever the path
    CTKQRCodeSign client;
    client.InitAppEnverionment(mobileMode, account);  // a refused mode fails at the picture request
    std::string eventId;
    const int rc = client.GetQRCodeImgVN(data, picture.Path(), eventId);
    if (PictureFailed("QRCodeShowVN", rc)) return rc;
    port::CQRCodeShowDlg dlg;
    dlg.mode = port::kQrModeMobile;
    dlg.picturePath = picture.Path();
    dlg.qrId = client.GetQRID();
    dlg.eventId = eventId;
    // PollMobile prepares a new client from these two fields on each tick, so they must be the
    // values the picture was requested with.
    dlg.mobileMode = mobileMode;
    dlg.account = account;
    if (!Confirmed(dlg, "QRCodeShowVN")) return 101;
    certificate = dlg.resultText1;
    signatureValue = dlg.resultText2;
    return 0;
}

// Same course as QRCodeShowVN, but the id comes back as an output of the picture request and
// polling goes through PollShield.
int QRCodeShowVN_ForShouJiDun(const std::string& shieldUrl, const std::string& signData, const std::string& userId,
                              const std::string& companyId, std::string& certInfo, std::string& signature) {
    GetLogHook()("QRCodeShowVN_ForShouJiDun...1:%u", port::TickCount());
    ReplyFile picture;
    CTKQRCodeSign client;
    client.SetShouJiDunParams(shieldUrl, signData, userId, companyId);
    std::string qrId;
    const int rc = client.GetQRCodeImgVN_ShouJiDun(picture.Path(), qrId);
    if (PictureFailed("QRCodeShowVN_ForShouJiDun", rc)) return rc;
    port::CQRCodeShowDlg dlg;
    dlg.mode = port::kQrModeShield;
    dlg.picturePath = picture.Path();
    dlg.qrId = qrId;
    // The poll needs the address and both ids again. The sign data is not passed on, because
    // PollShield gives an empty text in its place.
    dlg.shieldUrl = shieldUrl;
    dlg.shieldUserId = userId;
    dlg.shieldCompanyId = companyId;
    if (!Confirmed(dlg, "QRCodeShowVN_ForShouJiDun")) return 101;
    certInfo = dlg.resultText1;
    signature = dlg.resultText2;
    return 0;
}

}  // namespace ql
