// The multi-signature variants as a host calls them, through the public header:
// VN_SignPDF_New_MutiSignature2 (opaque seal, no rotation mode) and
// VN_SignPDF_New_MutiSignature_Dalvera (the seal at the start page's right edge), and rotation
// mode 1 of VN_SignPDF_New_MutiSignature.
#include <gtest/gtest.h>

#include <string>

#include "VN_SigReadPDF.h"
#include "host/host_signing.h"
#include "pdfgen/basepdf.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::SignEnv;

// The /Rect texts of a file, in order.
std::vector<std::string> Rects(const std::string& pdf) {
    std::vector<std::string> rects;
    std::string text = qltest::ReadFile(pdf);
    for (size_t at = 0; (at = text.find("/Rect[", at)) != std::string::npos; ++at)
        rects.push_back(text.substr(at, text.find(']', at) - at + 1));
    return rects;
}

TEST(HostVariants, OpaqueSealAndTheBlockLeftAsTheHostGaveIt) {
    SignEnv env;
    hosttest::Request rq = env.SampleRequest("opaque.pdf");
    rq.entry = VN_SignPDF_New_MutiSignature2;
    rq.nRotationMode = 1;
    rq.nSignatureMode = QL_SIGMODE_PFX_IN_PIN;  // "path|password" in the PIN
    rq.pin = env.pfx + "|" + hosttest::kPassword;
    rq.options = "<Params/>";
    hosttest::Result r = hosttest::Sign(rq);
    ASSERT_EQ(r.rc, 0) << env.Logs();
    EXPECT_EQ(r.param.nSignatureMode, QL_SIGMODE_PFX_IN_PIN);  // left as the host gave it
    EXPECT_NE(qltest::ReadFile(rq.des).find("/VNSignatureMode(101)"), std::string::npos);
    hosttest::ExpectSignedAndValid(rq.des, env.folder.Path(), 1);
    std::string text = qltest::ReadFile(rq.des);
    EXPECT_NE(text.find("/CA 1.000000/Type/ExtGState/ca 1.000000"), std::string::npos);
    EXPECT_EQ(text.find("0.874994>>>>/ProcSet"), std::string::npos);

    // The normal export on the same inputs: the same widgets, the seal blended.
    hosttest::Request normal = env.SampleRequest("normal.pdf");
    ASSERT_EQ(hosttest::Sign(normal).rc, 0) << env.Logs();
    EXPECT_EQ(Rects(normal.des), Rects(rq.des));

    // "outmode" without "outurl": the web-signature road asks the digest alone, which is no
    // address (404) after the hash check; the output path untouched, the block's nOutMode as the
    // host set it.
    hosttest::Request web = env.SampleRequest("web.pdf");
    web.entry = VN_SignPDF_New_MutiSignature2;
    web.options = hosttest::PfxOptions(env.pfx);
    web.options.insert(web.options.rfind("</"), "<outmode>1</outmode>");
    hosttest::Result w = hosttest::Sign(web);
    EXPECT_EQ(w.rc, 404) << env.Logs();
    EXPECT_FALSE(qltest::Exists(web.des));
    EXPECT_EQ(w.param.nOutMode, 0);
}

TEST(HostVariants, RegionalSealSitsAtTheRightEdgeWhateverXAndPosType) {
    SignEnv env;
    int err = 0, width = 0, height = 0;
    void* reader = VN_SigReadPDF_Open(env.sample.c_str(), &err);
    ASSERT_NE(reader, nullptr);
    UserGetCurrentPageSize(1, &width, &height, reader);
    VN_SigReadPDF_Close(reader);
    std::vector<std::string> first;
    for (auto [x, posType] : {std::pair{300, 0}, std::pair{10, 1}, std::pair{-50, 2}}) {
        SCOPED_TRACE(std::to_string(x) + "/" + std::to_string(posType));
        hosttest::Request rq = env.SampleRequest("regional" + std::to_string(posType) + ".pdf");
        rq.entry = VN_SignPDF_New_MutiSignature_Dalvera;
        rq.x = x;
        rq.posType = posType;
        rq.nRotationMode = 1;
        rq.options = hosttest::PfxOptions(env.pfx);
        rq.options.insert(rq.options.rfind("</"), "<outmode>1</outmode>");  // not read here
        hosttest::Result r = hosttest::Sign(rq);
        ASSERT_EQ(r.rc, 0) << env.Logs();
        hosttest::ExpectSignedAndValid(rq.des, env.folder.Path(), 1);
        std::vector<std::string> rects = Rects(rq.des);
        ASSERT_EQ(rects.size(), 1u);
        EXPECT_NE(rects[0].find(" " + std::to_string(width) + " "), std::string::npos) << rects[0];
        if (first.empty()) first = rects;
        EXPECT_EQ(rects, first);
    }
    // An unknown start page fails pass 1.
    hosttest::Request bad = env.SampleRequest("regional-bad.pdf");
    bad.entry = VN_SignPDF_New_MutiSignature_Dalvera;
    bad.startPage = bad.endPage = 99;
    EXPECT_EQ(hosttest::Sign(bad).rc, QL_NEWSIGN_GENERATOR_FAILED) << env.Logs();
}

// Rotation mode 1 through the public header: pages /Rotate 0, 90 (842 × 595) and 180, the
// widgets mapped from the first page's; the file verifies with outside tools.
TEST(HostVariants, RotationModeMapsEveryPageFromTheFirst) {
    SignEnv env;
    std::string source = env.folder / "turned.pdf";
    pdfgentest::WriteBasePdf(source, {0, 90, 180});
    std::string text = qltest::ReadFile(source);
    size_t at = 0;
    for (const char* box : {"/MediaBox [ 0 0 595 842 ]", "/MediaBox [ 0 0 842 595 ]", "/MediaBox [ 0 0 595 842 ]"}) {
        at = text.find("/MediaBox [ 0 0 612 792 ]", at);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(box).size(), box);  // the same length: every offset stays
    }
    qltest::WriteFile(source, text);
    hosttest::Request rq = env.SampleRequest("turned.signed.pdf");
    rq.src = source;
    rq.endPage = 3;
    rq.nRotationMode = 1;
    hosttest::Result r = hosttest::Sign(rq);
    ASSERT_EQ(r.rc, 0) << env.Logs();
    hosttest::ExpectSignedAndValid(rq.des, env.folder.Path(), 3);
    std::vector<std::string> rects = Rects(rq.des);
    ASSERT_EQ(rects.size(), 3u);
    hosttest::Request plain = rq;
    plain.des = env.folder / "turned.plain.pdf";
    plain.nRotationMode = 0;
    ASSERT_EQ(hosttest::Sign(plain).rc, 0) << env.Logs();
    std::vector<std::string> plainRects = Rects(plain.des);
    ASSERT_EQ(plainRects.size(), 3u);
    EXPECT_EQ(rects[0], plainRects[0]);  // the first page keeps its widget
    EXPECT_NE(rects[1], plainRects[1]);
    EXPECT_NE(rects[2], plainRects[2]);
}

}  // namespace
