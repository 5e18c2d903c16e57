// Digests as the services and the library write them in texts: upper-case hexadecimal, made by
// OpenSSL (an outside implementation, not the library's own digests).
#pragma once

#include <string>

namespace qltest {

std::string Md5HexUpper(const std::string& bytes);
std::string Sha1HexUpper(const std::string& bytes);

}  // namespace qltest
