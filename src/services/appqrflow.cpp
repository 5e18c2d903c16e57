// The app-signature library's QR request and its dialog.
#include "services/appqrflow.h"

#include <cstdint>
#include <cstdlib>

#include "bindings/servicelibs.h"
#include "foundation/log.h"
#include "port/clock.h"
#include "services/qrdialogpoller.h"
#include "services/replyfile.h"

namespace ql {

int LayoutOf(const std::string& text) {
    char* end = nullptr;
    // Reads the leading number and ignores what follows: "1abc" gives 1, "abc" gives 0. Where long
    // has 64 bits, the range check turns "3000000000" into 0 instead of a truncated value.
    const long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || value < INT32_MIN || value > INT32_MAX) return 0;
    return static_cast<int>(value);
}

int RunAppQrFlow(port::CQRCodeShowDlg& dlg, const std::string& params, const AppQrDialogFields& fields,
                 std::string& certificate, std::string& signature, const char* who) {
    std::string requestId;
    ReplyFile picture;  // the QR picture: deleted when this flow ends, whatever the path
    {
        GrxAppSignatureLib lib;
        if (!lib.IsLoaded()) {
            GetLogHook()("%s: GRXAppSignature does not load:%u", who, port::TickCount());
            return kAppQrLibraryMissing;
        }
        if (!lib.HasCreateQRCodeReq()) {
            GetLogHook()("%s: VN_CreateQRCodeReq is missing:%u", who, port::TickCount());
            return kAppQrEntryMissing;
        }
        // Tested after the library checks, so a missing library or entry is reported ahead of a
        // file problem, and before the request, which needs the path.
        if (!picture.Made()) {
            GetLogHook()("%s: no picture file can be made:%u", who, port::TickCount());
            return kAppQrRequestFailed;
        }
        const int rc = lib.CreateQRCodeReq(params, requestId, picture.Path());
        if (rc != 0) {
            GetLogHook()("%s: VN_CreateQRCodeReq answered %d:%u", who, rc, port::TickCount());
            return kAppQrRequestFailed;
        }
    }  // the library is freed before the dialog runs (the dialog holds its own binding)
    dlg.layout = fields.layout;
    dlg.timeout = fields.timeout;
    dlg.providerParams = params;
    // The id the library gave for this request ties the dialog's polling to it, so it must be set
    // before the dialog runs.
    dlg.requestId = requestId;
    dlg.mode = port::kQrModeApp;
    dlg.searchFlag = fields.searchFlag;
    dlg.picturePath = picture.Path();
    GetLogHook()("%s: dialog layout %d, time-out %u ms, search flag %d:%u", who, dlg.layout, dlg.TimeoutMs(),
                 dlg.searchFlag, port::TickCount());
    const int answer = RunQrDialog(dlg);
    // Cleared before the answer is looked at, so that the dialog object keeps no copy of the
    // parameters, confirmed or not.
    dlg.providerParams.clear();
    // The dialog's return value decides; resultCode only goes to the log.
    if (answer != port::kIdOk) {
        GetLogHook()("%s: the dialog was not confirmed (%d):%u", who, dlg.resultCode, port::TickCount());
        return kAppQrNotConfirmed;
    }
    // The only place where the caller's two texts are written.
    certificate = dlg.resultText1;
    signature = dlg.resultText2;
    return kAppQrConfirmed;
}

}  // namespace ql
