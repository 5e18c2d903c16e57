// The fuzz target of the seal-picture decoding: the bytes go to CGif in memory, to the picture
// layer's loaders, and as a file through MakeSealFiles into the work folder.
#include <cstdint>
#include <string>
#include <vector>

#include "seal/gif.h"
#include "seal/sealimage.h"
#include "fuzz/fuzz_support.h"
#include "port/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ql::CGif gif;
    if (gif.LoadFromMemory(data, size)) {
        size_t n = 0;
        if (gif.GetBitmapData(nullptr, &n)) {
            std::vector<uint8_t> bitmap(n);
            gif.GetBitmapData(bitmap.data(), &n);
        }
    }

    ql::port::Picture picture;
    picture.LoadFromMemory(data, size);

    if (qlfuzz::WriteWorkFile("in.gif", data, size)) {
        int w = 0, h = 0;
        ql::MakeSealFiles(qlfuzz::WorkPath("in.gif").c_str(), qlfuzz::WorkPath("idx").c_str(),
                                           qlfuzz::WorkPath("mask").c_str(), qlfuzz::WorkPath("pal").c_str(), &w, &h);
    }
    return 0;
}
