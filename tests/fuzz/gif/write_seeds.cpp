// Writes the seed corpus of the GIF fuzz target into a folder: write_gif_fuzz_seeds <folder>.
#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz/gif/fuzz_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const auto& [name, bytes] : GifFuzzSeeds()) {
        std::ofstream out(std::string(argv[1]) + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}
