/*
 * Turns DER bytes into a fixed-width hex text in angle brackets and writes it to a file. An empty
 * text is the builder's only failure sign, which the writer answers as kContentsTooLong, even for
 * null data.
 */
#include "keys/signaturecontents.h"

#include "port/files.h"

namespace ql {

std::string BuildSignatureContents(const uint8_t* der, size_t size) {
    if (size > kSignatureContentsMaxDer || (size > 0 && !der)) return {};
    static const char digits[] = "0123456789ABCDEF";
    // Filling with '0' first pads whatever the DER leaves unused, so the text has the same length
    // for every signature.
    std::string text(kSignatureContentsSize, '0');
    text[0] = '<';
    for (size_t i = 0; i < size; ++i) {
        // Byte i takes places 1 + 2i and 2 + 2i, behind the '<': a first byte of 0x3A puts '3' at
        // 1 and 'A' at 2.
        text[1 + 2 * i] = digits[der[i] >> 4];
        text[2 + 2 * i] = digits[der[i] & 15];
    }
    text[kSignatureContentsSize - 1] = '>';
    return text;
}

SignatureContentsResult WriteSignatureContents(const std::string& path, const uint8_t* der, size_t size) {
    std::string text = BuildSignatureContents(der, size);
    if (text.empty()) return kContentsTooLong;
    if (path.empty() || !port::WriteFileAtomically(path, text.data(), text.size())) return kContentsNotWritten;
    return kContentsWritten;
}

}  // namespace ql
