// zlib's inflate, for data the library did not write in this call (picture work files another
// operation left behind): how many bytes a zlib (RFC 1950) stream inflates to, without keeping
// them. The original trusted such files; this layer lets a writer check them before it declares
// their size in a PDF.
#pragma once

#include <cstddef>
#include <string_view>

namespace ql::port {

// True with `size` the inflated length when `data` is one whole zlib stream (nothing after it)
// that inflates to at most `limit` bytes; false otherwise (damaged, cut short, or larger).
bool InflatedSize(std::string_view data, size_t limit, size_t& size);

}  // namespace ql::port
