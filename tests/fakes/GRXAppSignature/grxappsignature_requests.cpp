// The fake app-signature library's request entries (same control folder and hide list as its
// search entries):
//
// VN_CreateQRCodeReq(params, 100-byte request id buffer, picture path): the id is the text of
//   "VN_CreateQRCodeReq.id", else "GRX-<pid>-<time>-<n>"; the picture file is written anew as a QR code
//   of the id (libqrencode, a 24-bit BMP). "VN_CreateQRCodeReq.fill" makes it fill all 100 bytes
//   with "x" and no NUL. Records "<params>|<picture path>".
// VN_SignByFYCloundCert(signparams, reply buffer, int* length): the bytes of
//   "VN_SignByFYCloundCert.out" (at most the preset length), the length their count;
//   "VN_SignByFYCloundCert.len" replaces the length it answers. Records "<preset>|<signparams>".
// Line ends in recorded texts are written as "\n"; "<Entry>.rc" forces an answer (nothing is
// written then).
#include <qrencode.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

#include "fake_control.h"

#define HIDE_VAR "QL_FAKE_GRXAPPSIGNATURE_HIDE"
#define DIR_VAR "QL_FAKE_GRXAPPSIGNATURE_DIR"

namespace {

constexpr size_t kRequestIdSize = 100;
std::atomic<int> g_requests{0};

std::string Flat(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') out += "\\n";
        else if (*p != '\r') out += *p;
    }
    return out;
}

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A QR code of the text as a 24-bit BMP: 4 pixels per module, a quiet zone of 4 modules.
bool WriteQrBmp(const std::string& text, const char* path) {
    QRcode* code = QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M);
    if (!code) return false;
    const int scale = 4, quiet = 4;
    const int side = (code->width + 2 * quiet) * scale;
    const int row = (side * 3 + 3) & ~3;
    std::string bmp = "BM";
    Put32(bmp, static_cast<uint32_t>(54 + row * side));
    Put32(bmp, 0);
    Put32(bmp, 54);
    Put32(bmp, 40);
    Put32(bmp, static_cast<uint32_t>(side));
    Put32(bmp, static_cast<uint32_t>(side));
    bmp += '\x01', bmp += '\0', bmp += '\x18', bmp += '\0';
    Put32(bmp, 0);
    Put32(bmp, static_cast<uint32_t>(row * side));
    Put32(bmp, 2835), Put32(bmp, 2835), Put32(bmp, 0), Put32(bmp, 0);
    for (int y = side - 1; y >= 0; --y) {  // bottom-up rows
        std::string line;
        for (int x = 0; x < side; ++x) {
            int mx = x / scale - quiet, my = y / scale - quiet;
            bool dark = mx >= 0 && my >= 0 && mx < code->width && my < code->width &&
                        (code->data[my * code->width + mx] & 1);
            line.append(3, dark ? '\0' : '\xFF');
        }
        line.resize(static_cast<size_t>(row), '\0');
        bmp += line;
    }
    QRcode_free(code);
    FILE* f = path && *path ? std::fopen(path, "wb") : nullptr;
    if (!f) return false;
    bool ok = std::fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

QL_FAKE_ENTRY(HIDE_VAR, int, VN_CreateQRCodeReq, (const char* params, char* requestId, const char* picturePath)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "VN_CreateQRCodeReq", Flat(params) + "|" + Flat(picturePath));
    int forced = fakectl::Answer(dir, "VN_CreateQRCodeReq", 0);
    if (forced) return forced;
    if (!requestId) return 1;
    std::string id, fill;
    if (!dir.empty() && fakectl::ReadFile(dir + "VN_CreateQRCodeReq.fill", fill)) {
        std::memset(requestId, 'x', kRequestIdSize);
        id.assign(kRequestIdSize, 'x');
    } else {
        if (dir.empty() || !fakectl::ReadFile(dir + "VN_CreateQRCodeReq.id", id)) {
            // The library is loaded anew for each request: the clock keeps ids apart.
            timespec now {};
            clock_gettime(CLOCK_REALTIME, &now);
            id = "GRX-" + std::to_string(getpid()) + "-" + std::to_string(now.tv_sec) + "-" +
                 std::to_string(now.tv_nsec) + "-" + std::to_string(++g_requests);
        }
        if (id.size() >= kRequestIdSize) id.resize(kRequestIdSize - 1);
        std::memcpy(requestId, id.c_str(), id.size() + 1);
    }
    return WriteQrBmp(id, picturePath) ? 0 : 2;
}

QL_FAKE_ENTRY(HIDE_VAR, int, VN_SignByFYCloundCert, (const char* signParams, char* reply, int* length)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "VN_SignByFYCloundCert", std::to_string(length ? *length : -1) + "|" + Flat(signParams));
    int forced = fakectl::Answer(dir, "VN_SignByFYCloundCert", 0);
    if (forced) return forced;
    if (!reply || !length || *length < 0) return 1;
    std::string out;
    fakectl::Output(dir, "VN_SignByFYCloundCert", out);
    if (out.size() > static_cast<size_t>(*length)) out.resize(static_cast<size_t>(*length));
    std::memcpy(reply, out.data(), out.size());
    *length = static_cast<int>(out.size());
    std::string len;
    if (!dir.empty() && fakectl::ReadFile(dir + "VN_SignByFYCloundCert.len", len)) *length = std::atoi(len.c_str());
    return 0;
}
