// The GTK presenter: the window module loaded from the library's folder, GTK started once, and a
// modal run whose window calls back into the controller.
#include <cstdlib>
#include <mutex>

#include "port/clock.h"
#include "port/dialog.h"
#include "port/dynlib.h"
#include "port/qrdialog_module.h"

namespace ql::port {
namespace {

// The module, once loaded, stays for the process: GTK cannot be unloaded.
struct WindowModule {
    // Guards the three fields below. LoadGtkPresenter holds it through the init call as well,
    // while a presenter runs with its own copy of the run pointer and takes no lock.
    std::mutex mutex;
    DynLib* lib = nullptr;  // never freed
    QlQrDialogInitFn init = nullptr;
    QlQrDialogRunFn run = nullptr;
};

WindowModule& Module() {
    static WindowModule* module = new WindowModule;  // never destroyed: runs may outlive statics
    return *module;
}

// A variable that is set but empty counts as no display.
bool DisplayNamed() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

// The pointer must be the one that RunModal stored in view.controller; the cast relies on it.
CQRCodeShowDlg& Dlg(void* controller) { return *static_cast<CQRCodeShowDlg*>(controller); }

class GtkPresenter : public DialogPresenter {
public:
    GtkPresenter(QlQrDialogRunFn run, unsigned tickMs) : run_(run), tickMs_(tickMs) {}

    int RunModal(CQRCodeShowDlg& dlg) override {
        QlQrDialogView view{};
        view.version = kQrDialogModuleVersion;
        // Borrowed, not copied: dlg and its picturePath must stay as they are until run_ returns.
        view.picturePath = dlg.picturePath.c_str();
        view.layout = dlg.layout;
        view.tickMs = tickMs_;
        view.controller = &dlg;
        // The lambdas capture nothing, so they convert to plain function pointers; the controller
        // reaches them through the void pointer instead.
        view.tick = [](void* c) { Dlg(c).OnTimer(TickCount()); };
        view.escape = [](void* c) { Dlg(c).OnEscape(); };
        view.closeButton = [](void* c) { Dlg(c).OnBnClickedClose(); };
        view.windowClose = [](void* c) { Dlg(c).OnWindowClose(); };
        view.ended = [](void* c) { return Dlg(c).Ended() ? 1 : 0; };
        view.log = [](void* c, const char* line) { Dlg(c).Trace(line ? line : ""); };
        // Must come before run_, because OnTimer ignores ticks until the timer is marked as
        // running.
        dlg.OnInitDialog(TickCount());
        const int rc = run_(&view);
        if (rc == kQrDialogModuleOk) return dlg.ModalAnswer();
        dlg.Trace(rc == kQrDialogModuleWrongThread
                      ? "CQRCodeShowDlg: not on GTK's thread, the dialog runs headless"
                      : "CQRCodeShowDlg: the window module refused the run, the dialog runs headless");
        // The headless run calls OnInitDialog again, so the time-out is counted from here and not
        // from the refused attempt.
        return HeadlessPresenter(tickMs_).RunModal(dlg);
    }

private:
    QlQrDialogRunFn run_;
    unsigned tickMs_;
};

}  // namespace

std::unique_ptr<DialogPresenter> LoadGtkPresenter(const std::string& folder, unsigned tickMs, std::string& why) {
    if (!DisplayNamed()) {
        why = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    WindowModule& m = Module();
    std::lock_guard<std::mutex> lock(m.mutex);
    // A failed load leaves lib null, so the next call tries again; once loaded, the module is
    // reused.
    if (!m.lib) {
        auto lib = std::make_unique<DynLib>();
        // DynLib turns this name into libQuilloraQrDialog.so and looks in the given folder only.
        if (!lib->LoadFrom({folder}, "QuilloraQrDialog.dll")) {
            why = "the window module libQuilloraQrDialog.so is not in " + folder;
            return nullptr;
        }
        m.init = lib->Entry<QlQrDialogInitFn>("QlQrDialogInit");
        m.run = lib->Entry<QlQrDialogRunFn>("QlQrDialogRun");
        // Giving up ownership keeps the DynLib destructor from closing the library. This happens
        // even when an entry is missing, so later calls fail at the next test without loading
        // again.
        m.lib = lib.release();
    }
    if (!m.init || !m.run) {
        why = "the window module lacks its entries";
        return nullptr;
    }
    // Asked on each call that gets this far, not only after the first load, so a start that failed
    // once can succeed later.
    if (m.init() != kQrDialogModuleOk) {
        why = "GTK did not start on the display";
        return nullptr;
    }
    return std::make_unique<GtkPresenter>(m.run, tickMs);
}

}  // namespace ql::port
