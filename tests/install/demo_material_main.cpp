// Writes the demo's material into a folder: demo.pfx (password "demo"), seal.gif and sample.pdf,
// for the hosts that the install test builds against the installed library.
#include <cstdio>
#include <string>

#include "demo_material.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 64;
    }
    const std::string folder = std::string(argv[1]) + "/";
    bool ok = demo::MakeTestPfx(folder + "demo.pfx", "demo") && demo::MakeSealGif(folder + "seal.gif") &&
              demo::MakeSamplePdf(folder + "sample.pdf");
    if (!ok) std::fprintf(stderr, "cannot write the demo material into %s\n", folder.c_str());
    return ok ? 0 : 1;
}
