// Fake of the time-stamp library tsadll, scripted by the test through its control folder
// ($QL_FAKE_TSADLL_DIR): "<Entry>.rc" forced answers (default 0); "CreateTSRequest.out" the
// reply text it hands back; "GetTSSignInfo.out" the time text written at offset 68 of the
// information record. Calls are recorded in "<Entry>.calls": InitEnvironment "<server> <port>",
// CreateTSRequest and VerifyTSValidity "<hex data> <a> <b> <c>" / "<hex data> <reply length>".
// Hidden entries: $QL_FAKE_TSADLL_HIDE.
#include <cstring>
#include <string>

#include "fake_control.h"

#define HIDE_VAR "QL_FAKE_TSADLL_HIDE"
#define DIR_VAR "QL_FAKE_TSADLL_DIR"

QL_FAKE_ENTRY(HIDE_VAR, int, InitEnvironment, (const char* server, int port)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "InitEnvironment", std::string(server ? server : "") + " " + std::to_string(port));
    return fakectl::Answer(dir, "InitEnvironment", 0);
}

QL_FAKE_ENTRY(HIDE_VAR, int, ClearEnvironment, ()) { return 0; }
QL_FAKE_ENTRY(HIDE_VAR, int, CreateTSRequestRSA, ()) { return 0; }
QL_FAKE_ENTRY(HIDE_VAR, int, CreateTSRequestSM2, ()) { return 0; }
QL_FAKE_ENTRY(HIDE_VAR, int, GetTSSignBySerialNum, ()) { return 0; }
QL_FAKE_ENTRY(HIDE_VAR, int, GetTSSignByTime, ()) { return 0; }

QL_FAKE_ENTRY(HIDE_VAR, int, CreateTSRequest,
              (const unsigned char* data, int len, int a, int b, int c, char* reply, int* replyLen)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "CreateTSRequest", fakectl::Hex(data, len > 0 ? static_cast<size_t>(len) : 0) + " " +
                                                std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    int forced = fakectl::Answer(dir, "CreateTSRequest", 0);
    if (forced) return forced;
    std::string out;
    fakectl::Output(dir, "CreateTSRequest", out);
    if (!reply || !replyLen || static_cast<int>(out.size()) + 1 > *replyLen) return 5;
    std::memcpy(reply, out.data(), out.size());
    reply[out.size()] = 0;
    *replyLen = static_cast<int>(out.size());
    return 0;
}

QL_FAKE_ENTRY(HIDE_VAR, int, VerifyTSValidity, (const unsigned char* data, int len, const char* reply, int replyLen)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    (void)reply;
    fakectl::Record(dir, "VerifyTSValidity",
                    fakectl::Hex(data, len > 0 ? static_cast<size_t>(len) : 0) + " " + std::to_string(replyLen));
    return fakectl::Answer(dir, "VerifyTSValidity", 0);
}

QL_FAKE_ENTRY(HIDE_VAR, int, GetTSSignInfo, (const char* reply, unsigned char* info)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    fakectl::Record(dir, "GetTSSignInfo", std::to_string(reply ? std::strlen(reply) : 0));
    int forced = fakectl::Answer(dir, "GetTSSignInfo", 0);
    if (forced) return forced;
    std::string when = "2026-12-27 16:00:00";
    fakectl::Output(dir, "GetTSSignInfo", when);
    if (!info) return 5;
    std::memset(info, 0, 1024);
    std::memcpy(info + 68, when.data(), when.size() < 900 ? when.size() : 900);
    return 0;
}
