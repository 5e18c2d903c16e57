#include "operations/signsteps.h"

#include "foundation/options.h"
#include "foundation/tmpfiles.h"
#include "pdfgen/linearized.h"
#include "port/files.h"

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

int LinearizedXRefStreamFlag(const char* source, port::Markup& options) {
    switch (IsFileLinearized(source ? source : "")) {
        case 1: return 1;
        case 2: AppendOption(options, "linearized", "2"); return 0;
        default: return 0;
    }
}

}  // namespace ql
