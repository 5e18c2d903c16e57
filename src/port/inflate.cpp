/*
 * Measures a zlib stream by inflating it into one scratch buffer that each round overwrites, so
 * only the byte count is kept.
 */
#include "port/inflate.h"

#include <zlib.h>

namespace ql::port {

bool InflatedSize(std::string_view data, size_t limit, size_t& size) {
    size = 0;
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    // avail_in is narrower than size_t, so a length that did not survive the cast is refused.
    if (z.avail_in != data.size()) {
        inflateEnd(&z);
        return false;
    }
    unsigned char chunk[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        size += sizeof chunk - z.avail_out;
        // Stopping here bounds the work: the count passes the limit by at most one chunk.
        if (size > limit) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
    }
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && size <= limit;
    inflateEnd(&z);
    return whole;
}

}  // namespace ql::port
