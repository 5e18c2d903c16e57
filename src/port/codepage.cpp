/*
 * Converts text between numbered Windows code pages with iconv and puts a "?" where a character
 * does not convert, so bad input costs single characters and not the whole text. ConvertCodePage
 * does the work: it looks up both iconv names, converts in rounds and, at each bad sequence, asks
 * BadSequenceLength how far to move on. ToUtf16 and FromUtf16 go through it too, with UTF-16LE
 * bytes on one side.
 */
#include "port/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "port/settings.h"

namespace ql::port {
namespace {

const char* IconvName(int cp) {
    switch (cp) {
        case 936: return "CP936";
        case 54936: return "GB18030";
        case 950: return "CP950";
        case 932: return "CP932";
        case 949: return "CP949";
        case 437: return "CP437";
        case 850: return "CP850";
        case 866: return "CP866";
        case 874: return "CP874";
        case 1250: return "CP1250";
        case 1251: return "CP1251";
        case 1252: return "CP1252";
        case 1253: return "CP1253";
        case 1254: return "CP1254";
        case 1255: return "CP1255";
        case 1256: return "CP1256";
        case 1257: return "CP1257";
        case 1258: return "CP1258";
        case 20127: return "ASCII";
        case 28591: return "ISO-8859-1";
        case 65001: return "UTF-8";
        case 1200: return "UTF-16LE";
        case 1201: return "UTF-16BE";
        default: return nullptr;
    }
}

// The "?" of the target code page (two bytes in UTF-16).
std::string Replacement(int to) {
    // The length is given because the literal holds a NUL byte, at which a plain string
    // constructor would stop.
    if (to == kCodePageUtf16LE) return std::string("?\0", 2);
    if (to == kCodePageUtf16BE) return std::string("\0?", 2);
    return "?";
}

// Length of the first character of `in` in code page `from`, for skipping a bad sequence.
size_t BadSequenceLength(int from, const char* p, size_t left) {
    if (from == kCodePageUtf16LE || from == kCodePageUtf16BE) return left >= 2 ? 2 : left;
    if (from == kCodePageUtf8) {
        unsigned char c = static_cast<unsigned char>(p[0]);
        size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
        // A character cut off by the end of the input, or with a wrong continuation byte, costs
        // one byte only: E4 BD at the end gives two "?".
        if (c > 0xF4 || n > left) return 1;
        for (size_t i = 1; i < n; ++i) {
            if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return 1;
        }
        return n;  // a whole character that the target lacks
    }
    if (from == 936 || from == 950 || from == 932 || from == 949) {
        unsigned char c = static_cast<unsigned char>(p[0]);
        // The 0 set for a missing trail byte fails the test below, so a lone last lead byte counts
        // as one; so does 0x81 before the digit 0x31, which keeps the digit.
        unsigned char d = left >= 2 ? static_cast<unsigned char>(p[1]) : 0;
        // A lead byte with a plausible trail byte that the table lacks: skip the pair.
        if (c >= 0x81 && c <= 0xFE && left >= 2 && d >= 0x40 && d != 0x7F && d != 0xFF) return 2;
    }
    return 1;
}

}  // namespace

int AnsiCodePage() { return static_cast<int>(SettingInt("AnsiCodePage", 936)); }
int OemCodePage() { return static_cast<int>(SettingInt("OemCodePage", 936)); }

bool ConvertCodePage(int from, int to, std::string_view in, std::string& out) {
    // `in` must not be a view of `out`, which is emptied before the input is read.
    out.clear();
    const char* fromName = IconvName(from);
    const char* toName = IconvName(to);
    // Checked before the empty case, so an unknown code page fails even when there is nothing to
    // convert.
    if (!fromName || !toName) return false;
    if (in.empty()) return true;
    iconv_t cd = iconv_open(toName, fromName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    const std::string replacement = Replacement(to);
    // Each step goes through UTF-16 at the most: 4 bytes out per input byte is always enough.
    std::string buf(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buf.data();
        size_t dstLeft = buf.size();
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Taken before the result is looked at: what was converted ahead of a bad sequence, or
        // before the buffer filled up, is already in buf.
        out.append(buf.data(), buf.size() - dstLeft);
        if (r != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EILSEQ || errno == EINVAL) {
            // Unmappable or undefined: the default character, and on past it.
            size_t skip = BadSequenceLength(from, src, srcLeft);
            // The length is at least 1 while input is left, so the loop makes progress past each
            // bad sequence.
            src += skip;
            srcLeft -= skip;
            out += replacement;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        ok = false;
        break;
    }
    // Flush any shift state.
    char* dst = buf.data();
    size_t dstLeft = buf.size();
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf.data(), buf.size() - dstLeft);
    iconv_close(cd);
    if (!ok) out.clear();
    return ok;
}

bool ToUtf16(int from, std::string_view in, std::u16string& out) {
    std::string bytes;
    out.clear();
    if (!ConvertCodePage(from, kCodePageUtf16LE, in, bytes)) return false;
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) {
        // Low byte first: 60 4F becomes 0x4F60. The unsigned casts keep a byte of 0x80 or more
        // from spreading sign bits over the unit.
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return true;
}

bool FromUtf16(int to, std::u16string_view in, std::string& out) {
    std::string bytes;
    bytes.reserve(in.size() * 2);
    for (char16_t u : in) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return ConvertCodePage(kCodePageUtf16LE, to, bytes, out);
}

}  // namespace ql::port
