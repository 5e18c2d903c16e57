// The bounded append to the SM2 window side-file field.
#include "foundation/signparam.h"

namespace ql {

bool SM2WindowFileFits(const SignPDFParamEx& param, std::string_view path) {
    constexpr size_t kSize = sizeof(param.szSM2WindowFile);
    size_t used = strnlen(param.szSM2WindowFile, kSize);
    // A count equal to kSize means no NUL was found, and testing that first keeps the subtraction
    // from wrapping. With 100 of 260 bytes used, a path of up to 159 fits.
    return used < kSize && path.size() <= kSize - 1 - used;
}

bool AppendSM2WindowFile(SignPDFParamEx& param, std::string_view path) {
    constexpr size_t kSize = sizeof(param.szSM2WindowFile);
    // Must come before the copy, which does no bounds check of its own.
    if (!SM2WindowFileFits(param, path)) return false;
    size_t used = strnlen(param.szSM2WindowFile, kSize);
    std::memcpy(param.szSM2WindowFile + used, path.data(), path.size());
    param.szSM2WindowFile[used + path.size()] = '\0';
    return true;
}

}  // namespace ql
