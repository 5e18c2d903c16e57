// giflib as the reference for the tests: it decodes the fixtures (rows in stored order, as our
// decoder keeps them) and encodes pictures with a real LZW compressor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "seal/gifbuilder.h"

namespace gifref {

struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> indices;  // rows in the order the data stores them
};

struct Decoded {
    bool ok = false;
    std::string version;  // "GIF87a" or "GIF89a"
    int screenWidth = 0, screenHeight = 0;
    int globalColours = 0;       // 0 without a global table
    int transparentIndex = -1;   // of the first frame's graphic control extension
    bool transparencyFlag = false;
    std::vector<gifbuild::Colour> globalTable;
    std::vector<Frame> frames;
};

Decoded Decode(const std::string& bytes);

// GIF89a with a global table and one frame, compressed by giflib.
std::string Encode(int width, int height, const std::vector<uint8_t>& indices,
                   const std::vector<gifbuild::Colour>& table, bool interlace = false);

}  // namespace gifref
