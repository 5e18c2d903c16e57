#include "pdfgen/linearized.h"

#include <cstdint>
#include <cstring>
#include <unistd.h>

#include "foundation/log.h"
#include "port/clock.h"
#include "port/files.h"

namespace ql {
namespace {

constexpr int kBlock = 1024;
constexpr int kOverlap = 10;
constexpr int kTail = 200;

// A byte search that stops at the first NUL of the buffer, as the scan's keyword tests do.
bool Holds(const char* buffer, const char* keyword) { return std::strstr(buffer, keyword) != nullptr; }

// -1 when the tail cannot be read (a file shorter than 200 bytes seeks before its start).
int TailHoldsTrailer(port::File& file, int32_t length) {
    long long at = static_cast<long long>(length) - kTail;
    if (at < 0 || file.Seek(at, SEEK_SET) < 0) return -1;
    char tail[kTail + 1] = {};
    if (file.Read(tail, kTail) < 0) return -1;
    return Holds(tail, "trailer") ? 1 : 0;
}

// The head scan both tests share: 1 a block holds "Linearized", 2 a block holds "endobj" first,
// 0 the blocks ran out (or one yielded no bytes).
int ScanHead(port::File& file, int32_t length) {
    for (long long k = 0; k * kBlock <= length;) {
        char block[kBlock + 1] = {};
        if (k > 0 && file.Seek(-kOverlap, SEEK_CUR) < 0) return 0;
        long long got = file.Read(block, kBlock);
        if (got <= 0) return 0;
        if (Holds(block, "Linearized")) return 1;
        ++k;
        if (Holds(block, "endobj")) return 2;
    }
    return 0;
}

// The length as the scan has always taken it: the low 32 bits, signed.
int32_t ScanLength(port::File& file) { return static_cast<int32_t>(static_cast<uint32_t>(file.Size())); }

}  // namespace

int IsFileLinearized(const char* szPdfPath) {
    LogHookProc log = GetLogHook();
    log("VN_SignPDF_New_ISFileLinearizedEx...1:%u", port::TickCount());
    if (!szPdfPath) return 0;
    port::File file;
    if (!file.Open(szPdfPath, port::File::Mode::Read)) {
        log("VN_SignPDF_New_ISFileLinearizedEx...2:open failed");
        return 0;
    }
    const int32_t length = ScanLength(file);
    int result = 0;
    switch (ScanHead(file, length)) {
        case 1:
            result = TailHoldsTrailer(file, length) == 1 ? 2 : 1;
            break;
        case 2:
            result = TailHoldsTrailer(file, length) == 1 ? 2 : 0;
            break;
        default:
            break;
    }
    log("VN_SignPDF_New_ISFileLinearizedEx...3:%d", result);
    return result;
}

int HeadSaysLinearized(const char* szPdfPath) {
    if (!szPdfPath) return -1;
    port::File file;
    if (!file.Open(szPdfPath, port::File::Mode::Read)) return -1;
    return ScanHead(file, ScanLength(file)) == 1 ? 1 : 0;
}

}  // namespace ql
