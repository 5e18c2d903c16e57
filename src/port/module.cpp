/*
 * Asks the dynamic linker which file holds a variable of this code, and cuts the folder from that
 * path; both answers are empty when the lookup fails.
 */
#include "port/module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace ql::port {
namespace {
// Internal linkage keeps this address inside the binary that links the code.
int g_anchor;
}

std::string ModuleFilePath() {
    Dl_info info{};
    if (dladdr(&g_anchor, &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    if (!path.empty() && path[0] != '/') {
        // A program started by a relative name: make it absolute.
        char buf[4096];
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) path.assign(buf, static_cast<size_t>(n));
    }
    return path;
}

std::string ModuleFolder() {
    std::string path = ModuleFilePath();
    // "/opt/a/b.so" gives "/opt/a/".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace ql::port
