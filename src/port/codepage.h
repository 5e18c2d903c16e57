// Code pages: MultiByteToWideChar and WideCharToMultiByte over iconv.
//
// Code pages are Windows numbers (936 GBK, 65001 UTF-8, 1200 UTF-16LE, 1201 UTF-16BE, 54936
// GB18030, 950 Big5, 1252 and the like). The "ANSI" and "OEM" code pages of the original come
// from the settings "AnsiCodePage" and "OemCodePage", default 936 as on the target systems.
// A character the target cannot represent, and a byte sequence the source does not define,
// become "?" (the platform's default character); the conversion still succeeds.
#pragma once

#include <string>
#include <string_view>

namespace ql::port {

constexpr int kCodePageUtf8 = 65001;
constexpr int kCodePageUtf16LE = 1200;
constexpr int kCodePageUtf16BE = 1201;
constexpr int kCodePageGbk = 936;

int AnsiCodePage();
int OemCodePage();

// Converts `in` from code page `from` to code page `to`. False only when a code page is unknown
// or iconv fails for another reason than an unmappable character.
bool ConvertCodePage(int from, int to, std::string_view in, std::string& out);

// UTF-16 code units (host order) from and to a code page.
bool ToUtf16(int from, std::string_view in, std::u16string& out);
bool FromUtf16(int to, std::u16string_view in, std::string& out);

}  // namespace ql::port
