/*
 * Chooses a private temporary folder and creates unique names and files. The folder rule also
 * serves file creation when the caller passes no folder. Random values come from getrandom, and no
 * state is kept between calls.
 */
#include "port/tempdir.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ql::port {

std::string TempFolder() {
    if (const char* env = std::getenv("TMPDIR"); env && *env) {
        std::string dir = env;
        if (dir.back() != '/') dir += '/';
        return dir;
    }
    uid_t uid = ::getuid();
    std::string dir = "/tmp/quillora-" + std::to_string(uid);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st {};
    // lstat does not follow a link, so a link planted at this name fails the directory test below.
    if (::lstat(dir.c_str(), &st) != 0) return {};
    // Mode 0700 masks to 0 and passes; 0755 leaves 0055 and is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != uid || (st.st_mode & 0077) != 0) return {};
    return dir + "/";
}

bool NewGuid(Guid& guid) {
    uint8_t b[16];
    size_t got = 0;
    while (got < sizeof b) {
        ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A call may deliver fewer bytes than asked, so the loop fills the rest.
        got += static_cast<size_t>(n);
    }
    b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    guid.data1 = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
    guid.data2 = static_cast<uint16_t>((b[4] << 8) | b[5]);
    guid.data3 = static_cast<uint16_t>((b[6] << 8) | b[7]);
    std::memcpy(guid.data4, b + 8, 8);
    return true;
}

std::string CreateUniqueTempFile(const std::string& folder) {
    std::string dir = folder.empty() ? TempFolder() : folder;
    if (dir.empty()) return {};
    if (dir.back() != '/') dir += '/';
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t n = 0;
        if (::getrandom(&n, sizeof n, 0) != sizeof n) return {};
        char name[16];
        // At most 8 hex digits, ".tmp" and the terminator: 13 of 16 bytes.
        std::snprintf(name, sizeof name, "%X.tmp", n);
        std::string path = dir + name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return path;
        }
        // Only a name collision is worth another random number; other errors would repeat.
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace ql::port
