// The QR-code export as a host calls it: the mobile-signing fake on 127.0.0.1, the dialog headless
// (no display), and a test phone that reads the picture in the temporary folder and approves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quillora/Quillora.h"
#include "support/services/fake_common.h"
#include "support/services/fake_mobile_sign.h"
#include "support/services/phone.h"
#include "support/testenv.h"

namespace {

using qltest::FakeMobileSignService;

struct ExportWorld {
    qltest::TestFolder folder, tmp;
    FakeMobileSignService fake{Config()};
    qltest::ScopedSettings settings{folder.Path(),
                                    {{"SiblingFolder", qltest::OutDir()},
                                     {"LogFile", folder / "quillora.log"},
                                     {"MobileSignServiceUrl", fake.BaseUrl()},
                                     {"MobileSignAppKey", Config().appKey},
                                     {"MobileSignAppSecret", Config().appSecret},
                                     {"QrDialogTickMs", "20"},
                                     {"QrDialogPresenter", "headless"}}};
    qltest::ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    qltest::ScopedEnv noProxy{"no_proxy", "*"};
    static FakeMobileSignService::Config Config() {
        FakeMobileSignService::Config config;
        config.pendingHoldMs = 10;
        return config;
    }
};

TEST(QrCodeExport, ApprovedOnThePhoneFillsTheBuffersWithoutNul) {
    ExportWorld w;
    qltest::Phone phone(qltest::LookInFolder(w.tmp.Path()), [&](const std::string& id) { w.fake.Confirm(id); });
    std::vector<char> cert(8192, 'Z'), value(2048, 0);  // the certificate buffer was not zeroed
    EXPECT_EQ(QRCodeShowVN_ForKWBDeleteSeal("DEL-SEAL-7", "2", "acct", cert.data(), value.data()), 0);
    ASSERT_EQ(w.fake.EventIds().size(), 1u);
    EXPECT_EQ(phone.Scanned(), w.fake.EventIds()[0]);
    const std::string expect = qltest::TestSignerCertBase64();
    EXPECT_EQ(std::string(cert.data(), expect.size()), expect);
    EXPECT_EQ(cert[expect.size()], 'Z');  // its tail is kept
    EXPECT_TRUE(qltest::VerifyTestSignature("DEL-SEAL-7", value.data()));
    EXPECT_EQ(qltest::ListFolder(w.tmp.Path()), std::vector<std::string>{});
    EXPECT_TRUE(w.fake.Problems().empty()) << w.fake.Problems().front();
}

TEST(QrCodeExport, RefusedOrUnsentLeavesTheBuffers) {
    struct Row {
        const char* mode;
        int rc;
    };
    // Refused on the phone: 101. Mode "3" has no create-sign address: 5, and no dialog.
    for (Row row : {Row{"1", 101}, Row{"3", 5}}) {
        SCOPED_TRACE(row.mode);
        ExportWorld w;
        qltest::Phone phone(qltest::LookInFolder(w.tmp.Path()), [&](const std::string& id) { w.fake.Refuse(id); });
        char cert[64], value[64];
        std::memset(cert, 'c', sizeof cert);
        std::memset(value, 'v', sizeof value);
        EXPECT_EQ(QRCodeShowVN_ForKWBDeleteSeal("D", row.mode, "acct", cert, value), row.rc);
        EXPECT_EQ(std::string(cert, sizeof cert), std::string(sizeof cert, 'c'));
        EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, 'v'));
        EXPECT_EQ(qltest::ListFolder(w.tmp.Path()), std::vector<std::string>{});
    }
    {  // a null buffer is refused before any request is made
        ExportWorld w;
        char value[16] = {};
        EXPECT_EQ(QRCodeShowVN_ForKWBDeleteSeal("D", "1", "acct", nullptr, value), 101);
        EXPECT_EQ(QRCodeShowVN_ForKWBDeleteSeal(nullptr, nullptr, nullptr, value, nullptr), 101);
        EXPECT_TRUE(w.fake.Requests().empty());
    }
}

}  // namespace
