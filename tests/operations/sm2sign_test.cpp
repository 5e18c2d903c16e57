// The multi-signature export with an SM2 USB key (the driver fake over an SM2 key made at test
// time): the GM signature window signed by the key, the PKCS#7 by a created certificate, both
// checked with tools no one here wrote; the driver's refusals and their end states.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include "VN_SigReadPDF.h"
#include "certs/keyfixtures.h"
#include "demo_material.h"
#include "foundation/base64.h"
#include "operations/sm2windowstep.h"
#include "operations/sm2sign_support.h"
#include "port/markup.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using sm2test::GmWindow;
using sm2test::Sm2World;

// The window step over a host block: the request made from the block and the test PIN, what the
// step changed written back into the block.
int WindowStep(ql::port::Markup& options, SignPDFParamEx& param, const std::string& side,
               const std::string& prepared) {
    ql::SignRequest request(param, sm2test::kPin, 0);
    const int rc = ql::WriteSm2WindowStep(options, request, param, side, prepared);
    ql::WriteBackChanges(request, param);
    return rc;
}

class Sm2Signing : public ::testing::Test {
protected:
    Sm2World world_;
};

TEST_F(Sm2Signing, DataModesSignTheGmWindowAndThePkcs7) {
    struct Case {
        int mode, length;
    } cases[] = {{0, 0}, {1, 3000}, {2, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        std::string out = world_.folder / ("signed-" + std::to_string(c.mode) + ".pdf");
        sm2test::Outcome r = world_.Sign(out, c.mode, c.length);
        ASSERT_EQ(r.rc, 0) << world_.Logs();
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;
        auto sigs = qltest::Pdfsig(out, &report);
        ASSERT_EQ(sigs.size(), 1u) << report;
        if (c.mode == 0) {
            EXPECT_TRUE(sigs[0].valid && sigs[0].wholeDocument) << report;
            EXPECT_TRUE(qltest::CmsVerifyLastSignature(out, world_.folder.Path(), &report)) << report;
        } else {
            // Modes 1 and 2 sign the first N bytes of the /ByteRange data (or their SHA-1), which
            // is what openssl verifies the PKCS#7 over.
            EXPECT_TRUE(sm2test::CmsVerifyOver(out, world_.folder.Path(), c.mode, c.length, &report)) << report;
        }
        // The created certificate carries the key certificate's name.
        EXPECT_EQ(r.signer, "SM2 Test Signer");
        EXPECT_EQ(r.param.nKeyType, 1);

        std::string file = qltest::ReadFile(out);
        GmWindow w;
        ASSERT_TRUE(sm2test::FindGmWindow(file, w)) << "no GM window";
        std::string data = file.substr(0, static_cast<size_t>(w.start)) +
                           file.substr(static_cast<size_t>(w.second), static_cast<size_t>(w.secondLength));
        EXPECT_EQ(w.second + w.secondLength, static_cast<long long>(file.size()));
        std::string signedData = data;
        if (c.mode == 1) signedData = data.substr(0, static_cast<size_t>(c.length));
        if (c.mode == 2) {
            unsigned char sha[20];
            SHA1(reinterpret_cast<const unsigned char*>(data.data()), static_cast<size_t>(c.length), sha);
            signedData.assign(reinterpret_cast<char*>(sha), 20);
        }
        EXPECT_TRUE(sm2test::VerifySm2(world_.key.certPath, signedData, ql::Base64DecodeString(w.base64)));
        EXPECT_FALSE(sm2test::VerifySm2(world_.key.certPath, signedData + "x", ql::Base64DecodeString(w.base64)));
        // The side file is the window, its path in szSM2WindowFile.
        std::string side(r.param.szSM2WindowFile, strnlen(r.param.szSM2WindowFile, 260));
        ASSERT_FALSE(side.empty());
        EXPECT_EQ(qltest::ReadFile(side), file.substr(static_cast<size_t>(w.start), 12290));
        std::remove(side.c_str());
        std::remove(r.contents.c_str());
    }
    // The PIN went to the driver and nowhere else.
    EXPECT_EQ(world_.Logs().find(sm2test::kPin), std::string::npos);
    EXPECT_NE(world_.driver.Calls().find("VNSignMessage 0"), std::string::npos);
}

// A refused size query (505 inside) and a refused signing (a wrong PIN: 2 inside) both end the
// call with 101: the output path keeps the prepared file with its "*"-filled window, nothing is
// handed back, and no work file of the call stays.
TEST_F(Sm2Signing, DriverRefusalsEndWithThePreparedFileAndTheFill) {
    struct Case {
        const char* name;
        const char* control;
        const char* value;
    } cases[] = {{"size query refused", "sign", "2020"}, {"wrong PIN", "pin", "another"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_.driver.Set(c.control, c.value);
        std::string out = world_.folder / "refused.pdf";
        sm2test::Outcome r = world_.Sign(out, 0, 0);
        world_.driver.Erase(c.control);
        EXPECT_EQ(r.rc, QL_NEWSIGN_SM2_WINDOW_FAILED);
        EXPECT_TRUE(r.contents.empty());
        EXPECT_EQ(r.param.szSM2WindowFile[0], '\0');
        std::string file = qltest::ReadFile(out);
        GmWindow w;
        ASSERT_TRUE(sm2test::FindGmWindow(file, w));
        EXPECT_TRUE(w.base64.empty());
        EXPECT_EQ(file.find("/Contents/ByteRange["), static_cast<size_t>(w.start) + 12290) << "no PKCS#7 window";
        EXPECT_TRUE(qltest::ListFolder(world_.tmp.Path()).empty());
    }
}

// Out modes 1 and 2 get the window with its "*" fill alone; the driver is not asked.
TEST_F(Sm2Signing, OutModesWithoutDriverWriteTheFilledWindow) {
    for (int outMode : {QL_OUT_OUTURL, QL_OUT_MULTIFILE}) {
        SCOPED_TRACE(outMode);
        std::string prepared = world_.folder / "prepared.pdf";
        ql::port::Markup options;
        ASSERT_TRUE(world_.Prepare(prepared, options));
        SignPDFParamEx param{};
        param.nOutMode = outMode;
        std::string side = world_.folder / "side";
        std::string calls = world_.driver.Calls();
        ASSERT_EQ(WindowStep(options, param, side, prepared), QL_NEWSIGN_OK);
        EXPECT_EQ(world_.driver.Calls(), calls);
        GmWindow w;
        std::string file = qltest::ReadFile(prepared);
        ASSERT_TRUE(sm2test::FindGmWindow(file, w));
        EXPECT_TRUE(w.base64.empty());
        EXPECT_EQ(qltest::ReadFile(side), file.substr(static_cast<size_t>(w.start), 12290));
        EXPECT_EQ(std::string(param.szSM2WindowFile), side);
        EXPECT_EQ(param.nKeyType, 1);
    }
}

// A host text in szSM2WindowFile that leaves no room for the path: 101 before anything is
// written; a missing window element: 100.
TEST_F(Sm2Signing, WindowStepRefusals) {
    std::string prepared = world_.folder / "prepared.pdf";
    ql::port::Markup options;
    ASSERT_TRUE(world_.Prepare(prepared, options));
    std::string before = qltest::ReadFile(prepared);
    SignPDFParamEx param{};
    std::memset(param.szSM2WindowFile, 'h', 250);
    std::string side = world_.folder / "side-file-with-a-name-too-long-to-fit";
    EXPECT_EQ(WindowStep(options, param, side, prepared), QL_NEWSIGN_SM2_WINDOW_FAILED);
    EXPECT_EQ(qltest::ReadFile(prepared), before);
    EXPECT_FALSE(qltest::Exists(side));
    ql::port::Markup bare;
    ASSERT_TRUE(bare.SetDoc("<Params><SM2>1</SM2><nPrevXrefPos>1</nPrevXrefPos></Params>"));
    SignPDFParamEx fresh{};
    EXPECT_EQ(WindowStep(bare, fresh, side, prepared), QL_NEWSIGN_WINDOW_INFO_MISSING);
}

}  // namespace
