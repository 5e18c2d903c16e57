// Sibling libraries loaded by name: LoadLibrary, GetProcAddress and FreeLibrary over dlopen.
//
// A Windows name "Name.dll" maps to "libName.so". Load() looks in the library's own folder, then
// in the folder that the setting "SiblingFolder" names, then lets the system search (unless the
// setting "SystemLibrarySearch" is 0, for deployments that load siblings from known folders only). LoadFrom()
// looks only in the folders it is given (for libraries that receive secrets such as a PIN).
// A handle is released when the DynLib is destroyed, unless Leak() was called (the original never
// freed some libraries, such as the log sink).
#pragma once

#include <string>
#include <vector>

namespace ql::port {

class DynLib {
public:
    DynLib() = default;
    ~DynLib();
    DynLib(const DynLib&) = delete;
    DynLib& operator=(const DynLib&) = delete;
    DynLib(DynLib&& other) noexcept;
    DynLib& operator=(DynLib&& other) noexcept;

    bool Load(const std::string& dllName);
    bool LoadFrom(const std::vector<std::string>& folders, const std::string& dllName);
    bool LoadPath(const std::string& path);
    bool IsLoaded() const { return handle_ != nullptr; }
    void* Symbol(const char* name) const;
    template <typename Fn>
    Fn Entry(const char* name) const { return reinterpret_cast<Fn>(Symbol(name)); }
    void Leak() { handle_ = nullptr; }
    void Free();
    const std::string& Path() const { return path_; }

    // "Name.dll" -> "libName.so"; a name without ".dll" gets "lib" and ".so" when it lacks them.
    static std::string SharedObjectName(const std::string& dllName);

private:
    void* handle_ = nullptr;
    std::string path_;
};

}  // namespace ql::port
