// The multi-file lookup over GetFileSignData.
#include "signing/multifilelookup.h"

#include "foundation/options.h"
#include "services/multifilelist.h"

namespace ql {

ListLookup LookUpListEntry(port::Markup& options, const std::string& hexDigest, std::string& entry) {
    // Cleared first, so a reused string holds no older entry when the option is missing; each
    // nonzero code of GetFileSignData becomes NoEntry.
    entry.clear();
    std::string list;
    if (!FindOption(options, "multifileinfo", list)) return ListLookup::NoOption;
    return GetFileSignData(list, hexDigest, entry) == 0 ? ListLookup::Found : ListLookup::NoEntry;
}

}  // namespace ql
