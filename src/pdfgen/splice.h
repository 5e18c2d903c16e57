// The second pass: the signed file is the prepared file's first b bytes, the 12290 bytes of
// the content file, and the rest of the prepared file. Streamed; memory does not grow with the
// file.
#pragma once

#include <string>

#include "port/files.h"

namespace ql {

enum SpliceResult {
    kSpliceDone = 0,
    kSpliceFileError = 5,        // a file cannot be opened, read or written
    kSpliceBadContents = 6,      // the content file is not 12290 bytes of "<", hex digits, ">"
    kSpliceBadWindow = 7,        // the window offset is not right after "/Contents" in the prepared file
    kSpliceSamePath = 8          // the output path names the prepared file or the content file
};

// True when the bytes are a SignatureContents: exactly 12290 bytes, "<", hex digits, ">".
bool IsSignatureContents(const std::string& bytes);

// Writes the signed file at `outputPath`, whole or not at all (written beside it and renamed over
// it; `access` gives its mode: a work file's, or a host file's). The inputs are checked first and
// never modified.
int SpliceSignatureWindow(const std::string& preparedPath, const std::string& contentPath, long long windowOffset,
                          const std::string& outputPath,
                          port::ReplacingOutput::Access access = port::ReplacingOutput::Access::Private);

}  // namespace ql
