// The seal picture of the seam-seal host tests: 30 bands of 20 × 120 pixels, each of a colour no
// other band has (no greys, nothing near white), so that a rendering shows which strip a page got.
#pragma once

#include <string>
#include <vector>

#include "seal/gifbuilder.h"

namespace hosttest {

constexpr int kBands = 30, kBandWidth = 20, kBandLength = 120;

// The 30 band colours, band 1 first.
std::vector<gifbuild::Colour> BandColours();

// Writes the picture at `path`: vertical bands side by side from the left (600 × 120), or, with
// `horizontal`, bands one above the other from the top (120 × 600). Answers the path.
std::string MakeBandGif(const std::string& path, bool horizontal = false);

}  // namespace hosttest
