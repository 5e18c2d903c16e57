// The multi-file lookup of the signing roads: the option "multifileinfo" (Base64 of the list the
// export prepared) and the entry whose hash is the digest given in upper-case hexadecimal.
#pragma once

#include <string>

#include "port/markup.h"

namespace ql {

enum class ListLookup {
    Found,     // `entry` holds the entry's "signdata" text
    NoOption,  // no option "multifileinfo"
    NoEntry    // no entry matches (or the list does not read)
};

ListLookup LookUpListEntry(port::Markup& options, const std::string& hexDigest, std::string& entry);

}  // namespace ql
