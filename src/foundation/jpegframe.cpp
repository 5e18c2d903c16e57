#include "foundation/jpegframe.h"

#include <cstddef>

namespace ql {
namespace {

unsigned Byte(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }
unsigned Word(std::string_view b, size_t at) { return Byte(b, at) << 8 | Byte(b, at + 1); }

// Markers without a length field: TEM and the restart markers (SOI is taken at the start).
bool StandsAlone(unsigned m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

}  // namespace

bool ReadJpegFrame(std::string_view bytes, JpegFrame& frame) {
    if (bytes.size() < 4 || Byte(bytes, 0) != 0xFF || Byte(bytes, 1) != 0xD8) return false;
    size_t p = 2;
    while (p < bytes.size()) {
        if (Byte(bytes, p) != 0xFF) return false;  // a marker must follow each segment
        while (p < bytes.size() && Byte(bytes, p) == 0xFF) ++p;  // fill bytes
        if (p >= bytes.size()) return false;
        const unsigned marker = Byte(bytes, p++);
        if (StandsAlone(marker)) continue;
        if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return false;  // no frame yet
        if (p + 2 > bytes.size()) return false;
        const size_t length = Word(bytes, p);
        if (length < 2 || p + length > bytes.size()) return false;
        const bool frameMarker = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frameMarker) {
            if (marker > 0xC2 || length < 8) return false;
            frame.marker = static_cast<int>(marker);
            frame.precision = static_cast<int>(Byte(bytes, p + 2));
            frame.height = static_cast<int>(Word(bytes, p + 3));
            frame.width = static_cast<int>(Word(bytes, p + 5));
            frame.components = static_cast<int>(Byte(bytes, p + 7));
            // Three bytes per component follow the count.
            return length >= 8 + 3 * static_cast<size_t>(frame.components) && frame.width > 0 && frame.height > 0;
        }
        p += length;
    }
    return false;
}

}  // namespace ql
