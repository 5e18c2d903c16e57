// Helpers for the host's signing parameter block SignPDFParamEx (include/quillora/Quillora.h):
// its texts read within their fields, and the bounded append of the SM2 window side-file path.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "quillora/Quillora.h"

namespace ql {

// The text of a fixed char field up to its first NUL, never past the field's end (a host may
// fill a field to the last byte).
template <size_t N>
std::string ParamText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Appends `path` to szSM2WindowFile after its old text, as the signing exports do after writing
// an SM2 window. False, field unchanged, when the old text and the path with its NUL would not
// fit the 260 bytes (or the old text fills the field without a NUL); the export then answers the
// failing step's code.
bool AppendSM2WindowFile(SignPDFParamEx& param, std::string_view path);
// Whether that append would fit (asked before a window is written, so nothing is written for a
// path the field cannot take).
bool SM2WindowFileFits(const SignPDFParamEx& param, std::string_view path);

}  // namespace ql
