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
    kSpliceBadContents = 6,      // the content file is not a window of the form it was told
    kSpliceBadWindow = 7,        // the window offset is not right after "/Contents" in the prepared file
    kSpliceSamePath = 8          // the output path names the prepared file or the content file
};

// What the content file holds, as its writer knows it. Either way it is exactly 12290 bytes.
enum class WindowForm {
    Hex,   // a PKCS#7 signer's SignatureContents: "<", hex digits ("0" fill), ">"
    Text   // a ready text (a signature-information document, its Base64, a foreign window):
           // "<" first, ">" last, anything between
};

// True when the bytes are a window of that form.
bool IsSignatureContents(const std::string& bytes, WindowForm form = WindowForm::Hex);

// Writes the signed file at `outputPath`, whole or not at all (written beside it and renamed over
// it; `access` gives its mode: a work file's, or a host file's). The inputs are checked first and
// never modified.
int SpliceSignatureWindow(const std::string& preparedPath, const std::string& contentPath, long long windowOffset,
                          const std::string& outputPath, WindowForm form = WindowForm::Hex,
                          port::ReplacingOutput::Access access = port::ReplacingOutput::Access::Private);

}  // namespace ql
