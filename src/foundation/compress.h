// The one wrapper of the reader sibling's UserCompress (zlib data for /FlateDecode streams): its
// two-call protocol, capacity first, then the data.
#pragma once

#include <string>
#include <string_view>

namespace ql {

// The compressed form of `data` in `out`; false when the reader refuses or the data is too large.
bool CompressWithReader(std::string_view data, std::string& out);

}  // namespace ql
