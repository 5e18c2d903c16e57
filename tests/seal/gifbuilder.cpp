/*
 * Assembles GIF files, valid or malformed, as byte strings. Each builder call appends to the one
 * string `bytes_` and returns the builder, so the order of calls is the order in the file, and
 * nothing checks that it makes sense. Image data passes through three stages: LiteralCodes turns
 * indices into codes, PackCodes turns codes into bytes, and SubBlocks adds the length bytes. A
 * test can enter at any stage through Image, Codes or RawData.
 */
#include "seal/gifbuilder.h"

#include <algorithm>
#include <stdexcept>

namespace gifbuild {
namespace {

// Low byte first, as GIF stores its numbers: 0x1234 becomes 34 12.
void Put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}

// Finds the 3-bit size field, where a value of b means 2 << b entries: 2 gives 0, 16 gives 3, 256
// gives 7. Other sizes throw: 3 stops at b = 1, which means 4 entries, and 512 would need b = 8.
int SizeBits(size_t entries) {
    int bits = 0;
    while ((size_t{2} << bits) < entries) ++bits;
    if ((size_t{2} << bits) != entries || bits > 7) throw std::invalid_argument("colour table size");
    return bits;
}

void PutTable(std::string& s, const std::vector<Colour>& t) {
    for (const Colour& c : t) {
        s += static_cast<char>(c.r);
        s += static_cast<char>(c.g);
        s += static_cast<char>(c.b);
    }
}

}  // namespace

// Entries of `colours` beyond `size` are ignored. The size is not checked until the table is
// written, when SizeBits throws for a bad one.
std::vector<Colour> Table(int size, const std::vector<Colour>& colours) {
    std::vector<Colour> t;
    for (int i = 0; i < size; ++i) {
        if (size_t(i) < colours.size()) {
            t.push_back(colours[size_t(i)]);
        } else {
            t.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
        }
    }
    return t;
}

std::string PackCodes(const std::vector<std::pair<int, int>>& codes) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        // Fewer than 8 bits are waiting here, so a 12-bit code needs at most 19 of the 32. A code
        // must fit its width, or its upper bits would mix with the next code. The 3-bit codes 4,
        // 1, 2 add up to 4 + 8 + 128 = 0x8C, with one bit left over.
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xFF);
            acc >>= 8;
            bits -= 8;
        }
    }
    // The unused upper bits of the last byte are zero.
    if (bits > 0) out += static_cast<char>(acc & 0xFF);
    return out;
}

std::vector<std::pair<int, int>> LiteralCodes(const std::vector<uint8_t>& indices, int minCodeSize, bool withEnd) {
    const int clear = 1 << minCodeSize;
    int width = minCodeSize + 1;
    int nextFree = clear + 2;
    bool first = true;
    std::vector<std::pair<int, int>> codes{{clear, width}};
    for (uint8_t index : indices) {
        // The clear is sent at the current width, and only then do width and next free entry start
        // over, in step with a decoder.
        if (!first && nextFree == 4096) {
            codes.push_back({clear, width});
            width = minCodeSize + 1;
            nextFree = clear + 2;
            first = true;
        }
        codes.push_back({index, width});
        // The first literal after a clear makes no table entry, so it must not count. For 2-bit
        // data the next two literals bring the next free entry from 6 to 8, and the fourth is 4
        // bits wide.
        if (first) {
            first = false;
        } else {
            ++nextFree;
            if (nextFree == (1 << width) && width < 12) ++width;
        }
    }
    if (withEnd) codes.push_back({clear + 1, width});
    return codes;
}

// `chunk` must be from 1 to 255, since the length is one byte and 0 would never advance. 600 bytes
// become blocks of 255, 255 and 90; empty data gives just the terminator.
std::string SubBlocks(const std::string& data, size_t chunk, bool terminate) {
    std::string out;
    for (size_t i = 0; i < data.size(); i += chunk) {
        size_t n = std::min(chunk, data.size() - i);
        out += static_cast<char>(n);
        out.append(data, i, n);
    }
    if (terminate) out += '\0';
    return out;
}

GifBuilder& GifBuilder::Screen(uint16_t width, uint16_t height, const std::vector<Colour>& global,
                               const char* signature, uint8_t background) {
    bytes_ += std::string(signature, 6);
    Put16(bytes_, width);
    Put16(bytes_, height);
    uint8_t packed = 0x70;  // colour resolution 8 bits
    // A 4-entry table has size field 1, so the byte becomes 0x70 | 0x80 | 1 = 0xF1.
    if (!global.empty()) packed |= 0x80 | SizeBits(global.size());
    bytes_ += static_cast<char>(packed);
    bytes_ += static_cast<char>(background);
    bytes_ += '\0';
    PutTable(bytes_, global);
    return *this;
}

GifBuilder& GifBuilder::Gce(int transparentIndex, bool transparencyFlag, int disposal, int delay) {
    bytes_ += "\x21\xF9\x04";
    // Disposal sits in bits 2 to 4 and the flag in bit 0: disposal 2 with the flag set gives 9.
    bytes_ += static_cast<char>((disposal & 7) << 2 | (transparencyFlag ? 1 : 0));
    Put16(bytes_, unsigned(delay));
    bytes_ += static_cast<char>(transparentIndex);
    bytes_ += '\0';
    return *this;
}

GifBuilder& GifBuilder::Extension(uint8_t label, const std::vector<std::string>& blocks) {
    bytes_ += '\x21';
    bytes_ += static_cast<char>(label);
    for (const std::string& b : blocks) {
        // An empty block would write a length of 0, which ends the extension early.
        bytes_ += static_cast<char>(b.size());
        bytes_ += b;
    }
    bytes_ += '\0';
    return *this;
}

GifBuilder& GifBuilder::Descriptor(uint16_t left, uint16_t top, uint16_t width, uint16_t height,
                                   const std::vector<Colour>& local, bool interlace) {
    bytes_ += '\x2C';
    Put16(bytes_, left);
    Put16(bytes_, top);
    Put16(bytes_, width);
    Put16(bytes_, height);
    uint8_t packed = interlace ? 0x40 : 0;
    if (!local.empty()) packed |= 0x80 | SizeBits(local.size());
    bytes_ += static_cast<char>(packed);
    PutTable(bytes_, local);
    return *this;
}

GifBuilder& GifBuilder::RawData(int minCodeSize, const std::string& bytes) {
    bytes_ += static_cast<char>(minCodeSize);
    bytes_ += bytes;
    return *this;
}

GifBuilder& GifBuilder::Codes(int minCodeSize, const std::vector<std::pair<int, int>>& codes, size_t chunk) {
    return RawData(minCodeSize, SubBlocks(PackCodes(codes), chunk));
}

GifBuilder& GifBuilder::Image(uint16_t width, uint16_t height, const std::vector<uint8_t>& indices,
                              int minCodeSize, const std::vector<Colour>& local, bool interlace, size_t chunk) {
    Descriptor(0, 0, width, height, local, interlace);
    // The number of indices is not compared with width * height, so a frame can be given too few
    // or too many.
    return Codes(minCodeSize, LiteralCodes(indices, minCodeSize), chunk);
}

GifBuilder& GifBuilder::Trailer() {
    bytes_ += '\x3B';
    return *this;
}

GifBuilder& GifBuilder::Raw(const std::string& bytes) {
    bytes_ += bytes;
    return *this;
}

std::vector<uint8_t> Pattern(int width, int height, int modulo) {
    std::vector<uint8_t> v;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) v.push_back(uint8_t((x + 3 * y) % modulo));
    return v;
}

}  // namespace gifbuild
