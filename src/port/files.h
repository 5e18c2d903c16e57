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

    bool Open(const std::string& path, Mode mode);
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
// Writes a whole file through a temporary name in the same folder and a rename, so readers
// see the old file or the new one, never a part.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size);

}  // namespace ql::port
