// The QR flow of the customer app-signature library, shared by the provider's mode 100 and the
// service signing exports: the library starts a request and writes its QR picture into a new
// temporary file, then the QR-code dialog in mode 100 shows the picture and polls the library
// with the request id until the phone confirms, the user cancels or the time runs out. The
// picture file is deleted when the dialog has ended, on every path; no caller gets its name.
#pragma once

#include <string>

#include "port/dialog.h"

namespace ql {

enum AppQrResult {
    kAppQrConfirmed = 0,
    kAppQrLibraryMissing = 1,  // GRXAppSignature does not load
    kAppQrEntryMissing = 2,    // VN_CreateQRCodeReq is missing
    kAppQrRequestFailed = 3,   // it answered non-zero, or no picture file could be made
    kAppQrNotConfirmed = 101,  // the dialog ended any other way
};

struct AppQrDialogFields {
    int layout = 0;        // dialog layout (0 normal, 1 grey with the close button)
    std::string timeout;   // decimal milliseconds; empty: the dialog's default
    int searchFlag = 0;    // the flag the dialog passes to VN_SearchQRCodeReq
};

// Runs the flow on a dialog the caller constructed (the dialog binds the library's search
// entries). `params` is the parameter text the library and the dialog get, as it stands. On 0
// `certificate` and `signature` hold the dialog's result texts 1 and 2; on every other answer
// they are untouched. `who` names the caller in the log lines.
int RunAppQrFlow(port::CQRCodeShowDlg& dlg, const std::string& params, const AppQrDialogFields& fields,
                 std::string& certificate, std::string& signature, const char* who);

// The decimal value of a dialog layout text: 0 when it is empty or not a number.
int LayoutOf(const std::string& text);

}  // namespace ql
