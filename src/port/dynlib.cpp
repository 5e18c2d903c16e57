#include "port/dynlib.h"

#include <dlfcn.h>

#include <mutex>

#include "port/files.h"
#include "port/module.h"
#include "port/settings.h"

namespace ql::port {
namespace {

std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[s.size() - n + i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != suffix[i]) return false;
    }
    return true;
}

// Loads and unloads in several threads at once take turns. The loader already runs them under a
// lock of its own (a library's constructors and destructors included), but race detectors cannot
// see that lock; under this one, a library loaded again after an unload is ordered after it.
std::mutex& LoaderMutex() {
    static auto* mutex = new std::mutex();  // never destroyed: libraries may be released at exit
    return *mutex;
}

}  // namespace

DynLib::~DynLib() { Free(); }

DynLib::DynLib(DynLib&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
    other.handle_ = nullptr;
}

DynLib& DynLib::operator=(DynLib&& other) noexcept {
    if (this != &other) {
        Free();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        other.handle_ = nullptr;
    }
    return *this;
}

void DynLib::Free() {
    if (handle_) {
        std::lock_guard<std::mutex> lock(LoaderMutex());
        dlclose(handle_);
    }
    handle_ = nullptr;
}

std::string DynLib::SharedObjectName(const std::string& dllName) {
    std::string base = dllName;
    size_t slash = base.find_last_of("/\\");
    if (slash != std::string::npos) base = base.substr(slash + 1);
    if (EndsWithNoCase(base, ".dll")) base.resize(base.size() - 4);
    if (EndsWithNoCase(base, ".so")) return base.rfind("lib", 0) == 0 ? base : "lib" + base;
    if (base.rfind("lib", 0) != 0) base = "lib" + base;
    return base + ".so";
}

bool DynLib::LoadPath(const std::string& path) {
    Free();
    if (path.empty()) return false;
    {
        std::lock_guard<std::mutex> lock(LoaderMutex());
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (handle_) path_ = path;
    return handle_ != nullptr;
}

bool DynLib::LoadFrom(const std::vector<std::string>& folders, const std::string& dllName) {
    Free();
    std::string so = SharedObjectName(dllName);
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string path = WithSlash(folder) + so;
        if (FileExists(path) && LoadPath(path)) return true;
    }
    return false;
}

bool DynLib::Load(const std::string& dllName) {
    if (LoadFrom({ModuleFolder(), Setting("SiblingFolder")}, dllName)) return true;
    if (SettingInt("SystemLibrarySearch", 1) == 0) return false;
    return LoadPath(SharedObjectName(dllName));
}

void* DynLib::Symbol(const char* name) const {
    if (!handle_ || !name) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace ql::port
