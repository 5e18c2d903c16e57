// Wiping secrets (PINs, passwords) held by the readers before their memory is released.
#pragma once

#include <cstring>
#include <string>

#include "port/crypto.h"

namespace ql {

inline void WipeSecret(std::string& s) { port::WipeString(s); }

inline void WipeSecret(char* buffer, size_t size) {
    if (buffer && size) explicit_bzero(buffer, size);
}

}  // namespace ql
