/*
 * Converts text between the ANSI code page, UTF-8 and GBK, and builds form encoding and
 * byte-limited cuts on top. The pointer forms rest on the string forms: CStringToUtf8 makes an
 * ANSI copy and hands it to AnsiToUtf8, and UrlEncode takes its UTF-8 from AnsiToUtf8ForUrl. The
 * ANSI page is asked of port::AnsiCodePage at each use rather than kept here.
 */
#include "foundation/encodings.h"

#include <climits>
#include <cstring>

#include "port/codepage.h"

namespace ql {

bool Utf8ToAnsi(std::string_view utf8, std::string& ansi) {
    return port::ConvertCodePage(port::kCodePageUtf8, port::AnsiCodePage(), utf8, ansi);
}

bool AnsiToUtf8String(std::string_view ansi, std::string& utf8) {
    return port::ConvertCodePage(port::AnsiCodePage(), port::kCodePageUtf8, ansi, utf8);
}

int AnsiToUtf8(int nCount, const char* pszAnsi, char* pszUtf8, int* pnLength) {
    if (nCount < 0 || (nCount > 0 && !pszAnsi)) return 1;
    std::string utf8;
    if (!AnsiToUtf8String(std::string_view(pszAnsi ? pszAnsi : "", static_cast<size_t>(nCount)), utf8)) return 1;
    if (utf8.size() > static_cast<size_t>(INT_MAX) - 1) return 1;
    // Stored even without a destination, so a first call with a null pszUtf8 can size the buffer
    // for a second. The NUL is not counted.
    if (pnLength) *pnLength = static_cast<int>(utf8.size());
    if (pszUtf8) {
        std::memcpy(pszUtf8, utf8.data(), utf8.size());
        pszUtf8[utf8.size()] = '\0';
    }
    return 0;
}

std::unique_ptr<char[]> CStringToAnsiCopy(const std::string& text) {
    std::u16string wide;
    std::string ansi;
    int cp = port::AnsiCodePage();
    if (!port::ToUtf16(cp, text, wide) || !port::FromUtf16(cp, wide, ansi)) return nullptr;
    auto copy = std::make_unique<char[]>(ansi.size() + 1);
    std::memcpy(copy.get(), ansi.data(), ansi.size());
    copy[ansi.size()] = '\0';
    return copy;
}

int CStringToUtf8(const std::string& text, char* pszUtf8, int* pnLength) {
    auto ansi = CStringToAnsiCopy(text);
    if (!ansi) return 1;
    size_t len = std::strlen(ansi.get());
    if (len > static_cast<size_t>(INT_MAX)) return 1;
    return AnsiToUtf8(static_cast<int>(len), ansi.get(), pszUtf8, pnLength);
}

bool Utf8ToGbk(std::string_view utf8, std::string& gbk) {
    // Only the text before the first NUL is converted.
    size_t nul = utf8.find('\0');
    if (nul != std::string_view::npos) utf8 = utf8.substr(0, nul);
    return port::ConvertCodePage(port::kCodePageUtf8, port::kCodePageGbk, utf8, gbk);
}

bool AnsiToUtf8ForUrl(std::string& out, const char* pszAnsi, int nCount) {
    // Cleared before the checks, so a refused call leaves no earlier text; pszAnsi must therefore
    // not point into this string.
    out.clear();
    if (nCount < 0 || (nCount > 0 && !pszAnsi)) return false;
    return AnsiToUtf8String(std::string_view(pszAnsi ? pszAnsi : "", static_cast<size_t>(nCount)), out);
}

bool UrlEncode(const char* pszAnsi, std::string& out) {
    out.clear();
    if (!pszAnsi) return false;
    size_t len = std::strlen(pszAnsi);
    if (len > static_cast<size_t>(INT_MAX)) return false;
    std::string utf8;
    if (!AnsiToUtf8ForUrl(utf8, pszAnsi, static_cast<int>(len))) return false;
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : utf8) {
        // The spelled-out ranges do not depend on the locale. Punctuation such as "-", "_" and "."
        // is escaped too: "a-b c" becomes "a%2Db+c".
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return true;
}

void TruncateAnsi(std::string& ansi, size_t maxBytes) {
    if (ansi.size() <= maxBytes) return;
    int cp = port::AnsiCodePage();
    bool doubleByte = cp == 936 || cp == 950 || cp == 932 || cp == 949;
    if (cp == port::kCodePageUtf8) {
        // ansi[cut] is the first byte to drop. While it is a continuation byte (10xxxxxx), the cut
        // moves back to the character's lead byte. With "a", a three-byte character and maxBytes
        // 3, cut goes 3, 2, 1 and only "a" stays.
        size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(ansi[cut]) & 0xC0) == 0x80) --cut;
        ansi.resize(cut);
        return;
    }
    if (!doubleByte) {
        ansi.resize(maxBytes);
        return;
    }
    // Double-byte text is walked from the start, because a trail byte can also be 0x81 or above
    // and does not show its role by itself. With "a", two double-byte characters and maxBytes 4, i
    // goes 0, 1, 3; the next step would reach 5, so three bytes stay.
    size_t i = 0;
    while (i < maxBytes) {
        size_t step = static_cast<unsigned char>(ansi[i]) >= 0x81 ? 2 : 1;
        if (i + step > maxBytes) break;
        i += step;
    }
    ansi.resize(i);
}

}  // namespace ql
