// Text encodings: the ANSI code page of the boundary (936 unless the settings say otherwise),
// GBK, UTF-8 and the form encoding of requests. Every converter reports failure, so callers can
// answer their own codes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace ql {

// `nCount` bytes of ANSI text to UTF-8. The length out receives the UTF-8 byte count; with a
// destination (length + 1 bytes) the bytes and a NUL are copied there. 0 done, 1 failed.
int AnsiToUtf8(int nCount, const char* pszAnsi, char* pszUtf8, int* pnLength);

// A copy of the text in the ANSI code page through UTF-16 (equal to the input for any text the
// code page represents); null when the conversion fails.
std::unique_ptr<char[]> CStringToAnsiCopy(const std::string& text);

// As AnsiToUtf8, starting from the ANSI copy of `text` up to its first NUL.
int CStringToUtf8(const std::string& text, char* pszUtf8, int* pnLength);

// UTF-8 text to code page 936 (characters 936 lacks become "?"). False when it fails.
bool Utf8ToGbk(std::string_view utf8, std::string& gbk);

// ANSI text to UTF-8 for a request, reading exactly `nCount` bytes. The output is always valid
// UTF-8; a byte that starts no character of the code page becomes "?". False when it fails.
bool AnsiToUtf8ForUrl(std::string& out, const char* pszAnsi, int nCount);

// Form encoding of the UTF-8 form of NUL-terminated ANSI text: letters and digits stay, white
// space becomes "+", every other byte "%XX" (upper case). False when it fails.
bool UrlEncode(const char* pszAnsi, std::string& out);

// Between UTF-8 and the ANSI code page.
bool Utf8ToAnsi(std::string_view utf8, std::string& ansi);
bool AnsiToUtf8String(std::string_view ansi, std::string& utf8);

// Cuts ANSI text to at most `maxBytes` bytes without splitting a double-byte character.
void TruncateAnsi(std::string& ansi, size_t maxBytes);

}  // namespace ql
