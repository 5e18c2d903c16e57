// Shared by the fakes of the cipher, resource and time-stamp libraries: how a test drives them.
//
// Each fake reads two environment variables named after it (NAME is its upper-case name):
//   QL_FAKE_<NAME>_HIDE  entry names separated by ",": those entries are not found by dlsym
//                        (every entry is a GNU indirect function whose resolver answers null
//                        for a hidden entry), so a binding meets a real missing entry;
//   QL_FAKE_<NAME>_DIR   a control folder: "<Entry>.rc" holds a forced answer, "<Entry>.out"
//                        bytes an entry hands back, and every call appends one line to
//                        "<Entry>.calls" (its inputs, as the entry says).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fakectl {

__attribute__((no_sanitize("address", "undefined"))) inline bool Hidden(const char* envVar, const char* entry) {
    const char* list = std::getenv(envVar);
    if (!list) return false;
    size_t n = std::strlen(entry);
    for (const char* p = list; *p;) {
        const char* end = std::strchr(p, ',');
        size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
        if (len == n && std::strncmp(p, entry, n) == 0) return true;
        if (!end) break;
        p = end + 1;
    }
    return false;
}

inline std::string Folder(const char* envVar) {
    const char* dir = std::getenv(envVar);
    if (!dir || !*dir) return {};
    std::string s = dir;
    if (s.back() != '/') s += '/';
    return s;
}

inline bool ReadFile(const std::string& path, std::string& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    out.clear();
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

inline void AppendLine(const std::string& path, const std::string& line) {
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    std::fwrite(line.data(), 1, line.size(), f);
    std::fputc('\n', f);
    std::fclose(f);
}

// The forced answer of an entry, or `def` when the test set none. An empty file is one a test is
// still writing (a phone answering while the library polls): no answer yet, not 0.
inline int Answer(const std::string& folder, const char* entry, int def) {
    std::string text;
    if (folder.empty() || !ReadFile(folder + entry + ".rc", text) || text.empty()) return def;
    return std::atoi(text.c_str());
}

inline bool Output(const std::string& folder, const char* entry, std::string& bytes) {
    return !folder.empty() && ReadFile(folder + entry + ".out", bytes);
}

inline void Record(const std::string& folder, const char* entry, const std::string& line) {
    if (!folder.empty()) AppendLine(folder + entry + ".calls", line);
}

inline std::string Hex(const void* data, size_t n) {
    static const char* d = "0123456789ABCDEF";
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

}  // namespace fakectl

// Defines an exported entry `name` that the fake can hide; the body follows the macro.
#define QL_FAKE_ENTRY(envVar, ret, name, params)                                                     \
    static ret name##_impl params;                                                                   \
    extern "C" {                                                                                     \
    typedef ret(*name##_type) params;                                                                \
    __attribute__((no_sanitize("address", "undefined"))) static name##_type name##_resolver() {     \
        return fakectl::Hidden(envVar, #name) ? nullptr : &name##_impl;                              \
    }                                                                                                \
    __attribute__((visibility("default"))) ret name params __attribute__((ifunc(#name "_resolver"))); \
    }                                                                                                \
    static ret name##_impl params
