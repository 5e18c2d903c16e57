// The facts of a JPEG file that an image dictionary declares, read from its start-of-frame
// marker: the library embeds the host's JPEG bytes as they are (DCT-encoded) and decodes nothing.
#pragma once

#include <string_view>

namespace ql {

struct JpegFrame {
    int marker = 0;      // 0xC0 baseline, 0xC1 extended sequential, 0xC2 progressive
    int precision = 0;   // bits per component
    int width = 0;
    int height = 0;
    int components = 0;  // 1 grey, 3 colour, 4 CMYK
};

// Walks the markers from SOI to the first start-of-frame of a Huffman-coded DCT frame (C0, C1,
// C2). False for what is no JPEG, a segment that runs past the end, a scan before any frame, or
// a frame of another kind (lossless, arithmetic-coded, hierarchical), which a PDF reader's DCT
// filter does not decode.
bool ReadJpegFrame(std::string_view bytes, JpegFrame& frame);

}  // namespace ql
