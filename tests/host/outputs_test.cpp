// What VN_SignPDF_New_MutiSignature leaves at the output path: the earlier file when pass 1
// fails (a full disk included), a new file in place of a hard link (its other name untouched),
// and the mode a host's own new file gets, or that of the file replaced.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host_signing.h"
#include "support/deadline.h"
#include "support/pdfcheck.h"
#include "support/testenv.h"

namespace {

using hosttest::Request;
using hosttest::SignEnv;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Pass 1 of a 48 KB source into `folder`, whose disk is full (or whose files may not grow past
// the source), over an earlier file: 2, and the earlier file is there as it was, alone.
int PassOneOnAFullDisk(const SignEnv& env, const std::string& folder) {
    const std::string out = folder + "/out.pdf";
    qltest::WriteFile(out, "the earlier file");
    Request r = env.SampleRequest("unused.pdf");
    r.src = qltest::CorpusDir() + "006-pdflatex-outline_pdflatex-outline.pdf";
    r.des = out;
    if (hosttest::Sign(r).rc != 2) return 10;
    if (qltest::ReadFile(out) != "the earlier file") return 11;
    if (qltest::ListFolder(folder).size() != (qltest::Exists(folder + "/filler") ? 2u : 1u)) return 12;
    if (!qltest::ListFolder(env.tmp.Path()).empty()) return 13;
    return 0;
}

TEST(HostOutputs, PassOneOnAFullDiskLeavesTheEarlierFile) {
    SignEnv env;
    const std::string disk = env.folder / "disk";
    ASSERT_EQ(::mkdir(disk.c_str(), 0700), 0);
    const long long source = 48722;
    // Every file of the process may grow to the source's length, not past it: the copy fits,
    // the update appended to it does not.
    EXPECT_EQ(qltest::RunWithin(30, [&]() {
                  ::signal(SIGXFSZ, SIG_IGN);
                  struct rlimit lim {static_cast<rlim_t>(source + 64), RLIM_INFINITY};
                  if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 1;
                  return PassOneOnAFullDisk(env, disk);
              }),
              0);
    // A real full disk: a 1 MiB file system (where this process may mount one) filled up to
    // less than the source.
    EXPECT_EQ(qltest::RunWithin(30, [&]() {
                  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                      ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0700") != 0)
                      return 0;  // not permitted here: the file-size limit above stands for it
                  qltest::WriteFile(disk + "/filler", std::string((1 << 20) - 40960, 'f'));
                  return PassOneOnAFullDisk(env, disk);
              }),
              0);
}

TEST(HostOutputs, HardLinkAtTheOutputIsReplacedNotWrittenThrough) {
    SignEnv env;
    Request r = env.SampleRequest("out.pdf");
    qltest::WriteFile(env.folder / "other-name.pdf", "bytes another name keeps");
    ASSERT_EQ(::link((env.folder / "other-name.pdf").c_str(), r.des.c_str()), 0);
    ASSERT_EQ(hosttest::Sign(r).rc, 0);
    EXPECT_EQ(qltest::ReadFile(env.folder / "other-name.pdf"), "bytes another name keeps");
    std::string report;
    EXPECT_TRUE(qltest::QpdfCheck(r.des, &report)) << report;
    EXPECT_TRUE(qltest::CmsVerifyLastSignature(r.des, env.folder.Path(), &report)) << report;
    struct stat st {};
    ASSERT_EQ(::stat(r.des.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

TEST(HostOutputs, OutputModeIsAHostFilesWorkFilesStayPrivate) {
    SignEnv env;
    mode_t old = ::umask(027);
    Request r = env.SampleRequest("new.pdf");
    hosttest::Result res = hosttest::Sign(r);
    ASSERT_EQ(res.rc, 0);
    EXPECT_EQ(ModeOf(r.des), 0640u) << "0666 less the umask";
    EXPECT_EQ(ModeOf(res.contents), 0600u) << "the content file is a work file";
    // A 0644 file replaced under another umask keeps its mode.
    ::umask(077);
    r.des = env.folder / "shared.pdf";
    qltest::WriteFile(r.des, "earlier");
    ::chmod(r.des.c_str(), 0644);
    ASSERT_EQ(hosttest::Sign(r).rc, 0);
    EXPECT_EQ(ModeOf(r.des), 0644u);
    ::umask(old);
}

}  // namespace
