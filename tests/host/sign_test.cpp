// Signing a PDF end to end as a host does: the reader's handle, VN_SignPDF_New_MutiSignature, and
// the output checked with qpdf, pdfsig, openssl cms and pdftoppm.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include "VN_SigReadPDF.h"
#include "host_signing.h"
#include "support/deadline.h"
#include "support/services/fake_service.h"
#include "support/services/fake_tsa.h"
#include "support/services/test_pki.h"
#include "quillora/Quillora.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::ExpectSignedAndValid;
using hosttest::PfxOptions;
using hosttest::Request;
using hosttest::Result;
using hosttest::Sign;
using hosttest::SignEnv;
using hosttest::kPassword;

int PageCount(const std::string& pdf) {
    int err = 0, n = 0;
    void* h = VN_SigReadPDF_Open(pdf.c_str(), &err);
    if (!h) return -1;
    VN_SigReadPDF_GetPageCount(h, &n);
    VN_SigReadPDF_Close(h);
    return n;
}

TEST(SignPdf, EveryCorpusFileTheReaderAccepts) {
    SignEnv env;
    int signedCount = 0;
    int i = 0;
    for (const std::string& name : qltest::ListFolder(qltest::CorpusDir())) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".pdf") continue;
        SCOPED_TRACE(name);
        std::string src = qltest::CorpusDir() + name;
        int pages = PageCount(src);
        if (pages < 0) {
            // The one password-protected file of the corpus: refused by the reader, never written.
            EXPECT_NE(name.find("password"), std::string::npos);
            continue;
        }
        std::string before = qltest::FileDigest(src);
        Request r;
        r.src = src;
        r.des = env.folder / ("signed-" + name);
        r.gif = env.seal;
        r.posType = i++ % 3;
        r.endPage = pages > 1 ? 2 : 1;  // a page range where the file has one
        r.options = PfxOptions(env.pfx);
        Result res = Sign(r);
        ASSERT_EQ(res.rc, 0);
        ExpectSignedAndValid(r.des, env.folder.Path(), static_cast<size_t>(r.endPage));
        EXPECT_EQ(qltest::FileDigest(src), before) << "the source was modified";
        EXPECT_EQ(res.signer, "Quillora Demo Signer");
        // Of the call's temporary files only the content file is left, and it is the window's text.
        EXPECT_EQ(qltest::ListFolder(env.tmp.Path()).size(), 1u);
        struct stat st {};
        ASSERT_EQ(::stat(res.contents.c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 12290);
        qltest::RunCommand("rm -f '" + res.contents + "'");
        ++signedCount;
    }
    EXPECT_GE(signedCount, 19);
}

TEST(SignPdf, SealIsDrawnWhereAskedAndSignaturesChain) {
    SignEnv env;
    Request r = env.SampleRequest("once.pdf");
    r.x = 300;
    r.y = 400;
    r.posType = 1;  // centre at (300, 400): a 120 x 120 seal covers (240, 340) .. (360, 460)
    r.options = PfxOptions(env.pfx);
    ASSERT_EQ(Sign(r).rc, 0);
    ExpectSignedAndValid(r.des, env.folder.Path(), 1);
    qltest::ColourCount red;
    ASSERT_TRUE(qltest::CountColour(r.des, 1, env.folder.Path(), 220, 20, 30, 240, 340, 360, 460, red));
    EXPECT_GT(red.inside, 100);
    EXPECT_EQ(red.outside, 0);
    ASSERT_TRUE(qltest::CountColour(r.des, 2, env.folder.Path(), 220, 20, 30, 0, 0, 0, 0, red));
    EXPECT_EQ(red.inside + red.outside, 0) << "page 2 was not asked for";

    // A second signature on the signed file: both verify, the last covers the whole file.
    Request again = r;
    again.src = r.des;
    again.des = env.folder / "twice.pdf";
    again.x = 100;
    again.posType = 0;
    ASSERT_EQ(Sign(again).rc, 0);
    ExpectSignedAndValid(again.des, env.folder.Path(), 2, 1);
}

TEST(SignPdf, FailuresAnswerTheirCodesAndLeaveThePathsAsDocumented) {
    SignEnv env;
    const std::string src = env.sample;
    qltest::WriteFile(env.folder / "broken.gif", "GIF89a\x10\x00\x10\x00\x80\x00\x00garbage");
    // What the output path holds afterwards.
    enum End { Untouched, Prepared };
    struct Case {
        const char* what;
        int expected;
        End end;
        void (*adjust)(Request&, SignEnv&);
    } cases[] = {
        {"missing seal", 8193, Untouched, [](Request& r, SignEnv& e) { r.gif = e.folder / "no-such.gif"; }},
        {"broken seal", 8193, Untouched, [](Request& r, SignEnv& e) { r.gif = e.folder / "broken.gif"; }},
        {"wrong password", 1, Untouched, [](Request& r, SignEnv&) { r.pin = "wrong"; }},
        {"unreadable source", 2, Untouched,
         [](Request& r, SignEnv& e) {
             r.src = e.folder / "missing.pdf";
             r.openReader = false;
         }},
        {"page out of range", 2, Untouched, [](Request& r, SignEnv&) { r.startPage = r.endPage = 9; }},
        {"PFX in PIN without separator", 405, Untouched,
         [](Request& r, SignEnv&) {
             r.nSignatureMode = QL_SIGMODE_PFX_IN_PIN;
             r.pin = "no-separator";
         }},
        {"missing cipher library on the general road", 3, Prepared,
         [](Request& r, SignEnv&) {
             r.nIsDemo = 0;
             r.options = "<Params><outmode>1</outmode><outurl>http://127.0.0.1:9/</outurl></Params>";
             ::setenv("QL_FAKE_ZUVERUVIVO_HIDE", "CalcHash_SHA1_D", 1);
         }},
        {"signature mode outside 0, 1 and 2", 3, Prepared, [](Request& r, SignEnv&) { r.nSignatureMode = 5; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request r;
        r.src = src;
        r.des = env.folder / "out.pdf";
        r.gif = env.seal;
        r.options = PfxOptions(env.pfx);
        qltest::RunCommand("rm -f '" + r.des + "'");
        c.adjust(r, env);
        Result res = Sign(r);
        EXPECT_EQ(res.rc, c.expected);
        EXPECT_EQ(res.contents, "") << "the content path is handed back only on success";
        switch (c.end) {
            case Untouched: EXPECT_FALSE(qltest::Exists(r.des)); break;
            case Prepared:  // the source and the update without its signature window
                EXPECT_EQ(qltest::ReadFile(r.des).rfind(qltest::ReadFile(r.src), 0), 0u);
                EXPECT_NE(qltest::ReadFile(r.des).find("/ByteRange", qltest::ReadFile(r.src).size()), std::string::npos);
                break;
        }
        EXPECT_EQ(qltest::ListFolder(env.tmp.Path()).size(), 0u) << "temporary files left behind";
        ::unsetenv("QL_FAKE_ZUVERUVIVO_HIDE");
    }
}

// The time-stamp token of a container's first signer and the SHA-1 (hex) of its signature value.
bool TokenOf(const std::string& der, std::string& token, std::string& sha1Hex) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(der.size()));
    if (!p7) return false;
    bool ok = false;
    STACK_OF(PKCS7_SIGNER_INFO)* infos = PKCS7_get_signer_info(p7);
    if (infos && sk_PKCS7_SIGNER_INFO_num(infos) > 0) {
        PKCS7_SIGNER_INFO* si = sk_PKCS7_SIGNER_INFO_value(infos, 0);
        ASN1_TYPE* attr = PKCS7_get_attribute(si, NID_id_smime_aa_timeStampToken);
        if (attr && attr->type == V_ASN1_SEQUENCE) {
            token.assign(reinterpret_cast<const char*>(attr->value.sequence->data),
                         static_cast<size_t>(attr->value.sequence->length));
            unsigned char md[20];
            unsigned int n = 0;
            EVP_Digest(si->enc_digest->data, static_cast<size_t>(si->enc_digest->length), md, &n, EVP_sha1(), nullptr);
            static const char* hex = "0123456789abcdef";
            sha1Hex.clear();
            for (unsigned i = 0; i < n; ++i) {
                sha1Hex += hex[md[i] >> 4];
                sha1Hex += hex[md[i] & 15];
            }
            ok = true;
        }
    }
    PKCS7_free(p7);
    return ok;
}

TEST(SignPdf, TimeStampFromTheServerIsAddedAndVerifies) {
    SignEnv env;
    qltest::FakeTsa tsa(qltest::SharedPki(), false);
    Request r = env.SampleRequest("stamped.pdf");
    r.tsaUrl = tsa.Url();
    ASSERT_EQ(Sign(r).rc, 0);
    EXPECT_EQ(tsa.Requests(), 1);
    ExpectSignedAndValid(r.des, env.folder.Path(), 1);
    qltest::SignedRange range;
    ASSERT_TRUE(qltest::LastSignedRange(r.des, range));
    std::string token, digest;
    ASSERT_TRUE(TokenOf(range.der, token, digest)) << "no time-stamp token in the container";
    qltest::WriteFile(env.folder / "token.der", token);
    std::string out;
    EXPECT_EQ(qltest::RunCommand("openssl ts -verify -token_in -in '" + (env.folder / "token.der") + "' -digest " +
                                     digest + " -CAfile '" + qltest::SharedPki().caCert + "' 2>&1",
                                 &out),
              0)
        << out;
    EXPECT_NE(out.find("Verification: OK"), std::string::npos) << out;

    // A server that refuses: the signature is made all the same, without a stamp.
    tsa.Answer(qltest::TsaAnswer::Rejected);
    r.des = env.folder / "unstamped.pdf";
    ASSERT_EQ(Sign(r).rc, 0);
    ExpectSignedAndValid(r.des, env.folder.Path(), 1);
    ASSERT_TRUE(qltest::LastSignedRange(r.des, range));
    EXPECT_FALSE(TokenOf(range.der, token, digest));
}

// Fills the file system of `folder` up to one page.
void FillUp(const std::string& folder) {
    int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string chunk(4096, 'f');
    off_t size = 0;
    while (::write(fd, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size())) size += 4096;
    (void)!::ftruncate(fd, size > 4096 ? size - 4096 : 0);
    ::close(fd);
}

TEST(SignPdf, SignedFileThatCannotBePutAtTheOutputPathIsKept) {
    SignEnv env;
    const std::string outDir = env.folder / "outdir";
    ASSERT_EQ(::mkdir(outDir.c_str(), 0700), 0);
    // Once pass 1 has put the prepared file in place, the output's folder fills up (a small file
    // system of its own where this process may mount one, else a folder it may no longer write
    // to): the signed file cannot be put there. The signer's time-stamp request comes between;
    // the server's failure only means a signature without a stamp.
    int child = qltest::RunWithin(60, [&]() {
        bool disk = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", outDir.c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0;
        if (!disk && ::geteuid() == 0) return 20;  // neither a mount nor permissions can stop root here
        qltest::FakeService tsa([&](const std::string&) {
            if (disk)
                FillUp(outDir);
            else
                ::chmod(outDir.c_str(), 0500);
            return qltest::HttpReply(500, "");
        });
        Request r = env.SampleRequest("unused.pdf");
        r.des = outDir + "/out.pdf";
        r.tsaUrl = tsa.Url("/tsa");
        Result res = Sign(r);
        ::chmod(outDir.c_str(), 0700);
        if (res.rc != 12290) return 10;
        if (!res.contents.empty()) return 11;
        // The output path keeps the prepared file, with nothing beside it.
        const std::string source = qltest::ReadFile(env.sample), prepared = qltest::ReadFile(r.des);
        if (prepared.rfind(source, 0) != 0 || prepared.find("/ByteRange", source.size()) == std::string::npos) return 12;
        if (qltest::ListFolder(outDir).size() != (disk ? 2u : 1u)) return 13;
        return 0;
    });
    ASSERT_EQ(child, 0);
    // The signed file and its content file stay in the temporary folder; the signed file is whole.
    std::vector<std::string> left = qltest::ListFolder(env.tmp.Path());
    ASSERT_EQ(left.size(), 2u);
    int signedFiles = 0;
    for (const std::string& name : left) {
        if (qltest::ReadFile(env.tmp / name).rfind("%PDF-", 0) != 0) continue;
        ++signedFiles;
        ExpectSignedAndValid(env.tmp / name, env.folder.Path(), 1);
    }
    EXPECT_EQ(signedFiles, 1);
}

TEST(SignPdf, PfxPathAndPasswordInThePinArgument) {
    SignEnv env;
    Request r = env.SampleRequest("out.pdf");
    r.nIsDemo = 0;
    r.nSignatureMode = QL_SIGMODE_PFX_IN_PIN;
    r.pin = env.pfx + "|" + kPassword;
    Result res = Sign(r);
    ASSERT_EQ(res.rc, 0);
    EXPECT_EQ(res.param.nSignatureMode, 0);
    ExpectSignedAndValid(r.des, env.folder.Path(), 1);
}

TEST(SignPdf, NoSecretReachesTheLogs) {
    SignEnv env;
    Request r = env.SampleRequest("out.pdf");
    r.options = "<Params><pfxfilepath>" + env.pfx + "</pfxfilepath><secretoption>opt-9f2e</secretoption></Params>";
    ASSERT_EQ(Sign(r).rc, 0);
    r.pin = "wrong-pass-3b8a";
    EXPECT_NE(Sign(r).rc, 0);
    std::string logs = env.Logs();
    EXPECT_NE(logs.find("VN_SignPDF_New_MutiSignature"), std::string::npos) << "the log sink saw nothing";
    for (const char* secret : {kPassword, "wrong-pass-3b8a", "opt-9f2e", "<Params>"}) {
        EXPECT_EQ(logs.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
