/*
 * Builds the text entries of a signature dictionary and appends them to the caller's update text,
 * adding to the running length exactly the bytes appended. WriteSealInfoEntries is the top of the
 * chain: it splits the owner text, picks three fields by the number of parts, writes two of them
 * and the stamp name as UTF-16BE strings, then adds one run of 8-bit entries.
 */
#include "pdfgen/textentries.h"

#include "foundation/log.h"
#include "pdfgen/pdftext.h"
#include "port/codepage.h"

namespace ql {

void WriteTextStringEntryFromCodePage(std::string& out, std::string_view key, std::string_view value,
                                      int codePage, long long& runningLength) {
    size_t start = out.size();
    out += '/';
    out += key;
    out += '(';
    out += "\xFE\xFF";
    std::u16string units;
    if (!port::ToUtf16(codePage, value, units)) {
        // A failed conversion is only logged. The entry is still written, with nothing after the
        // byte-order mark, so the dictionary keeps its key and stays well formed.
        GetLogHook()("WriteTextStringEntry...1:cannot convert the /%.*s text", static_cast<int>(key.size()),
                     key.data());
        units.clear();
    }
    for (char16_t u : units) {
        pdfgen::AppendLiteralByte(out, static_cast<char>(u >> 8));
        pdfgen::AppendLiteralByte(out, static_cast<char>(u & 0xFF));
    }
    out += ')';
    // Measured from the output, so the bytes added by escaping are counted too.
    runningLength += static_cast<long long>(out.size() - start);
}

void WriteTextStringEntry(std::string& out, std::string_view key, std::string_view value, long long& runningLength) {
    WriteTextStringEntryFromCodePage(out, key, value, port::AnsiCodePage(), runningLength);
}

std::vector<std::string> SplitSealOwnerText(std::string_view owner) {
    std::vector<std::string> parts;
    size_t from = 0;
    // When the text ends in "@", `from` equals the size; substr then gives an empty part and the
    // loop ends. "a@b@" yields two parts, and "a@@b" only "a".
    while (from <= owner.size()) {
        size_t at = owner.find('@', from);
        std::string_view part = owner.substr(from, at == std::string_view::npos ? owner.npos : at - from);
        if (part.empty()) break;
        parts.emplace_back(part);
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return parts;
}

SealOwnerFields ReadSealOwnerFields(std::string_view owner) {
    std::vector<std::string> p = SplitSealOwnerText(owner);
    // The braces fill userName, unit, endTime in that order. Six parts "a@b@c@d@e@f" give userName
    // a, unit e, endTime f.
    switch (p.size()) {
        case 3:
            return {p[0], p[1], p[2]};
        case 6:
            return {p[0], p[4], p[5]};
        case 8:
            return {p[4], p[6], p[7]};
        default:
            return {};
    }
}

std::string StampNameOf(std::string_view stamp) {
    size_t dash = stamp.find('-');
    // "12-Seal-A" gives "Seal-A", while "-Seal" stays whole.
    if (dash == std::string_view::npos || dash == 0) return std::string(stamp);
    return std::string(stamp.substr(dash + 1));
}

void WriteSealInfoEntries(std::string& out, std::string_view owner, std::string_view serial, std::string_view stamp,
                          std::string_view hostName, int fileLength, long long& runningLength) {
    SealOwnerFields f = ReadSealOwnerFields(owner);
    WriteTextStringEntry(out, "SealTagAuthorizedUnit", f.unit, runningLength);
    WriteTextStringEntry(out, "SealTagUserName", f.userName, runningLength);
    WriteTextStringEntry(out, "SealTagStampName", StampNameOf(stamp), runningLength);
    // The run carries 8-bit caller text inside literal strings: escaped, so that a parenthesis
    // in a host name cannot end the string early and break the dictionary.
    std::string run = pdfgen::Format(
        "/SealTagLocalHostName(%s)/SealTagLocalHostIp()/SealTagDeletePassword()/SealTagSignUsbkeySerialNo(%s)"
        "/SealTagBeginTime(2010-01-01 00:00:00)/SealTagEndTime(%s)/SealTagClearKey(N)/SealTagPageIndex(0)"
        "/SealTagSignLocationX()/SealTagSignLocationY()/SealTagQFblog(N)/SealTagFileLen(%d)",
        pdfgen::EscapeLiteral(hostName).c_str(), pdfgen::EscapeLiteral(serial).c_str(),
        pdfgen::EscapeLiteral(f.endTime).c_str(), fileLength);
    out += run;
    // The three text strings above have already counted themselves; only the run is added here.
    runningLength += static_cast<long long>(run.size());
}

}  // namespace ql
