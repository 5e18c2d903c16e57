// The multi-file road as a host meets it: VN_SignPDF_New_MutiSignature with the host's out mode 2
// and no "outmode" option runs the multi-file step after the first pass, and the multi-file list
// export before any list was stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VN_SigReadPDF.h"
#include "demo_material.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using qltest::TestFolder;

TEST(MultiFileRoad, TheHostsOutModeTwoRunsTheMultiFileStepAfterThePreparedFile) {
    struct Case {
        const char* name;
        const char* hide;  // entries of the cipher fake that dlsym does not find
        int rc;
        bool hashed;  // the prepared file's entry was made (and went to the list signer)
    };
    const Case cases[] = {
        {"no digest of the prepared file", "CalcHash_SHA1_D", 1, false},
        {"the list signer is not available", "", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder env, in, out, tmp;
        qltest::ScopedSettings settings(env.Path(), {{"SiblingFolder", qltest::OutDir()}, {"LogFile", env / "log"}});
        qltest::ScopedEnv tmpdir("TMPDIR", tmp.Path());
        qltest::ScopedEnv cipher("QL_FAKE_ZUVERUVIVO_DIR", env.Path());
        qltest::ScopedEnv hide("QL_FAKE_ZUVERUVIVO_HIDE", c.hide);
        const std::string src = in / "sample.pdf", gif = in / "seal.gif", des = out / "signed.pdf";
        ASSERT_TRUE(demo::MakeSamplePdf(src));
        ASSERT_TRUE(demo::MakeSealGif(gif));

        SignPDFParamEx param;
        std::memset(&param, 0, sizeof param);
        param.nOutMode = QL_OUT_MULTIFILE;
        param.nIsDemo = QL_KEY_PFX_FILE;
        std::strcpy(param.szSignatureVersion, "V2.0");
        int err = 0;
        void* reader = VN_SigReadPDF_Open(src.c_str(), &err);
        ASSERT_NE(reader, nullptr);
        char contents[512] = "untouched";
        char signer[512] = {};
        int rc = VN_SignPDF_New_MutiSignature(&param, src.c_str(), des.c_str(), contents, gif.c_str(), 300, 400, 1, 1,
                                              0, reader, 0, "", "seal-Test", "Signer@Office@1", "info2", signer,
                                              "20261227120000", 1, "<Params><certinfo>x</certinfo></Params>");
        VN_SigReadPDF_Close(reader);
        EXPECT_EQ(rc, c.rc);
        EXPECT_STREQ(contents, "untouched");
        // The output path holds the prepared PDF: the source and the update without its signature
        // window; with an empty window in its place it is a sound PDF. The call left no other file.
        const std::string prepared = qltest::ReadFile(des), source = qltest::ReadFile(src);
        EXPECT_EQ(prepared.compare(0, source.size(), source), 0);
        const size_t window = prepared.find("/Contents/ByteRange[");
        ASSERT_NE(window, std::string::npos);
        qltest::WriteFile(env / "completed.pdf", prepared.substr(0, window + 9) + "<" + std::string(12288, '0') + ">" +
                                                     prepared.substr(window + 9));
        std::string report;
        EXPECT_TRUE(qltest::QpdfCheck(env / "completed.pdf", &report)) << report;
        EXPECT_EQ(qltest::ListFolder(out.Path()), std::vector<std::string>{"signed.pdf"});
        EXPECT_EQ(qltest::ListFolder(tmp.Path()), std::vector<std::string>{});
        const std::string calls = qltest::Exists(env / "CalcHash_SHA1_D.calls") ? qltest::ReadFile(env / "CalcHash_SHA1_D.calls") : "";
        const std::string preparedSize = std::to_string(prepared.size());
        EXPECT_EQ(calls == "104857600 " + preparedSize + "\n", c.hashed) << calls;
        if (c.hashed) {
            EXPECT_NE(qltest::ReadFile(env / "log").find("GetQRCodeSign"), std::string::npos);
        }
    }
}

TEST(MultiFileExport, BeforeAnyStoreAnswersOneAndTouchesNothing) {
    int length = 1234;
    EXPECT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(nullptr, &length), 1);
    EXPECT_EQ(length, 1234);
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(VN_SignPDF_New_GetMultiFileSignatureInfo(buffer, &length), 1);
    EXPECT_STREQ(buffer, "xxxxxxx");
    EXPECT_EQ(length, 1234);
}

}  // namespace
