#include "oldapi/projectname.h"

#include <exception>
#include <mutex>

namespace ql {
namespace {

std::mutex g_nameMutex;
std::string g_name;  // empty: no name set
thread_local const std::string* t_snapshot = nullptr;

std::string CurrentName() {
    std::lock_guard<std::mutex> lock(g_nameMutex);
    return g_name;
}

}  // namespace

std::string ProjectName() { return t_snapshot ? *t_snapshot : CurrentName(); }

ProjectNameSnapshot::ProjectNameSnapshot() : name_(ProjectName()), outer_(t_snapshot) { t_snapshot = &name_; }

ProjectNameSnapshot::~ProjectNameSnapshot() { t_snapshot = outer_; }

int SetProjectName(const char* pszProjectName) {
    try {
        std::string name = pszProjectName ? std::string(pszProjectName) : std::string();
        std::lock_guard<std::mutex> lock(g_nameMutex);
        g_name.swap(name);
    } catch (const std::exception&) {
        // No memory for the copy: the former name stays; nothing the host can do about it.
    }
    return 0;
}

}  // namespace ql
