// The QR-code dialog's controller and the headless presenter.
#include "port/dialog.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "port/clock.h"
#include "port/debugout.h"
#include "port/module.h"
#include "port/settings.h"

namespace ql::port {

namespace {
constexpr uint32_t kDefaultTimeoutMs = 60000;

std::mutex g_hookMutex;
std::shared_ptr<const HeadlessDialogHook> g_hook;

// Copies the shared pointer under the lock, so a run keeps the hook it started with alive even
// when SetHeadlessDialogHook installs another meanwhile.
std::shared_ptr<const HeadlessDialogHook> HookSnapshot() {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    return g_hook;
}
}  // namespace

void SetHeadlessDialogHook(std::shared_ptr<const HeadlessDialogHook> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

CQRCodeShowDlg::CQRCodeShowDlg() { LoadGRXDll(); }

CQRCodeShowDlg::~CQRCodeShowDlg() = default;  // the DynLib frees the library

// A missing entry is only logged and the answer is still 0, so PollApp tests each entry before it
// calls through it.
int CQRCodeShowDlg::LoadGRXDll() {
    if (!grx_.Load("GRXAppSignature.dll")) return 1;
    searchEntry = grx_.Entry<SearchQRCodeReqFn>("VN_SearchQRCodeReq");
    if (!searchEntry) Log("LoadGRXDll: VN_SearchQRCodeReq is missing");
    freeEntry = grx_.Entry<FreeMemoryFn>("VN_FreeMemory");
    if (!freeEntry) Log("LoadGRXDll: VN_FreeMemory is missing");
    return 0;
}

void CQRCodeShowDlg::Log(const std::string& line) const {
    if (log_) log_(line);
}

uint32_t CQRCodeShowDlg::TimeoutMs() const {
    if (timeout.empty()) return kDefaultTimeoutMs;
    long value = std::atol(timeout.c_str());
    // A negative time-out could never pass the unsigned comparison: it means the default.
    if (value < 0) return kDefaultTimeoutMs;
    // Held at the maximum before the cast: with a 64-bit long, 5000000000 becomes 4294967295
    // instead of wrapping to 705032704.
    if (value > static_cast<long>(UINT32_MAX)) return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

void CQRCodeShowDlg::OnInitDialog(uint32_t now) {
    Log("CQRCodeShowDlg::OnInitDialog");
    startTick = now;
    timerRunning_ = true;
}

// The first answer wins, since a later call finds modalAnswer_ set. The answer must not be 0,
// because Ended() reads 0 as still running.
void CQRCodeShowDlg::EndDialog(int answer) {
    timerRunning_ = false;
    if (modalAnswer_ == 0) modalAnswer_ = answer;
}

void CQRCodeShowDlg::OnTimer(uint32_t now) {
    if (!timerRunning_ || Ended()) return;
    Log("CQRCodeShowDlg::OnTimer");
    // Unsigned subtraction gives the elapsed time even when the tick count wraps: start 4294967000
    // and now 704 give 1000. The comparison is strict, so with the default an elapsed 60000 still
    // polls and 60001 times out.
    if (static_cast<uint32_t>(now - startTick) > TimeoutMs()) {
        timerRunning_ = false;
        OnQRCodeResult(1);  // the result message, no poll on this tick
        return;
    }
    // 2 stands for still waiting, so a service mode without a poller keeps ticking until the
    // time-out or a cancel.
    int answer = 2;
    ++pollCount_;
    switch (mode) {
    case kQrModeApp:
        answer = PollApp();
        break;
    case kQrModeMobile:
        answer = poller_ ? poller_->PollMobile(*this) : 2;
        break;
    case kQrModeCloud:
        answer = poller_ ? poller_->PollCloud(*this) : 2;
        break;
    case kQrModeShield:
        answer = poller_ ? poller_->PollShield(*this) : 2;
        break;
    default:
        answer = poller_ ? poller_->PollGov(*this) : 2;
        break;
    }
    // 0 confirms and 1 cancels. 100 cancels only when it comes from the app library; from the
    // other services it means still waiting, like any other code. resultCode is left alone, which
    // tells a refusal from the close button or a time-out.
    if (answer == 0) {
        EndDialog(kIdOk);
    } else if (answer == 1 || (mode == kQrModeApp && answer == 100)) {
        EndDialog(kIdCancel);
    }
}

int CQRCodeShowDlg::PollApp() {
    // Without the entry the answer is 1, which OnTimer turns into a cancel on that same tick.
    if (!searchEntry) {
        --pollCount_;  // no call was made
        return 1;
    }
    // One spare byte past the library's 10240 stays NUL, whatever it writes.
    std::vector<char> buffer(kSearchBufferSize + 1, '\0');
    char* second = nullptr;
    int answer = searchEntry(providerParams.c_str(), requestId.c_str(), buffer.data(), &second, searchFlag);
    buffer[kSearchBufferSize] = '\0';
    resultText1 = buffer.data();
    resultText2 = second ? second : "";
    // The text has been copied into resultText2 by now. It goes back through the library's own
    // release function, because the library's allocator need not be the one used here.
    if (second && freeEntry) freeEntry(second);
    return answer;
}

void CQRCodeShowDlg::OnBnClickedClose() {
    // Tested before resultCode is written, so a late click cannot change the result of a dialog
    // that has already been answered.
    if (Ended()) return;
    DebugOutputString("用户取消操作");
    resultCode = kQrResultClosed;
    EndDialog(kIdCancel);
}

void CQRCodeShowDlg::OnQRCodeResult(int wParam) {
    if (Ended()) return;
    if (wParam == 1) {
        DebugOutputString("超时了");
        resultCode = kQrResultClosed;
        EndDialog(kIdCancel);
    } else if (wParam == 0) {
        DebugOutputString("成功");
        resultText1.clear();
        resultText2.clear();
        EndDialog(kIdOk);
    } else {
        DebugOutputString("未知错误");
        resultCode = kQrResultUnknown;
        EndDialog(kIdCancel);
    }
}

void CQRCodeShowDlg::OnEscape() {
    if (!Ended()) EndDialog(kIdCancel);
}

void CQRCodeShowDlg::OnWindowClose() { OnEscape(); }

void CQRCodeShowDlg::OnKey(int /*key*/) {}

// Each round sleeps first, then lets the hook act, then ticks the controller, so the first poll
// comes one full period after OnInitDialog.
int HeadlessPresenter::RunModal(CQRCodeShowDlg& dlg) {
    std::shared_ptr<const HeadlessDialogHook> hook = HookSnapshot();
    dlg.OnInitDialog(TickCount());
    if (hook && hook->heard && !dlg.picturePath.empty()) hook->heard("picture shown (" + dlg.picturePath + ")");
    for (int tick = 1; !dlg.Ended(); ++tick) {
        std::this_thread::sleep_for(std::chrono::milliseconds(tickMs_));
        if (hook) {
            if (hook->beforeTick) hook->beforeTick(tick);
            if (hook->escapeAtTick == tick) dlg.OnEscape();
            if (hook->closeAtTick == tick) dlg.OnBnClickedClose();
            if (hook->windowCloseAtTick == tick) dlg.OnWindowClose();
            // A key pressed at tick n ends the run before that tick's poll: with closeAtTick 1,
            // PollCount() stays 0.
            if (dlg.Ended()) break;
        }
        dlg.OnTimer(TickCount());
    }
    return dlg.ModalAnswer();
}

std::unique_ptr<DialogPresenter> MakeDialogPresenter(std::string* note) {
    long tickMs = SettingInt("QrDialogTickMs", 1000);
    // A period out of range is replaced by the default, not moved to the nearest bound: 0 and
    // 70000 both give 1000.
    if (tickMs < 1 || tickMs > 60000) tickMs = 1000;
    const unsigned tick = static_cast<unsigned>(tickMs);
    if (Setting("QrDialogPresenter") != "headless") {
        std::string why;
        if (std::unique_ptr<DialogPresenter> gtk = LoadGtkPresenter(ModuleFolder(), tick, why)) return gtk;
        if (note) *note = why;
    }
    return std::make_unique<HeadlessPresenter>(tick);
}

}  // namespace ql::port
