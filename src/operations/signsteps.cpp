#include "operations/signsteps.h"

#include <climits>

#include "foundation/encodings.h"
#include "foundation/options.h"
#include "foundation/tmpfiles.h"
#include "pdfgen/linearized.h"
#include "port/files.h"
#include "port/hostarray.h"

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

SealRect PlaceSeal(int x, int y, int posType, int width, int height) {
    if (posType == 1) {
        x -= width / 2;
        y -= height / 2;
    } else if (posType == 2) {
        x -= (7 * width) / 8;
        y -= height / 2;
    }
    return {x, y, x + width, y + height};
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

int LinearizedXRefStreamFlag(const char* source, port::Markup& options) {
    switch (IsFileLinearized(source ? source : "")) {
        case 1: return 1;
        case 2: AppendOption(options, "linearized", "2"); return 0;
        default: return 0;
    }
}

}  // namespace ql
