/*
 * Draws a striped GIF from a computed palette: BandColours picks distinct colours from a 4 × 4 × 4
 * grid, and MakeBandGif puts white before them and fills the pixels with indices that step by one
 * per band.
 */
#include "host/bandseal.h"

#include <cstdint>

#include "support/testenv.h"

namespace hosttest {

std::vector<gifbuild::Colour> BandColours() {
    std::vector<gifbuild::Colour> colours;
    const uint8_t levels[] = {0, 85, 170, 255};
    for (uint8_t r : levels)
        for (uint8_t g : levels)
            for (uint8_t b : levels) {
                if (r == g && g == b) continue;                   // no greys: the pages have a grey bar
                if (r >= 170 && g >= 170 && b >= 170) continue;  // nothing near the white margins
                // Red levels 0 and 85 each lose one grey of their 16 mixes, so 15 + 15 = 30
                // colours already fill the list.
                if (colours.size() < static_cast<size_t>(kBands)) colours.push_back({r, g, b});
            }
    return colours;
}

std::string MakeBandGif(const std::string& path, bool horizontal) {
    std::vector<gifbuild::Colour> table = {{255, 255, 255}};
    for (const auto& c : BandColours()) table.push_back(c);
    const int width = horizontal ? kBandLength : kBands * kBandWidth;
    const int height = horizontal ? kBands * kBandWidth : kBandLength;
    std::vector<uint8_t> indices;
    // White holds index 0, hence the 1: x = 0 to 19 gives index 1, x = 599 gives 30.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(static_cast<uint8_t>(1 + (horizontal ? y : x) / kBandWidth));
    gifbuild::GifBuilder gif;
    gif.Screen(static_cast<uint16_t>(width), static_cast<uint16_t>(height), gifbuild::Table(64, table))
        .Image(static_cast<uint16_t>(width), static_cast<uint16_t>(height), indices, 6)
        .Trailer();
    qltest::WriteFile(path, gif.Bytes());
    return path;
}

}  // namespace hosttest
