// The QR-code dialog's service side: each tick's poll as one synchronous exchange of a service
// client. Modes 0, 1 and 103 build a fresh client for the tick; mode 102 asks the poller's own
// cloud client, with the cloud application id and secret from the settings "CloudQrAppId" and
// "CloudQrAppSecret" (never logged).
#pragma once

#include <memory>

#include "port/dialog.h"
#include "services/xrdsignature.h"

namespace ql {

class QrServicePoller : public port::QrDialogPoller {
public:
    int PollGov(port::CQRCodeShowDlg& dlg) override;
    int PollMobile(port::CQRCodeShowDlg& dlg) override;
    int PollCloud(port::CQRCodeShowDlg& dlg) override;
    int PollShield(port::CQRCodeShowDlg& dlg) override;

private:
    CXRDSignature cloud_;
};

// Runs the dialog with the service poller and the presenter the settings choose; the answer is
// kIdOk or kIdCancel.
int RunQrDialog(port::CQRCodeShowDlg& dlg);

}  // namespace ql
