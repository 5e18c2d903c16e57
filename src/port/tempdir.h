// The temporary folder and unique names: GetTempPath, CoCreateGuid and GetTempFileName.
//
// The folder is $TMPDIR when set (a "/" is added when missing), else /tmp/quillora-<uid>/, which
// is created with mode 0700 and used only when it is a real directory (not a link) owned by the
// current user and not open to others. The library, the PDF object reader and hosts all use this
// rule, so the fixed work-file names of the older interface meet in one place.
#pragma once

#include <cstdint>
#include <string>

namespace ql::port {

// The temporary folder, ending in "/"; empty when no usable folder exists.
std::string TempFolder();

// A random (version 4) GUID from getrandom(); false when no randomness can be had.
struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
bool NewGuid(Guid& guid);

// Creates a new empty file "<folder><hex>.tmp" (O_EXCL, 0600) and answers its path; empty on
// failure. The folder defaults to TempFolder().
std::string CreateUniqueTempFile(const std::string& folder = {});

}  // namespace ql::port
