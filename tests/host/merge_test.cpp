// Two-phase signing as a host does it, through the public header: a first phase with the PFX
// file, then VN_SignPDF_New_MergeMutiSignature with its content file.
#include <gtest/gtest.h>

#include <cstdio>

#include "VN_SigReadPDF.h"
#include "host/host_signing.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::SignEnv;

int Merge(const SignEnv& env, const std::string& out, const std::string& signatureFile, const std::string& signer,
          const char* options) {
    int err = 0;
    void* reader = VN_SigReadPDF_Open(env.sample.c_str(), &err);
    int rc = VN_SignPDF_New_MergeMutiSignature(env.sample.c_str(), out.c_str(), signatureFile.c_str(), env.seal.c_str(),
                                               300, 400, 1, 1, 0, reader, 0, nullptr, "seal-Quillora Test Seal",
                                               "Test Signer@Seal Office@0001", "info2", signer.c_str(),
                                               "20261227120000", 1, options);
    VN_SigReadPDF_Close(reader);
    return rc;
}

TEST(HostMerge, SecondPhaseRebuildsTheFirstPhasesSignedFile) {
    SignEnv env;
    hosttest::Request rq = env.SampleRequest("first.pdf");
    rq.version = "V2.1";
    hosttest::Result first = hosttest::Sign(rq);
    ASSERT_EQ(first.rc, 0) << env.Logs();
    std::string out = env.folder / "merged.pdf";
    ASSERT_EQ(Merge(env, out, first.contents, first.signer, "<Params/>"), 0) << env.Logs();
    EXPECT_EQ(qltest::ReadFile(out), qltest::ReadFile(rq.des));
    hosttest::ExpectSignedAndValid(out, env.folder.Path(), 1);

    // A window file of another size is refused at the splice; the output holds the rebuilt
    // prepared file.
    std::string shortWindow = env.folder / "short.txt";
    qltest::WriteFile(shortWindow, "<" + std::string(100, '0') + ">");
    EXPECT_EQ(Merge(env, out, shortWindow, first.signer, "<Params/>"), QL_NEWSIGN_GENERATOR_FAILED);
    EXPECT_STREQ(QL_NewSignResultText(QL_NEWSIGN_SIGNATURE_FILE_NOT_WRITTEN),
                 "the signature file could not be rewritten as a window");
    std::remove(first.contents.c_str());
}

}  // namespace
