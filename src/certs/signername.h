// The display name of a `SignerCertificate`: the certificate's simple display name in the ANSI
// code page, at most 127 bytes and a NUL in the caller's 128-byte buffer.
#pragma once

#include <cstddef>
#include <string>

#include "port/crypto.h"

namespace ql {

constexpr size_t kSignerNameSize = 128;

// The simple display name converted to the ANSI code page and cut to 127 bytes without splitting
// a character; empty when the certificate has none or the conversion fails.
std::string SignerDisplayName(const port::CertContext& cert);

// Writes the name into a buffer of `size` bytes (NUL-terminated). A null buffer is left alone.
void WriteSignerName(char* buffer, size_t size, const std::string& name);
inline void WriteSignerName(char* buffer, const port::CertContext& cert) {
    WriteSignerName(buffer, kSignerNameSize, SignerDisplayName(cert));
}

}  // namespace ql
