// SignatureContents: the 12290-character text every signer writes to its content file and the
// generators' second pass copies into the signature window: "<", the upper-case hexadecimal of
// the DER PKCS#7, "0" fill, ">" as the last byte. At most 6144 bytes of DER fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ql {

constexpr size_t kSignatureContentsSize = 12290;
constexpr size_t kSignatureContentsMaxDer = 6144;

// The text; empty when the container does not fit.
std::string BuildSignatureContents(const uint8_t* der, size_t size);
// The window around a text that is already in its final form (the hexadecimal of a container,
// or a signature-information document): "<", the text, "0" fill, ">"; empty when the text is
// longer than 12288 characters.
std::string BuildSignatureContentsText(std::string_view text);

enum SignatureContentsResult { kContentsWritten = 0, kContentsTooLong = 1, kContentsNotWritten = 2 };

// Writes the text whole or not at all (a temporary name in the same folder, then a rename).
SignatureContentsResult WriteSignatureContents(const std::string& path, const uint8_t* der, size_t size);
SignatureContentsResult WriteSignatureContentsText(const std::string& path, std::string_view text);

}  // namespace ql
