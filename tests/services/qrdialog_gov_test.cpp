// The QR-code dialog polling the government service, headless: a test "phone" reads the picture
// the dialog shows, then the fake confirms or refuses that id; the next poll ends the dialog.
#include <gtest/gtest.h>

#include <memory>

#include "port/dialog.h"
#include "services/clients_env.h"
#include "services/qrdialogpoller.h"
#include "services/tkqrcodesign.h"
#include "support/services/fake_gov_service.h"

using namespace clientstest;
using qltest::FakeGovService;
using qltest::GovIdentity;

namespace {

struct HookGuard {
    ~HookGuard() { ql::port::SetHeadlessDialogHook(nullptr); }
};

TEST(QrDialogGov, PhoneConfirmsOrRefusesTheShownId) {
    for (bool confirm : {true, false}) {
        SCOPED_TRACE(confirm);
        HookGuard guard;
        ClientsEnv env;
        FakeGovService fake;
        env.settings.Set("GovQrServiceUrl", fake.Url());
        env.settings.Set("GovQrSysCode", FakeGovService::Config{}.sysCode);
        env.settings.Set("GovQrAuthCode", FakeGovService::Config{}.authCode);
        env.settings.Set("QrDialogTickMs", "20");
        const std::string picture = env.dir / "qr.bmp";
        ql::CTKQRCodeSign client;
        ASSERT_EQ(client.GetQRCodeImg(picture), 0);

        std::string shown, scanned;
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        hook->heard = [&](const std::string& s) { shown = s; };
        hook->beforeTick = [&](int tick) {
            if (tick != 2) return;  // one pending poll first
            scanned = ZbarRead(picture);
            if (confirm) {
                fake.Confirm(scanned, GovIdentity{"SN-7", "UNI-7", "ENT"});
            } else {
                fake.Refuse(scanned);
            }
        };
        ql::port::SetHeadlessDialogHook(hook);

        ql::port::CQRCodeShowDlg dlg;
        dlg.picturePath = picture;
        dlg.qrId = client.GetQRID();
        dlg.mode = 0;
        EXPECT_EQ(ql::RunQrDialog(dlg), confirm ? ql::port::kIdOk : ql::port::kIdCancel);
        EXPECT_EQ(shown, "picture shown (" + picture + ")");
        EXPECT_EQ(scanned, client.GetQRID());
        EXPECT_EQ(dlg.PollCount(), 2);
        EXPECT_EQ(dlg.resultCode, 0);
        EXPECT_EQ(dlg.tragerSn, confirm ? "SN-7" : "");
        EXPECT_EQ(dlg.uniscid, confirm ? "UNI-7" : "");
        EXPECT_TRUE(fake.Problems().empty());
    }
}

}  // namespace
