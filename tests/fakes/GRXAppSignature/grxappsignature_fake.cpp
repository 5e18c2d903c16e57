// Fake of the customer app-signature library GRXAppSignature, scripted by the test through its
// control folder ($QL_FAKE_GRXAPPSIGNATURE_DIR); entries hidden by $QL_FAKE_GRXAPPSIGNATURE_HIDE.
//
// VN_SearchQRCodeReq(params, request id, 10240-byte buffer, second text out, flag):
//   answer   "VN_SearchQRCodeReq.<request id>.rc" when it exists (ids of letters, digits, '-', '_'
//            and '.' only), else "VN_SearchQRCodeReq.rc", else 2 (still waiting);
//            0 done, 1 or 100 refused;
//   buffer   "VN_SearchQRCodeReq.out": its bytes, cut at 10240, written without an added NUL;
//   second   "VN_SearchQRCodeReq.second": its text in memory of the fake's own (free it with
//            VN_FreeMemory; with that entry hidden, a static buffer of at most 1023 bytes);
//            without that file the pointer is left as it was;
//   calls    one line each in "VN_SearchQRCodeReq.calls": "<params>|<request id>|<flag>", with
//            line ends in the texts written as "\n".
// VN_FreeMemory(text): one line in "VN_FreeMemory.calls": "freed <text>" for memory the fake
//   handed out, "unknown" for any other pointer (which it leaves alone).
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "fake_control.h"

#define HIDE_VAR "QL_FAKE_GRXAPPSIGNATURE_HIDE"
#define DIR_VAR "QL_FAKE_GRXAPPSIGNATURE_DIR"

namespace {

constexpr size_t kBufferSize = 10240;

std::mutex g_mutex;
// Destroyed when the library is unloaded: the providers load and free it once per call.
std::set<char*> g_handedOut;

std::string OneLine(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') out += "\\n";
        else if (*p != '\r') out += *p;
    }
    return out;
}

bool SafeId(const std::string& id) {
    if (id.empty() || id == "." || id == "..") return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

QL_FAKE_ENTRY(HIDE_VAR, int, VN_SearchQRCodeReq,
              (const char* params, const char* requestId, char* buffer, char** second, int flag)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    std::string id = requestId ? requestId : "";
    fakectl::Record(dir, "VN_SearchQRCodeReq", OneLine(params) + "|" + OneLine(requestId) + "|" + std::to_string(flag));
    int answer = fakectl::Answer(dir, "VN_SearchQRCodeReq", 2);
    if (SafeId(id)) answer = fakectl::Answer(dir, ("VN_SearchQRCodeReq." + id).c_str(), answer);
    std::string text;
    if (buffer && fakectl::Output(dir, "VN_SearchQRCodeReq", text))
        std::memcpy(buffer, text.data(), text.size() < kBufferSize ? text.size() : kBufferSize);
    std::string secondText;
    if (second && !dir.empty() && fakectl::ReadFile(dir + "VN_SearchQRCodeReq.second", secondText) &&
        fakectl::Hidden(HIDE_VAR, "VN_FreeMemory")) {
        // Nothing can give it back: a buffer of the fake's own, so that no test leaks through it.
        static char kept[1024];
        const size_t n = secondText.size() < sizeof kept - 1 ? secondText.size() : sizeof kept - 1;
        std::memcpy(kept, secondText.data(), n);
        kept[n] = '\0';
        *second = kept;
    } else if (second && !secondText.empty()) {
        char* copy = static_cast<char*>(std::malloc(secondText.size() + 1));
        if (copy) {
            std::memcpy(copy, secondText.data(), secondText.size());
            copy[secondText.size()] = '\0';
            std::lock_guard<std::mutex> lock(g_mutex);
            g_handedOut.insert(copy);
            *second = copy;
        }
    }
    return answer;
}

QL_FAKE_ENTRY(HIDE_VAR, void, VN_FreeMemory, (char* text)) {
    std::string dir = fakectl::Folder(DIR_VAR);
    bool ours = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        ours = text && g_handedOut.erase(text) == 1;
    }
    if (!ours) {
        fakectl::Record(dir, "VN_FreeMemory", "unknown");
        return;
    }
    fakectl::Record(dir, "VN_FreeMemory", "freed " + OneLine(text));
    std::free(text);
}
