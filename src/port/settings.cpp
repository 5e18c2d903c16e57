#include "port/settings.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include <pugixml.hpp>

#include "port/files.h"
#include "port/module.h"

namespace ql::port {
namespace {

struct Loaded {
    std::string path;
    long long size = -2;
    long long mtimeNs = -2;
    unsigned long long inode = 0;
    std::map<std::string, std::string, std::less<>> values;
};

std::mutex g_mutex;
Loaded g_loaded;

void Refresh() {
    std::string path = SettingsFilePath();
    struct stat st {};
    long long size = -1, mtime = -1;
    unsigned long long inode = 0;
    if (::stat(path.c_str(), &st) == 0) {
        size = st.st_size;
        mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        inode = static_cast<unsigned long long>(st.st_ino);
    }
    // File times are coarse (a few milliseconds): a file replaced by a rename is told by its inode.
    if (path == g_loaded.path && size == g_loaded.size && mtime == g_loaded.mtimeNs && inode == g_loaded.inode) return;
    g_loaded = Loaded{path, size, mtime, inode, {}};
    if (size < 0) return;
    // Read through the file layer, so that a FIFO or a device at the path is refused, not waited on.
    std::string text;
    if (!ReadWholeFile(path, text)) return;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) return;
    for (pugi::xml_node n : doc.document_element().children()) {
        if (n.type() != pugi::node_element) continue;
        g_loaded.values[n.name()] = n.text().get();
    }
}

}  // namespace

std::string SettingsFilePath() {
    if (const char* env = std::getenv("QUILLORA_SETTINGS"); env && *env) return env;
    return ModuleFolder() + "Quillora.settings.xml";
}

std::string Setting(std::string_view name, std::string_view def) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    auto it = g_loaded.values.find(name);
    if (it == g_loaded.values.end() || it->second.empty()) return std::string(def);
    return it->second;
}

long SettingInt(std::string_view name, long def) {
    std::string text = Setting(name);
    if (text.empty()) return def;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0') return def;
    return v;
}

}  // namespace ql::port
