// Files: what CFile, DeleteFile, CopyFile and MoveFile gave the library, over POSIX.
//
// Every file the library creates is opened with O_NOFOLLOW and O_CLOEXEC and mode 0600, so a link
// planted at a work-file name is never followed and no other user can read a prepared file or a
// reply. Copies stream through the kernel (copy_file_range), never through a whole-file buffer.
//
// Only regular files are opened: a FIFO, a device, a folder or a socket at a path is refused,
// whether it is to be read or written. Every open is non-blocking (so a FIFO without a writer,
// or a device, cannot hold the call) and checked with fstat before the first byte moves; a
// regular file is then switched back to blocking I/O. CFile opened anything; the library only
// ever meant files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ql::port {

// What tells an opened file from another one put at its path (a rename) and from itself
// rewritten in place: device, inode, size and modification time.
struct FileIdentity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = -1;
    long long mtimeNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

class File {
public:
    enum class Mode {
        Read,            // an existing file, read only
        ReadWrite,       // an existing file
        CreateTruncate,  // create, or empty an existing file; write
        CreateExclusive, // create a new file; fails when the name exists
        OpenOrCreate,    // read and write, keep the contents (O_CREAT without O_TRUNC)
        Append           // write at the end, create when missing
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // `createMode` is the mode a file created by this open is asked for (the umask applies).
    bool Open(const std::string& path, Mode mode, unsigned createMode = 0600);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Hands the descriptor over to the caller, who closes it.
    int Release();
    // The identity of the open file as it stands now.
    bool Identity(FileIdentity& identity) const;

    // Writes all bytes or answers false.
    bool WriteAll(const void* data, size_t size);
    bool WriteAll(const std::string& s) { return WriteAll(s.data(), s.size()); }
    // Reads up to `size` bytes; answers the count, 0 at the end, -1 on error.
    long long Read(void* data, size_t size);
    // Reads exactly `size` bytes or answers false.
    bool ReadExact(void* data, size_t size);
    // Positions; -1 on error.
    long long Seek(long long offset, int whence);
    long long Size() const;
    bool Sync();

private:
    int fd_ = -1;
};

// A read-only view of a whole file, mapped rather than read, for callers that must hand one
// buffer of a large file to a library: the pages come from the file as they are touched.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    // False when the file cannot be opened or mapped; an empty file maps to no bytes.
    bool Map(const std::string& path);
    void Unmap();
    const unsigned char* Data() const { return static_cast<const unsigned char*>(data_); }
    size_t Size() const { return size_; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

bool FileExists(const std::string& path);
// True when both paths name one file (the same text, or the same device and inode).
bool SameFile(const std::string& a, const std::string& b);
// What stands at `path` when it is neither a regular file nor nothing: "a FIFO", "a device",
// "a folder", "a socket" or "a link"; null otherwise. For log lines that say why a file was refused.
const char* NonRegularKind(const std::string& path);
// Size of a regular file, -1 when it cannot be read.
long long FileSize(const std::string& path);
// Deletes a file (not a folder); true when it is gone afterwards.
bool DeleteFile(const std::string& path);
// Copies src to dst (dst created 0600, or emptied; with failIfExists an existing dst fails).
bool CopyFile(const std::string& src, const std::string& dst, bool failIfExists = false);
// Appends bytes [offset, offset+length) of src to an open file.
bool CopyRange(const std::string& src, long long offset, long long length, File& dst);
bool CopyRange(File& src, long long offset, long long length, File& dst);
// Renames src to dst, replacing dst; across file systems it copies and deletes.
bool MoveFile(const std::string& src, const std::string& dst);
// Reads a whole file; false when it cannot be read or holds more than maxBytes.
bool ReadWholeFile(const std::string& path, std::string& out, size_t maxBytes = SIZE_MAX);
// An output that replaces the file at its path whole or not at all. It is written under a new
// name beside the path (the same folder, so that a rename can put it in place) and renamed over
// the path only by Commit(); an output abandoned or failing on the way (a full disk included)
// leaves the path as it was and removes its part. A hard link at the path is replaced, never
// written through, so the file's other names keep their bytes. Something at the path that is
// not a regular file (a link, FIFO, device, folder) is refused by Begin().
class ReplacingOutput {
public:
    enum class Access {
        Private,  // 0600, as every work file of the library
        HostFile  // the mode of the file replaced, else what a new file of the process gets
                  // (0666 less the umask): outputs the host (and others it lets) will read
    };

    ReplacingOutput() = default;
    ~ReplacingOutput();  // abandons an output not committed
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;

    bool Begin(const std::string& path, Access access);
    // The part being written (open for writing, empty at first).
    File& Out() { return part_; }
    const std::string& Path() const { return path_; }
    // Puts the part at the path (its mode set first). False leaves the path as it was.
    bool Commit();
    void Abandon();

private:
    std::string path_, partPath_;
    File part_;
    int keepMode_ = -1;  // the replaced file's permission bits, -1 when none is kept
};

// Writes a whole file as a ReplacingOutput: readers see the old file or the new one, never a part.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size,
                         ReplacingOutput::Access access = ReplacingOutput::Access::Private);
// Puts a copy of `src` at `dst` as a ReplacingOutput (with the mode of the file it replaces).
bool ReplaceWithCopy(const std::string& src, const std::string& dst);

}  // namespace ql::port
