#include "operations/signsteps.h"

#include <algorithm>
#include <climits>

#include "foundation/encodings.h"
#include "foundation/log.h"
#include "foundation/options.h"
#include "foundation/tmpfiles.h"
#include "pdfgen/linearized.h"
#include "port/clock.h"
#include "port/files.h"
#include "port/hostarray.h"
#include "services/qrcodeentries.h"

namespace ql {

TempFiles::~TempFiles() {
    for (const std::string& p : paths_)
        if (!p.empty()) port::DeleteFile(p);
}

bool TempFiles::Make(std::string& path) {
    char buf[260];
    if (GetGuidTmpFileNameBuf("", buf) != 1) return false;
    path = buf;
    paths_.push_back(path);
    return true;
}

void TempFiles::Keep(const std::string& path) {
    for (std::string& p : paths_)
        if (p == path) p.clear();
}

GeneratorBlock GeneratorBlockOf(const SignRequest& request) {
    GeneratorBlock g;
    g.signatureVersion = request.signatureVersion;
    g.signatureMode = request.signatureMode;
    g.keyType = request.keyType;
    g.outMode = request.outMode;
    g.rotationMode = request.rotationMode;
    return g;
}

void CopyOut(char* buffer, const std::string& text) {
    if (buffer && !text.empty()) std::memcpy(buffer, text.data(), text.size());
}

int LeadingInt(const std::string& text) {
    long v = 0;
    size_t i = 0;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) neg = text[i++] == '-';
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && v < 100000000; ++i) v = v * 10 + (text[i] - '0');
    return static_cast<int>(neg ? -v : v);
}

bool SplitPfxPin(const char* szPin, std::string& path, Secret& password) {
    const Secret pin(szPin);
    size_t bar = pin.Text().find('|');
    if (bar == std::string::npos || bar == 0) return false;
    path = pin.Text().substr(0, bar);
    password.Assign(pin.c_str() + bar + 1, pin.size() - bar - 1);
    return true;
}

int PutSignedFile(TempFiles& temps, const std::string& signedFile, const std::string& contentFile, const char* des,
                  char* contentsOut, const char* name, int step) {
    LogHookProc log = GetLogHook();
    if (!port::ReplaceWithCopy(signedFile, des)) {
        temps.Keep(signedFile);
        temps.Keep(contentFile);
        log("%s...%d:signed file not put at the output path; kept at %s", name, step, signedFile.c_str());
        return QL_NEWSIGN_OUTPUT_NOT_WRITTEN;
    }
    temps.Keep(contentFile);
    CopyOut(contentsOut, contentFile);
    log("%s...%d:%u", name, step + 1, port::TickCount());
    return QL_NEWSIGN_OK;
}

HostPositions ReadHostPositions(QlHostArray* array) {
    constexpr int kMostPositions = (INT_MAX - 16) / 9;  // nine object numbers each
    port::HostArray<TextSignPosition> view(array);
    if (!view.Valid() || view.Size() <= 0 || view.Size() > kMostPositions) return {};
    return {view.Data(), view.Size()};
}

std::string QrSignerName(const std::string& sealText) {
    const size_t at = sealText.find('@');
    std::string name = at == std::string::npos ? std::string() : sealText.substr(0, at);
    TruncateAnsi(name, 127);
    return name;
}

int ConfirmQrKey(SignRequest& request, const char* sealText, QrIdentity& identity, int& notRsaFlag,
                 char (&signerName)[128]) {
    notRsaFlag = 0;
    const int rc = QRCodeShow(identity.tragerSn, identity.uniscid, notRsaFlag, identity.entname);
    if (rc != 0) return rc;
    request.keySource = 0;
    if (notRsaFlag == 1) {
        request.keyType = QL_KEYTYPE_SM2;
        const std::string name = QrSignerName(sealText ? sealText : "");
        std::memcpy(signerName, name.data(), std::min(name.size(), sizeof signerName - 1));
    }
    return 0;
}

int LinearizedXRefStreamFlag(const char* source, port::Markup& options) {
    switch (IsFileLinearized(source ? source : "")) {
        case 1: return 1;
        case 2: AppendOption(options, "linearized", "2"); return 0;
        default: return 0;
    }
}

}  // namespace ql
