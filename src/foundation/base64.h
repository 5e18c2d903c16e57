// Base64 of RFC 4648 (standard alphabet, "=" padding, no line breaks). Byte strings are
// std::string and may hold NUL bytes.
#pragma once

#include <cstddef>
#include <string>

namespace ql {

std::string Base64Encode(const void* data, size_t size);
std::string Base64EncodeString(const std::string& bytes);

// Decoding stops at the first "=" and at the first character outside the alphabet (a line
// break, a blank, "-" or "_"); an unfinished group of k characters gives k - 1 bytes.
std::string Base64Decode(const char* text, size_t count);
std::string Base64DecodeString(const std::string& text);

}  // namespace ql
