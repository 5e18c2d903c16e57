#include "fuzz/fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qlfuzz {
namespace {

// Removes a folder and everything below it (the targets make nothing but files and folders).
void RemoveTree(const std::string& path) {
    if (DIR* dir = ::opendir(path.c_str())) {
        std::vector<std::string> names;
        while (struct dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
        for (const std::string& name : names) {
            std::string child = path + "/" + name;
            struct stat st {};
            if (::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(child);
            else ::unlink(child.c_str());
        }
    }
    ::rmdir(path.c_str());
}

}  // namespace

const std::string& WorkFolder() {
    // Never destroyed, so the exit handler can still use it.
    static const std::string* folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/ql-fuzz-XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (!::mkdtemp(buf.data())) std::abort();
        auto* name = new std::string(std::string(buf.data()) + "/");
        ::setenv("TMPDIR", name->c_str(), 1);
        std::atexit([] { RemoveTree(WorkFolder().substr(0, WorkFolder().size() - 1)); });
        return name;
    }();
    return *folder;
}

std::string WorkPath(const std::string& name) { return WorkFolder() + name; }

bool WriteWorkFile(const std::string& name, const uint8_t* data, size_t size) {
    // A new file each time: truncating one that holds data makes ext4 write it out at once.
    ::unlink(WorkPath(name).c_str());
    int fd = ::open(WorkPath(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && done == size;
}

}  // namespace qlfuzz
