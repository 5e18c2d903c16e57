// The mobile-signing and mobile-shield QR flows through the headless dialog: a test "phone" reads
// the picture the dialog shows and confirms or refuses at the fake; refusals, Escape and failed
// picture requests; no picture file is left on any path.
#include <gtest/gtest.h>

#include <memory>

#include "port/dialog.h"
#include "services/clients_env.h"
#include "services/qrcodeentries.h"
#include "support/services/fake_form_sign.h"
#include "support/services/fake_mobile_sign.h"

using namespace clientstest;
using qltest::FakeFormSignService;
using qltest::FakeMobileSignService;

namespace {

// Checks the two mobile QR entry functions from the call to the returned certificate and
// signature, with no window and no real service. A world object starts a fake and stores matching
// settings, Phone::Install registers a hook that acts on the fake during the dialog, and the entry
// function then blocks until the dialog ends. Phone must be installed before that call and must
// outlive it, since the hook writes into it. This guard takes the global hook away at the end of
// each case.
struct HookGuard {
    ~HookGuard() { ql::port::SetHeadlessDialogHook(nullptr); }
};

enum class Act { Confirm, Refuse, Escape };

// The phone: at tick `at` it reads the shown picture and acts at the fake; Escape is pressed at
// the tick after. Records whether a picture was shown and what the phone read.
struct Phone {
    std::string shownPath, scanned;
    bool shown = false;
    // Takes the common base of both fakes, so the same phone serves the signing and the shield
    // tests. The default tick of 2 leaves one poll that finds the request still pending.
    void Install(qltest::QrServiceFake& fake, Act act, int at = 2) {
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        hook->heard = [this](const std::string& s) {
            shown = true;
            shownPath = s.substr(15, s.size() - 16);  // "picture shown (<path>)"
        };
        // `act` and `at` are copied because they are parameters that end with Install, while the
        // hook runs later. The fake is held by reference and must live until the dialog has
        // closed.
        hook->beforeTick = [this, &fake, act, at](int tick) {
            if (tick != at) return;
            // The scan happens for Escape too; in that case neither branch below runs and the
            // request stays pending.
            scanned = ZbarRead(shownPath);
            if (act == Act::Confirm) fake.Confirm(scanned);
            if (act == Act::Refuse) fake.Refuse(scanned);
        };
        if (act == Act::Escape) hook->escapeAtTick = at + 1;
        ql::port::SetHeadlessDialogHook(hook);
    }
};

// The literal is split because a hex escape takes in every hex digit that follows: joined, "\xFB"
// would also swallow the D and E of "DEL".
const char kDataGbk[] = "\xC7\xA9\xC3\xFB" "DEL";  // "签名DEL" in GBK

struct MobileWorld {
    ClientsEnv env;
    FakeMobileSignService fake;
    // Static so that the constructor can use it before any member exists, and so that the fake,
    // the settings and the log check share one key and secret.
    static FakeMobileSignService::Config Config() {
        FakeMobileSignService::Config config;
        config.pendingHoldMs = 10;
        return config;
    }
    // The fake is built in the initializer list because the body already needs its address.
    MobileWorld() : fake(Config()) {
        env.settings.Set("MobileSignServiceUrl", fake.BaseUrl());
        env.settings.Set("MobileSignAppKey", Config().appKey);
        env.settings.Set("MobileSignAppSecret", Config().appSecret);
        env.settings.Set("QrDialogTickMs", "20");
    }
};

TEST(QrFlowMobile, QRCodeShowVNByWhatThePhoneDoes) {
    struct Row {
        Act act;
        int rc;
    };
    // Refusal and Escape give the same 101, so a caller cannot tell them apart by the return code.
    for (Row row : {Row{Act::Confirm, 0}, Row{Act::Refuse, 101}, Row{Act::Escape, 101}}) {
        SCOPED_TRACE(static_cast<int>(row.act));
        HookGuard guard;
        MobileWorld w;
        Phone phone;
        phone.Install(w.fake, row.act);
        std::string cert = "keep", value = "keep";
        EXPECT_EQ(ql::QRCodeShowVN(kDataGbk, "2", "acct-9", cert, value), row.rc);
        ASSERT_TRUE(phone.shown);
        // Exactly one event per call; as an ASSERT it also protects the [0] access below.
        ASSERT_EQ(w.fake.EventIds().size(), 1u);
        if (row.act != Act::Escape) {
            EXPECT_EQ(phone.scanned, w.fake.EventIds()[0]);
        }
        if (row.rc == 0) {
            EXPECT_EQ(cert, qltest::TestSignerCertBase64());
            // The call receives GBK bytes, but the signature must verify over their UTF-8 form, so
            // the text is converted before it is signed.
            EXPECT_TRUE(qltest::VerifyTestSignature(qltest::GbkToUtf8(kDataGbk), value));
        } else {
            EXPECT_EQ(cert, "keep");
            EXPECT_EQ(value, "keep");
        }
        EXPECT_TRUE(w.env.TempFiles().empty());
        EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
        EXPECT_EQ(w.env.Logs().find(MobileWorld::Config().appSecret), std::string::npos);
    }
}

TEST(QrFlowMobile, AFailedPictureRequestShowsNoDialog) {
    struct Row {
        const char* mode;
        bool serviceUp;
        int rc;
    };
    // Mode "3" leaves the create-sign address empty: the request is never sent (5).
    for (Row row : {Row{"3", true, 5}, Row{"1", false, 5}}) {
        SCOPED_TRACE(row.mode);
        HookGuard guard;
        MobileWorld w;
        // Replaces the address stored by the world with a loopback port where no service is
        // expected. The fake keeps running but is not reached.
        if (!row.serviceUp) w.env.settings.Set("MobileSignServiceUrl", "http://127.0.0.1:1");
        Phone phone;
        // Installed although no dialog should open: its `shown` flag is what proves that none did.
        phone.Install(w.fake, Act::Confirm);
        std::string cert = "keep", value = "keep";
        EXPECT_EQ(ql::QRCodeShowVN(kDataGbk, row.mode, "acct", cert, value), row.rc);
        EXPECT_FALSE(phone.shown);
        EXPECT_EQ(cert, "keep");
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
}

// Stores only the key id and secret, taken from a default Config because the fake is built with
// defaults. The shield's address is no setting here; each test passes it as an argument.
struct ShieldWorld {
    ClientsEnv env;
    FakeFormSignService fake;
    ShieldWorld() {
        env.settings.Set("MobileShieldKeyId", FakeFormSignService::Config{}.keyId);
        env.settings.Set("MobileShieldKeySecret", FakeFormSignService::Config{}.keySecret);
        env.settings.Set("QrDialogTickMs", "20");
    }
};

TEST(QrFlowShield, ConfirmedOrEscaped) {
    struct Row {
        Act act;
        int rc;
    };
    // A refusal at the shield answers a status the dialog reads as "still waiting": only Escape
    // (or the time-out) ends it then.
    for (Row row : {Row{Act::Confirm, 0}, Row{Act::Escape, 101}}) {
        SCOPED_TRACE(static_cast<int>(row.act));
        HookGuard guard;
        ShieldWorld w;
        Phone phone;
        phone.Install(w.fake, row.act);
        std::string info = "keep", sig = "keep";
        EXPECT_EQ(ql::QRCodeShowVN_ForShouJiDun(w.fake.BaseUrl(), "DATA-1", "u-1", "c-9", info, sig), row.rc);
        ASSERT_TRUE(phone.shown);
        ASSERT_EQ(w.fake.QrIds().size(), 1u);
        if (row.rc == 0) {
            EXPECT_EQ(phone.scanned, w.fake.QrIds()[0]);
            EXPECT_EQ(info, qltest::TestSignerCertBase64());
            // Verified over the very text that was passed in, with no conversion in between.
            EXPECT_TRUE(qltest::VerifyTestSignature("DATA-1", sig));
        } else {
            EXPECT_EQ(info, "keep");
            EXPECT_EQ(sig, "keep");
        }
        EXPECT_TRUE(w.env.TempFiles().empty());
        EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
    }
    {  // refused at the shield, then Escape
        HookGuard guard;
        ShieldWorld w;
        Phone phone;
        // Built by hand because Phone::Install always presses Escape one tick after the phone
        // acts. Here the refusal comes at tick 1 and Escape at tick 4, so the dialog has to keep
        // polling through the refused status in between.
        auto hook = std::make_shared<ql::port::HeadlessDialogHook>();
        hook->heard = [&](const std::string& s) { phone.shownPath = s.substr(15, s.size() - 16); };
        hook->beforeTick = [&](int tick) {
            if (tick == 1) w.fake.Refuse(ZbarRead(phone.shownPath));
        };
        hook->escapeAtTick = 4;
        ql::port::SetHeadlessDialogHook(hook);
        std::string info, sig;
        EXPECT_EQ(ql::QRCodeShowVN_ForShouJiDun(w.fake.BaseUrl(), "DATA-1", "u-1", "", info, sig), 101);
        EXPECT_TRUE(w.env.TempFiles().empty());
    }
}

TEST(QrFlowShield, AFailedPictureRequestShowsNoDialog) {
    HookGuard guard;
    ShieldWorld w;
    // Set after the world has stored the matching secret, so the fake and the client now disagree.
    w.env.settings.Set("MobileShieldKeySecret", "ffffffffffffffffffffffffffffffffffffffff");  // refused
    Phone phone;
    phone.Install(w.fake, Act::Confirm);
    std::string info = "keep", sig = "keep";
    const int rc = ql::QRCodeShowVN_ForShouJiDun(w.fake.BaseUrl(), "DATA-1", "u-1", "c-9", info, sig);
    EXPECT_NE(rc, 0);
    // 101 means a dialog that was cancelled or refused, so a failure before the dialog must answer
    // some other code.
    EXPECT_NE(rc, 101);
    EXPECT_FALSE(phone.shown);
    EXPECT_EQ(info, "keep");
    EXPECT_TRUE(w.env.TempFiles().empty());
}

}  // namespace
