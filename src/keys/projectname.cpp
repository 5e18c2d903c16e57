/*
 * Holds one process-wide project name as a heap copy, so the host may release its own text after
 * the call. A null name clears it, and ProjectName then gives an empty text.
 */
#include "keys/projectname.h"

#include <cstdlib>
#include <cstring>

#include "quillora/Quillora.h"

namespace ql {

char* g_pszProjectName = nullptr;

std::string ProjectName() { return g_pszProjectName ? std::string(g_pszProjectName) : std::string(); }

}  // namespace ql

QL_API int QL_STDCALL VN_SetRYProjectName_Quillora(const char* pszProjectName) {
    char* copy = nullptr;
    if (pszProjectName) {
        size_t len = std::strlen(pszProjectName);
        copy = static_cast<char*>(std::malloc(len + 1));
        if (!copy) return 0;  // the former name stays; nothing the host can do about it
        std::memcpy(copy, pszProjectName, len + 1);
    }
    // The pointer is switched before the old buffer is freed, so the global is not left pointing
    // at freed memory. free accepts the null of a first call.
    char* old = ql::g_pszProjectName;
    ql::g_pszProjectName = copy;
    std::free(old);
    return 0;
}
