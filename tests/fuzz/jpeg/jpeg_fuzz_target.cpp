// The fuzz target of the JPEG frame reader: the bytes are the host's picture file of a QR code.
#include <cstdint>
#include <string_view>

#include "foundation/jpegframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ql::JpegFrame frame;
    (void)ql::ReadJpegFrame(std::string_view(reinterpret_cast<const char*>(data), size), frame);
    return 0;
}
