// The SM2 reader: only an SM2 key is taken, and it is recorded in the option document.
#include <gtest/gtest.h>

#include "certs/keyfixtures.h"
#include "foundation/options.h"
#include "oldapi/projectname.h"
#include "certs/sm2reader.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "support/testenv.h"

using qltest::ScopedEnv;
using qltest::ScopedSettings;
using qltest::TestFolder;

namespace {

class Sm2Reader : public ::testing::Test {
protected:
    void SetUp() override {
        // The name must be the one given to the driver fixture below, since its hash selects the
        // folder the driver is loaded from.
        VN_SetRYProjectName_Quillora("Sm2Project");
        settings.Set("SystemFolder", driver.SystemFolder());
        ASSERT_TRUE(ql::ParseSignOptions(options, "<Params><outmode>0</outmode></Params>"));
    }
    // The project name is global to the process and would otherwise carry over into later tests.
    void TearDown() override { VN_SetRYProjectName_Quillora(nullptr); }
    int Read(const char* pin = "1234") {
        cert.reset();
        name[0] = '\0';
        return ql::ReadCertSm2(options, name, cert, pin);
    }

    TestFolder folder;
    ScopedEnv tmp{"TMPDIR", folder.Path()};
    ScopedSettings settings{folder.Path()};
    certtest::DriverFixture driver{folder.Path(), "Sm2Project"};
    ql::port::Markup options;
    char name[128] = {};
    ql::port::CertContextPtr cert;
};

// Success adds two entries to the option document, "SM2" with "1" and "PWD" with the pin that was
// passed in, and keeps what was there, such as "outmode".
TEST_F(Sm2Reader, Sm2KeyIsTakenAndRecordedInTheOptions) {
    auto sm2 = certtest::MakeSm2KeyPair(folder.Path(), "sm2", "SM2 Holder");
    driver.Set("key", sm2.keyPath);
    driver.Set("cert", sm2.certPath);
    ASSERT_EQ(Read("8642"), 0);
    EXPECT_STREQ(name, "SM2 Holder");
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(ql::OptionText(options, "SM2"), "1");
    EXPECT_EQ(ql::OptionText(options, "PWD"), "8642");
    EXPECT_EQ(ql::OptionText(options, "outmode"), "0");
}

TEST_F(Sm2Reader, OtherKeysAndDriverAnswersLeaveTheOptionsAlone) {
    auto rsa = certtest::MakeRsaKeyPair(folder.Path(), "rsa", "RSA Holder");
    driver.Set("cert", rsa.certPath);
    driver.Set("key", rsa.keyPath);
    // The whole document is kept for comparison, so that any entry added by one of the four
    // failing reads would show.
    std::string before = options.Doc();
    EXPECT_EQ(Read(), 2015);  // an RSA key (type 1)
    // The control entry makes the driver answer 2016 itself. That number is passed on unchanged,
    // while the reader's own refusals here are all 2015.
    driver.Set("readcertandtype", "2016");
    EXPECT_EQ(Read(), 2016);  // the driver's own answer: read through the CSP
    // The forced answer is removed first, so that the next read tests the hidden entry point
    // alone.
    driver.Erase("readcertandtype");
    driver.Set("hide", "VNKeyReadCertAndType");
    EXPECT_EQ(Read(), 2015);
    // A driver that is not installed gives the same 2015 as one without the entry point or one
    // holding an RSA key.
    settings.Set("SystemFolder", folder / "nodriver");
    EXPECT_EQ(Read(), 2015);
    EXPECT_EQ(options.Doc(), before);
    EXPECT_EQ(cert, nullptr);
}

}  // namespace
