// The QR-code dialog's GTK window on a virtual X server: what the screen shows in each layout
// (background, the picture centred, the close button in layout 1 only), zbarimg reading the
// picture off a screenshot, Escape, Enter and a click sent through XTest, a confirmation after
// the "phone" scanned the screen, a run off GTK's thread, and libQuillora.so without GTK.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "port/dialog.h"
#include "support/services/fake_common.h"
#include "support/services/phone.h"
#include "support/testenv.h"
#include "xvfb.h"

// GTK, GLib and fontconfig keep process-wide allocations for good: not leaks of ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libfontconfig.so\nleak:libpango\nleak:libcairo.so\nleak:libgdk_pixbuf\nleak:libX11.so\n"
           "leak:libharfbuzz\nleak:libatk\nleak:libepoxy\nleak:libpixman\nleak:libdbus\n";
}

namespace {

using gtktest::Box;
using gtktest::Rgb;
using ql::port::CQRCodeShowDlg;

const Rgb kBlue{100, 169, 237}, kGrey{140, 140, 140}, kWhite{255, 255, 255}, kFace{240, 240, 240};

class XvfbEnvironment : public ::testing::Environment {
public:
    void SetUp() override { server_ = std::make_unique<gtktest::Xvfb>(); }
    void TearDown() override { server_.reset(); }
    static bool Running() { return server_ && server_->Running(); }

private:
    static std::unique_ptr<gtktest::Xvfb> server_;
};
std::unique_ptr<gtktest::Xvfb> XvfbEnvironment::server_;
[[maybe_unused]] auto* const g_environment = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

// Answers a fixed code, switchable from another thread.
struct Poller : ql::port::QrDialogPoller {
    std::atomic<int> answer{2};
    int PollGov(CQRCodeShowDlg&) override { return answer; }
    int PollMobile(CQRCodeShowDlg&) override { return answer; }
    int PollCloud(CQRCodeShowDlg&) override { return answer; }
    int PollShield(CQRCodeShowDlg&) override { return answer; }
};

std::unique_ptr<ql::port::DialogPresenter> Presenter(std::string* why = nullptr) {
    std::string reason;
    auto presenter = ql::port::LoadGtkPresenter(qltest::OutDir(), 50, reason);
    if (why) *why = reason;
    return presenter;
}

// Waits (at most fifteen seconds, for a loaded machine) until the window's background shows; its box on the screen.
Box WaitForWindow(Rgb background, gtktest::Screenshot* shot = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        gtktest::Screenshot s = gtktest::TakeScreenshot();
        Box box = gtktest::BoxOf(s, background);
        if (box.width >= 300) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));  // let the paint settle
            if (shot) *shot = gtktest::TakeScreenshot();
            return gtktest::BoxOf(shot ? *shot : s, background);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// A QR picture of `payload` in a file; its side in pixels.
int WritePicture(const std::string& path, const std::string& payload) {
    const std::string bmp = qltest::QrBmp(payload);
    qltest::WriteFile(path, bmp);
    return static_cast<unsigned char>(bmp[18]) | (static_cast<unsigned char>(bmp[19]) << 8);
}

struct Seen {
    Box window;
    std::string scanned;
    Rgb buttonCross, pictureCorner, leftOfPicture;
};

// Runs the dialog in `layout` while a user thread looks at the screen and then acts.
int RunWithUser(CQRCodeShowDlg& dlg, Rgb background, int side, Seen& seen,
                const std::function<void(const Box&)>& act) {
    std::thread user([&] {
        gtktest::Screenshot shot;
        seen.window = WaitForWindow(background, &shot);
        if (seen.window.width > 0) {
            const std::string ppm = qltest::OutDir() + "../testdata/gtk-shot-" + std::to_string(::getpid()) + ".ppm";
            shot.SavePpm(ppm);
            seen.scanned = qltest::ZbarRead(ppm);
            std::remove(ppm.c_str());
            const Box& w = seen.window;
            seen.buttonCross = shot.At(w.x + 350 + 17, w.y + 10 + 17);
            const int px = w.x + (w.width - side) / 2, py = w.y + (w.height - side) / 2;
            seen.pictureCorner = shot.At(px, py);
            seen.leftOfPicture = shot.At(px - 1, py);
        }
        act(seen.window);
    });
    auto presenter = Presenter();
    int answer = presenter ? presenter->RunModal(dlg) : -1;
    user.join();
    return answer;
}

class GtkDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(XvfbEnvironment::Running()) << "Xvfb did not start"; }
    qltest::TestFolder dir;
};

TEST_F(GtkDialog, LayoutZeroShowsThePictureOnBlueWithoutAButtonAndEscapeCancels) {
    Poller poller;
    CQRCodeShowDlg dlg;
    dlg.SetPoller(&poller);
    dlg.timeout = "25000";  // a test that goes wrong still ends
    dlg.picturePath = dir / "qr.bmp";
    const int side = WritePicture(dlg.picturePath, "QR-LAYOUT-0");
    Seen seen;
    const int answer = RunWithUser(dlg, kBlue, side, seen, [](const Box& w) {
        gtktest::MovePointer(w.x + 200, w.y + 200);
        gtktest::PressKey("Return");  // Enter does nothing
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        gtktest::PressKey("Escape");
    });
    EXPECT_EQ(answer, ql::port::kIdCancel);
    EXPECT_EQ(dlg.resultCode, 0);
    EXPECT_EQ(seen.window.width, 400);
    EXPECT_EQ(seen.window.height, 400);
    EXPECT_EQ(seen.scanned, "QR-LAYOUT-0");
    EXPECT_EQ(seen.buttonCross, kBlue);      // no close button in layout 0
    EXPECT_EQ(seen.pictureCorner, kWhite);   // the picture's quiet zone starts where centring puts it
    EXPECT_EQ(seen.leftOfPicture, kBlue);
    EXPECT_GT(dlg.PollCount(), 0);
}

TEST_F(GtkDialog, LayoutOneShowsTheCloseButtonAndAClickCancelsWithResultOne) {
    Poller poller;
    CQRCodeShowDlg dlg;
    dlg.SetPoller(&poller);
    dlg.timeout = "25000";
    dlg.layout = 1;
    dlg.picturePath = dir / "qr.bmp";
    const int side = WritePicture(dlg.picturePath, "QR-LAYOUT-1");
    Seen seen;
    const int answer = RunWithUser(dlg, kGrey, side, seen, [](const Box& w) {
        gtktest::ClickAt(w.x + 350 + 17, w.y + 10 + 17);
    });
    EXPECT_EQ(answer, ql::port::kIdCancel);
    EXPECT_EQ(dlg.resultCode, 1);
    EXPECT_EQ(seen.window.width, 400);
    EXPECT_EQ(seen.scanned, "QR-LAYOUT-1");
    EXPECT_EQ(seen.buttonCross, kFace);  // the white cross lets the button face show through
    EXPECT_EQ(seen.pictureCorner, kWhite);
    EXPECT_EQ(seen.leftOfPicture, kGrey);
}

TEST_F(GtkDialog, ThePhoneScansTheScreenAndTheServiceConfirms) {
    Poller poller;
    CQRCodeShowDlg dlg;
    dlg.SetPoller(&poller);
    dlg.timeout = "25000";
    dlg.picturePath = dir / "qr.bmp";
    const int side = WritePicture(dlg.picturePath, "QR-PHONE");
    Seen seen;
    const int answer = RunWithUser(dlg, kBlue, side, seen, [&](const Box&) {
        if (seen.scanned == "QR-PHONE") poller.answer = 0;  // approved on the phone
    });
    EXPECT_EQ(answer, ql::port::kIdOk);
    EXPECT_EQ(seen.scanned, "QR-PHONE");
}

TEST_F(GtkDialog, ARunOffGtksThreadGoesHeadlessWithALogLine) {
    ASSERT_NE(Presenter(), nullptr);  // GTK started on this thread
    std::vector<std::string> lines;
    int answer = -1;
    std::thread other([&] {
        Poller poller;
        poller.answer = 0;
        CQRCodeShowDlg dlg;
        dlg.SetPoller(&poller);
        dlg.SetLog([&](const std::string& line) { lines.push_back(line); });
        auto presenter = Presenter();
        answer = presenter ? presenter->RunModal(dlg) : -2;
    });
    other.join();
    EXPECT_EQ(answer, ql::port::kIdOk);
    bool logged = false;
    for (const std::string& line : lines) logged = logged || line.find("not on GTK's thread") != std::string::npos;
    EXPECT_TRUE(logged);
}

TEST(GtkDialogModule, NoDisplayNoWindowAndTheLibraryListsNoGtk) {
    {
        const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        qltest::ScopedEnv noX("DISPLAY", "");
        qltest::ScopedEnv noWayland("WAYLAND_DISPLAY", "");
        std::string why;
        EXPECT_EQ(Presenter(&why), nullptr);
        EXPECT_NE(why.find("no display"), std::string::npos) << why;
    }
    std::string dynamic;
    ASSERT_EQ(qltest::RunCommand("readelf -d '" QL_LIBRARY_PATH "'", &dynamic), 0);
    EXPECT_NE(dynamic.find("NEEDED"), std::string::npos);
    for (const char* lib : {"libgtk", "libgdk", "libglib", "libgobject", "libcairo", "libX11"})
        EXPECT_EQ(dynamic.find(lib), std::string::npos) << lib;
}

}  // namespace
