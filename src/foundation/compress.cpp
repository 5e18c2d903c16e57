/*
 * Asks UserCompress for a capacity, then compresses into a buffer of that size. The output is
 * assigned only once the second call's code and length pass, so a failure leaves it unchanged.
 */
#include "foundation/compress.h"

#include <climits>
#include <vector>

#include "VN_SigReadPDF.h"

namespace ql {

bool CompressWithReader(std::string_view data, std::string& out) {
    if (data.size() > static_cast<size_t>(INT_MAX)) return false;
    int capacity = 0;
    // The code of this sizing call is not read; a capacity still at 0 tells of failure.
    UserCompress(data.data(), static_cast<int>(data.size()), nullptr, &capacity);
    if (capacity <= 0) return false;
    std::vector<char> buffer(static_cast<size_t>(capacity));
    int length = capacity;
    if (UserCompress(data.data(), static_cast<int>(data.size()), buffer.data(), &length) != VN_SIGREAD_OK ||
        length <= 0 || length > capacity)
        return false;
    out.assign(buffer.data(), static_cast<size_t>(length));
    return true;
}

}  // namespace ql
