// The file layer's contract for what is not a regular file: FIFOs, devices, folders and sockets
// are refused at once for every way of opening, and a file's identity tells a swap or an
// in-place rewrite from the file that was opened. Outputs replace a file whole or not at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "port/files.h"
#include "support/deadline.h"
#include "support/testenv.h"

namespace {

using ql::port::File;

bool MakeSocket(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

TEST(FileLayer, WhatIsNotARegularFileIsRefusedAtOnceForEveryMode) {
    qltest::TestFolder folder;
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / "dir").c_str(), 0700), 0);
    ASSERT_TRUE(MakeSocket(folder / "sock"));
    struct Target {
        std::string path;
        const char* kind;
    } targets[] = {{folder / "fifo", "a FIFO"}, {"/dev/null", "a device"}, {folder / "dir", "a folder"},
                   {folder / "sock", "a socket"}};
    const File::Mode modes[] = {File::Mode::Read, File::Mode::ReadWrite, File::Mode::CreateTruncate,
                                File::Mode::CreateExclusive, File::Mode::OpenOrCreate, File::Mode::Append};
    for (const Target& t : targets) {
        SCOPED_TRACE(t.path);
        EXPECT_STREQ(ql::port::NonRegularKind(t.path), t.kind);
        // Without a non-blocking open, reading a FIFO waits for a writer forever.
        int refused = qltest::RunWithin(2, [&]() {
            int opened = 0;
            for (File::Mode m : modes) {
                File f;
                opened += f.Open(t.path, m) ? 1 : 0;
            }
            std::string text;
            opened += ql::port::ReadWholeFile(t.path, text) ? 1 : 0;
            opened += ql::port::CopyFile(t.path, folder / "copy") ? 1 : 0;
            opened += ql::port::FileSize(t.path) >= 0 ? 1 : 0;
            return opened;
        });
        EXPECT_EQ(refused, 0) << "-1: an open blocked";
        EXPECT_FALSE(qltest::Exists(folder / "copy"));
    }
    // A FIFO with a reader waiting is still no place to write a file.
    int writer = qltest::RunWithin(2, [&]() {
        int fd = ::open((folder / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
        File f;
        bool opened = f.Open(folder / "fifo", File::Mode::CreateTruncate);
        ::close(fd);
        return opened ? 1 : 0;
    });
    EXPECT_EQ(writer, 0);
    EXPECT_EQ(ql::port::NonRegularKind(folder / "none"), nullptr);
}

TEST(FileLayer, RegularFilesAreReadWithBlockingIo) {
    qltest::TestFolder folder;
    qltest::WriteFile(folder / "plain", "bytes");
    File f;
    ASSERT_TRUE(f.Open(folder / "plain", File::Mode::Read));
    EXPECT_EQ(::fcntl(f.Fd(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(ql::port::NonRegularKind(folder / "plain"), nullptr);
}

TEST(FileLayer, IdentityTellsASwapAndAnInPlaceRewrite) {
    qltest::TestFolder folder;
    const std::string path = folder / "doc";
    qltest::WriteFile(path, "first version");
    ql::port::FileIdentity opened, now;
    File f;
    ASSERT_TRUE(f.Open(path, File::Mode::Read) && f.Identity(opened));
    EXPECT_EQ(opened.size, 13);
    File again;
    ASSERT_TRUE(again.Open(path, File::Mode::Read) && again.Identity(now));
    EXPECT_EQ(now, opened);

    // Another file renamed to the path: another inode.
    qltest::WriteFile(folder / "other", "first version");
    ASSERT_EQ(std::rename((folder / "other").c_str(), path.c_str()), 0);
    ASSERT_TRUE(again.Open(path, File::Mode::Read) && again.Identity(now));
    EXPECT_NE(now.inode, opened.inode);
    // The file first opened is still the one read through its descriptor, unchanged.
    ASSERT_TRUE(f.Identity(now));
    EXPECT_EQ(now, opened);

    // The same inode written in place: size or time differ.
    ASSERT_TRUE(again.Open(path, File::Mode::Read) && again.Identity(opened));
    ::usleep(20000);  // file times are coarse: a rewrite of the same length shows in them later
    qltest::WriteFile(path, "other version");
    ASSERT_TRUE(again.Identity(now));
    EXPECT_EQ(now.inode, opened.inode);
    EXPECT_EQ(now.size, opened.size);
    EXPECT_NE(now, opened);
}

using ql::port::ReplacingOutput;

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What a host expects of a file it is handed: the mode of the file replaced, else what its own
// new files get; the file's other names untouched; work files always private.
TEST(ReplacingOutput, ModesAndHardLinks) {
    qltest::TestFolder folder;
    const std::string out = folder / "out.pdf";
    mode_t old = ::umask(027);
    ASSERT_TRUE(ql::port::WriteFileAtomically(out, "new", 3, ReplacingOutput::Access::HostFile));
    EXPECT_EQ(ModeOf(out), 0640u) << "0666 less the umask";
    ::chmod(out.c_str(), 0604);
    ASSERT_TRUE(ql::port::WriteFileAtomically(out, "again", 5, ReplacingOutput::Access::HostFile));
    EXPECT_EQ(ModeOf(out), 0604u) << "the mode of the file replaced";
    EXPECT_EQ(qltest::ReadFile(out), "again");
    ASSERT_TRUE(ql::port::WriteFileAtomically(out, "work", 4));
    EXPECT_EQ(ModeOf(out), 0600u) << "a work file stays private";
    ::umask(old);

    qltest::WriteFile(folder / "other-name.pdf", "shared bytes");
    ::unlink(out.c_str());
    ASSERT_EQ(::link((folder / "other-name.pdf").c_str(), out.c_str()), 0);
    qltest::WriteFile(folder / "signed", "signed bytes");
    ASSERT_TRUE(ql::port::ReplaceWithCopy(folder / "signed", out));
    EXPECT_EQ(qltest::ReadFile(out), "signed bytes");
    EXPECT_EQ(qltest::ReadFile(folder / "other-name.pdf"), "shared bytes");
    EXPECT_EQ(qltest::ListFolder(folder.Path()).size(), 3u) << "a part was left behind";
}

TEST(ReplacingOutput, TheEarlierFileStaysUntilCommitAndOnFailure) {
    qltest::TestFolder folder;
    const std::string out = folder / "out.pdf";
    qltest::WriteFile(out, "earlier");
    {
        ReplacingOutput o;
        ASSERT_TRUE(o.Begin(out, ReplacingOutput::Access::HostFile));
        ASSERT_TRUE(o.Out().WriteAll("half"));
        EXPECT_EQ(qltest::ReadFile(out), "earlier");
    }  // abandoned
    EXPECT_EQ(qltest::ReadFile(out), "earlier");
    EXPECT_EQ(qltest::ListFolder(folder.Path()).size(), 1u);

    // A full disk, as a file-size limit gives it: the write fails, the earlier file stays.
    qltest::WriteFile(folder / "big", std::string(256 << 10, 'b'));
    int child = qltest::RunWithin(10, [&]() {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim {64 << 10, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 3;
        return ql::port::ReplaceWithCopy(folder / "big", out) ? 1 : 0;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(qltest::ReadFile(out), "earlier");
    EXPECT_EQ(qltest::ListFolder(folder.Path()).size(), 2u) << "a part was left behind";

    // Not a regular file at the path: refused, left as it is.
    ASSERT_EQ(::symlink(out.c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    for (const char* name : {"link", "fifo"}) {
        ReplacingOutput o;
        EXPECT_FALSE(o.Begin(folder / name, ReplacingOutput::Access::HostFile)) << name;
    }
    EXPECT_EQ(qltest::ReadFile(out), "earlier");
    EXPECT_EQ(qltest::ListFolder(folder.Path()).size(), 4u);
}

}  // namespace
