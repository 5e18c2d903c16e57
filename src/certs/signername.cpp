/*
 * Fits display names into a fixed C buffer: conversion and a cut between characters come first,
 * then a bounded copy that ends in a NUL.
 */
#include "certs/signername.h"

#include <cstring>

#include "foundation/encodings.h"

namespace ql {

std::string SignerDisplayName(const port::CertContext& cert) {
    std::string ansi;
    if (!Utf8ToAnsi(cert.SimpleDisplayName(), ansi)) return {};
    TruncateAnsi(ansi, kSignerNameSize - 1);
    return ansi;
}

void WriteSignerName(char* buffer, size_t size, const std::string& name) {
    if (!buffer || size == 0) return;
    // One byte is kept for the NUL: a 200-byte name in a 128-byte buffer copies 127 bytes.
    size_t n = name.size() < size - 1 ? name.size() : size - 1;
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
}

}  // namespace ql
