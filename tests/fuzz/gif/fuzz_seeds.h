// The seed corpus of the GIF fuzz target, made by the test GIF builder and giflib: named valid
// and malformed pictures that reach every block kind and LZW path.
#pragma once

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> GifFuzzSeeds();
