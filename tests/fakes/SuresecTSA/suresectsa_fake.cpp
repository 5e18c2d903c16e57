// Fake of the SM3 time-stamp library SuresecTSA, scripted by the test through its control
// folder ($QL_FAKE_SURESECTSA_DIR): "<Entry>.rc" forced answers (default 0);
// "GenTokenByPlain.out" the token bytes; "GetTokenCertificate.out" the certificate bytes;
// "GetTokenGenerateTime.out" the decimal time it answers. Calls are recorded in
// "<Entry>.calls". Hidden entries: $QL_FAKE_SURESECTSA_HIDE.
#include <cstdint>
#include <cstring>
#include <string>

#include "fake_control.h"

// Each entry appends its inputs to its call record before it works out an answer, so calls forced
// to fail are recorded too. The entries that fill a caller's buffer share HandOut for the answer.
// Nothing is kept between calls: the folder is read anew each time, so a test can change the
// script midway.
#define HIDE_VAR "QL_FAKE_SURESECTSA_HIDE"
#define DIR_VAR "QL_FAKE_SURESECTSA_DIR"

namespace {

// On entry *len is the capacity of buf; on success it becomes the number of bytes written.
int HandOut(const char* entry, unsigned char* buf, int* len) {
    std::string dir = fakectl::Folder(DIR_VAR);
    int forced = fakectl::Answer(dir, entry, 0);
    if (forced) return forced;
    std::string out;
    // A missing ".out" leaves out empty, so the call still answers 0, with *len set to 0.
    fakectl::Output(dir, entry, out);
    // Ten bytes for a *len of 8 answer 5, and *len stays 8.
    if (!buf || !len || static_cast<int>(out.size()) > *len) return 5;
    std::memcpy(buf, out.data(), out.size());
    *len = static_cast<int>(out.size());
    return 0;
}

}  // namespace

QL_FAKE_ENTRY(HIDE_VAR, int, SetTcpServerInfo, (const char* server, int a, int b)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "SetTcpServerInfo",
                    std::string(server ? server : "") + " " + std::to_string(a) + " " + std::to_string(b));
    return fakectl::Answer(dir, "SetTcpServerInfo", 0);
}

QL_FAKE_ENTRY(HIDE_VAR, int, GenTokenByPlain,
              (const char* alg, const unsigned char* plain, int len, int flag, unsigned char* token, int* tokenLen)) {
    // A negative len is recorded as no bytes; cast directly, it would become a huge size_t and Hex
    // would read past the buffer.
    fakectl::Record(fakectl::Folder(DIR_VAR), "GenTokenByPlain",
                    std::string(alg ? alg : "") + " " + fakectl::Hex(plain, len > 0 ? static_cast<size_t>(len) : 0) +
                        " " + std::to_string(flag));
    return HandOut("GenTokenByPlain", token, tokenLen);
}

QL_FAKE_ENTRY(HIDE_VAR, int64_t, GetTokenGenerateTime, (const unsigned char* token, int len)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "GetTokenGenerateTime", fakectl::Hex(token, len > 0 ? static_cast<size_t>(len) : 0));
    std::string text;
    // No ".rc" is consulted here: the time comes from the ".out" text, or is 0 without that file.
    if (!fakectl::Output(dir, "GetTokenGenerateTime", text)) return 0;
    return std::strtoll(text.c_str(), nullptr, 10);
}

QL_FAKE_ENTRY(HIDE_VAR, int, GetTokenCertificate, (const unsigned char* token, int len, unsigned char* cert, int* certLen)) {
    fakectl::Record(fakectl::Folder(DIR_VAR), "GetTokenCertificate",
                    fakectl::Hex(token, len > 0 ? static_cast<size_t>(len) : 0));
    return HandOut("GetTokenCertificate", cert, certLen);
}
