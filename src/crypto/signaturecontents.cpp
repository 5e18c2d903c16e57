/*
 * Turns a signature container into a fixed-size text window: hexadecimal digits between angle
 * brackets, filled up with zeros. The builders return an empty string for refused input, and
 * WriteWindow turns that into a result code.
 */
#include "crypto/signaturecontents.h"

#include "port/files.h"

namespace ql {

std::string BuildSignatureContents(const uint8_t* der, size_t size) {
    // Null data with a positive size is refused too, and the writer then reports it as too long.
    if (size > kSignatureContentsMaxDer || (size > 0 && !der)) return {};
    static const char digits[] = "0123456789ABCDEF";
    std::string hex(2 * size, '0');
    for (size_t i = 0; i < size; ++i) {
        hex[2 * i] = digits[der[i] >> 4];
        hex[2 * i + 1] = digits[der[i] & 15];
    }
    return BuildSignatureContentsText(hex);
}

std::string BuildSignatureContentsText(std::string_view text) {
    if (text.size() > kSignatureContentsSize - 2) return {};
    std::string window(kSignatureContentsSize, '0');
    window[0] = '<';
    // Replaces as many characters as it inserts, so the window keeps its size. Bytes 30 0A give
    // <300A followed by zeros up to the closing bracket.
    window.replace(1, text.size(), text);
    window[kSignatureContentsSize - 1] = '>';
    return window;
}

namespace {

SignatureContentsResult WriteWindow(const std::string& path, const std::string& window) {
    if (window.empty()) return kContentsTooLong;
    if (path.empty() || !port::WriteFileAtomically(path, window.data(), window.size())) return kContentsNotWritten;
    return kContentsWritten;
}

}  // namespace

SignatureContentsResult WriteSignatureContents(const std::string& path, const uint8_t* der, size_t size) {
    return WriteWindow(path, BuildSignatureContents(der, size));
}

SignatureContentsResult WriteSignatureContentsText(const std::string& path, std::string_view text) {
    return WriteWindow(path, BuildSignatureContentsText(text));
}

}  // namespace ql
