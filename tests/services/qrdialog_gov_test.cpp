// The QR-code dialog polling the government service, headless: a test "phone" reads the picture
// the dialog shows, then the fake confirms or refuses that id; the next poll ends the dialog.
#include <gtest/gtest.h>

#include <memory>

#include "port/dialog.h"
#include "services/clients_env.h"
#include "services/qrcodeentries.h"
#include "services/qrdialogpoller.h"
#include "services/tkqrcodesign.h"
#include "support/services/fake_gov_service.h"

using namespace clientstest;
using qltest::FakeGovService;
using qltest::GovIdentity;

namespace {

// Runs the QR dialog's polling loop without a window against a fake government service, with hook
// callbacks playing both the person and the phone. Each case points the settings at the fake,
// installs a hook, runs the dialog or QRCodeShow, and then compares the return code with the
// outputs. The installed hook is global and its lambdas refer to locals of the case, so this guard
// removes it on every exit, including the early return of a failed ASSERT.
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
        // The picture must exist before the dialog opens, because the hook scans this file and the
        // dialog polls for the id obtained here.
        ASSERT_EQ(client.GetQRCodeImg(picture), 0);

        std::string shown, scanned;
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        hook->heard = [&](const std::string& s) { shown = s; };
        hook->beforeTick = [&](int tick) {
            // Tick 1 returns here, so the first poll finds the request undecided. At tick 2 the
            // phone acts before the second poll, which ends the dialog; hence the PollCount of 2
            // below.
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
        // Ties the picture to the polled request: the id decoded from the image must be the one
        // the client holds.
        EXPECT_EQ(scanned, client.GetQRID());
        EXPECT_EQ(dlg.PollCount(), 2);
        // Zero is expected after a refusal too, so only the return value of RunQrDialog tells the
        // two outcomes apart.
        EXPECT_EQ(dlg.resultCode, 0);
        EXPECT_EQ(dlg.tragerSn, confirm ? "SN-7" : "");
        EXPECT_EQ(dlg.uniscid, confirm ? "UNI-7" : "");
        EXPECT_TRUE(fake.Problems().empty()) << fake.Problems().front();
    }
}


// QRCodeShow: the phone reads the picture the dialog shows; the not-RSA flag is set before the
// dialog, even when it is cancelled; the picture file is gone on every path.
TEST(QrDialogGov, QRCodeShowFlows) {
    enum Act { kConfirm, kRefuse, kEscape };
    struct Row {
        const char* certType;
        Act act;
        int rc;
        int notRsa;
    };
    // The flag is expected to be 0 for "rsa" but 1 for "RSA", so the comparison of the certificate
    // type is case sensitive.
    for (Row row : {Row{"rsa", kConfirm, 0, 0}, Row{"RSA", kEscape, 101, 1}, Row{"SM2", kRefuse, 101, 1}}) {
        SCOPED_TRACE(row.certType);
        HookGuard guard;
        ClientsEnv env;
        FakeGovService::Config config;
        config.certType = row.certType;
        FakeGovService fake(config);
        env.settings.Set("GovQrServiceUrl", fake.Url());
        env.settings.Set("GovQrSysCode", config.sysCode);
        env.settings.Set("GovQrAuthCode", config.authCode);
        env.settings.Set("QrDialogTickMs", "20");
        std::string shownPath;
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        // Strips the 15 characters of "picture shown (" and the closing bracket. For "picture
        // shown (/t/a.bmp)", 24 characters long, this is substr(15, 8), giving "/t/a.bmp".
        hook->heard = [&](const std::string& s) { shownPath = s.substr(15, s.size() - 16); };
        hook->beforeTick = [&](int tick) {
            if (tick != 1 || row.act == kEscape) return;
            const std::string id = ZbarRead(shownPath);
            if (row.act == kConfirm) {
                fake.Confirm(id, GovIdentity{"SN-1", "UNI-1", "ENT"});
            } else {
                fake.Refuse(id);
            }
        };
        if (row.act == kEscape) hook->escapeAtTick = 2;
        ql::port::SetHeadlessDialogHook(hook);
        // Marker values: a cancelled dialog must leave them alone, while a confirmed one must
        // replace all three.
        std::string sn = "keep", uni = "keep", ent = "keep";
        int notRsa = -1;
        EXPECT_EQ(ql::QRCodeShow(sn, uni, notRsa, ent), row.rc);
        EXPECT_EQ(notRsa, row.notRsa);
        EXPECT_FALSE(shownPath.empty());
        EXPECT_EQ(sn, row.rc == 0 ? "SN-1" : "keep");
        EXPECT_EQ(uni, row.rc == 0 ? "UNI-1" : "keep");
        EXPECT_EQ(ent, row.rc == 0 ? "ENT" : "keep");
        EXPECT_TRUE(env.TempFiles().empty());
        EXPECT_TRUE(fake.Problems().empty());
    }
    {  // a failed picture request answers its code and shows no dialog
        HookGuard guard;
        ClientsEnv env;
        env.settings.Set("GovQrServiceUrl", "");
        bool shown = false;
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        hook->heard = [&](const std::string&) { shown = true; };
        ql::port::SetHeadlessDialogHook(hook);
        std::string sn, uni, ent;
        int notRsa = -1;
        EXPECT_NE(ql::QRCodeShow(sn, uni, notRsa, ent), 0);
        EXPECT_FALSE(shown);
        // The marker survives here, unlike after a cancelled dialog: when the picture request
        // fails, the flag is not written at all.
        EXPECT_EQ(notRsa, -1);
        EXPECT_TRUE(env.TempFiles().empty());
    }
}

}  // namespace
