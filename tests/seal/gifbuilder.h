// A small GIF writer for the tests: raw blocks in any order, a literal-only LZW encoder, and raw
// code lists for malformed streams, so each case shows exactly the bytes it is about.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gifbuild {

struct Colour {
    uint8_t r, g, b;
};

// A colour table of `size` entries (a power of two from 2 to 256): entry i is (i, 255 - i, i / 2)
// unless `colours` gives it.
std::vector<Colour> Table(int size, const std::vector<Colour>& colours = {});

// LZW codes packed least significant bit first; each pair is (code, width in bits).
std::string PackCodes(const std::vector<std::pair<int, int>>& codes);

// Codes that a decoder tracking the standard widths reads: clear, one literal per index, end;
// a clear is sent again before the table would overflow. With `withEnd` false the end code is left
// out.
std::vector<std::pair<int, int>> LiteralCodes(const std::vector<uint8_t>& indices, int minCodeSize,
                                              bool withEnd = true);

// Data split into sub-blocks of at most `chunk` bytes, with the 0 terminator when `terminate`.
std::string SubBlocks(const std::string& data, size_t chunk = 255, bool terminate = true);

class GifBuilder {
public:
    // Header and logical screen descriptor; `global` empty means no global colour table.
    GifBuilder& Screen(uint16_t width, uint16_t height, const std::vector<Colour>& global,
                       const char* signature = "GIF89a", uint8_t background = 0);
    // A graphic control extension with one 4-byte sub-block.
    GifBuilder& Gce(int transparentIndex, bool transparencyFlag = true, int disposal = 0, int delay = 0);
    // Any extension: label and the data of its sub-blocks (each at most 255 bytes).
    GifBuilder& Extension(uint8_t label, const std::vector<std::string>& blocks);
    // An image descriptor (and local table when `local` is not empty).
    GifBuilder& Descriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                           const std::vector<Colour>& local = {}, bool interlace = false);
    // The minimum code size byte and raw data bytes as they stand (sub-blocks included).
    GifBuilder& RawData(int minCodeSize, const std::string& bytes);
    // The minimum code size byte and the packed codes in sub-blocks.
    GifBuilder& Codes(int minCodeSize, const std::vector<std::pair<int, int>>& codes, size_t chunk = 255);
    // A whole frame at (0, 0): descriptor and literal-only data of the indices (rows as given).
    GifBuilder& Image(uint16_t width, uint16_t height, const std::vector<uint8_t>& indices, int minCodeSize = 8,
                      const std::vector<Colour>& local = {}, bool interlace = false, size_t chunk = 255);
    GifBuilder& Trailer();
    GifBuilder& Raw(const std::string& bytes);
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// w x h indices in row order with the value (x + 3 y) mod `modulo`.
std::vector<uint8_t> Pattern(int width, int height, int modulo);

}  // namespace gifbuild
