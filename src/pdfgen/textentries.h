// The text entries of the newer signature dictionaries: PDF text strings as UTF-16BE with a
// byte-order mark, and the seal-information entries that seal-aware viewers read. Both append
// to the update text and add every byte to the caller's running length, from which the
// generator derives the window offset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ql {

// "/key(" FE FF, the value converted from `codePage` (default: the ANSI code page) to UTF-16BE
// with each byte as a literal string holds it (pdfgen::AppendLiteralByte: 28, 29 and 5C preceded
// by 5C, 0D and 0A written "\r" and "\n"), then ")".
void WriteTextStringEntry(std::string& out, std::string_view key, std::string_view value, long long& runningLength);
void WriteTextStringEntryFromCodePage(std::string& out, std::string_view key, std::string_view value,
                                      int codePage, long long& runningLength);

// The seal owner text "a@b@c…" split at 0x40, up to the first empty part.
std::vector<std::string> SplitSealOwnerText(std::string_view owner);

struct SealOwnerFields {
    std::string userName, unit, endTime;
};
// By the number of parts: 3 (1, 2, 3), 6 (1, 5, 6), 8 (5, 7, 8); any other count: all empty.
SealOwnerFields ReadSealOwnerFields(std::string_view owner);

// The stamp text after its first "-" (when that stands after the first byte), else the whole text.
std::string StampNameOf(std::string_view stamp);

// SealTagAuthorizedUnit, SealTagUserName, SealTagStampName as text strings, then the fixed run
// of further SealTag entries with the host name, serial, end time and file length.
void WriteSealInfoEntries(std::string& out, std::string_view owner, std::string_view serial, std::string_view stamp,
                          std::string_view hostName, int fileLength, long long& runningLength);

}  // namespace ql
