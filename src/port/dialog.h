// The modal QR-code dialog: a controller with no UI, and the presenters that run it.
//
// CQRCodeShowDlg holds the dialog's fields and decides everything: OnTimer is one tick of the
// one-second timer, given the tick count by its caller, and makes at most one synchronous poll
// through its poller. A presenter runs the controller modally on the calling thread and reports
// Escape, the close button and the window's close. The headless presenter ticks on the calling
// thread and shows nothing; its test hook hears the picture being shown and presses keys. The GTK
// presenter shows the window from a module of its own (port/qrdialog_module.h).
// Enter and other keys do nothing: only a service answer confirms.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "port/dynlib.h"

namespace ql::port {

constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// QRCodeDlgMode: which service the dialog asks on each tick.
enum QRCodeDlgMode : int {
    kQrModeGov = 0,       // government QR authentication status
    kQrModeMobile = 1,    // mobile-signing result
    kQrModeApp = 100,     // the customer app-signature library
    kQrModeCloud = 102,   // cloud QR-signing result
    kQrModeShield = 103,  // mobile-shield result
};

// QRCodeDlgResult: why a cancelled dialog ended.
enum QRCodeDlgResult : int {
    kQrResultNone = 0,     // service answer or Escape / window close
    kQrResultClosed = 1,   // close button or time-out
    kQrResultUnknown = 2,  // result message with an unknown value
};

class CQRCodeShowDlg;

// The service side of a tick: one synchronous exchange each. Each answers the service's raw code
// (0 done, 1 refused, other: still waiting) and, on 0, fills the dialog's out fields of its mode.
class QrDialogPoller {
public:
    virtual ~QrDialogPoller() = default;
    virtual int PollGov(CQRCodeShowDlg& dlg) = 0;     // mode 0 and unlisted modes
    virtual int PollMobile(CQRCodeShowDlg& dlg) = 0;  // mode 1
    virtual int PollCloud(CQRCodeShowDlg& dlg) = 0;   // mode 102
    virtual int PollShield(CQRCodeShowDlg& dlg) = 0;  // mode 103
};

// Entries of the customer app-signature library.
using SearchQRCodeReqFn = int (*)(const char* params, const char* requestId, char* buffer, char** second, int flag);
using FreeMemoryFn = void (*)(char* text);

constexpr size_t kSearchBufferSize = 10240;

class CQRCodeShowDlg {
public:
    CQRCodeShowDlg();  // binds the app-signature library (LoadGRXDll)
    ~CQRCodeShowDlg();
    CQRCodeShowDlg(const CQRCodeShowDlg&) = delete;
    CQRCodeShowDlg& operator=(const CQRCodeShowDlg&) = delete;

    // Loads the app-signature library and binds its two entries: 1 when it does not load.
    int LoadGRXDll();

    void OnInitDialog(uint32_t now);  // takes the start tick, starts the timer
    void OnTimer(uint32_t now);       // one tick: time-out test, else one poll
    void OnBnClickedClose();          // result 1, cancel
    void OnQRCodeResult(int wParam);  // 1 time-out, 0 success, other unknown error
    void OnEscape();                  // cancel, result stays 0
    void OnWindowClose();             // as Escape
    void OnKey(int key);              // Enter and others: nothing

    // The time-out in ms that the tick compares with: "" gives 60000, text without leading
    // digits 0, a negative value 60000 (it could never pass).
    uint32_t TimeoutMs() const;

    bool TimerRunning() const { return timerRunning_; }
    bool Ended() const { return modalAnswer_ != 0; }
    int ModalAnswer() const { return modalAnswer_; }  // kIdOk, kIdCancel, 0 while running
    int PollCount() const { return pollCount_; }

    void SetPoller(QrDialogPoller* poller) { poller_ = poller; }
    // Trace lines of the dialog's steps (the creator's log); never given a secret.
    void SetLog(std::function<void(const std::string&)> log) { log_ = std::move(log); }
    void Trace(const std::string& line) const { Log(line); }

    // In and out fields, in the dialog's order.
    std::string picturePath;
    int resultCode = kQrResultNone;
    uint32_t startTick = 0;
    std::string qrId;
    std::string tragerSn, uniscid, entname;
    std::string shieldUserId, shieldUrl;
    int mode = kQrModeGov;
    std::string eventId;
    std::string resultText1, resultText2;
    std::string mobileMode, account;
    std::string providerParams;
    std::string requestId;
    SearchQRCodeReqFn searchEntry = nullptr;
    FreeMemoryFn freeEntry = nullptr;
    std::string cloudEventId, cloudUserName;
    std::string timeout;
    int searchFlag = 0;
    int layout = 0;
    std::string shieldCompanyId;

private:
    int PollApp();
    void EndDialog(int answer);
    void Log(const std::string& line) const;

    DynLib grx_;
    QrDialogPoller* poller_ = nullptr;
    std::function<void(const std::string&)> log_;
    bool timerRunning_ = false;
    int modalAnswer_ = 0;
    int pollCount_ = 0;
};

// Runs a dialog modally on the calling thread; answers kIdOk or kIdCancel.
class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    virtual int RunModal(CQRCodeShowDlg& dlg) = 0;
};

// What a test sees of a headless run, and the keys it presses (tick numbers count from 1).
struct HeadlessDialogHook {
    std::function<void(const std::string&)> heard;  // "picture shown (<path>)"
    int escapeAtTick = 0;                           // 0: never
    int closeAtTick = 0;
    int windowCloseAtTick = 0;
    std::function<void(int tick)> beforeTick;       // e.g. the test's "phone"
};

// Ticks on the calling thread every tickMs, reading the tick count from port::TickCount.
class HeadlessPresenter : public DialogPresenter {
public:
    explicit HeadlessPresenter(unsigned tickMs = 1000) : tickMs_(tickMs) {}
    int RunModal(CQRCodeShowDlg& dlg) override;

private:
    unsigned tickMs_;
};

// The GTK presenter of the window module "libQuilloraQrDialog.so" in `folder`: only when DISPLAY
// or WAYLAND_DISPLAY is set, the module loads and GTK starts (gtk_init_check, once per process, on
// the calling thread, which is GTK's from then on). Null otherwise, with the reason in `why`. The
// module stays loaded for the process. A run on a thread other than GTK's goes headless, with a
// line in the dialog's log.
std::unique_ptr<DialogPresenter> LoadGtkPresenter(const std::string& folder, unsigned tickMs, std::string& why);

// The presenter the settings choose: "QrDialogPresenter" auto (default; any other value too) and
// gtk take the GTK presenter from the library's own folder when it can run, else the headless
// one; headless always runs headless. The tick period is "QrDialogTickMs" (default 1000, 1 to
// 60000). `note` receives why a GTK presenter was not used, when one could have been.
std::unique_ptr<DialogPresenter> MakeDialogPresenter(std::string* note = nullptr);

// Process-wide hook for headless runs (tests); read as a snapshot under a lock.
void SetHeadlessDialogHook(std::shared_ptr<const HeadlessDialogHook> hook);

}  // namespace ql::port
