// Inputs a host cannot always vouch for, through VN_SignPDF_New_MutiSignature: a source that is
// swapped or rewritten after the reader opened it, FIFOs and other non-files in place of the
// source, seal, PFX or output, and option texts beyond the size limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "VN_SigReadPDF.h"
#include "host_signing.h"
#include "support/deadline.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::Request;
using hosttest::SignEnv;

// After any of these the call answers 2, says why in the log, and writes nothing anywhere.
TEST(HostInputs, SourceChangedSinceTheReaderOpenedItIsNotSigned) {
    SignEnv env;
    const std::string original = qltest::ReadFile(env.sample);
    struct Case {
        const char* what;
        void (*change)(const SignEnv&, const std::string& original);
    } cases[] = {
        {"another PDF renamed to the source path",
         [](const SignEnv& e, const std::string& pdf) {
             qltest::WriteFile(e.folder / "other.pdf", pdf + "% another file\n");
             std::rename((e.folder / "other.pdf").c_str(), e.sample.c_str());
         }},
        {"random bytes renamed to the source path",
         [](const SignEnv& e, const std::string& pdf) {
             qltest::RunCommand("head -c " + std::to_string(pdf.size()) + " /dev/urandom > '" + (e.folder / "rnd") +
                                "' && mv '" + (e.folder / "rnd") + "' '" + e.sample + "'");
         }},
        {"the source overwritten in place, same length",
         [](const SignEnv& e, const std::string& pdf) {
             ::usleep(20000);  // file times are coarse: the rewrite must show in them
             std::string changed = pdf;
             changed[changed.size() / 2] ^= 0x20;
             qltest::WriteFile(e.sample, changed);
         }},
        {"the source overwritten in place with other bytes",
         [](const SignEnv& e, const std::string&) { qltest::WriteFile(e.sample, "%PDF-1.4\nnot the same file\n"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qltest::WriteFile(env.sample, original);
        qltest::RunCommand("rm -f '" + (env.folder / "quillora.log") + "'");
        Request r = env.SampleRequest("out.pdf");
        r.afterOpen = [&]() { c.change(env, original); };
        EXPECT_EQ(hosttest::Sign(r).rc, 2);
        EXPECT_FALSE(qltest::Exists(r.des));
        EXPECT_EQ(qltest::ListFolder(env.tmp.Path()).size(), 0u) << "temporary files left behind";
        EXPECT_NE(env.Logs().find("source changed since it was opened"), std::string::npos);
    }
    // A source path that names another file than the one the handle was opened on.
    qltest::WriteFile(env.sample, original);
    qltest::WriteFile(env.folder / "copy.pdf", original);
    Request r = env.SampleRequest("out.pdf");
    r.readerPath = env.folder / "copy.pdf";
    EXPECT_EQ(hosttest::Sign(r).rc, 2);
    EXPECT_FALSE(qltest::Exists(r.des));
    // The same file, untouched, still signs.
    r.readerPath.clear();
    ASSERT_EQ(hosttest::Sign(r).rc, 0);
    hosttest::ExpectSignedAndValid(r.des, env.folder.Path(), 1);
}

// A refusal takes well under a second; sanitizer builds on a loaded machine run several times
// slower, so there the bound is wider (a blocked call still shows as one that never ends).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::chrono::seconds kRefusalBound{10};
#else
constexpr std::chrono::seconds kRefusalBound{1};
#endif

// A FIFO at any path the call reads or writes is refused at once, never waited on; so are a
// device, a folder and a link at the output path, which stay as they were.
TEST(HostInputs, WhatIsNotAFileIsRefusedWithinASecond) {
    SignEnv env;
    const std::string fifo = env.folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((env.folder / "dir").c_str(), 0700), 0);
    qltest::WriteFile(env.folder / "target.pdf", "kept");
    ASSERT_EQ(::symlink((env.folder / "target.pdf").c_str(), (env.folder / "link.pdf").c_str()), 0);
    struct Case {
        const char* what;
        int expected;
        const char* logged;  // what the log says of it
        void (*adjust)(Request&, const SignEnv&);
    } cases[] = {
        {"FIFO source", 2, "source unreadable: it is a FIFO",
         [](Request& r, const SignEnv& e) { r.src = e.folder / "fifo"; r.readerPath = e.sample; }},
        {"FIFO seal", 8193, "seal picture is a FIFO", [](Request& r, const SignEnv& e) { r.gif = e.folder / "fifo"; }},
        {"FIFO PFX", 1, "PFX file is a FIFO",
         [](Request& r, const SignEnv& e) { r.options = hosttest::PfxOptions(e.folder / "fifo"); }},
        {"FIFO PFX in the PIN", 1, "PFX file is a FIFO",
         [](Request& r, const SignEnv& e) {
             r.nIsDemo = 0;
             r.nSignatureMode = QL_SIGMODE_PFX_IN_PIN;
             r.pin = e.folder / "fifo|" + hosttest::kPassword;
         }},
        {"FIFO output", 2, "it is a FIFO", [](Request& r, const SignEnv& e) { r.des = e.folder / "fifo"; }},
        {"device output", 2, "it is a device", [](Request& r, const SignEnv&) { r.des = "/dev/null"; }},
        {"folder output", 2, "it is a folder", [](Request& r, const SignEnv& e) { r.des = e.folder / "dir"; }},
        {"link output", 2, "it is a link", [](Request& r, const SignEnv& e) { r.des = e.folder / "link.pdf"; }},
    };
    const std::vector<std::string> before = qltest::ListFolder(env.folder.Path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qltest::RunCommand("rm -f '" + (env.folder / "quillora.log") + "' '" + (env.folder / "debug.log") + "'");
        Request r = env.SampleRequest("out.pdf");
        c.adjust(r, env);
        int outcome = qltest::RunWithin(20, [&]() {
            auto start = std::chrono::steady_clock::now();
            int rc = hosttest::Sign(r).rc;
            if (std::chrono::steady_clock::now() - start > kRefusalBound) return 2;
            return rc == c.expected ? 0 : 1;
        });
        EXPECT_EQ(outcome, 0) << "-1: the call blocked; 1: another code; 2: slower than a second";
        EXPECT_NE(env.Logs().find(c.logged), std::string::npos) << env.Logs();
        EXPECT_EQ(qltest::ListFolder(env.tmp.Path()).size(), 0u) << "temporary files left behind";
        std::vector<std::string> now = qltest::ListFolder(env.folder.Path());
        now.erase(std::remove_if(now.begin(), now.end(), [](const std::string& n) { return n.find(".log") != n.npos; }),
                  now.end());
        std::vector<std::string> expected = before;
        expected.erase(std::remove_if(expected.begin(), expected.end(),
                                      [](const std::string& n) { return n.find(".log") != n.npos; }),
                       expected.end());
        EXPECT_EQ(now, expected) << "something was written beside the inputs";
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(qltest::ReadFile(env.folder / "target.pdf"), "kept");
    // The reader refuses a FIFO as quickly, so a host learns of it before it signs.
    EXPECT_EQ(qltest::RunWithin(5, [&]() {
                  int err = 0;
                  void* h = VN_SigReadPDF_Open(fifo.c_str(), &err);
                  return h == nullptr && err == VN_SIGREAD_ERR_OPEN ? 0 : 1;
              }),
              0);
}

// The limit stands before the parser: a 17 MiB text is refused with the option-failure code,
// one of 15 MiB is parsed and signed.
TEST(HostInputs, OptionTextsOverTheLimitAreRefusedBeforeParsing) {
    SignEnv env;
    auto options = [&](size_t total) {
        std::string head = "<Params><pfxfilepath>" + env.pfx + "</pfxfilepath><pad>";
        std::string tail = "</pad></Params>";
        return head + std::string(total - head.size() - tail.size(), 'x') + tail;
    };
    Request r = env.SampleRequest("big.pdf");
    r.options = options(size_t{17} << 20);
    EXPECT_EQ(hosttest::Sign(r).rc, 3);
    EXPECT_FALSE(qltest::Exists(r.des));
    EXPECT_NE(env.Logs().find("option text over 16777216 bytes refused"), std::string::npos);

    r.options = options(size_t{15} << 20);
    ASSERT_EQ(hosttest::Sign(r).rc, 0);
    hosttest::ExpectSignedAndValid(r.des, env.folder.Path(), 1);

    // The setting moves the limit.
    env.settings.Set("MaxOptionsBytes", "1000");
    r.options = options(1001);
    EXPECT_EQ(hosttest::Sign(r).rc, 3);
    EXPECT_NE(env.Logs().find("option text over 1000 bytes refused"), std::string::npos);
}

}  // namespace
