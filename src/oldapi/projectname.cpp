#include "oldapi/projectname.h"

#include <cstdlib>
#include <cstring>

namespace ql {

char* g_pszProjectName = nullptr;

std::string ProjectName() { return g_pszProjectName ? std::string(g_pszProjectName) : std::string(); }

int SetProjectName(const char* pszProjectName) {
    char* copy = nullptr;
    if (pszProjectName) {
        size_t len = std::strlen(pszProjectName);
        copy = static_cast<char*>(std::malloc(len + 1));
        if (!copy) return 0;  // the former name stays; nothing the host can do about it
        std::memcpy(copy, pszProjectName, len + 1);
    }
    char* old = g_pszProjectName;
    g_pszProjectName = copy;
    std::free(old);
    return 0;
}

}  // namespace ql
