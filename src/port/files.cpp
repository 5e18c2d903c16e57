/*
 * Works on regular files through descriptors: reading, writing, copying, mapping, and replacing a
 * file only once its new content is complete. Opening goes through File::Open, which refuses
 * links, folders and devices, so the copy, map and whole-file helpers inherit that test. A
 * replacement runs from Begin through writes on Out() to Commit, which renames a part file over
 * the target; without a successful Commit the part file is removed and the target keeps its
 * content.
 */
#include "port/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <algorithm>
#include <cstdio>

#include "port/tempdir.h"

namespace ql::port {
namespace {

int FlagsFor(File::Mode mode) {
    // O_NOFOLLOW refuses a link as the last path component, O_CLOEXEC keeps the descriptor out of
    // programs started by exec, and O_NONBLOCK stops the open from waiting on a FIFO that has no
    // other end.
    const int common = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case File::Mode::Read: return O_RDONLY | common;
        case File::Mode::ReadWrite: return O_RDWR | common;
        case File::Mode::CreateTruncate: return O_WRONLY | O_CREAT | O_TRUNC | common;
        case File::Mode::CreateExclusive: return O_WRONLY | O_CREAT | O_EXCL | common;
        case File::Mode::OpenOrCreate: return O_RDWR | O_CREAT | common;
        case File::Mode::Append: return O_WRONLY | O_CREAT | O_APPEND | common;
    }
    return O_RDONLY | common;
}

}  // namespace

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

// The file held before is closed first, even when the new open then fails. createMode counts only
// when the file is created, and the umask still cuts it down.
bool File::Open(const std::string& path, Mode mode, unsigned createMode) {
    Close();
    if (path.empty()) return false;
    // Something other than a regular file is not opened at all where that can be seen first (a
    // device may act on open); the fstat below settles it for a name replaced in between.
    struct stat st {};
    // lstat does not follow links, so a link is refused here with EINVAL. A failing lstat is let
    // through, because the creating modes expect that the name may be missing.
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    do {
        fd_ = ::open(path.c_str(), FlagsFor(mode), static_cast<mode_t>(createMode));
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return false;
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        Close();
        errno = EINVAL;
        return false;
    }
    // Non-blocking mode was needed for the open alone, so it is taken off before the descriptor is
    // used.
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        Close();
        return false;
    }
    return true;
}

// The caller must close the returned descriptor; this object forgets it, so its destructor does
// nothing.
int File::Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

bool File::Identity(FileIdentity& identity) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    identity.device = static_cast<unsigned long long>(st.st_dev);
    identity.inode = static_cast<unsigned long long>(st.st_ino);
    identity.size = st.st_size;
    // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
    identity.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    return true;
}

void File::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// One write may take fewer bytes than asked, so the loop goes on from where it stopped. After a
// failure the bytes already written stay in the file.
bool File::WriteAll(const void* data, size_t size) {
    if (fd_ < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// May return fewer bytes than asked; 0 is the end of the file and -1 an error. Only interruptions
// are retried.
long long File::Read(void* data, size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        ssize_t n = ::read(fd_, data, size);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

bool File::ReadExact(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        long long n = Read(p, size);
        // The end of the file counts as failure here: asking for 10 bytes with 6 left stores those
        // 6, then answers false.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long long File::Seek(long long offset, int whence) {
    if (fd_ < 0) return -1;
    return ::lseek(fd_, offset, whence);
}

long long File::Size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

bool File::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

// Answers true for a name of any kind, including a folder or a link whose target is gone.
bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

// Null covers a regular file and also a name that cannot be examined, so it does not prove that
// the file exists.
const char* NonRegularKind(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return nullptr;
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISLNK(st.st_mode)) return "a link";
    return "not a regular file";
}

long long FileSize(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file gives its target's size, although File::Open
    // would refuse the link.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

bool DeleteFile(const std::string& path) {
    if (path.empty()) return false;
    if (::unlink(path.c_str()) == 0) return true;
    // A file that was already missing counts as deleted.
    return errno == ENOENT;
}

bool CopyRange(const std::string& src, long long offset, long long length, File& dst) {
    File in;
    return in.Open(src, File::Mode::Read) && CopyRange(in, offset, length, dst);
}

// Copies to dst's current position, not to the same offset in dst. The kernel copy is tried first,
// and plain reads and writes finish whatever it leaves.
bool CopyRange(File& in, long long offset, long long length, File& dst) {
    if (!in.IsOpen() || !dst.IsOpen() || offset < 0 || length < 0) return false;
    loff_t off = offset;
    long long left = length;
    bool kernelCopy = true;
    while (left > 0 && kernelCopy) {
        // The call advances off itself and leaves the source's own position alone; the null makes
        // it use and move dst's position.
        ssize_t n = ::copy_file_range(in.Fd(), &off, dst.Fd(), nullptr, static_cast<size_t>(left), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            kernelCopy = false;  // not supported between these files: fall back to read/write
            break;
        }
        if (n == 0) return false;  // source shorter than asked
        left -= n;
    }
    if (left == 0) return true;
    // off already counts what the kernel copied: for offset 100 and length 50 with 20 bytes done,
    // reading resumes at 120 with 30 left.
    if (in.Seek(off, SEEK_SET) < 0) return false;
    char buf[1 << 16];
    while (left > 0) {
        long long n = in.Read(buf, static_cast<size_t>(std::min<long long>(left, sizeof buf)));
        if (n <= 0) return false;
        if (!dst.WriteAll(buf, static_cast<size_t>(n))) return false;
        left -= n;
    }
    return true;
}

bool CopyFile(const std::string& src, const std::string& dst, bool failIfExists) {
    long long size = FileSize(src);
    // Equal names are refused before the open, since truncating the target would empty the source.
    if (size < 0 || dst.empty() || src == dst) return false;
    File out;
    if (!out.Open(dst, failIfExists ? File::Mode::CreateExclusive : File::Mode::CreateTruncate)) return false;
    if (!CopyRange(src, 0, size, out)) {
        out.Close();
        ::unlink(dst.c_str());
        return false;
    }
    return true;
}

// Compares device and inode after following links, so two names of one file match. Equal strings
// match even when nothing exists there.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    struct stat sa {}, sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool MoveFile(const std::string& src, const std::string& dst) {
    if (src.empty() || dst.empty()) return false;
    if (::rename(src.c_str(), dst.c_str()) == 0) return true;
    // Only a move between file systems falls back to copying; the source is removed after the copy
    // has succeeded.
    if (errno != EXDEV) return false;
    if (!CopyFile(src, dst)) return false;
    ::unlink(src.c_str());
    return true;
}

MappedFile::~MappedFile() { Unmap(); }

bool MappedFile::Map(const std::string& path) {
    Unmap();
    File in;
    if (!in.Open(path, File::Mode::Read)) return false;
    long long size = in.Size();
    if (size < 0) return false;
    // mmap rejects a length of 0, so an empty file maps successfully with null data and size 0.
    if (size == 0) return true;
    // The mapping outlives the descriptor, which closes when this method returns.
    void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, in.Fd(), 0);
    if (p == MAP_FAILED) return false;
    data_ = p;
    size_ = static_cast<size_t>(size);
    return true;
}

void MappedFile::Unmap() {
    if (data_) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes) {
    out.clear();
    File in;
    if (!in.Open(path, File::Mode::Read)) return false;
    long long size = in.Size();
    // Tested before the resize, so an oversized file costs no memory; a size of exactly maxBytes
    // is accepted.
    if (size < 0 || static_cast<unsigned long long>(size) > maxBytes) return false;
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !in.ReadExact(out.data(), out.size())) {
        out.clear();
        return false;
    }
    return true;
}

ReplacingOutput::~ReplacingOutput() { Abandon(); }

bool ReplacingOutput::Begin(const std::string& path, Access access) {
    Abandon();
    if (path.empty()) return false;
    struct stat st {};
    unsigned createMode = 0600;
    // -1 means that Commit leaves the mode alone. An existing 0644 host file gets a part file
    // created as 0600 and set to 0644 at Commit; a new one is created as 0666, which a umask of
    // 022 makes 0644.
    keepMode_ = -1;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return false;
        }
        if (access == Access::HostFile) keepMode_ = static_cast<int>(st.st_mode & 0777);
    } else if (errno != ENOENT) {
        return false;
    } else if (access == Access::HostFile) {
        createMode = 0666;  // the umask (or the folder's default ACL) makes it what a new file gets
    }
    Guid g{};
    if (!NewGuid(g)) return false;
    char suffix[40];
    // The part file lies beside the target, so the rename in Commit stays within one folder. The
    // suffix has 18 characters, and exclusive creation makes a name clash fail instead of
    // overwriting.
    std::snprintf(suffix, sizeof suffix, ".%08X%04X.part", g.data1, g.data2);
    std::string part = path + suffix;
    if (!part_.Open(part, File::Mode::CreateExclusive, createMode)) return false;
    // The names are recorded only after the part file is created, so Abandon never unlinks a file
    // that this object did not make.
    path_ = path;
    partPath_ = part;
    return true;
}

bool ReplacingOutput::Commit() {
    if (!part_.IsOpen() || partPath_.empty()) return false;
    // The mode is set through the open descriptor, before the close and the rename, so the target
    // never appears under its name with the temporary mode.
    bool ok = keepMode_ < 0 || ::fchmod(part_.Fd(), static_cast<mode_t>(keepMode_)) == 0;
    part_.Close();
    // A name that became something other than a regular file meanwhile is not replaced.
    struct stat st {};
    if (ok && ::lstat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ok = false;
    if (ok && ::rename(partPath_.c_str(), path_.c_str()) == 0) {
        // Clearing the name tells Abandon, and with it the destructor, that nothing is left to
        // remove.
        partPath_.clear();
        return true;
    }
    Abandon();
    return false;
}

void ReplacingOutput::Abandon() {
    part_.Close();
    if (!partPath_.empty()) ::unlink(partPath_.c_str());
    partPath_.clear();
}

bool WriteFileAtomically(const std::string& path, const void* data, size_t size, ReplacingOutput::Access access) {
    ReplacingOutput out;
    // When a step fails, the rest are skipped and the destructor of out removes the part file.
    return out.Begin(path, access) && out.Out().WriteAll(data, size) && out.Commit();
}

bool ReplaceWithCopy(const std::string& src, const std::string& dst) {
    File in;
    long long size = -1;
    // The source is opened and measured before Begin, so an unreadable source creates no part
    // file. Writing goes to the part file, so src and dst may name the same file.
    if (!in.Open(src, File::Mode::Read) || (size = in.Size()) < 0) return false;
    ReplacingOutput out;
    return out.Begin(dst, ReplacingOutput::Access::HostFile) && CopyRange(in, 0, size, out.Out()) && out.Commit();
}

}  // namespace ql::port
