// Fake of the resource library VNPDFResource: the lookup that stands in for PE resources
// (VNRes_FindResource, VNRes_LoadResource, VNRes_LockResource, VNRes_SizeofResource,
// VNRes_LoadString), serving files of the control folder ($QL_FAKE_VNPDFRESOURCE_DIR):
//   "<TYPE>_<id>"   the bytes of resource id of that type (e.g. "PFX_10001")
//   "STRING_<id>"   the text of string id
//   "fail_load", "fail_lock"   ids (one a line) whose LoadResource / LockResource fails
// Hidden entries: $QL_FAKE_VNPDFRESOURCE_HIDE.
#include <cstring>
#include <list>
#include <mutex>
#include <string>

#include "fake_control.h"

#define HIDE_VAR "QL_FAKE_VNPDFRESOURCE_HIDE"
#define DIR_VAR "QL_FAKE_VNPDFRESOURCE_DIR"

namespace {

struct Resource {
    int id;
    std::string bytes;
};

// Every resource found stays until the library is unloaded, as a module's resources do; callers
// in several threads at once each get their own entry.
std::mutex g_loadedMutex;
std::list<Resource> g_loaded;

Resource* Keep(int id, std::string bytes) {
    std::lock_guard<std::mutex> lock(g_loadedMutex);
    g_loaded.push_back(Resource{id, std::move(bytes)});
    return &g_loaded.back();
}

bool Listed(const char* file, int id) {
    std::string text;
    if (!fakectl::ReadFile(fakectl::Folder(DIR_VAR) + file, text)) return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        if (std::atoi(text.substr(pos, end - pos).c_str()) == id) return true;
        pos = end + 1;
    }
    return false;
}

}  // namespace

QL_FAKE_ENTRY(HIDE_VAR, void*, VNRes_FindResource, (int id, const char* type)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    std::string bytes;
    if (dir.empty() || !type || !fakectl::ReadFile(dir + type + "_" + std::to_string(id), bytes)) return nullptr;
    return Keep(id, std::move(bytes));
}

QL_FAKE_ENTRY(HIDE_VAR, void*, VNRes_LoadResource, (void* info)) {
    if (!info || Listed("fail_load", static_cast<Resource*>(info)->id)) return nullptr;
    return info;
}

QL_FAKE_ENTRY(HIDE_VAR, const void*, VNRes_LockResource, (void* handle)) {
    if (!handle || Listed("fail_lock", static_cast<Resource*>(handle)->id)) return nullptr;
    return static_cast<Resource*>(handle)->bytes.data();
}

QL_FAKE_ENTRY(HIDE_VAR, unsigned, VNRes_SizeofResource, (void* info)) {
    return info ? static_cast<unsigned>(static_cast<Resource*>(info)->bytes.size()) : 0;
}

QL_FAKE_ENTRY(HIDE_VAR, int, VNRes_LoadString, (unsigned id, char* buffer, int size)) {
    std::string text;
    if (!buffer || size <= 0) return 0;
    if (!fakectl::ReadFile(fakectl::Folder(DIR_VAR) + "STRING_" + std::to_string(id), text)) {
        buffer[0] = 0;
        return 0;
    }
    int n = static_cast<int>(text.size()) < size - 1 ? static_cast<int>(text.size()) : size - 1;
    std::memcpy(buffer, text.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}
