// The QR-code dialog's polls over the service clients.
#include "services/qrdialogpoller.h"

#include "foundation/log.h"
#include "port/clock.h"
#include "port/crypto.h"
#include "port/settings.h"
#include "services/tkqrcodesign.h"

namespace ql {

// Answers the dialog's polls by turning fields of the dialog into one service request and, when
// that request answers 0, writing the results back into the same dialog object. The dialog is thus
// the state shared between ticks, since the government, mobile and shield polls build a new client
// each time. RunQrDialog ties a poller to a dialog for the length of one modal run.
int QrServicePoller::PollGov(port::CQRCodeShowDlg& dlg) {
    CTKQRCodeSign client;
    client.SetQRID(dlg.qrId);
    const int rc = client.GetQRCodeStatus();
    if (rc == 0) {
        dlg.tragerSn = client.GetTragerSn();
        dlg.uniscid = client.GetUniscid();
        dlg.entname = client.GetEntname();
    }
    return rc;
}

int QrServicePoller::PollMobile(port::CQRCodeShowDlg& dlg) {
    CTKQRCodeSign client;
    client.InitAppEnverionment(dlg.mobileMode, dlg.account);
    client.SetQRID(dlg.qrId);
    const int rc = client.GetQRCodeStatusVN(dlg.eventId);
    if (rc == 0) {
        dlg.resultText1 = client.GetResultCert();
        dlg.resultText2 = client.GetResultSignValue();
    }
    return rc;
}

int QrServicePoller::PollCloud(port::CQRCodeShowDlg& dlg) {
    std::string appId = port::Setting("CloudQrAppId");
    std::string appSecret = port::Setting("CloudQrAppSecret");
    // The settings are read anew on each tick, and the local text of the secret is wiped before
    // the request goes out.
    cloud_.SetAppKey(appId);
    cloud_.SetAppSecret(appSecret);
    port::WipeString(appSecret);
    return cloud_.GetSignReslut(dlg.cloudEventId, dlg.resultText1, dlg.resultText2);
}

int QrServicePoller::PollShield(port::CQRCodeShowDlg& dlg) {
    CTKQRCodeSign client;
    client.SetShouJiDunParams(dlg.shieldUrl, "", dlg.shieldUserId, dlg.shieldCompanyId);
    const int rc = client.GetQRCodeStatusVN_ShouJiDun(dlg.qrId);
    if (rc == 0) {
        dlg.resultText1 = client.GetResultCert();
        dlg.resultText2 = client.GetResultSignValue();
    }
    return rc;
}

// The poller is a local object and the dialog holds a plain pointer to it, so the pointer is
// cleared before returning; otherwise `dlg`, which outlives this call, would keep a dangling one.
int RunQrDialog(port::CQRCodeShowDlg& dlg) {
    QrServicePoller poller;
    dlg.SetPoller(&poller);
    dlg.SetLog([](const std::string& line) { GetLogHook()("%s:%u", line.c_str(), port::TickCount()); });
    std::string note;
    std::unique_ptr<port::DialogPresenter> presenter = port::MakeDialogPresenter(&note);
    if (!note.empty()) GetLogHook()("CQRCodeShowDlg: headless: %s", note.c_str());
    const int answer = presenter->RunModal(dlg);
    dlg.SetPoller(nullptr);
    return answer;
}

}  // namespace ql
