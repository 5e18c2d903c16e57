// Two-phase signing: a first phase through the multi-signature export, the second through
// VN_SignPDF_New_MergeMutiSignature, which must rebuild the first phase's file byte for byte;
// the bare-text windows of "SM2" = 201 and the inputs the Merge refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "operations/sm2sign_support.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

const char kPfxPassword[] = "merge-pass";

class Merge : public ::testing::Test {
protected:
    Merge() { EXPECT_TRUE(demo::MakeTestPfx(pfx_, kPfxPassword)); }

    // A first phase with the PFX file; answers the signed file's path and fills content/signer.
    std::string FirstPhase(const std::string& out, std::string& content, std::string& signer) {
        SignPDFParamEx param;
        std::memset(&param, 0, sizeof param);
        param.nIsDemo = QL_KEY_PFX_FILE;
        std::strcpy(param.szSignatureVersion, "V2.1");
        int err = 0;
        void* reader = VN_SigReadPDF_Open(w_.sample.c_str(), &err);
        char contents[1024] = {}, name[1024] = {};
        std::string options = "<Params><pfxfilepath>" + pfx_ + "</pfxfilepath></Params>";
        int rc = VN_SignPDF_New_MutiSignature(&param, w_.sample.c_str(), out.c_str(), contents, w_.seal.c_str(), 300,
                                              400, 1, 1, 0, reader, 0, kPfxPassword, "seal-SM2 Seal",
                                              "SM2 Test Signer@Seal Office@0001", "info2", name, sm2test::kSignTime, 1,
                                              options.c_str());
        VN_SigReadPDF_Close(reader);
        EXPECT_EQ(rc, 0);
        content = contents;
        signer = name;
        return out;
    }

    int Merge2(const std::string& out, const std::string& signatureFile, const std::string& signer,
               const std::string& options) {
        int err = 0;
        void* reader = VN_SigReadPDF_Open(w_.sample.c_str(), &err);
        int rc = VN_SignPDF_New_MergeMutiSignature(w_.sample.c_str(), out.c_str(), signatureFile.c_str(),
                                                   w_.seal.c_str(), 300, 400, 1, 1, 0, reader, 0, nullptr,
                                                   "seal-SM2 Seal", "SM2 Test Signer@Seal Office@0001", "info2",
                                                   signer.c_str(), sm2test::kSignTime, 1, options.c_str());
        VN_SigReadPDF_Close(reader);
        return rc;
    }

    sm2test::Sm2World w_;
    std::string pfx_ = w_.folder / "merge.pfx";
};

// "SM2" = 0 (or no option at all, or options without a root): the content file of a first phase
// spliced into the rebuilt update gives the first phase's signed file.
TEST_F(Merge, PfxFirstPhaseIsRebuiltByteForByte) {
    std::string content, signer;
    std::string first = FirstPhase(w_.folder / "first.pdf", content, signer);
    ASSERT_FALSE(content.empty());
    const std::string before = qltest::ReadFile(content);
    for (const char* options : {"<Params><SM2>0</SM2></Params>", "<Params/>", ""}) {
        SCOPED_TRACE(options);
        std::string out = w_.folder / "merged.pdf";
        ASSERT_EQ(Merge2(out, content, signer, options), 0) << w_.Logs();
        EXPECT_EQ(qltest::ReadFile(out), qltest::ReadFile(first));
        EXPECT_EQ(qltest::ReadFile(content), before) << "the window file is spliced, never rewritten";
        std::remove(out.c_str());
    }
    EXPECT_NE(qltest::ReadFile(first).find("/VNSignatureMode(0)"), std::string::npos);
    EXPECT_TRUE(qltest::ListFolder(w_.tmp.Path()).size() <= 1u) << "only the first phase's content file stays";
    std::remove(content.c_str());
}

// The SM2 key's first phase: its GM text (the side file before the fill) as "SM2Sign" and its
// content file give the signed file again; "SM2Sign" before "SM2" is not found and refused.
TEST_F(Merge, Sm2FirstPhaseIsRebuiltFromItsGmText) {
    std::string first = w_.folder / "first-sm2.pdf";
    sm2test::Outcome r = w_.Sign(first, 0, 0);
    ASSERT_EQ(r.rc, 0) << w_.Logs();
    std::string side = qltest::ReadFile(std::string(r.param.szSM2WindowFile));
    std::string gmText = side.substr(0, side.find('*'));
    std::string out = w_.folder / "merged-sm2.pdf";
    ASSERT_EQ(Merge2(out, r.contents, r.signer, "<Params><SM2>1</SM2><SM2Sign>" + gmText + "</SM2Sign></Params>"),
              0)
        << w_.Logs();
    EXPECT_EQ(qltest::ReadFile(out), qltest::ReadFile(first));
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(out, &report)) << report;

    std::remove(out.c_str());
    EXPECT_EQ(Merge2(out, r.contents, r.signer, "<Params><SM2Sign>" + gmText + "</SM2Sign><SM2>1</SM2></Params>"),
              QL_NEWSIGN_SM2_WINDOW_FAILED);
    std::string prepared = qltest::ReadFile(out);
    EXPECT_NE(prepared.find("/Contents/ByteRange["), std::string::npos) << "the rebuilt prepared file stays";
    EXPECT_EQ(prepared.find("/GMSignatureRect"), std::string::npos);
}

// "SM2" = 201: a bare text becomes "<", the text, "0" fill, ">" in place; a repeated call
// splices that window as it is; a text too long for the window is refused, untouched. With
// another "SM2" value a file that is no window fails the splice, leaving the rebuilt prepared file.
TEST_F(Merge, BareSignatureTextsOfKeyType201) {
    std::string sig = w_.folder / "signature.txt";
    qltest::WriteFile(sig, "ABCD");
    std::string out = w_.folder / "merged-201.pdf";
    const std::string options = "<Params><SM2>201</SM2></Params>";
    ASSERT_EQ(Merge2(out, sig, "Signer", options), 0) << w_.Logs();
    const std::string window = "<ABCD" + std::string(12284, '0') + ">";
    EXPECT_EQ(qltest::ReadFile(sig), window);
    std::string signedOnce = qltest::ReadFile(out);
    size_t at = signedOnce.find(window);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(signedOnce.substr(at - 9, 9), "/Contents");
    EXPECT_NE(signedOnce.find("/VNGM(201)"), std::string::npos);
    ASSERT_EQ(Merge2(out, sig, "Signer", options), 0);
    EXPECT_EQ(qltest::ReadFile(sig), window) << "never wrapped twice";
    EXPECT_EQ(qltest::ReadFile(out), signedOnce);

    const std::string longText(12289, 'A');
    qltest::WriteFile(sig, longText);
    EXPECT_EQ(Merge2(out, sig, "Signer", options), QL_NEWSIGN_SIGNATURE_FILE_NOT_READ);
    EXPECT_EQ(qltest::ReadFile(sig), longText);
    EXPECT_EQ(Merge2(out, sig, "Signer", "<Params/>"), QL_NEWSIGN_GENERATOR_FAILED);
    EXPECT_EQ(qltest::ReadFile(sig), longText);
    EXPECT_NE(qltest::ReadFile(out).find("/Contents/ByteRange["), std::string::npos);
    EXPECT_EQ(Merge2(out, w_.folder / "missing.txt", "Signer", options), QL_NEWSIGN_SIGNATURE_FILE_NOT_READ);
    EXPECT_TRUE(qltest::ListFolder(w_.tmp.Path()).empty()) << "no work file of the call stays";
}

// "signaturemode" reaches the rebuilt update; missing, the mode is 0.
TEST_F(Merge, SignatureModeComesFromTheOptions) {
    std::string sig = w_.folder / "signature.txt";
    std::string out = w_.folder / "merged-mode.pdf";
    qltest::WriteFile(sig, "<" + std::string(12288, 'F') + ">");
    ASSERT_EQ(Merge2(out, sig, "Signer", "<Params><signaturemode>2</signaturemode></Params>"), 0);
    EXPECT_NE(qltest::ReadFile(out).find("/VNSignatureMode(2)"), std::string::npos);
    ASSERT_EQ(Merge2(out, sig, "Signer", "<Params><SM2>0</SM2></Params>"), 0);
    EXPECT_NE(qltest::ReadFile(out).find("/VNSignatureMode(0)"), std::string::npos);
    EXPECT_EQ(Merge2(out, sig, "Signer", "<Params><SM2>1</SM2></Params"), QL_NEWSIGN_SIGNER_FAILED)
        << "options that are not XML";
}

}  // namespace
