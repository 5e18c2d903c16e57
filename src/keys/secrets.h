// Wiping secrets (PINs, passwords) held by the readers before their memory is released.
#pragma once

#include <cstring>
#include <string>

namespace ql {

inline void WipeSecret(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

inline void WipeSecret(char* buffer, size_t size) {
    if (buffer && size) explicit_bzero(buffer, size);
}

}  // namespace ql
