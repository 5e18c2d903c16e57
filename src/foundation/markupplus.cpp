// Element-path queries of CMarkupPlus.
#include "foundation/markupplus.h"

#include "foundation/log.h"

namespace ql {
namespace {

// Cuts at each backslash and keeps empty pieces, so the list has at least one name and
// names.back() is valid even for an empty path.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t sep = path.find('\\', start);
        names.push_back(path.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) return names;
        start = sep + 1;
    }
}

}  // namespace

int CMarkupPlus::GetItemDatas(const std::string& path, std::vector<std::string>& items) {
    LogHookProc log = GetLogHook();
    std::vector<std::string> names = SplitPath(path);

    Position saved = SavePos();
    ResetMainPos();
    int result = 0;
    // Enters every name but the last: for "Params\appparams" it enters Params and leaves appparams
    // to the collecting loop.
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        if (!FindElement(names[i])) {
            result = 1;
            break;
        }
        IntoElement();
    }
    if (result == 0) {
        while (FindElement(names.back())) items.push_back(Text());
    }
    RestorePos(saved);

    // Tests the caller's whole list, not this call's finds. An empty list turns a 1 into a 2,
    // while items from an earlier call keep the result as it is.
    if (items.empty()) {
        log("CMarkupPlus::GetItemDatas...7:%d", 2);
        result = 2;
    }
    log("CMarkupPlus::GetItemDatas...8:%d", result);
    return result;
}

std::string CMarkupPlus::GetItemData(const std::string& path, int index) {
    std::vector<std::string> items;
    if (GetItemDatas(path, items) != 0 || index < 0 || static_cast<size_t>(index) >= items.size()) return {};
    return items[static_cast<size_t>(index)];
}

}  // namespace ql
