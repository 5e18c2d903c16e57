// Test fixtures of the signed-PDF tests: seal image files made with zlib, a signer key and
// certificate made with OpenSSL, and a real detached PKCS#7 written as a 12290-byte content file.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "pdfgen/basepdf.h"

namespace pdfgentest {

struct SealFiles {
    std::string index, palette, mask;
    int width = 0, height = 0;
};

// A seal of one colour: every pixel index 0 (the colour), opaque, except a transparent border
// of `border` pixels when asked.
SealFiles MakeSealFiles(const std::string& folder, int width, int height, unsigned char r, unsigned char g,
                        unsigned char b, int border = 0);

struct Signer {
    std::string key, cert;
};
// An RSA key and a self-signed certificate, made at test time. False when OpenSSL fails.
bool MakeSigner(const std::string& folder, Signer& signer);

// Detached PKCS#7 (SHA-256) over the whole file, as "<" upper-case hex, "0" fill, ">" (12290 bytes).
bool WriteSignatureContents(const std::string& preparedPath, const Signer& signer, const std::string& contentPath);

// Zlib data of the bytes.
std::string Deflate(const std::string& bytes);

}  // namespace pdfgentest

namespace pdfgentest {

// The signing road of a newer export, end to end: reader handle, linearization test, pass 1,
// a real PKCS#7 over the prepared file, pass 2.
struct SignRoad {
    int pass1 = -1, pass2 = -1;
    int windowOffset = 0;
    std::string prepared, content;
    std::string detail;  // what went wrong before the passes
};
SignRoad SignWithGenerator(const std::string& source, const std::string& output, int firstPage, int lastPage,
                           int x1, int y1, int x2, int y2, const SealFiles& seal, const Signer& signer,
                           const std::string& folder, const std::string& optionsXml = "<Params/>",
                           int streamFlag = -1,  // -1: from the linearization test
                           int rotationMode = 0);

// For the benchmarks: the process's peak resident set in MB, and the seconds since a moment.
long PeakMegabytes();
double SecondsSince(std::chrono::steady_clock::time_point since);

// A one-page PDF whose content stream carries `megabytes` of comment lines, written in pieces
// (memory does not grow with the size); for the benchmarks.
bool WriteLargePdf(const std::string& path, long megabytes);

// `pages` pages turned 0, 90, 180, 270 in turn, each with a content stream of comment lines, about
// `megabytes` in all, written in pieces.
bool WriteTurnedPages(const std::string& path, int pages, long megabytes);

}  // namespace pdfgentest
